/*
 * Records the operating messages of the cell's machine in three places: a list whose lines are
 * announced one by one, a text file in the temporary folder rewritten in full after each message,
 * and a row in DriftsMelding. An error while the mode is not manual also switches the mode to
 * manual and announces the stop. The alarm and the stop-cause question then follow on a later
 * event-loop turn through the installed callbacks. A system stop writes the same lines and row but
 * saves its stop cause directly, without alarm or question. Statements go through the set command,
 * or else the database module's.
 */
#include "OperatingMessageLog.h"

#include "Clock.h"
#include "Common.h"
#include "DBUtil.h"
#include "FileUtil.h"
#include "MaskTid.h"
#include "OperatingMode.h"
#include "SqlDialect.h"
#include "StopCause.h"
#include "TempKat.h"

#include <QTimer>

namespace zelt {

namespace {

// Only the database row is cut to this length; the list and the text file keep the full text.
constexpr int StoredMessageLength = 75;
const QString SwitchedToManual = QStringLiteral("Maskin satt til manuell modus");

} // namespace

QString OperatingMessageInsertSql(const SqlDialect &dialect, int machine, const QDateTime &time, bool error,
                                  const QString &text)
{
    // Error becomes 1 or 0. For example, machine 3 with an error gives the values 3, the dialect's
    // date literal, 1 and the quoted first 75 characters of the text.
    return QStringLiteral("Insert Into DriftsMelding (MaskNo, Dato, Feil, Melding) Values (%1, %2, %3, %4)")
        .arg(machine)
        .arg(dialect.DateTime(time))
        .arg(error ? 1 : 0)
        .arg(SqlQuote(text.left(StoredMessageLength)));
}

OperatingMessageLog::OperatingMessageLog(OperatingMode &mode, QObject *parent) : QObject(parent), m_mode(mode) {}

int OperatingMessageLog::MachineNumber() const
{
    return m_mode.MachineNumber();
}

Command *OperatingMessageLog::StatementCommand() const
{
    if (m_command)
        return m_command;
    // With neither a set command nor a database module, there is nothing to execute on, and Insert
    // skips the row.
    return DBModule() ? &DBModule()->Command : nullptr;
}

void OperatingMessageLog::AddLine(const QString &line)
{
    m_lines << line;
    emit LineAdded(line);
}

void OperatingMessageLog::Add(bool error, const QString &text)
{
    AddLine(text);
    // Only ModeManual is excluded, so an error in either transition mode also stops the run.
    const bool stopsAutomaticRun = error && m_mode.Mode() != ModeManual;
    if (stopsAutomaticRun) {
        // Added before Keep runs, so the file written next already holds both the message and the
        // switch line.
        AddLine(SwitchedToManual);
        m_mode.SwitchToManual();
    }
    // Keep runs before Insert, so the text file is written even when no command is available to
    // file the row.
    Keep();
    Insert(error, text, AppClock().Now());
    if (!stopsAutomaticRun)
        return;
    emit AutomaticRunStopped();
    // The alarm waits on the mail server and the question on a person: both run once the
    // tick or the handler that stopped the run has returned.
    const int machine = MachineNumber();
    // The zero-delay timer takes this as its context object, so the call is dropped if the log is
    // destroyed before the event loop turns.
    QTimer::singleShot(0, this, [this, machine, text] { AlarmStop(machine, text); });
}

void OperatingMessageLog::AlarmStop(int machine, const QString &text)
{
    // Machine 3 with the text "X" gives the subject "M3: X".
    SendAlarm(QStringLiteral("M%1: %2").arg(machine).arg(text));
    // The stop cause is asked for even when the alarm could not be sent: the failure has
    // been shown, and the operator's account of the stop must not depend on the mail.
    if (m_stopCause)
        m_stopCause(machine, text, AppClock().Now());
}

void OperatingMessageLog::SendAlarm(const QString &subject)
{
    if (!m_sendAlarm)
        return;
    const AlarmOutcome outcome = m_sendAlarm(subject);
    // Without a callback, or with the route None, nothing is logged. Otherwise one timed status
    // line reports either the subject or the error followed by the subject.
    if (outcome.route == AlarmRoute::None)
        return;
    emit StatusLogLine(AppClock().Now().toString(QStringLiteral("hh:mm:ss ")) +
                       (outcome.delivered ? QStringLiteral("Alarm sendt: ") + subject
                                          : QStringLiteral("Alarm ble ikke sendt (%1): %2").arg(outcome.error, subject)));
}

void OperatingMessageLog::Keep()
{
    // The whole list is written each time, so the file mirrors m_lines. The failure line joins
    // only the list and reaches the file with the next successful Keep.
    if (!WriteTextFile(TempFolder() + QStringLiteral("DriftsMeldinger.Txt"), JoinLines(m_lines)))
        AddLine(QStringLiteral("Feil ved lagring av driftsmelding"));
}

void OperatingMessageLog::Insert(bool error, const QString &text, const QDateTime &at)
{
    Command *command = StatementCommand();
    if (!command)
        return;
    ExecuteCommand(*command, OperatingMessageInsertSql(command->Conn().Dialect(), MachineNumber(), at, error, text));
}

void OperatingMessageLog::RecordSystemStop(const QString &text, const QDateTime &at)
{
    AddLine(text);
    AddLine(SwitchedToManual);
    Keep();
    Insert(true, text, at);
    // Unlike Add, this leaves the mode alone, emits no AutomaticRunStopped and saves the stop
    // cause at the given time. Each error the save reports becomes a status log line.
    const StopCauseSaved saved =
        SaveStopCause(MachineNumber(), at, StopCauseLines(at, text, QString::fromUtf8(SystemStopCause)));
    for (const QString &error : saved.errors)
        emit StatusLogLine(error);
}

} // namespace zelt
