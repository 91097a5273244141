#pragma once

#include <QString>
#include <QStringList>

namespace zelt {

class Query;
class TDBModule;
class TTornellAutoForm;
struct CellSettings;
struct StationContent;

// A station as the cell picture shows it: the pallet standing there when the station has
// its row in Buffer and is switched on, else none. False when the database could not be
// read.
bool ReadShownStation(Query &stations, Query &pallets, int station, StationContent &content);

// The statement that voids the pending moves of the cell's own four stations after a
// restart (the offset itself is another cell's changer).
QString CancelPendingMovesSql(int stationOffset);

// The messages for the settings the cell cannot run without ("WorkCenter er ikke angitt",
// "MaskNo er ikke angitt").
QStringList MissingCellSettings(const CellSettings &cell);
// Shows each missing setting in a message captioned with the settings file.
void CheckCellSettings(const CellSettings &cell);

// How the start-up lined the database up with the control's pallets.
enum class PalletReconciliation {
    ControlUnreadable,  // the spindle could not be read: nothing compared
    InLine,             // the database agreed with the control
    TakenFromControl,   // the operator let the database take the control's values
    Declined,           // the operator kept the database as it is
};

// Reads the machine, mounting station and buffer from the control and compares them with
// the database; the differences are put to the operator in one question, and on Yes the
// database takes the control's values. The pallets count as synchronised unless the
// control could not be read or the operator said no.
PalletReconciliation ReconcilePallets(TTornellAutoForm &automation, TDBModule &db, const CellSettings &cell);

} // namespace zelt
