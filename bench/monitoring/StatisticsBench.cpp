// The machine data statistics on a year of logged periods: 500 000 rows in each of
// MaskinTid and MaskinTilstand for three machines, on SQLite and PostgreSQL. A refresh
// reads the period's sums and builds every chart and filter list from them, as the
// window's "Oppdater" does; the export writes the year's workbook.

#include "BenchDatabase.h"

#include "MaskDataQ.h"
#include "MaskExcel.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QTemporaryDir>


namespace zelt::bench {
namespace {

constexpr int RowsPerTable = 500000;
const QDate YearStart(2025, 1, 1);

const char *const Driftsstatuser[] = {"I drift", "Stopp", "Ukjent"};
const char *const Beskrivelser[] = {"Automatisk kjøring", "Manuell kjøring", "Manuell -> Automatisk",
                                    "Automatisk -> Manuell", "Akutt maskinstopp", "Service", "Verktøyskift",
                                    "Venter på operatør", "Annen venting", "Oppstart", "ZELT startet",
                                    "ZELT stoppet"};
const char *const Spesifikasjoner[] = {"OK", "Venter på palett", "Transport", "Verktøybrudd", "Kollisjon",
                                       "Bytte av spindel", "Mangler materiale", "Mangler program"};
const int Modi[] = {-1, 0, 100, 101, 102, 104, 201, 202, 301, 302, 304, 308, 400};

// Periods of 63 seconds one after the other through the year, the machines in turn.
bool FillYear(BenchDatabase &database, benchmark::State &state)
{
    QSqlDatabase handle = database.Conn().Handle();
    handle.transaction();
    const SqlDialect &dialect = database.Conn().Dialect();
    BatchInsert tid(database, QStringLiteral("Insert Into MaskinTid (MaskNo, Start, Slutt, Tid, Driftsstatus, "
                                             "Beskrivelse, Spesifikasjon)"));
    BatchInsert tilstand(database, QStringLiteral("Insert Into MaskinTilstand (MaskNo, Modus, Status, Start, Slutt, Tid)"));
    const QDateTime first = YearStart.startOfDay();
    const QString days = QString::number(63.0 / 86400.0, 'g', 17);
    for (int row = 0; row < RowsPerTable; ++row) {
        const QDateTime start = first.addSecs(qint64(row) * 63);
        const QString machine = QString::number(row % 3 + 1);
        const QString period = dialect.DateTime(start) + QStringLiteral(", ") + dialect.DateTime(start.addSecs(63))
                               + QStringLiteral(", ") + days;
        const int status = row % 7;
        const QString spesifikasjon = row % 11 == 0 ? QStringLiteral("Kommentar %1").arg(row % 40)
                                                    : QString::fromUtf8(Spesifikasjoner[row % 8]);
        if (!tid.Add(state, machine + QStringLiteral(", ") + period + QStringLiteral(", ")
                                + SqlQuote(QString::fromUtf8(Driftsstatuser[row % 3])) + QStringLiteral(", ")
                                + SqlQuote(QString::fromUtf8(Beskrivelser[row % 12])) + QStringLiteral(", ")
                                + SqlQuote(spesifikasjon))
            || !tilstand.Add(state, machine + QStringLiteral(", ") + QString::number(Modi[row % 13]) + QStringLiteral(", ")
                                        + QString::number(status < 5 ? status : -1) + QStringLiteral(", ") + period))
            return false;
    }
    const bool ok = tid.Flush(state) && tilstand.Flush(state);
    handle.commit();
    // PostgreSQL's autovacuum analyses a table after such a load; SQLite keeps no
    // statistics unless asked, and the cell never asks.
    return ok && (database.Engine() == BenchSqlite || database.Exec(state, QStringLiteral("Analyze")));
}

// Everything "Oppdater" shows: the six charts and both filter lists.
size_t BuildCharts(const MachineData &data)
{
    const StatsFilter all;
    return DriftsmodusPie(data).size() + BeskrivelsePie(data, all).size() + SpesifikasjonPie(data, all).size()
           + MaskinmodusPie(data).size() + MaskinstatusPie(data).size() + ModusStatusPie(data).size()
           + size_t(Filter1Items(data).size() + Filter2Items(data, all).size());
}

void Refresh(benchmark::State &state, const StatsPeriod &period)
{
    BenchDatabase *database = FilledDatabase(state, FillYear);
    if (!database)
        return;
    for (auto _ : state) {
        MachineData data;
        QString error;
        if (!ReadMachineData(database->Conn(), period, data, error)) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        benchmark::DoNotOptimize(BuildCharts(data));
    }
}

void RefreshFourteenDaysOfOneMachine(benchmark::State &state)
{
    Refresh(state, {1, QDate(2025, 6, 1), QDate(2025, 6, 14)});
}

void RefreshTheYearOfAllMachines(benchmark::State &state)
{
    Refresh(state, {0, YearStart, QDate(2025, 12, 31)});
}

void RefreshTheYearOfOneMachine(benchmark::State &state)
{
    Refresh(state, {1, YearStart, QDate(2025, 12, 31)});
}

void ExportTheYear(benchmark::State &state)
{
    BenchDatabase *database = FilledDatabase(state, FillYear);
    if (!database)
        return;
    QTemporaryDir folder;
    const QString file = folder.path() + QStringLiteral("/maskindata.xlsx");
    for (auto _ : state) {
        QString error;
        if (!ExportMachineData(database->Conn(), {0, YearStart, QDate(2025, 12, 31)}, file, error)) {
            state.SkipWithError(qPrintable(error));
            return;
        }
    }
}

void Engines(benchmark::internal::Benchmark *benchmark)
{
    benchmark->Arg(BenchSqlite)->Arg(BenchPostgreSql)->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(RefreshFourteenDaysOfOneMachine)->Apply(Engines);
BENCHMARK(RefreshTheYearOfAllMachines)->Apply(Engines);
BENCHMARK(RefreshTheYearOfOneMachine)->Apply(Engines);
BENCHMARK(ExportTheYear)->Apply(Engines);

} // namespace
} // namespace zelt::bench
