#pragma once
// OperatingMessageLog: the cell's operating messages and the stop an error in automatic running brings, without a window.
#include "AlarmSender.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>

#include <functional>

namespace zelt {

class Command;
class OperatingMode;
class SqlDialect;

// The statement that files one operating message (its first 75 characters).
QString OperatingMessageInsertSql(const SqlDialect &dialect, int machine, const QDateTime &time, bool error,
                                  const QString &text);

// The operating messages of the cell: each is kept in the list, in the temporary folder's
// DriftsMeldinger.Txt and in DriftsMelding. An error in automatic running stops it:
// manual mode at once; the alarm and the question for the stop's cause once the event
// loop turns again, since the stop comes from inside a sequencer tick or a telegram
// handler. The machine status window shows the list; the supervisor without windows keeps
// it alone.
class OperatingMessageLog : public QObject
{
    Q_OBJECT

public:
    using StopCauseRegistration = std::function<void(int machine, const QString &message, const QDateTime &stopTime)>;
    using AlarmSending = std::function<AlarmOutcome(const QString &subject)>;

    explicit OperatingMessageLog(OperatingMode &mode, QObject *parent = nullptr);

    // The machine the messages are filed for: the operating mode's.
    int MachineNumber() const;
    // The command of the message statements; without one, the database module's.
    void SetCommand(Command *command) { m_command = command; }
    // Where a stop's alarm goes (none: no alarm) and how its cause is asked for.
    void SetAlarmSending(AlarmSending send) { m_sendAlarm = std::move(send); }
    void SetStopCauseRegistration(StopCauseRegistration registration) { m_stopCause = std::move(registration); }

    void Add(bool error, const QString &text);
    // Automatic running ended because the system ends the supervisor (an end signal at the
    // time given): the operating message and the stop's record with the cause
    // SystemStopCause, asking nobody and alarming nobody. The mode is left to the caller.
    void RecordSystemStop(const QString &text, const QDateTime &at);
    // An alarm to the operators with this subject; what became of it goes to the status log.
    void SendAlarm(const QString &subject);

    const QStringList &Lines() const { return m_lines; }

signals:
    // Each line as it joins the list.
    void LineAdded(const QString &line);
    // An error stopped automatic running (manual mode is set already).
    void AutomaticRunStopped();
    // A line for the automation form's status log: what became of an alarm, a stop record
    // that could not be written.
    void StatusLogLine(const QString &line);

private:
    void AddLine(const QString &line);
    void Insert(bool error, const QString &text, const QDateTime &at);
    // The list kept in the temporary folder's DriftsMeldinger.Txt.
    void Keep();
    // The alarm of a stop of automatic running and the question for its cause.
    void AlarmStop(int machine, const QString &text);
    Command *StatementCommand() const;

    OperatingMode &m_mode;
    QStringList m_lines;
    Command *m_command = nullptr;
    AlarmSending m_sendAlarm;
    StopCauseRegistration m_stopCause;
};

} // namespace zelt
