// "Kalkuler" of the tool needs window: 99 queued pallets of 100 tools each against a
// magazine of 299 tools and a tool library of 2 000 tools, on SQLite and PostgreSQL.
// One calculation puts the needs into the inventory and reads the three tool lists
// with their descriptions, as the window shows them.

#include "BenchDatabase.h"

#include "ToolNeeds.h"

#include <QSqlDatabase>


namespace zelt::bench {
namespace {

// The tool library is filled and read under LibraryMachine, while the magazine and the pallet
// needs use Machine.
constexpr int Machine = 7;
constexpr int LibraryMachine = 3;
constexpr int LibraryTools = 2000;
constexpr int MagazineTools = 299;
constexpr int Pallets = 99;
constexpr int ToolsPerPallet = 100;

// All three tables are filled in one transaction that is committed at the end. A failed Add
// returns false at once.
bool FillCell(BenchDatabase &database, benchmark::State &state)
{
    QSqlDatabase handle = database.Conn().Handle();
    handle.transaction();
    BatchInsert library(database, QStringLiteral("Insert Into NomTotData (MaskNo, TNo, Description)"));
    for (int tool = 1; tool <= LibraryTools; ++tool) {
        if (!library.Add(state, QStringLiteral("%1, %2, 'Verktøy %2'").arg(LibraryMachine).arg(tool)))
            return false;
    }
    BatchInsert magazine(database, QStringLiteral("Insert Into MaskinTools (MaskNo, TNo, DuploNo, Vekslinger, Tid, "
                                                  "InterntTNo)"));
    for (int slot = 1; slot <= MagazineTools; ++slot) {
        // The magazine holds TNo = slot × 6, that is 6, 12, … 1 794. So only library tools whose
        // number is a multiple of 6 up to 1 794 are in stock.
        if (!magazine.Add(state, QStringLiteral("%1, %2, 1, %3, 0, %4").arg(Machine).arg(slot * 6).arg(slot % 40).arg(slot)))
            return false;
    }
    BatchInsert needs(database, QStringLiteral("Insert Into PalettTools (Palett, Side, Nummer, MaskNo, TNo, Vekslinger, Tid)"));
    for (int pallet = 1; pallet <= Pallets; ++pallet) {
        for (int tool = 0; tool < ToolsPerPallet; ++tool) {
            // For example, pallet 1 with tool 0 gives 37 % 2000 + 1 = 38, and tool 1 gives 51.
            // tool × 13 stays below 2 000, so each pallet's 100 tool numbers are distinct and lie
            // in 1 to 2 000.
            const int tno = (pallet * 37 + tool * 13) % LibraryTools + 1;
            if (!needs.Add(state, QStringLiteral("%1, 1, 0, %2, %3, %4, 0").arg(pallet).arg(Machine).arg(tno).arg(tool % 5 + 1)))
                return false;
        }
    }
    // Flush writes each table's remaining buffered rows, and all three must succeed.
    const bool ok = library.Flush(state) && magazine.Flush(state) && needs.Flush(state);
    handle.commit();
    return ok;
}

void CalculateNinetyNinePallets(benchmark::State &state)
{
    BenchDatabase *database = FilledDatabase(state, FillCell);
    if (!database)
        return;
    QList<int> pallets;
    for (int pallet = 1; pallet <= Pallets; ++pallet)
        pallets << pallet;
    // Keeps the shortfall count of the last iteration, which is reported as the counter "missing".
    size_t missing = 0;
    for (auto _ : state) {
        QString error;
        ToolDescriptions descriptions;
        // The descriptions are loaded inside the timed loop, as the window loads them on each
        // calculation.
        Query library(database->Conn(), ToolDescriptions::Sql(LibraryMachine));
        std::vector<ToolCount> shortfall, stock, needs;
        if (!descriptions.Load(library, error) || !CalculateToolNeeds(database->Conn(), Machine, pallets, error)
            || !ReadToolCounts(database->Conn(), ShortfallSql(Machine), descriptions, shortfall, error)
            || !ReadToolCounts(database->Conn(), StockSql(Machine), descriptions, stock, error)
            || !ReadToolCounts(database->Conn(), NeedsSql(pallets, Machine), descriptions, needs, error)) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        missing = shortfall.size();
    }
    state.counters["missing"] = double(missing);
}
BENCHMARK(CalculateNinetyNinePallets)
    ->Arg(BenchSqlite)
    ->Arg(BenchPostgreSql)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
} // namespace zelt::bench
