#pragma once
// PalettQ: the pallet queue: occupied stations, priorities and the pallets ready to run.
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <bitset>
#include <memory>

namespace zelt {

class Command;
class Connection;
class Query;
class SqlDialect;

// A set of station numbers 0 to 255.
class StationSet
{
public:
    void Add(int station);
    bool Contains(int station) const;
    int Count() const { return int(m_stations.count()); }

private:
    std::bitset<256> m_stations;
};

// The stations in use, and whether they could be read.
struct OccupiedResult
{
    bool ok = false;
    StationSet stations;
};

// One entry of the run order of ready pallets.
struct RunOrderEntry
{
    bool found = false;
    int palett = 0;
    int maskNo = 0;
    QDateTime estimatedStart;
    QDateTime estimatedEnd;
    QString text;
};

// A query over all pallet rows for the run order and the occupancy; the caller owns it.
std::unique_ptr<Query> OpenQueueQuery(Connection &connection);

// Stations where a pallet stands or is heading, of every machine, and with the flag
// also the stations switched off or marked unavailable. The query keeps the last SQL.
OccupiedResult OccupiedStations(Query &queue, bool includeUnavailable);

// Recomputes every pallet's priority: in the day shift short jobs first, at night long
// jobs first, and anything due before tomorrow 06:00 urgent.
bool UpdatePriorities(Command &command, bool dayShift);

// The three priority statements in the order they run, for a given "now".
QStringList PriorityStatements(const SqlDialect &dialect, bool dayShift, const QDateTime &now);

// The ready pallets at rest in any station, in run order.
QString ReadyPalletsSql(const SqlDialect &dialect);

// Walks the ready pallets in run order (priority, latest start, pallet), giving each
// the start and end it can expect after the pallet now in the machine.
class RunOrder
{
public:
    explicit RunOrder(Query &queue) : m_queue(queue) {}

    RunOrderEntry FirstReadyPallet(int machineStation);
    RunOrderEntry NextReadyPallet();

private:
    Query &m_queue;
    QDateTime m_nextStart;
};

} // namespace zelt
