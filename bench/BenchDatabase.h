#pragma once

#include "CellSchema.h"
#include "Database.h"

#include <QCoreApplication>
#include <QString>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <memory>

namespace zelt::bench {

// The engines a database benchmark runs on, as its argument: SQLite always, PostgreSQL
// when a server is named by ZELT_TEST_PG_PORT (scripts/test starts one; a developer may
// point it at any server where the user postgres may create databases).
enum BenchEngine : int { BenchSqlite = 0, BenchPostgreSql = 1 };

inline QString PgPort()
{
    return qEnvironmentVariable("ZELT_TEST_PG_PORT");
}

inline QString PgConnectionString(const QString &database)
{
    return QStringLiteral("Provider=PostgreSQL;Data Source=127.0.0.1:%1;Initial Catalog=%2;User ID=postgres")
        .arg(PgPort(), database);
}

// A fresh cell database (with the tool library's table) of one engine for the whole
// run of a benchmark binary; the PostgreSQL database is dropped at the end.
class BenchDatabase
{
public:
    explicit BenchDatabase(BenchEngine engine) : m_engine(engine)
    {
        QString connectionString = QStringLiteral("Provider=SQLite;Data Source=") + m_folder.path()
                                   + QStringLiteral("/cell.db");
        if (engine == BenchPostgreSql) {
            if (PgPort().isEmpty()) {
                m_error = QStringLiteral("no PostgreSQL server (ZELT_TEST_PG_PORT)");
                return;
            }
            m_pgName = QStringLiteral("zelt_bench_%1").arg(QCoreApplication::applicationPid());
            Connection admin;
            if (!admin.Open(PgConnectionString(QStringLiteral("postgres")))
                || !admin.Exec(QStringLiteral("Create Database ") + m_pgName)) {
                m_error = admin.LastError();
                return;
            }
            connectionString = PgConnectionString(m_pgName);
        }
        if (!m_connection.Open(connectionString) || !CreateSchema(m_connection, SchemaKind::Cell, &m_error)
            || !CreateSchema(m_connection, SchemaKind::Tools, &m_error))
            m_error = m_error.isEmpty() ? m_connection.LastError() : m_error;
    }
    ~BenchDatabase()
    {
        m_connection.Close();
        if (m_pgName.isEmpty())
            return;
        Connection admin;
        if (admin.Open(PgConnectionString(QStringLiteral("postgres"))))
            admin.Exec(QStringLiteral("Drop Database If Exists ") + m_pgName + QStringLiteral(" With (Force)"));
    }

    bool Ready() const { return m_error.isEmpty(); }
    QString Error() const { return m_error; }
    Connection &Conn() { return m_connection; }
    BenchEngine Engine() const { return m_engine; }

    // Runs a statement; false skips the benchmark with the error.
    bool Exec(benchmark::State &state, const QString &sql)
    {
        if (m_connection.Exec(sql))
            return true;
        state.SkipWithError(qPrintable(m_connection.LastError() + QStringLiteral(": ") + sql.left(200)));
        return false;
    }

private:
    BenchEngine m_engine;
    QTemporaryDir m_folder;
    QString m_pgName;
    Connection m_connection;
    QString m_error;
};

inline const char *EngineLabel(int engine)
{
    return engine == BenchPostgreSql ? "PostgreSQL" : "SQLite";
}

// Inserts rows in statements of many rows each, inside one transaction: the data of a
// year go in within seconds on either engine.
class BatchInsert
{
public:
    BatchInsert(BenchDatabase &database, const QString &head) : m_database(database), m_head(head) {}

    bool Add(benchmark::State &state, const QString &values)
    {
        m_rows << values;
        return m_rows.size() < RowsPerStatement || Flush(state);
    }
    bool Flush(benchmark::State &state)
    {
        if (m_rows.isEmpty())
            return true;
        const bool ok = m_database.Exec(state, m_head + QStringLiteral(" Values (") + m_rows.join(QStringLiteral("), ("))
                                                   + ')');
        m_rows.clear();
        return ok;
    }

private:
    static constexpr int RowsPerStatement = 500;
    BenchDatabase &m_database;
    QString m_head;
    QStringList m_rows;
};

// The databases of the run, one per engine, filled once; freed as the application object
// goes, while the database drivers their connections need are still loaded.
inline std::map<int, std::unique_ptr<BenchDatabase>> &RunDatabases()
{
    static std::map<int, std::unique_ptr<BenchDatabase>> databases;
    static const bool freedWithTheApplication = [] {
        qAddPostRoutine([] { RunDatabases().clear(); });
        return true;
    }();
    Q_UNUSED(freedWithTheApplication);
    return databases;
}

// The database of the benchmark's engine (its first argument), filled by the function at
// its first use; null with the benchmark skipped when it cannot be had.
inline BenchDatabase *FilledDatabase(benchmark::State &state,
                                     const std::function<bool(BenchDatabase &, benchmark::State &)> &fill)
{
    const int engine = int(state.range(0));
    auto &database = RunDatabases()[engine];
    if (!database) {
        database = std::make_unique<BenchDatabase>(BenchEngine(engine));
        if (database->Ready() && !fill(*database, state)) {
            database.reset();
            return nullptr;
        }
    }
    if (!database->Ready()) {
        state.SkipWithError(qPrintable(database->Error()));
        return nullptr;
    }
    state.SetLabel(EngineLabel(engine));
    return database.get();
}

} // namespace zelt::bench
