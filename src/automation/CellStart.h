#pragma once
// CellStart: the cell's start-up without a window: pending moves voided, the settings checked, the pallets lined up with the control.
#include "CellSettings.h"

#include <QString>
#include <QStringList>

namespace zelt {

class CellEngine;
class Command;
class Query;
class TDBModule;
struct StationContent;

// The statement that voids the pending moves of the cell's own four stations after a
// restart (the offset itself is another cell's changer).
QString CancelPendingMovesSql(int stationOffset);

// The messages for the settings the cell cannot run without ("WorkCenter er ikke angitt",
// "MaskNo er ikke angitt"), and the check that shows each, captioned with the settings file.
QStringList MissingCellSettings(const CellSettings &cell);
void CheckCellSettings(const CellSettings &cell);

// A station as the cell picture shows it: the pallet standing there when the station has
// its row in Buffer and is switched on, else none. False when the database could not be
// read.
bool ReadShownStation(Query &stations, Query &pallets, int station, StationContent &content);

// How the start-up lined the database up with the control's pallets.
enum class PalletReconciliation {
    ControlUnreadable,  // the spindle could not be read: nothing compared
    InLine,             // the database agreed with the control
    TakenFromControl,   // the operator let the database take the control's values
    Declined,           // the operator kept the database as it is
    NotCompared,        // test mode: the automation's pallets taken as the control has them
};

// The start-up of the cell's engines once the supervisor is up, shared by the main window
// and the supervisor without windows: the mode and the start record of the machine, the
// link opened; then the pallets compared with the control and the SAP settings read.
class CellStart
{
public:
    CellStart(CellEngine &engine, const CellSettings &cell) : m_engine(engine), m_cell(cell) {}

    // Before the cell is opened: the pending moves of a restart voided (while the database
    // can be reached) and the missing settings shown.
    static void Prepare(TDBModule &database, Command &command, const CellSettings &cell);
    // The mode's machine and statements, "ZELT startet" recorded, the link to the control
    // opened.
    void Open(Command &command);
    // Says when the control has not been heard from today; compares the machine, mounting
    // station and buffer with the database (the differences go to the operator in one
    // question; on Yes the database takes the control's values) and marks the pallets
    // synchronised unless the control could not be read or the operator said no; then
    // the link learns the spindle station and the SAP settings are read.
    PalletReconciliation SynchronisePallets();

private:
    PalletReconciliation ReconcilePallets();

    CellEngine &m_engine;
    CellSettings m_cell;
};

} // namespace zelt
