#pragma once
// Supervision: what the automation tells the supervisor around it: operating messages and running periods.
#include <QString>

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
};

} // namespace zelt
