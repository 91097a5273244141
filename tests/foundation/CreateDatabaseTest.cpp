/*
 * Runs the built zelt program as a child process with "--create-database" against a settings file
 * written into a temporary folder, and reads its exit code and merged output. The tests check that
 * the cell tables are created on the first run and left alone on the next. They also check that
 * only the missing indexes are added to a database that has only the tables, and that an unusable
 * connection ends with a non-zero exit code and a readable reason. Each run gets its own HOME and
 * root folder under the test's temporary folder.
 */
#include "CellSchema.h"
#include "Database.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zelt;

namespace {

struct RunResult
{
    // Stays -1 when the child did not exit normally, so a crash never passes as success.
    int exitCode = -1;
    QString output;
};

RunResult RunZelt(const QStringList &arguments, const QString &home)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // HOME and BRYA_ROOT point into the temporary folder, and the caller's BRYA_INI is removed.
    // The child then uses the settings file given on its command line.
    environment.insert("HOME", home);
    environment.insert("BRYA_ROOT", home + "/root");
    environment.remove("BRYA_INI");
    process.setProcessEnvironment(environment);
    // Merged channels let the checks find messages whether the program writes them to standard
    // output or to standard error.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(qEnvironmentVariable("ZELT_BINARY_DIR") + "/src/app/zelt", arguments);
    process.waitForFinished(60000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAll())};
}

// Writes a [Program] section with MaskNo=7 and an [ADO] section holding the given lines, with CRLF
// line ends. The ASSERT here ends only this helper, not the calling test.
void WriteSettings(const QString &path, const QByteArray &ado)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Program]\r\nMaskNo=7\r\n[ADO]\r\n" + ado);
}

} // namespace

TEST(CreateDatabase, CreatesTheCellTablesOnceAndLeavesThemAfterwards)
{
    QTemporaryDir folder;
    const QString settings = folder.path() + "/Cell.ini";
    const QString database = folder.path() + "/cell.db";
    // Kilde=CONNECTIONBUILDER makes the DataBase value the connection string itself, here an
    // SQLite file in the temporary folder.
    WriteSettings(settings, "Kilde=CONNECTIONBUILDER\r\nDataBase=Provider=SQLite;Data Source=" + database.toLocal8Bit() + "\r\n");

    RunResult result = RunZelt({settings, "--create-database"}, folder.path());
    ASSERT_EQ(result.exitCode, 0) << result.output.toStdString();
    Connection connection;
    ASSERT_TRUE(connection.Open("Provider=SQLite;Data Source=" + database));
    EXPECT_TRUE(MissingTables(connection, SchemaKind::Cell).isEmpty());
    // The row inserted here lets the second run prove that existing rows survive.
    ASSERT_TRUE(connection.Exec("Insert Into Palett (Palett) Values (1)"));

    result = RunZelt({settings, "--create-database"}, folder.path());
    EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
    EXPECT_TRUE(result.output.contains("nothing changed"));
    Query query(connection, "Select Count(*) From Palett");
    ASSERT_TRUE(query.Open());
    EXPECT_EQ(query.FieldAt(0).toInt(), 1);
}

TEST(CreateDatabase, AddsTheIndexesToADatabaseThatHasOnlyTheTables)
{
    QTemporaryDir folder;
    const QString settings = folder.path() + "/Cell.ini";
    const QString database = folder.path() + "/cell.db";
    WriteSettings(settings, "Kilde=CONNECTIONBUILDER\r\nDataBase=Provider=SQLite;Data Source=" + database.toLocal8Bit() + "\r\n");
    {
        Connection older;
        ASSERT_TRUE(older.Open("Provider=SQLite;Data Source=" + database));
        // Runs the SQLite cell script without its CREATE INDEX statements, which gives a database
        // with every table and all seven indexes missing.
        for (const QString &statement : SplitSqlScript(SchemaScript(SqlEngine::Sqlite, SchemaKind::Cell))) {
            if (!statement.startsWith("CREATE INDEX"))
                ASSERT_TRUE(older.Exec(statement)) << older.LastError().toStdString();
        }
        ASSERT_EQ(MissingIndexes(older, SchemaKind::Cell).size(), 7);
    }
    const RunResult result = RunZelt({settings, "--create-database"}, folder.path());
    ASSERT_EQ(result.exitCode, 0) << result.output.toStdString();
    // The program reports what it added: no tables and the seven indexes.
    EXPECT_TRUE(result.output.contains("created 0 tables and 7 indexes")) << result.output.toStdString();
    Connection connection;
    ASSERT_TRUE(connection.Open("Provider=SQLite;Data Source=" + database));
    EXPECT_TRUE(MissingIndexes(connection, SchemaKind::Cell).isEmpty());
}

TEST(CreateDatabase, AnUnusableConnectionIsAClearErrorAndAFailure)
{
    QTemporaryDir folder;
    const QString settings = folder.path() + "/Cell.ini";
    // The provider error from the connection mapping must reach the program's output.
    WriteSettings(settings, "Kilde=CONNECTIONBUILDER\r\nDataBase=Provider=Jet.OLEDB.4.0;Data Source=x.mdb\r\n");
    RunResult result = RunZelt({settings, "--create-database"}, folder.path());
    EXPECT_NE(result.exitCode, 0);
    EXPECT_TRUE(result.output.contains("Unknown database provider: Jet.OLEDB.4.0")) << result.output.toStdString();

    // A file in a folder that does not exist cannot be opened, and the program must say "cannot
    // connect".
    WriteSettings(settings, "Kilde=CONNECTIONBUILDER\r\nDataBase=Provider=SQLite;Data Source=" + folder.path().toLocal8Bit()
                                + "/no/such/folder/cell.db\r\n");
    result = RunZelt({settings, "--create-database"}, folder.path());
    EXPECT_NE(result.exitCode, 0);
    EXPECT_TRUE(result.output.contains("cannot connect")) << result.output.toStdString();
}
