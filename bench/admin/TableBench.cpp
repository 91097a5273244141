// The table browser on a large table: opening it and standing on its last row, exporting
// it as tab-separated text, and importing lines in one transaction. SQLite in a temporary
// folder; the sizes are those of a cell database after some years of operating messages.
#include "Database.h"
#include "RowSet.h"
#include "TabText.h"
#include "Tabeller.h"

#include <QComboBox>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using zelt::Connection;

constexpr int BrowsedRows = 500000;
constexpr int ImportedLines = 10000;

// The resident memory of the process in megabytes.
double ResidentMegabytes()
{
    // Reads the second field of /proc/self/statm, the resident size in pages, and takes each page
    // as 4096 bytes: 25600 pages give 100 MB. Where the file cannot be opened or has fewer than
    // two fields, the result is 0.
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * 4096.0 / (1024.0 * 1024.0) : 0;
}

// One database for all benchmarks: a table of operating messages with many rows.
struct BenchDatabase
{
    QTemporaryDir folder;
    Connection connection;

    // Opening failure ends the process; all 500 000 rows then go in through one prepared
    // statement, rebound per row, inside one transaction.
    BenchDatabase()
    {
        if (!connection.Open(QStringLiteral("Provider=SQLite;Data Source=") + folder.path() + QStringLiteral("/bench.db")))
            qFatal("bench database: %s", qPrintable(connection.LastError()));
        connection.Exec(QStringLiteral("Create Table DriftsMelding (MaskNo Integer, Dato DateTime, Feil Integer, Melding Text)"));
        connection.Exec(QStringLiteral("Create Table Mottak (MaskNo Integer, Dato DateTime, Feil Integer, Melding Text)"));
        QSqlDatabase database = connection.Handle();
        database.transaction();
        QSqlQuery insert(database);
        insert.prepare(QStringLiteral("Insert Into DriftsMelding Values (?, ?, ?, ?)"));
        for (int i = 0; i < BrowsedRows; ++i) {
            insert.addBindValue(i % 12 + 1);
            // Day cycles 1 to 28 and minute 0 to 59, both zero-padded: row 30 gives "2026-03-03
            // 10:30:00".
            insert.addBindValue(QStringLiteral("2026-03-%1 10:%2:00").arg(i % 28 + 1, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0')));
            insert.addBindValue(i % 2);
            insert.addBindValue(QStringLiteral("Palett %1 ferdig maskinert på stasjon %2").arg(i % 99).arg(i % 4));
            insert.exec();
        }
        database.commit();
    }
};

BenchDatabase &Database()
{
    // Built at the first call, before any benchmark's timed loop, and shared by all three
    // benchmarks for the whole run.
    static BenchDatabase database;
    return database;
}

void BM_OpenTableAtLastRow(benchmark::State &state)
{
    BenchDatabase &bench = Database();
    const double before = ResidentMegabytes();
    // Each iteration builds and shows a fresh form; after show the grid's current row must be the
    // table's last row, index BrowsedRows - 1.
    for (auto _ : state) {
        zelt::TTabellForm form;
        form.SetConnection(&bench.connection);
        form.SetStartTable(QStringLiteral("DriftsMelding"));
        form.show();
        benchmark::DoNotOptimize(form.DBGrid1()->currentIndex().row());
        if (form.DBGrid1()->currentIndex().row() != BrowsedRows - 1)
            state.SkipWithError("not on the last row");
        // Growth in resident memory since before the loop; each iteration overwrites it, so the
        // last one is reported.
        state.counters["rss_mb_open"] = ResidentMegabytes() - before;
    }
    state.counters["rows"] = BrowsedRows;
}
BENCHMARK(BM_OpenTableAtLastRow)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ExportTable(benchmark::State &state)
{
    BenchDatabase &bench = Database();
    zelt::RowSetModel rows;
    rows.SetConnection(&bench.connection);
    rows.OpenTable(QStringLiteral("DriftsMelding"), QStringLiteral("1, 2"));
    const QString path = bench.folder.path() + QStringLiteral("/export.txt");
    for (auto _ : state) {
        // Every iteration writes the same file again, so file_mb is the size left by the last
        // export.
        const zelt::ExportResult result = zelt::ExportRows(rows, path);
        if (!result.ok)
            state.SkipWithError(qPrintable(result.error));
    }
    state.counters["rows"] = rows.RowCount();
    state.counters["file_mb"] = QFile(path).size() / (1024.0 * 1024.0);
}
BENCHMARK(BM_ExportTable)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ImportLines(benchmark::State &state)
{
    BenchDatabase &bench = Database();
    const QString path = bench.folder.path() + QStringLiteral("/import.txt");
    QFile file(path);
    // The import file is written once, outside the timing: ImportedLines lines of four
    // tab-separated fields ending in CR LF, one field per Mottak column.
    file.open(QIODevice::WriteOnly);
    for (int i = 0; i < ImportedLines; ++i)
        file.write(QStringLiteral("%1\t2026-03-02 10:00:00\t0\tMelding %1\r\n").arg(i).toUtf8());
    file.close();
    zelt::RowSetModel rows;
    rows.SetConnection(&bench.connection);
    for (auto _ : state) {
        // Emptying Mottak and reopening it are kept out of the timing; the emptying makes every
        // iteration import into an empty table, so linesStored must equal ImportedLines each time.
        state.PauseTiming();
        bench.connection.Exec(QStringLiteral("Delete From Mottak"));
        rows.OpenTable(QStringLiteral("Mottak"), QStringLiteral("1, 2"));
        state.ResumeTiming();
        // The problem callback answers false to every reported problem.
        const zelt::ImportResult result = zelt::ImportRows(rows, path, [](const zelt::ImportProblem &) { return false; });
        if (!result.ok || result.linesStored != ImportedLines)
            state.SkipWithError("import failed");
    }
    state.counters["lines"] = ImportedLines;
}
BENCHMARK(BM_ImportLines)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
