/*
 * Logs machine time as periods in MaskinTid, for the operating state, and in MaskinTilstand, for
 * the control's mode and status. A new period closes every open row of the machine (Slutt null) at
 * the moment it starts, stores each closed row's length in Tid in days, and appends one new open
 * row. Times come from PeriodTime, cut to whole seconds. RecordOperatingState and
 * RecordControlState take the time first and write through WriteOrKeep, which hands a failed write
 * to the database module's KeepRecord when the internal base is not open. SyncActiveMessages
 * mirrors the shown messages in AktiveMeldinger.
 */
#include "MaskTid.h"

#include "Clock.h"
#include "DBUtil.h"
#include "Database.h"
#include "SqlDialect.h"

#include <QDateTime>

namespace zelt {

namespace {

double DaysBetween(const QDateTime &earlier, const QDateTime &later)
{
    // A day has 86400000 ms, so six hours give 0.25.
    return double(earlier.msecsTo(later)) / 86400000.0;
}

QString OpenPeriodsSql(const QString &table, int machine)
{
    return QStringLiteral("Select * From %1 Where MaskNo = %2 And Slutt is null").arg(table).arg(machine);
}

// Ends every open row of the query at t; false when a row could not be written.
bool CloseOpenRows(Query &query, const QDateTime &t)
{
    bool ok = true;
    // Post is tried for every row, even after a failure. A row without a valid Start gets Tid 0.
    for (query.First(); !query.Eof(); query.Next()) {
        const QDateTime start = query.FieldDateTime(QStringLiteral("Start"));
        query.Edit();
        query.SetField(QStringLiteral("Slutt"), t);
        query.SetField(QStringLiteral("Tid"), start.isValid() ? DaysBetween(start, t) : 0.0);
        ok = query.Post() && ok;
    }
    return ok;
}

} // namespace

QDateTime PeriodTime()
{
    QDateTime now = AppClock().Now();
    // Milliseconds are dropped, so stored times are whole seconds and two calls within the same
    // second give equal times.
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    return now;
}

bool LogOperatingState(Connection &connection, int machine, const QString &driftsstatus,
                       const QString &beskrivelse, const QString &spesifikasjon, const QDateTime &at)
{
    // An invalid at means now. The Record functions pass the time they took, so a write run again
    // later still starts at that moment.
    const QDateTime t = at.isValid() ? at : PeriodTime();
    auto query = NewQuery(connection, OpenPeriodsSql(QStringLiteral("MaskinTid"), machine));
    if (!query->Open())
        return false;
    // The new period starts at the same time the old ones end, so the periods follow each other
    // without a gap.
    bool ok = CloseOpenRows(*query, t);
    query->Append();
    query->SetField(QStringLiteral("MaskNo"), machine);
    query->SetField(QStringLiteral("Start"), t);
    query->SetField(QStringLiteral("Driftsstatus"), driftsstatus);
    query->SetField(QStringLiteral("Beskrivelse"), beskrivelse);
    // An empty Spesifikasjon is filled with the description, so the period still has a label in
    // the third grouping of the statistics.
    query->SetField(QStringLiteral("Spesifikasjon"), spesifikasjon.isEmpty() ? beskrivelse : spesifikasjon);
    ok = query->Post() && ok;
    query->Close();
    return ok;
}

bool SetOperatingSpecification(Command &command, int machine, const QString &text)
{
    // Only the open row, the current period, is changed; closed periods keep their text. SqlQuote
    // quotes the text for the statement.
    return ExecuteCommand(command, QStringLiteral("Update MaskinTid Set Spesifikasjon = %1 Where MaskNo = %2 And Slutt is null")
                                       .arg(SqlQuote(text))
                                       .arg(machine));
}

bool LogControlState(Connection &connection, int machine, int modus, int status, const QDateTime &at)
{
    const QDateTime t = at.isValid() ? at : PeriodTime();
    auto query = NewQuery(connection, OpenPeriodsSql(QStringLiteral("MaskinTilstand"), machine));
    if (!query->Open())
        return false;
    // Only the first open row is compared with the new state.
    if (!query->Eof()) {
        query->First();
        // The IsNull tests keep a row with an empty Modus or Status from matching, whatever
        // FieldInt gives for it. An unchanged state returns at once and the open period simply
        // goes on.
        if (query->FieldInt(QStringLiteral("Modus")) == modus && query->FieldInt(QStringLiteral("Status")) == status
            && !query->IsNull(QStringLiteral("Modus")) && !query->IsNull(QStringLiteral("Status")))
            return true;
        const QDateTime start = query->FieldDateTime(QStringLiteral("Start"));
        // A row that started less than a second before t is taken over rather than closed. With
        // start and t both at 10:00:00, start plus one second is later than t, so mode and status
        // are overwritten and no zero-length period is written. At t 10:00:01 the row is closed
        // and a new one appended.
        if (start.isValid() && start.addSecs(1) > t) {
            query->Edit();
            query->SetField(QStringLiteral("Modus"), modus);
            query->SetField(QStringLiteral("Status"), status);
            return query->Post();
        }
    }
    // Any other change closes the open rows at t and opens the new state there.
    bool ok = CloseOpenRows(*query, t);
    query->Append();
    query->SetField(QStringLiteral("MaskNo"), machine);
    query->SetField(QStringLiteral("Start"), t);
    query->SetField(QStringLiteral("Modus"), modus);
    query->SetField(QStringLiteral("Status"), status);
    ok = query->Post() && ok;
    query->Close();
    return ok;
}

namespace {

// Writes a period now, or has the database module keep it when the connection is lost.
bool WriteOrKeep(const QString &what, std::function<bool()> write)
{
    TDBModule *db = DBModule();
    // Without a database module nothing is written or kept.
    if (!db)
        return false;
    if (write())
        return true;
    // A failed write is kept only while the internal base is closed; with an open connection the
    // failure is just reported. The result stays false even when the write was kept.
    if (!db->InternBase.IsOpen())
        db->KeepRecord(what, std::move(write));
    return false;
}

} // namespace

bool RecordOperatingState(int machine, const QString &driftsstatus, const QString &beskrivelse,
                          const QString &spesifikasjon)
{
    // The time is taken and captured now, so a kept write still starts the period at the moment it
    // was recorded.
    const QDateTime t = PeriodTime();
    return WriteOrKeep(QStringLiteral("Driftsperiode \"%1\"").arg(beskrivelse), [=] {
        // The module is looked up again each time the function runs instead of being captured.
        TDBModule *db = DBModule();
        return db && LogOperatingState(db->InternBase, machine, driftsstatus, beskrivelse, spesifikasjon, t);
    });
}

bool RecordControlState(int machine, int modus, int status)
{
    const QDateTime t = PeriodTime();
    return WriteOrKeep(QStringLiteral("Maskintilstand %1/%2").arg(modus).arg(status), [=] {
        TDBModule *db = DBModule();
        return db && LogControlState(db->InternBase, machine, modus, status, t);
    });
}

bool SyncActiveMessages(Connection &connection, int machine, bool clearAll, const QStringList &messages)
{
    // Clearing everything and passing an empty list both delete every message of the machine.
    if (clearAll || messages.isEmpty())
        return connection.Exec(QStringLiteral("Delete From AktiveMeldinger Where MaskNo = %1").arg(machine));
    // Every row of the machine is first marked for deletion. Each message still in the list is
    // unmarked below, and whatever stays marked is deleted at the end.
    if (!connection.Exec(QStringLiteral("Update AktiveMeldinger Set Slett = 1 Where MaskNo = %1").arg(machine)))
        return false;
    auto query = NewQuery(connection, QStringLiteral("Select * From AktiveMeldinger Where MaskNo = %1").arg(machine));
    if (!query->Open())
        return false;
    const QDateTime now = PeriodTime();
    bool ok = true;
    for (const QString &message : messages) {
        // An existing message keeps its row and its Dato; only a new one gets the current time, so
        // Dato tells when the message first appeared.
        if (query->Locate(QStringLiteral("Melding"), message)) {
            query->Edit();
        } else {
            query->Append();
            query->SetField(QStringLiteral("MaskNo"), machine);
            query->SetField(QStringLiteral("Melding"), message);
            query->SetField(QStringLiteral("Dato"), now);
        }
        query->SetField(QStringLiteral("Slett"), 0);
        ok = query->Post() && ok;
    }
    query->Close();
    // Rows still marked went out of the list; when a row could not be unmarked, deleting
    // the marked rows would remove a message that is still shown, so they stay.
    if (!ok)
        return false;
    return connection.Exec(QStringLiteral("Delete From AktiveMeldinger Where MaskNo = %1 And Slett = 1").arg(machine));
}

QString ReadTransportStatus(Connection &connection, int machine)
{
    auto query = NewQuery(connection, QStringLiteral("Select TransportStatus From Maskiner Where MaskNo = %1").arg(machine));
    // A failed query and a machine without a row both give an empty text, the same as an empty
    // TransportStatus.
    if (!query->Open() || query->Eof())
        return QString();
    return query->FieldText(QStringLiteral("TransportStatus"));
}

bool LogSupervisorStarted(Connection &connection, int machine)
{
    // The empty specification makes LogOperatingState use the description as the specification.
    return LogOperatingState(connection, machine, QString::fromUtf8(DriftsstatusUkjent), QString::fromUtf8(ZeltStartet), QString());
}

bool LogSupervisorStopped(Connection &connection, int machine, const QDateTime &at)
{
    // Each step runs even when an earlier one failed, and the result is false if any of them
    // failed.
    bool ok = connection.Exec(QStringLiteral("Update Maskiner Set Status = -1 Where MaskNo = %1").arg(machine));
    ok = LogOperatingState(connection, machine, QString::fromUtf8(DriftsstatusUkjent), QString::fromUtf8(ZeltStoppet), QString(),
                           at) && ok;
    // Mode and status -1 are named "Avslått/Avslått": ModusName(-1) has hundreds 0, and
    // StatusName(-1) falls to its default.
    ok = LogControlState(connection, machine, -1, -1, at) && ok;
    // The true flag deletes every active message of the machine.
    ok = SyncActiveMessages(connection, machine, true, {}) && ok;
    return ok;
}

} // namespace zelt
