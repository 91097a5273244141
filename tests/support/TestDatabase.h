#pragma once

#include "SqlDialect.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace zelt {
class TDBModule;
}

namespace zelt::test {

// The engines a database test runs on: SQLite always, PostgreSQL when scripts/test
// started a server (environment variable ZELT_TEST_PG_PORT).
std::vector<SqlEngine> TestEngines();
std::string EngineName(const ::testing::TestParamInfo<SqlEngine> &info);

// The connection string of an empty test database of the engine; for SQLite a file in
// the given folder.
QString TestConnectionString(SqlEngine engine, const QString &folder);

// A fresh cell database for every test, on each engine: a settings file of its own in a
// temporary folder whose [ADO] section leads to the database, the database module
// connected to it, and every table of the cell database created empty.
class CellDatabaseTest : public ::testing::TestWithParam<SqlEngine>
{
protected:
    void SetUp() override;
    void TearDown() override;

    TDBModule &Db() { return *m_module; }
    QString Folder() const { return m_folder.path(); }
    QString SettingsFile() const { return m_settingsFile; }
    SqlEngine Engine() const { return GetParam(); }

    // Writes a key into the test's settings file.
    void SetSetting(const QString &section, const QString &key, const QString &value);

    // Runs a statement and fails the test when it fails.
    void Run(const QString &sql);

    // The database the test runs on: the engine's test database unless a test brings
    // its own server.
    virtual QString ConnectionString() const;

private:
    QTemporaryDir m_folder;
    QString m_settingsFile;
    std::unique_ptr<TDBModule> m_module;
};

// Drops every table of the test's PostgreSQL schema, or removes the SQLite file.
void ResetTestDatabase(SqlEngine engine, const QString &connectionString);

} // namespace zelt::test

#define ZELT_INSTANTIATE_ENGINES(Suite) \
    INSTANTIATE_TEST_SUITE_P(Engines, Suite, ::testing::ValuesIn(::zelt::test::TestEngines()), \
                             ::zelt::test::EngineName)
