#pragma once
// MaskTid: the machine time and state periods of MaskinTid and MaskinTilstand.
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace zelt {

class Command;
class Connection;

// Texts of the operating state column Driftsstatus of MaskinTid.
inline constexpr const char *DriftsstatusIDrift = "I drift";
inline constexpr const char *DriftsstatusStopp = "Stopp";
inline constexpr const char *DriftsstatusUkjent = "Ukjent";

// Descriptions of the periods that frame a run of the supervisor.
inline constexpr const char *ZeltStartet = "ZELT startet";
inline constexpr const char *ZeltStoppet = "ZELT stoppet";
// The cause with which a stop of automatic running is recorded when the system ends the
// supervisor (an end signal), in place of an operator's account.
inline constexpr const char *SystemStopCause = "Programmet avsluttet av systemet";

// The time a period starts or ends: the clock's now cut to whole seconds, because the
// date-time columns keep seconds only and a period must end exactly where the next
// one starts when both are read back.
QDateTime PeriodTime();

// Closes every open MaskinTid period of the machine and opens a new one. An empty
// Spesifikasjon stores the description instead. Database errors are not reported to
// the operator (the time log never interrupts the supervisor); false tells the caller
// that the log is incomplete. The period starts at the time given, else now.
bool LogOperatingState(Connection &connection, int machine, const QString &driftsstatus,
                       const QString &beskrivelse, const QString &spesifikasjon, const QDateTime &at = QDateTime());

// Replaces the Spesifikasjon of the open MaskinTid period of the machine.
bool SetOperatingSpecification(Command &command, int machine, const QString &text);

// Starts a new MaskinTilstand period when the control's mode or status changed; a
// change within one second of the open period's start overwrites that period, so
// rapid successive reports give no periods shorter than a second. The period starts at
// the time given, else now.
bool LogControlState(Connection &connection, int machine, int modus, int status, const QDateTime &at = QDateTime());

// The two period logs on the cell database as records of the cell's work: a period
// whose writing finds the connection lost is kept by the database module with its start
// time and written once the connection is back, so that an outage neither loses a stop
// nor folds it into the running period before it.
bool RecordOperatingState(int machine, const QString &driftsstatus, const QString &beskrivelse,
                          const QString &spesifikasjon);
bool RecordControlState(int machine, int modus, int status);

// Makes AktiveMeldinger of the machine equal to the list; a message that stays keeps
// the date it first appeared. With clearAll (or an empty list) the machine's rows go.
bool SyncActiveMessages(Connection &connection, int machine, bool clearAll, const QStringList &messages);

// TransportStatus of the machine's Maskiner row; empty when there is no such row.
QString ReadTransportStatus(Connection &connection, int machine);

// The period that opens when the supervisor starts: "Ukjent" / "ZELT startet".
bool LogSupervisorStarted(Connection &connection, int machine);

// What the supervisor leaves behind when it closes: Maskiner Status -1, an open
// "Ukjent" / "ZELT stoppet" period, an open -1/-1 control state period and no active
// messages. The next start closes the open periods, which measures the time the
// supervisor was not running. The periods end and start at the time given, else now.
bool LogSupervisorStopped(Connection &connection, int machine, const QDateTime &at = QDateTime());

} // namespace zelt
