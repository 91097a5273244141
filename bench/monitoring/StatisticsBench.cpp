// The machine data statistics on a year of one machine as its control reports it
// (MachineYear.h): 500 000 rows in each of MaskinTid and MaskinTilstand and a part every
// few minutes, on SQLite and PostgreSQL. A refresh reads the period's sums and builds every
// chart and filter list from them, as the window's "Oppdater" does; the export writes the
// year's workbook with its OEE sheet; the plain query reads the year's rows of both tables
// and is the yardstick of the export.

#include "BenchDatabase.h"
#include "MachineYear.h"

#include "MaskDataQ.h"
#include "MaskExcel.h"
#include "Oee.h"
#include "OeeSettings.h"

#include <QDateTime>
#include <QTemporaryDir>


namespace zelt::bench {
namespace {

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
    BenchDatabase *database = FilledDatabase(state, FillMachineYear);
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

StatsPeriod TheYear(int machine)
{
    return {machine, MachineYearStart(), MachineYearEnd().addDays(-1)};
}

OeeSettings YearOeeSettings()
{
    return {DefaultShifts(), {MachineYearPlannedStop}, {}, {}};
}

void RefreshFourteenDaysOfOneMachine(benchmark::State &state)
{
    Refresh(state, {MachineYearMachine, MachineYearEnd().addDays(-14), MachineYearEnd().addDays(-1)});
}

void RefreshTheYearOfAllMachines(benchmark::State &state)
{
    Refresh(state, TheYear(0));
}

void RefreshTheYearOfOneMachine(benchmark::State &state)
{
    Refresh(state, TheYear(MachineYearMachine));
}

void ExportTheYear(benchmark::State &state)
{
    BenchDatabase *database = FilledDatabase(state, FillMachineYear);
    if (!database)
        return;
    QTemporaryDir folder;
    const QString file = folder.path() + QStringLiteral("/maskindata.xlsx");
    const OeeSettings oee = YearOeeSettings();
    for (auto _ : state) {
        QString error;
        if (!ExportMachineData(database->Conn(), TheYear(0), oee, file, error)) {
            state.SkipWithError(qPrintable(error));
            return;
        }
    }
}

// The OEE sheet's part of the export: every shift of the year.
void OeeOfTheYear(benchmark::State &state)
{
    BenchDatabase *database = FilledDatabase(state, FillMachineYear);
    if (!database)
        return;
    const OeeSettings oee = YearOeeSettings();
    const StatsPeriod year = TheYear(0);
    const QDateTime now = MachineYearEnd().startOfDay();
    for (auto _ : state) {
        OeeReport report;
        QString error;
        if (!ComputeOee(database->Conn(), oee, 0, year.fra, year.til, now, report, error)) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        benchmark::DoNotOptimize(report.shifts.size());
    }
}

// Every row of the year in both tables, read and moved over once.
void PlainQueryOfTheYear(benchmark::State &state)
{
    BenchDatabase *database = FilledDatabase(state, FillMachineYear);
    if (!database)
        return;
    const StatsPeriod year = TheYear(0);
    const SqlDialect &dialect = database->Conn().Dialect();
    const QString range = QStringLiteral(" Where Start >= %1 And Start < %2")
                              .arg(dialect.DateTime(year.From()), dialect.DateTime(year.Until()));
    for (auto _ : state) {
        size_t rows = 0;
        for (const QString &table : {QStringLiteral("MaskinTid"), QStringLiteral("MaskinTilstand")}) {
            Query query(database->Conn(), QStringLiteral("Select * From ") + table + range);
            if (!query.Open()) {
                state.SkipWithError(qPrintable(query.LastError()));
                return;
            }
            for (; !query.Eof(); query.Next())
                ++rows;
        }
        benchmark::DoNotOptimize(rows);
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
BENCHMARK(OeeOfTheYear)->Apply(Engines);
BENCHMARK(PlainQueryOfTheYear)->Apply(Engines);

} // namespace
} // namespace zelt::bench
