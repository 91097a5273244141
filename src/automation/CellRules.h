#pragma once

#include <QString>

namespace zelt {

class Command;
class Query;
class TDBModule;
class TTornellAutoForm;
struct CellSettings;
struct CellStations;

// What the return of a finished pallet from the buffer looks at besides the database.
struct BufferReturnState
{
    bool automatic = false;                // automatic running, not the change to it
    bool palletsSynchronized = false;
    bool machiningWithFreeSystem = false;  // the sequencer machines, the pallet system free
};

// The pallet that goes back from the buffer to the mounting station, or 0. While the
// machine works on its pallet in automatic running and the pallet system is free, a
// finished part in the buffer is brought back to an empty mounting station, where the
// operator takes it off and the buffer is free for the next one. Stations are read as the
// cell picture shows them; a station that cannot be read returns nothing.
int BufferPalletToReturn(Query &stations, Query &pallets, const CellStations &cell, const BufferReturnState &state);

// What the control last reported empty.
struct ControlPlaces
{
    bool mountingEmpty = false;
    bool bufferEmpty = false;
    bool machineEmpty = false;
};

// Whether tool data may be fetched now. A fetch asks the control for its magazine, which
// it only answers with room for the pallets it would move meanwhile: the mounting station
// free, and the buffer or the spindle free; and it is not repeated while the tool data of
// this mode are loaded (ToolsOK).
enum class ToolFetchDecision { MountingNotFree, NoRoom, AlreadyLoaded, Fetch };
ToolFetchDecision DecideToolFetch(Query &queue, TDBModule &db, int machine, const CellStations &cell,
                                  const ControlPlaces &control);
// The caption status text of a decision.
QString ToolFetchText(ToolFetchDecision decision);

// Ends a tool data fetch the control has answered (or failed, or not answered in time):
// the machine's inventory is rebuilt from the file, the pallet in the machine has its
// needs subtracted and ToolsOK is set. Returns the caption status text, empty while the
// answer is still awaited.
QString RunToolFetchCompletion(TTornellAutoForm &automation, TDBModule &db, Command &command, int machine);

// The row of the machine in Maskiner as a first start creates it.
QString MachineRowInsertSql(int machine, const QString &workCenter);
// Creates the station's row in Buffer when it has none (switched on, named after the
// machine and the place) and then the machine's row in Maskiner when it has none; a
// machine number below 1 gets no row. False when a statement failed.
bool EnsureCellRows(Query &stations, TDBModule &db, const CellSettings &cell, int station);

} // namespace zelt
