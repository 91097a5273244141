/*
 * Two benchmarks of reading tool data. One counts tool changes in a generated turning program of
 * 100 000 or 400 000 lines. The other parses 1 794 magazine-file lines (six for each of 299 tools)
 * and applies them to a fresh table on every iteration. Both report items processed per line, so
 * runs of different sizes can be compared.
 */
#include "ToolData.h"
#include "ToolScan.h"

#include <benchmark/benchmark.h>

#include <QStringList>

namespace {

// A turning program shaped like the cell's: blocks of motion with a tool call and a
// change every few hundred lines, comments and cycle calls in between.
QStringList GenerateProgram(int lines)
{
    QStringList program;
    program.reserve(lines);
    program << QStringLiteral("%_N_BENCH_MPF") << QStringLiteral(";$PATH=/_N_MPF_DIR");
    // A tool change comes every 250 blocks, and its T number cycles through 1 to 60. For example,
    // n = 0 gives T1, n = 250 gives T2 and n = 15 000 gives T1 again. Block numbers are n × 10.
    // The two header lines count toward the size, so the program holds exactly the requested
    // number of lines.
    for (int n = 0; program.size() < lines; ++n) {
        switch (n % 250) {
        case 0:
            program << QStringLiteral("N%1 T%2 D1 M6 (TOOL CHANGE)").arg(n * 10).arg(n / 250 % 60 + 1);
            break;
        case 1:
            program << QStringLiteral("N%1 G96 S220 M4 LIMS=3000").arg(n * 10);
            break;
        case 125:
            program << QStringLiteral("N%1 CYCLE95(\"KONTUR\",2,0.1,0.2,,0.3,0.2,0.1,9,,,0.5)").arg(n * 10);
            break;
        default:
            program << QStringLiteral("N%1 G1 X%2.125 Z-%3.5 F0.25").arg(n * 10).arg(n % 90 + 10).arg(n % 70);
        }
    }
    return program;
}

void ScanProgramForToolChanges(benchmark::State &state)
{
    // The program is generated before the timed loop, so only the scan is measured.
    const QStringList program = GenerateProgram(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(zelt::CountToolChanges(program));
    state.SetItemsProcessed(state.iterations() * program.size());
}
BENCHMARK(ScanProgramForToolChanges)->Arg(100000)->Arg(400000)->Unit(benchmark::kMillisecond);

void ParseMagazineFileLines(benchmark::State &state)
{
    QStringList lines;
    // Each tool gets six lines, so 299 tools give 1 794 lines, parsed in this order on every
    // iteration.
    for (int tool = 1; tool <= 299; ++tool) {
        lines << QStringLiteral("$TC_TP1[%1]=1").arg(tool) << QStringLiteral("$TC_TP2[%1]=\"%2\"").arg(tool).arg(tool + 100)
              << QStringLiteral("$TC_TP8[%1]=2").arg(tool) << QStringLiteral("$TC_MOP2[%1,1]=45.5 'rest").arg(tool)
              << QStringLiteral("$TC_MOP4[%1,1]=250").arg(tool) << QStringLiteral("$TC_DP1[%1,1]=120").arg(tool);
    }
    for (auto _ : state) {
        zelt::MagazineToolTable table;
        for (const QString &line : lines)
            table.Apply(zelt::ParseToolDataLine(line));
        benchmark::DoNotOptimize(table);
    }
    state.SetItemsProcessed(state.iterations() * lines.size());
}
BENCHMARK(ParseMagazineFileLines)->Unit(benchmark::kMicrosecond);

} // namespace
