#pragma once
// Supervision: what the automation tells the supervisor around it: operating messages and running periods.
#include <QString>

class QDateTime;

namespace zelt {

// What the automation tells the supervisor around it: the operating messages, with the
// stop of automatic running an error in it brings, and the running periods of the
// machine time log. Without one, messages are only logged.
class Supervision
{
public:
    virtual ~Supervision() = default;

    // With error set in automatic running the supervisor goes to manual mode and alarms
    // the operators.
    virtual void AddOperatingMessage(bool error, const QString &text) = 0;
    virtual void StartRunningPeriod(const QString &detail) = 0;
    // An alarm to the operators the way a stop's alarm goes (SMS or e-mail), without a
    // stop; what became of it is logged.
    virtual void SendAlarm(const QString &text) = 0;
    // Automatic running ends because the system ends the supervisor: the operating message
    // and the stop's record with the cause SystemStopCause at the time given, asking and
    // alarming nobody. No running period may open after that time: the supervisor's end
    // closes the periods at it.
    virtual void RecordSystemStop(const QString &text, const QDateTime &at) = 0;
};

} // namespace zelt
