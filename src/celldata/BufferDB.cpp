/*
 * Reads and writes the station rows of table Buffer through a Query the caller holds, locating
 * rows by the Buffer column. ReadBuffer can use a query that is already open, while EnsureBuffer
 * and SetBufferState close and reopen it first so they locate among freshly read rows.
 */
#include "BufferDB.h"

#include "Common.h"
#include "DBUtil.h"
#include "Util.h"

namespace zelt {

namespace {

const QString BufferColumn = QStringLiteral("Buffer");
const QString AktivColumn = QStringLiteral("Aktiv");

// Closing before opening makes the query run again instead of keeping the rows of an earlier open.
bool Reopen(Query &query)
{
    query.Close();
    return query.Open();
}

} // namespace

std::unique_ptr<Query> OpenBufferQuery(Connection &connection, bool report)
{
    QString error;
    auto query = NewQueryQuiet(connection, QStringLiteral("Select * From Buffer Order By Buffer"), error);
    if (report && !error.isEmpty())
        ShowMessageBox(QStringLiteral("BufferDB.Init"), error);
    // In test mode the query is opened and closed once, so a failing select shows its error in a
    // message box at once.
    if (report && IsTestMode() && connection.IsOpen()) {
        if (!query->Open())
            ShowMessageBox(QStringLiteral("BufferDB, åpne BufferQuery"), query->LastError());
        query->Close();
    }
    return query;
}

bool ReadBuffer(Query &query, bool closeAfter, int station, BufferState &state)
{
    // Reset first, so a station without a row gives found false, active false and status 0, and a
    // failed open leaves no old values behind.
    state = BufferState{};
    if (!query.IsOpen() && !query.Open())
        return false;
    if (query.Locate(BufferColumn, station)) {
        state.found = true;
        state.active = query.FieldInt(AktivColumn) == 1;
        state.status = query.FieldInt(QStringLiteral("Status"));
    }
    if (closeAfter)
        query.Close();
    return true;
}

bool EnsureBuffer(Query &query, int station, int machineNumber, const QString &name, bool active)
{
    if (!Reopen(query))
        return false;
    if (query.Locate(BufferColumn, station))
        return true;
    query.Append();
    query.SetField(BufferColumn, station);
    query.SetField(AktivColumn, active ? 1 : 0);
    query.SetField(QStringLiteral("Navn"), name);
    // A machine number of 0 or less leaves MaskNo unset on the new row.
    if (machineNumber > 0)
        query.SetField(QStringLiteral("MaskNo"), machineNumber);
    return query.Post();
}

bool SetBufferState(Query &query, int station, bool active, int status)
{
    if (!Reopen(query))
        return false;
    if (!query.Locate(BufferColumn, station))
        return false;
    query.Edit();
    // Example: status -1 with active true sets Aktiv to 1, while status 2 sets Status to 2 and
    // ignores active.
    if (status < 0)
        query.SetField(AktivColumn, active ? 1 : 0);
    else
        query.SetField(QStringLiteral("Status"), status);
    return query.Post();
}

} // namespace zelt
