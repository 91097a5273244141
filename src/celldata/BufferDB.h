#pragma once
// BufferDB: the station rows of table Buffer.
#include <QString>

#include <memory>

namespace zelt {

class Connection;
class Query;

// A station row of table Buffer.
struct BufferState
{
    bool found = false;
    bool active = false;
    int status = 0;
};

// A query over every station row, ordered by station; the caller owns it.
std::unique_ptr<Query> OpenBufferQuery(Connection &connection, bool report);

// Reads one station; false when the query failed. The query is opened when it is not
// open and closed afterwards only when asked.
bool ReadBuffer(Query &query, bool closeAfter, int station, BufferState &state);

// Creates the station's row when it has none; an existing row is left as it is.
bool EnsureBuffer(Query &query, int station, int machineNumber, const QString &name, bool active);

// On an existing row: a negative status switches the station on or off, any other
// status replaces Status and leaves Aktiv alone.
bool SetBufferState(Query &query, int station, bool active, int status);

} // namespace zelt
