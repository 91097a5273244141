#pragma once
// ZeltMag2: the machine's tool inventory from the magazine file, tool changes and pallet needs.
#include <QString>

namespace zelt {

class TDBModule;

// The outcome of a single tool change at the machine.
struct ToolChangeResult
{
    bool valid = false;
    bool usable = false;
    QString errorText;   // set when the tool file could not be read
};

// Replaces the machine's rows of MaskinTools (magazine, need-deduction and need-holder
// rows alike) with one row per usable tool of the magazine file, and marks every
// pallet's tool shortfall as unknown. The file is read before anything is changed and
// the rows are replaced in one transaction, so an unreadable file or a failed write
// leaves the previous inventory in place; false with the error text then.
bool RebuildMachineInventory(TDBModule &db, int maskNo, const QString &magazineFile, QString &errorText);

// Adds the need-deduction rows of the program of a pallet in the machine.
bool SubtractPalletNeeds(TDBModule &db, int maskNo, int palett, int nummer);

// Corrects the row of the one tool that was loaded into or unloaded from the magazine.
ToolChangeResult ApplyToolChange(TDBModule &db, int maskNo, const QString &singleToolFile);

// The communication log line of a single tool change, naming the control's file.
QString ToolChangeLogText(const ToolChangeResult &result, const QString &controlFileName);

} // namespace zelt
