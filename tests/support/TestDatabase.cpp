/*
 * Builds the databases that database tests run against: a SQLite file in each test's temporary
 * folder, or one PostgreSQL database per test process on the port given by ZELT_TEST_PG_PORT,
 * created on first use and dropped when the application ends. CellDatabaseTest::SetUp empties that
 * database, writes a settings file whose [ADO] section points at it, installs that file, and only
 * then creates and connects a TDBModule and creates the cell schema. TearDown releases the module
 * and resets the settings path and the cell settings that SetUp and SetSetting changed.
 */
#include "TestDatabase.h"

#include "CellSchema.h"
#include "CellSettings.h"
#include "DBUtil.h"
#include "IniFile.h"
#include "Util.h"

#include <QCoreApplication>
#include <QFile>

namespace zelt::test {

namespace {

QString PgPort()
{
    return qEnvironmentVariable("ZELT_TEST_PG_PORT");
}

QString PgConnectionString(const QString &database)
{
    // Only the port comes from the environment; host, user and provider are fixed. With the
    // variable unset the port would be empty, and TestEngines then leaves PostgreSQL out.
    return QStringLiteral("Provider=PostgreSQL;Data Source=127.0.0.1:%1;Initial Catalog=%2;User ID=postgres")
        .arg(PgPort(), database);
}

QString PgTestDatabaseName()
{
    // The name is keyed by process id, so pid 4711 gives zelt_test_4711 and test binaries running
    // side by side get separate databases.
    return QStringLiteral("zelt_test_%1").arg(QCoreApplication::applicationPid());
}

// Runs when the test process ends, so that a long-lived server does not collect one
// database per test run.
void DropPgTestDatabase()
{
    Connection admin;
    // With (Force) ends other sessions still connected to the database, which would otherwise make
    // the drop fail.
    if (!admin.Open(PgConnectionString(QStringLiteral("postgres")))
        || !admin.Exec(QStringLiteral("Drop Database If Exists ") + PgTestDatabaseName() + QStringLiteral(" With (Force)")))
        qWarning("test database %s not dropped: %s", qPrintable(PgTestDatabaseName()), qPrintable(admin.LastError()));
}

// One PostgreSQL database per test process, so that test binaries may run side by side.
QString PgTestDatabase()
{
    // The lambda runs once per process. If creation fails, for instance because the database
    // already exists, no drop is registered, but the name is still returned and used.
    static const QString name = [] {
        Connection admin;
        if (admin.Open(PgConnectionString(QStringLiteral("postgres")))
            && admin.Exec(QStringLiteral("Create Database ") + PgTestDatabaseName()))
            qAddPostRoutine(DropPgTestDatabase);
        return PgTestDatabaseName();
    }();
    return name;
}

} // namespace

std::vector<SqlEngine> TestEngines()
{
    std::vector<SqlEngine> engines{SqlEngine::Sqlite};
    if (!PgPort().isEmpty())
        engines.push_back(SqlEngine::PostgreSql);
    return engines;
}

std::string EngineName(const ::testing::TestParamInfo<SqlEngine> &info)
{
    // Any engine other than Sqlite is named PostgreSql; gtest uses these names as the parameter
    // suffix of each test.
    return info.param == SqlEngine::Sqlite ? "Sqlite" : "PostgreSql";
}

QString TestConnectionString(SqlEngine engine, const QString &folder)
{
    if (engine == SqlEngine::PostgreSql)
        return PgConnectionString(PgTestDatabase());
    // Every test uses the file name cell.db, but each fixture has its own temporary folder.
    return QStringLiteral("Provider=SQLite;Data Source=") + folder + QStringLiteral("/cell.db");
}

void ResetTestDatabase(SqlEngine engine, const QString &connectionString)
{
    if (engine == SqlEngine::Sqlite) {
        const QString prefix = QStringLiteral("Data Source=");
        // The path is everything after the first "Data Source=", running to the end of the string,
        // as TestConnectionString builds it.
        const int at = connectionString.indexOf(prefix);
        QFile::remove(connectionString.mid(at + prefix.size()));
        return;
    }
    Connection connection;
    // An ASSERT_* in a void helper only returns from this helper; the calling SetUp carries on
    // after a failure here.
    ASSERT_TRUE(connection.Open(connectionString)) << connection.LastError().toStdString();
    // Dropping and re-creating the public schema removes every table, view and sequence in it in
    // one step, leaving an empty database for CreateSchema.
    ASSERT_TRUE(connection.Exec(QStringLiteral("Drop Schema public Cascade")));
    ASSERT_TRUE(connection.Exec(QStringLiteral("Create Schema public")));
}

void CellDatabaseTest::SetUp()
{
    ASSERT_TRUE(m_folder.isValid());
    m_settingsFile = m_folder.path() + QStringLiteral("/Brya.ini");
    const QString connectionString = ConnectionString();
    ResetTestDatabase(Engine(), connectionString);
    IniFile settings;
    settings.SetValue(QStringLiteral("ADO"), QStringLiteral("Kilde"), QStringLiteral("CONNECTIONBUILDER"));
    settings.SetValue(QStringLiteral("ADO"), QStringLiteral("DataBase"), connectionString);
    ASSERT_TRUE(settings.Save(m_settingsFile));
    SetSettingsFilePath(m_settingsFile);
    m_module = std::make_unique<TDBModule>();
    ASSERT_TRUE(m_module->ConnectCellDatabase()) << m_module->InternBase.LastError().toStdString();
    QString error;
    // The cell tables are created on the module's InternBase connection, the same one tests reach
    // through Db().
    ASSERT_TRUE(CreateSchema(m_module->InternBase, SchemaKind::Cell, &error)) << error.toStdString();
}

QString CellDatabaseTest::ConnectionString() const
{
    return TestConnectionString(Engine(), m_folder.path());
}

void CellDatabaseTest::TearDown()
{
    m_module.reset();
    SetSettingsFilePath(QString());
    SetCellSettings(CellSettings{});
}

// As the settings window's save does, the cell settings are read again.
void CellDatabaseTest::SetSetting(const QString &section, const QString &key, const QString &value)
{
    ASSERT_TRUE(WriteIniString(section, key, value));
    ReadCellSettings();
}

void CellDatabaseTest::Run(const QString &sql)
{
    // The failure message carries both the statement and the last error of the Command connection.
    ASSERT_TRUE(m_module->Execute(sql)) << sql.toStdString() << ": "
                                        << m_module->Command.LastError().toStdString();
}

} // namespace zelt::test
