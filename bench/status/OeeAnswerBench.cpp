// The status service's OEE answer (/api/oee) over a year of one machine's history
// (MachineYear.h): the page's question, a day's shifts, and the longest range the
// service takes, the whole year. The answer is built as the service builds it, JSON
// included; the HTTP round trip around it is measured by bench/status/status-bench.

#include "BenchDatabase.h"
#include "MachineYear.h"

#include "OeeSettings.h"
#include "StatusQueries.h"

#include <QJsonDocument>

namespace zelt::bench {
namespace {

void Answer(benchmark::State &state, const QDate &from, const QDate &to)
{
    BenchDatabase *database = FilledDatabase(state, FillMachineYear);
    if (!database)
        return;
    StatusQueries queries(database->Conn(), MachineYearMachine, {DefaultShifts(), {MachineYearPlannedStop}, {}, {}});
    for (auto _ : state) {
        QJsonObject answer;
        QString error;
        if (!queries.Oee(from, to, QString(), answer, error)) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        benchmark::DoNotOptimize(QJsonDocument(answer).toJson(QJsonDocument::Compact).size());
    }
}

// The page asks for the day under way; the year's last day is the same question with a
// day's periods in it.
void OeeAnswerForADay(benchmark::State &state)
{
    const QDate lastDay = MachineYearEnd().addDays(-1);
    Answer(state, lastDay, lastDay);
}

void OeeAnswerForTheYear(benchmark::State &state)
{
    Answer(state, MachineYearStart(), MachineYearEnd().addDays(-1));
}

void Engines(benchmark::internal::Benchmark *benchmark)
{
    benchmark->Arg(BenchSqlite)->Arg(BenchPostgreSql)->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(OeeAnswerForADay)->Apply(Engines);
BENCHMARK(OeeAnswerForTheYear)->Apply(Engines);

} // namespace
} // namespace zelt::bench
