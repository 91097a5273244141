/*
 * Reads the Palett table to find occupied stations, recomputes pallet priorities with three update
 * statements, and lists the pallets ready to run with an estimated schedule. RunOrder works on one
 * caller-owned query across calls: FirstReadyPallet first reads the pallet now in the machine
 * station to find when the next run may start, then reopens the query on the ready pallets; each
 * NextReadyPallet reads the current row, chains its estimated start onto the previous end and
 * advances, closing the query once past the last row. Machining times are stored in days and
 * converted to milliseconds for the date arithmetic.
 */
#include "PalettQ.h"

#include "Clock.h"
#include "Common.h"
#include "DBUtil.h"
#include "PalettDB.h"
#include "Util.h"

namespace zelt {

namespace {

constexpr double MsPerDay = 86400000.0;

QDateTime AddDays(const QDateTime &start, double days)
{
    // 0.25 days gives 21,600,000 ms, six hours after the start; the product is rounded to whole
    // milliseconds.
    return start.addMSecs(qRound64(days * MsPerDay));
}

// Adds a station column of every row to the set; false when the query failed.
bool AddStations(Query &query, const QString &sql, const QStringList &columns, StationSet &stations)
{
    // The query's earlier SQL is replaced; on success it is left closed, and a failure to open
    // adds nothing to the set.
    query.SetSql(sql);
    if (!query.Open())
        return false;
    for (; !query.Eof(); query.Next()) {
        for (const QString &column : columns)
            stations.Add(query.FieldInt(column));
    }
    query.Close();
    return true;
}

} // namespace

void StationSet::Add(int station)
{
    // Numbers outside 0 to 255 are dropped silently, so such a station never counts as occupied.
    if (station >= 0 && station < int(m_stations.size()))
        m_stations.set(size_t(station));
}

bool StationSet::Contains(int station) const
{
    return station >= 0 && station < int(m_stations.size()) && m_stations.test(size_t(station));
}

std::unique_ptr<Query> OpenQueueQuery(Connection &connection)
{
    auto query = NewQuery(connection, QStringLiteral("Select * From Palett"));
    // Only in test mode with an open connection is the query opened here, so a failure shows at
    // once; otherwise it comes back unopened.
    if (IsTestMode() && connection.IsOpen() && !query->Open())
        ShowMessageBox(QStringLiteral("PalettQ, åpne PalettQQuery"), query->LastError());
    return query;
}

OccupiedResult OccupiedStations(Query &queue, bool includeUnavailable)
{
    OccupiedResult result;
    // Both the current and the destination station of each placed pallet count. When the second
    // read fails, the result keeps the stations of the first but reports ok false.
    if (!AddStations(queue, QStringLiteral("Select * From Palett Where BufferNaa > 0"),
                     {QStringLiteral("BufferNaa"), QStringLiteral("BufferTil")}, result.stations))
        return result;
    if (includeUnavailable
        && !AddStations(queue, QStringLiteral("Select * From Buffer Where Aktiv = 0 OR Status > 0"),
                        {QStringLiteral("Buffer")}, result.stations))
        return result;
    result.ok = true;
    return result;
}

QStringList PriorityStatements(const SqlDialect &dialect, bool dayShift, const QDateTime &now)
{
    // Lower numbers run first. Day shift: every pallet gets 1, then jobs over 0.1 days (2.4 hours)
    // get 2, so short ones lead; at night it is 2 for all and 1 for the long ones. The third
    // statement must run last, since it overrides both with 0 for anything whose latest start is
    // before 06:00 of the day after now.
    const int day = dayShift ? 1 : 0;
    const QDateTime tomorrowMorning(now.date().addDays(1), QTime(6, 0));
    return {QStringLiteral("Update Palett Set Prioritet = ") + QString::number(2 - day),
            QStringLiteral("Update Palett Set Prioritet = ") + QString::number(day + 1)
                + QStringLiteral(" Where Maskineringstid > 0.1"),
            QStringLiteral("Update Palett Set Prioritet = 0 Where SenesteStart < ") + dialect.DateTime(tomorrowMorning)};
}

bool UpdatePriorities(Command &command, bool dayShift)
{
    bool ok = true;
    for (const QString &statement : PriorityStatements(command.Conn().Dialect(), dayShift, AppClock().Now()))
        ok = ExecuteCommand(command, statement) && ok;
    return ok;
}

QString ReadyPalletsSql(const SqlDialect &dialect)
{
    // Only pallets at rest (BufferNaa equal to BufferTil) are ready; null priorities and latest
    // starts sort first, and the pallet number breaks ties.
    return QStringLiteral("Select * From Palett Where Status = ") + QString::number(PalletReady)
           + QStringLiteral(" AND BufferNaa > 0 AND BufferNaa = BufferTil AND BufferNaa > 0 Order By ")
           + dialect.AscendingNullsFirst(QStringLiteral("Prioritet")) + QStringLiteral(", ")
           + dialect.AscendingNullsFirst(QStringLiteral("SenesteStart")) + QStringLiteral(", Palett");
}

RunOrderEntry RunOrder::FirstReadyPallet(int machineStation)
{
    const QDateTime now = AppClock().Now();
    m_queue.SetSql(QStringLiteral("Select * From Palett Where BufferNaa = ") + QString::number(machineStation));
    m_nextStart = now;
    if (m_queue.Open() && !m_queue.Eof()) {
        const QDateTime started = m_queue.FieldDateTime(QStringLiteral("MaskineringStart"));
        const QDateTime expectedEnd = AddDays(started, m_queue.FieldDouble(QStringLiteral("Maskineringstid")));
        // The queue starts at the running pallet's expected end only when that pallet has a start
        // and the end is still ahead; otherwise, or when the station is empty or unreadable, it
        // starts now.
        if (started.isValid() && expectedEnd > now)
            m_nextStart = expectedEnd;
    }
    m_queue.Close();
    m_queue.SetSql(ReadyPalletsSql(m_queue.Conn().Dialect()));
    if (!m_queue.Open())
        return {};
    return NextReadyPallet();
}

RunOrderEntry RunOrder::NextReadyPallet()
{
    RunOrderEntry entry;
    if (m_queue.Eof()) {
        m_queue.Close();
        return entry;
    }
    const double machiningDays = m_queue.FieldDouble(QStringLiteral("Maskineringstid"));
    entry.found = true;
    entry.palett = m_queue.FieldInt(QStringLiteral("Palett"));
    entry.maskNo = m_queue.FieldInt(QStringLiteral("MaskNo"));
    entry.estimatedStart = m_nextStart;
    // Entries chain: a start of 08:00 with 0.25 days of machining ends at 14:00, which becomes the
    // next pallet's start.
    entry.estimatedEnd = AddDays(m_nextStart, machiningDays);
    m_nextStart = entry.estimatedEnd;
    entry.text = QStringLiteral("P") + ZeroPad(entry.palett, 2) + QStringLiteral("/SNr ")
                 + m_queue.FieldText(QStringLiteral("SerieNr")) + QStringLiteral("/Start ")
                 + DateTimeText(entry.estimatedStart) + QStringLiteral("/Tid ")
                 + FormatDuration(machiningDays) + QStringLiteral("/Prg ") + m_queue.FieldText(QStringLiteral("FilNavn"));
    // Advancing here leaves the query on the next row for the following call.
    m_queue.Next();
    return entry;
}

} // namespace zelt
