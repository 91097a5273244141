/*
 * Keeps the machine's tool table MaskinTools in step with the magazine. RebuildMachineInventory
 * replaces all of a machine's rows with those of the control's magazine file in one transaction
 * and marks the machine's pallets for a new shortfall check. SubtractPalletNeeds adds negative
 * change counts for a pallet program, taken from PalettTools. ApplyToolChange updates or removes
 * one tool from a single-tool file, and ToolChangeLogText turns its result into a log line.
 */
#include "ZeltMag2.h"

#include "Clock.h"
#include "DBUtil.h"
#include "ToolData.h"
#include "Util.h"

#include <QSqlDatabase>
#include <QSqlError>

namespace zelt {

namespace {

// The pause before the magazine file is read, as the rebuild has always made it.
const int RebuildPauseMs = 1000;

// Returns whether the statement ran; on failure it puts the command's last error into errorText
// for the caller to report.
bool Run(Command &command, const QString &sql, QString &errorText)
{
    if (ExecuteCommand(command, sql))
        return true;
    errorText = command.LastError();
    return false;
}

// The query opens on this machine's rows, which the delete just before has removed, and appends
// one row per slot. The first failed Post stops the loop and keeps its error.
bool AppendMagazineRows(Connection &connection, int maskNo, const MagazineToolTable &table, QString &errorText)
{
    Query rows(connection, QStringLiteral("Select * From MaskinTools Where MaskNo = ") + QString::number(maskNo));
    if (!rows.Open()) {
        errorText = rows.LastError();
        return false;
    }
    for (const MagazineToolSlot &slot : table.tools) {
        // Slots that are not Writable get no row.
        if (!slot.Writable())
            continue;
        rows.Append();
        rows.SetField(QStringLiteral("MaskNo"), maskNo);
        rows.SetField(QStringLiteral("TNo"), slot.TNo);
        rows.SetField(QStringLiteral("DuploNo"), slot.DuploNo);
        rows.SetField(QStringLiteral("Vekslinger"), slot.Vekslinger);
        rows.SetField(QStringLiteral("Tid"), slot.Tid);
        rows.SetField(QStringLiteral("InterntTNo"), slot.InterntTNo);
        if (!rows.Post()) {
            errorText = rows.LastError();
            return false;
        }
    }
    return true;
}

bool ReplaceRows(Connection &connection, int maskNo, const MagazineToolTable *table, QString &errorText)
{
    auto command = NewCommand(connection);
    // Only this machine's pallets: other cells may share the database.
    const QString shortfall = (IsTestMode() ? QStringLiteral("Update Palett Set ToolManko = 0 Where MaskNo = ")
                                            : QStringLiteral("Update Palett Set ToolManko = -1 Where MaskNo = "))
                              + QString::number(maskNo);
    // The && chain stops at the first failing step, so errorText holds that step's error. Without
    // a table, as in test mode, only the delete and the flag update run.
    return Run(*command, QStringLiteral("Delete From MaskinTools Where MaskNo = ") + QString::number(maskNo),
               errorText)
           && Run(*command, shortfall, errorText)
           && (!table || AppendMagazineRows(connection, maskNo, *table, errorText));
}

} // namespace

bool RebuildMachineInventory(TDBModule &db, int maskNo, const QString &magazineFile, QString &errorText)
{
    // The pause comes before the file is read, in test mode too.
    AppClock().Sleep(RebuildPauseMs);
    // Test mode runs without a machine: the inventory is only cleared.
    MagazineToolTable table;
    const bool withMagazine = !IsTestMode();
    // A file that cannot be loaded returns before any transaction begins, so the database is left
    // unchanged.
    if (withMagazine && !LoadMagazineToolTable(magazineFile, table, errorText))
        return false;

    QSqlDatabase handle = db.InternBase.Handle();
    // When the driver cannot start a transaction, the steps run directly and there is nothing to
    // commit or roll back.
    const bool transaction = handle.transaction();
    if (ReplaceRows(db.InternBase, maskNo, withMagazine ? &table : nullptr, errorText)) {
        if (!transaction || handle.commit())
            return true;
        errorText = handle.lastError().text();
    }
    // The rollback undoes the delete and the flag reset along with any rows already appended.
    if (transaction)
        handle.rollback();
    return false;
}

bool SubtractPalletNeeds(TDBModule &db, int maskNo, int palett, int nummer)
{
    // For example, a PalettTools row for tool 12 with 4 changes adds the row (MaskNo, 12, -1, -4),
    // so summing Vekslinger per tool nets out that pallet's needs.
    return db.Execute(QStringLiteral("Insert Into MaskinTools (MaskNo, TNo, DuploNo, Vekslinger) "
                                     "Select MaskNo, TNo, -1, 0 - Vekslinger From PalettTools Where MaskNo = ")
                      + QString::number(maskNo) + QStringLiteral(" And Palett = ") + QString::number(palett)
                      + QStringLiteral(" And Nummer = ") + QString::number(nummer));
}

ToolChangeResult ApplyToolChange(TDBModule &db, int maskNo, const QString &singleToolFile)
{
    ToolChangeResult result;
    SingleToolRecord tool;
    // When the file cannot be read, only errorText is set and the rest of the result keeps its
    // default values.
    if (!ReadSingleToolFile(singleToolFile, tool, result.errorText))
        return result;
    result.valid = tool.valid;
    result.usable = tool.usable;
    if (!tool.valid)
        return result;

    const QString m = QString::number(maskNo);
    const QString t = QString::number(tool.TNo);
    const QString d = QString::number(tool.DuploNo);
    const QString internal = QString::number(tool.InterntTNo);
    auto command = NewCommand(db.InternBase);
    // A usable tool replaces its one row, keyed by TNo and DuploNo, by a delete and then an
    // insert.
    if (tool.usable) {
        ExecuteCommand(*command, QStringLiteral("Delete From MaskinTools Where MaskNo = ") + m
                                     + QStringLiteral(" And TNo = ") + t + QStringLiteral(" And DuploNo = ") + d);
        ExecuteCommand(*command, QStringLiteral("Insert Into MaskinTools (MaskNo, TNo, DuploNo, Vekslinger, Tid, "
                                                "InterntTNo) Values (")
                                     + m + QStringLiteral(", ") + t + QStringLiteral(", ") + d + QStringLiteral(", ")
                                     + QString::number(tool.Vekslinger) + QStringLiteral(", ")
                                     + QString::number(tool.Tid) + QStringLiteral(", ") + internal
                                     + QStringLiteral(")"));
    } else {
        // An unusable tool is removed both by its TNo and DuploNo pair and by its internal number.
        ExecuteCommand(*command, QStringLiteral("Delete From MaskinTools Where MaskNo = ") + m
                                     + QStringLiteral(" And ((TNo = ") + t + QStringLiteral(" And DuploNo = ") + d
                                     + QStringLiteral(") OR (InterntTNo = ") + internal + QStringLiteral("))"));
    }
    return result;
}

QString ToolChangeLogText(const ToolChangeResult &result, const QString &controlFileName)
{
    // An error text wins over everything else, then an invalid record; only a valid one says
    // whether the tool was loaded or unloaded.
    if (!result.errorText.isEmpty())
        return QStringLiteral("Verktøyveksling: ") + result.errorText;
    if (!result.valid)
        return QStringLiteral("Verktøyveksling feilet: ") + controlFileName;
    return (result.usable ? QStringLiteral("Lastet inn verktøy: ") : QStringLiteral("Lastet ut verktøy: "))
           + controlFileName;
}

} // namespace zelt
