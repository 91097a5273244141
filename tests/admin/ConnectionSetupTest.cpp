/*
 * Tests TODBCForm, the window that builds a connection string from an ODBC source or a typed
 * connection text, tests it and stores it in a section of the settings file. The suite runs the
 * driver manager on configuration files of its own in a temporary folder: its FreeTDS sources
 * point at a port nobody listens on, so connections to them fail, and one source leads to a
 * PostgreSQL test server. Tests that need that server skip when the environment gives no port for
 * it. A scripted operator answers message boxes and text prompts and records what was shown, and
 * each test has its own settings file.
 */
#include "ADOUtil.h"
#include "Database.h"
#include "IniFile.h"
#include "OdbcSources.h"
#include "ScriptedOperator.h"
#include "TestDatabase.h"
#include "TestForb.h"
#include "Util.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zelt {
namespace {

// The driver library of a Debian ODBC driver package.
QString DriverLibrary(const QString &name)
{
    // Looks under each multiarch folder of /usr/lib for odbc/<name> and returns the first path
    // that exists, or an empty string when none does; SetUp asserts that both drivers were found.
    for (const QString &folder : QDir(QStringLiteral("/usr/lib")).entryList({QStringLiteral("*-linux-gnu*")}, QDir::Dirs)) {
        const QString path = QStringLiteral("/usr/lib/%1/odbc/%2").arg(folder, name);
        if (QFile::exists(path))
            return path;
    }
    return {};
}

// Listens on a port the system chooses and returns that port; the server closes when the function
// returns, so afterwards no one listens there and connections are refused.
int ClosedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// Replaces the whole file; a failed open ends only this helper.
void WriteText(const QString &path, const QString &text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
}

// The PostgreSQL test server and database, when scripts/test started one.
struct PgServer
{
    // Both fields stay empty when no test server was started; an empty port makes the tests that
    // need the server skip.
    QString port;
    QString database;
};

// The port comes straight from ZELT_TEST_PG_PORT, and the database name from the INITIALCATALOG
// part of the test connection string for PostgreSQL.
PgServer TestPgServer(const QString &folder)
{
    if (qEnvironmentVariableIsEmpty("ZELT_TEST_PG_PORT"))
        return {};
    const auto parts = ParseConnectionString(test::TestConnectionString(SqlEngine::PostgreSql, folder));
    return {qEnvironmentVariable("ZELT_TEST_PG_PORT"), parts.value(QStringLiteral("INITIALCATALOG"))};
}

// A driver manager of the test's own: system sources in ODBCSYSINI, the user's in
// ODBCINI. "ZeltFeil" and "MS Access Database" lead to FreeTDS on a closed port (the
// connection's login time-out bounds any wait), "ZeltPg" to the PostgreSQL test server
// through Debian's driver.
class ConnectionSetupTest : public ::testing::Test
{
protected:
    // The driver manager keeps what it read of its files for the life of the process, so
    // every test of the process uses the same files.
    static void SetUpTestSuite()
    {
        // Allocated on the heap because it must live for the whole suite; TearDownTestSuite
        // deletes it.
        s_odbcFolder = new QTemporaryDir;
        s_pg = TestPgServer(s_odbcFolder->path());
        // One closed port serves every FreeTDS source.
        const QString closed = QString::number(ClosedPort());
        // Registers the two driver names with their library paths; a library that is not installed
        // leaves an empty Driver= line, which SetUp then reports.
        WriteText(OdbcPath("odbcinst.ini"), QStringLiteral("[FreeTDS]\nDriver=%1\n\n[PostgreSQL Unicode]\nDriver=%2\n")
                                                .arg(DriverLibrary(QStringLiteral("libtdsodbc.so")),
                                                     DriverLibrary(QStringLiteral("psqlodbcw.so"))));
        // The odbc.ini in the ODBCSYSINI folder holds the system sources ZeltFeil and Alpha.
        WriteText(OdbcPath("odbc.ini"), QStringLiteral("[ZeltFeil]\nDriver=FreeTDS\nServer=127.0.0.1\nPort=%1\nTDS_Version=7.4\n\n"
                                                       "[Alpha]\nDriver=FreeTDS\nServer=127.0.0.1\nPort=%1\n")
                                            .arg(closed));
        // The user sources are kept in a member so TearDown can restore the file after a test
        // appends to it; without a test server the port and database of ZeltPg are empty.
        s_userSources = QStringLiteral("[zeta]\nDriver=FreeTDS\nServer=127.0.0.1\nPort=%1\n\n"
                                       "[MS Access Database]\nDriver=FreeTDS\nServer=127.0.0.1\nPort=%1\n\n"
                                       "[ZeltPg]\nDriver=PostgreSQL Unicode\nServername=127.0.0.1\nPort=%2\nDatabase=%3\n")
                            .arg(closed, s_pg.port, s_pg.database);
        WriteText(OdbcPath("user.odbc.ini"), s_userSources);
        // The variables are set only after the files exist, so the driver manager finds them
        // complete when it first reads them.
        qputenv("ODBCSYSINI", s_odbcFolder->path().toUtf8());
        qputenv("ODBCINI", OdbcPath("user.odbc.ini").toUtf8());
    }

    static void TearDownTestSuite()
    {
        qunsetenv("ODBCSYSINI");
        qunsetenv("ODBCINI");
        // Removes the temporary folder and its files; the pointer is cleared so no later use
        // reaches a deleted object.
        delete s_odbcFolder;
        s_odbcFolder = nullptr;
    }

    static QString OdbcPath(const char *name) { return s_odbcFolder->path() + '/' + QLatin1String(name); }

    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        // The message names the missing Debian package, so a failure says what to install.
        ASSERT_FALSE(DriverLibrary(QStringLiteral("libtdsodbc.so")).isEmpty()) << "tdsodbc is not installed";
        ASSERT_FALSE(DriverLibrary(QStringLiteral("psqlodbcw.so")).isEmpty()) << "odbc-postgresql is not installed";
        // Each test takes its own copy of the suite's server data.
        m_pg = s_pg;
        m_settings = Path("Brya.ini");
        SetSettingsFilePath(m_settings);
    }

    void TearDown() override
    {
        SetSettingsFilePath(QString());
        // Restores the user sources that the refresh test changes, so the next test sees the
        // original list.
        WriteText(OdbcPath("user.odbc.ini"), s_userSources);
    }

    QString Path(const char *name) const { return m_folder.path() + '/' + QLatin1String(name); }

    void WriteSettings(const QString &text) { ASSERT_TRUE(IniFile(text).Save(m_settings)); }

    QString Setting(const QString &section, const char *key) const
    {
        IniFile ini;
        ini.Load(m_settings);
        return ini.Value(section, QLatin1String(key), QStringLiteral("<none>"));
    }

    // Sets the five fields the connection string is built from; the source is chosen by its text
    // in the combo box.
    void Fill(TODBCForm &form, const QString &source, const QString &server, const QString &database,
              const QString &user, const QString &password)
    {
        form.KildeBoks()->setCurrentText(source);
        form.Server()->setText(server);
        form.Database()->setText(database);
        form.Bruker()->setText(user);
        form.Passord()->setText(password);
    }

    static inline QTemporaryDir *s_odbcFolder = nullptr;
    static inline PgServer s_pg;
    static inline QString s_userSources;

    QTemporaryDir m_folder;
    QString m_settings;
    PgServer m_pg;
    test::ScriptedOperator m_operator;
};

TEST_F(ConnectionSetupTest, SourcesOfUserAndSystemAreListedSortedAndRefreshed)
{
    TODBCForm form;
    // OppdaterClick reads the sources of both the user and the system files into the combo box.
    form.OppdaterClick();
    QStringList listed;
    for (int i = 0; i < form.KildeBoks()->count(); ++i)
        listed << form.KildeBoks()->itemText(i);
    EXPECT_EQ(listed, QStringList({"Alpha", "MS Access Database", "ZeltFeil", "ZeltPg", "zeta"}));
    // After a user source is appended and the list is refreshed, the new source appears at index
    // 2, between "MS Access Database" and "ZeltFeil".
    WriteText(OdbcPath("user.odbc.ini"), s_userSources + QStringLiteral("\n[Ny kilde]\nDriver=FreeTDS\n"));
    form.OppdaterClick();
    EXPECT_EQ(form.KildeBoks()->findText("Ny kilde"), 2);
    // The driver of a source is found without regard to the case of its name.
    EXPECT_EQ(OdbcDataSourceDriver("zeltpg"), "PostgreSQL Unicode");
}

TEST_F(ConnectionSetupTest, ConnectionStringOfTheWindow)
{
    struct Case
    {
        const char *source, *server, *database, *user, *password;
        QString expected;
    };
    // "connectionbuilder" in any case takes the database field as the whole connection text;
    // ZeltFeil, a FreeTDS source, gives an SQLOLEDB string with server, catalog and login; ZeltPg
    // gives MSDASQL with the source name as Data Source, omits empty parts and quotes a password
    // that holds ";".
    const std::vector<Case> cases = {
        {"connectionbuilder", "srv", "Provider=SQLite;Data Source=/x.db", "u", "p", "Provider=SQLite;Data Source=/x.db"},
        {"ZeltFeil", "SRV01", "Celle", "zelt", "pw",
         "Provider=SQLOLEDB.1;Persist Security Info=False;Data Source=SRV01;Initial Catalog=Celle;User ID=zelt;Password=pw"},
        {"ZeltPg", "", "celle", "", "", "Provider=MSDASQL.1;Persist Security Info=False;Data Source=ZeltPg;Initial Catalog=celle"},
        {"ZeltPg", "", "", "u", "a;b", "Provider=MSDASQL.1;Persist Security Info=False;Data Source=ZeltPg;User ID=u;Password=\"a;b\""},
    };
    TODBCForm form;
    for (const Case &c : cases) {
        Fill(form, c.source, c.server, c.database, c.user, c.password);
        EXPECT_EQ(form.ConnectionString(), c.expected) << c.source;
    }
    EXPECT_EQ(form.Passord()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(form.windowTitle(), "Opprette ODBC forbindelse");
}

TEST_F(ConnectionSetupTest, TickingPromptTicksSkipp)
{
    TODBCForm form;
    // Ticking Prompt ticks Skipp, but unticking Prompt leaves Skipp ticked.
    form.Prompt()->click();
    EXPECT_TRUE(form.Skipp()->isChecked());
    form.Prompt()->click();
    EXPECT_FALSE(form.Prompt()->isChecked());
    EXPECT_TRUE(form.Skipp()->isChecked());
}

TEST_F(ConnectionSetupTest, TheEngineOfAnOdbcSourceComesFromItsDriver)
{
    // For MSDASQL strings the engine follows the source's driver; a FreeTDS source and a source
    // that does not exist both give SQL Server.
    EXPECT_EQ(MapConnectionString("Provider=MSDASQL.1;Data Source=ZeltPg").engine, SqlEngine::PostgreSql);
    EXPECT_EQ(MapConnectionString("Provider=MSDASQL.1;Data Source=ZeltFeil").engine, SqlEngine::SqlServer);
    EXPECT_EQ(MapConnectionString("Provider=MSDASQL.1;Data Source=Ukjent").engine, SqlEngine::SqlServer);
}

TEST_F(ConnectionSetupTest, AFailedTestReportsTheErrorAndWritesNothing)
{
    WriteSettings(QStringLiteral("[ADO]\r\nKilde=Gammel\r\n"));
    TODBCForm form;
    // Points the form at the test's settings file, the file the test would write to.
    form.INIFil()->setText(m_settings);
    // ZeltFeil leads to the closed port, so the test fails within the login time-out.
    Fill(form, "ZeltFeil", "", "", "sa", "hemmelig;x");
    form.TestClick();
    ASSERT_EQ(m_operator.Count(), 1);
    EXPECT_EQ(m_operator.Last().style & MbIconMask, MbIconError);
    // The error box leaves the password out, shows no success box, keeps the stored source and
    // leaves the connection closed.
    EXPECT_FALSE(m_operator.Last().text.contains("hemmelig"));
    EXPECT_FALSE(m_operator.WasShown("Forbindelse"));
    EXPECT_EQ(Setting("ADO", "Kilde"), "Gammel");
    EXPECT_FALSE(form.Conn().IsOpen());
}

TEST_F(ConnectionSetupTest, AGoodTestThroughAPostgreSqlSourceWritesTheSettings)
{
    if (m_pg.port.isEmpty())
        GTEST_SKIP() << "no PostgreSQL test server";
    WriteSettings(QStringLiteral("[Tools]\r\nKilde=Gammel\r\n"));
    TODBCForm form;
    // The section chosen here is the one the settings are written to.
    form.SetSection("Tools");
    form.INIFil()->setText(m_settings);
    Fill(form, "ZeltPg", "", m_pg.database, "postgres", "a;b");
    // Three answers are queued in order: OK for the warning, OK for the success box and Yes for
    // the question whether to update the settings file.
    m_operator.QueueButton(IdOk);
    m_operator.QueueButton(IdOk);
    m_operator.QueueButton(IdYes);
    form.TestClick();
    ASSERT_EQ(m_operator.Count(), 3) << m_operator.Last().caption.toStdString() << ": " << m_operator.Last().text.toStdString();
    EXPECT_EQ(m_operator.Shown()[0].caption, "Advarsel");
    // The warning names the database followed by a fixed text, and the test still goes on to a
    // good connection.
    EXPECT_EQ(m_operator.Shown()[0].text, m_pg.database + " eksisterer ikke!");
    EXPECT_TRUE(m_operator.WasShown("Forbindelse", "Forbindelsen er OK"));
    EXPECT_TRUE(m_operator.WasShown("Forbindelse", "Oppdatere INI-fil ?"));
    // The source's driver chose the dialect, so its date format statement was PostgreSQL's.
    EXPECT_EQ(form.Conn().Dialect().Engine(), SqlEngine::PostgreSql);
    // The connection is closed again after the test, and every field is stored in [Tools], with
    // Prompt and Skipp written as "0".
    EXPECT_FALSE(form.Conn().IsOpen());
    EXPECT_EQ(Setting("Tools", "Kilde"), "ZeltPg");
    EXPECT_EQ(Setting("Tools", "DataBase"), m_pg.database);
    EXPECT_EQ(Setting("Tools", "Bruker"), "postgres");
    EXPECT_EQ(Setting("Tools", "Passord"), "a;b");
    EXPECT_EQ(Setting("Tools", "Prompt"), "0");
    EXPECT_EQ(Setting("Tools", "Skipp"), "0");
}

TEST_F(ConnectionSetupTest, TheWarningNeverShowsThePassword)
{
    if (m_pg.port.isEmpty())
        GTEST_SKIP() << "no PostgreSQL test server";
    TODBCForm form;
    const QString full = QStringLiteral("Provider=PostgreSQL;Data Source=127.0.0.1:%1;Initial Catalog=%2;User ID=postgres;Password=hemmelig")
                             .arg(m_pg.port, m_pg.database);
    // The source name is matched without case, so the upper-case spelling also takes the database
    // field as the whole connection text.
    Fill(form, "CONNECTIONBUILDER", "", full, "", "");
    form.TestClick();
    ASSERT_GE(m_operator.Count(), 2);
    EXPECT_EQ(m_operator.Shown()[0].caption, "Advarsel");
    EXPECT_FALSE(m_operator.Shown()[0].text.contains("hemmelig"));
    // The warning quotes the whole connection text with the password replaced by five asterisks.
    EXPECT_TRUE(m_operator.Shown()[0].text.endsWith("Password=***** eksisterer ikke!"));
    EXPECT_TRUE(m_operator.WasShown("Forbindelse", "Forbindelsen er OK"));
}

// The embedded database's connection string names its file: a file that is there gets
// no warning, a missing one is named by its path.
TEST_F(ConnectionSetupTest, TheTestOfAnSqliteConnectionLooksForItsFile)
{
    const QString file = Path("celle.db");
    {
        // The scope closes the connection that creates the file before the form tests it.
        Connection create;
        ASSERT_TRUE(create.Open(QStringLiteral("Provider=SQLite;Data Source=") + file)) << create.LastError().toStdString();
    }
    ASSERT_TRUE(QFileInfo::exists(file));
    TODBCForm form;
    Fill(form, "CONNECTIONBUILDER", "", QStringLiteral("Provider=SQLite;Data Source=") + file, "", "");
    form.TestClick();
    EXPECT_FALSE(m_operator.WasShown("Advarsel"));
    EXPECT_TRUE(m_operator.WasShown("Forbindelse", "Forbindelsen er OK"));

    // Forgets the boxes of the first test so the second is checked alone.
    m_operator.Clear();
    const QString missing = Path("mangler/celle.db");
    Fill(form, "CONNECTIONBUILDER", "", QStringLiteral("Provider=SQLite;Data Source=") + missing, "", "");
    form.TestClick();
    ASSERT_GE(m_operator.Count(), 1);
    EXPECT_EQ(m_operator.Shown()[0].caption, "Advarsel");
    EXPECT_EQ(m_operator.Shown()[0].text, missing + " eksisterer ikke!");
}

TEST_F(ConnectionSetupTest, TheLoginPromptAsksUserAndPassword)
{
    if (m_pg.port.isEmpty())
        GTEST_SKIP() << "no PostgreSQL test server";
    TODBCForm form;
    Fill(form, "ZeltPg", "", "", "", "");
    form.Prompt()->setChecked(true);
    // The two queued texts answer the login prompt's user and password questions, in that order.
    m_operator.QueueText("postgres");
    m_operator.QueueText("x");
    form.TestClick();
    ASSERT_GE(m_operator.Count(), 3);
    EXPECT_EQ(m_operator.Shown()[0].caption, "Pålogging");
    EXPECT_EQ(m_operator.Shown()[1].text, "Passord:");
    EXPECT_TRUE(m_operator.WasShown("Forbindelse", "Forbindelsen er OK"));
    // The login typed at the prompt is not put into the form's user field.
    EXPECT_TRUE(form.Bruker()->text().isEmpty());
}

TEST_F(ConnectionSetupTest, PrepareConnectionPicksTheHintedSourceAndStoresTheSection)
{
    // Skipp=1 lets PrepareConnection connect without showing the window, so no box is expected.
    WriteSettings(QStringLiteral("[ADO]\r\nSkipp=1\r\n"));
    TODBCForm form;
    const QString proposed = Path("Data/Kel.mdb");
    // The hinted source is chosen, and the proposed file becomes the Initial Catalog of the
    // returned string.
    const QString result = form.PrepareConnection(m_settings, "MS Access Database", proposed, false);
    EXPECT_EQ(form.KildeBoks()->currentText(), "MS Access Database");
    EXPECT_EQ(result, "Provider=MSDASQL.1;Persist Security Info=False;Data Source=MS Access Database;Initial Catalog=" + proposed);
    EXPECT_FALSE(form.INIFil()->isEnabled());
    EXPECT_FALSE(form.FinnINIFil()->isEnabled());
    // isVisibleTo answers for a window that was never shown: the settings file fields are disabled
    // and Prompt is hidden.
    EXPECT_FALSE(form.Prompt()->isVisibleTo(&form));
    // The chosen source and database are written to [ADO], and the stored Skipp is kept.
    EXPECT_EQ(Setting("ADO", "Kilde"), "MS Access Database");
    EXPECT_EQ(Setting("ADO", "DataBase"), proposed);
    EXPECT_EQ(Setting("ADO", "Skipp"), "1");
    EXPECT_EQ(m_operator.Count(), 0);
}

TEST_F(ConnectionSetupTest, PrepareConnectionShowsTheWindowWhenTheConnectionFails)
{
    // The stored ZeltFeil source cannot connect, and its 300-character database name checks that
    // long values reach the field whole.
    WriteSettings(QStringLiteral("[ADO]\r\nKilde=ZeltFeil\r\nDataBase=") + QString(300, 'd') + QStringLiteral("\r\n"));
    TODBCForm form;
    form.PrepareConnection(m_settings, "MS Access Database", Path("Kel.mdb"), false);
    // The failed connection opens the window itself, which the scripted operator records by its
    // title, and Skipp is not written.
    ASSERT_EQ(m_operator.Count(), 1);
    EXPECT_EQ(m_operator.Last().caption, "Opprette ODBC forbindelse");
    EXPECT_EQ(Setting("ADO", "Skipp"), "<none>");
    // Long values are shown whole.
    EXPECT_EQ(form.Database()->text().size(), 300);
}

TEST_F(ConnectionSetupTest, OpenSetupEditsTheCallersSectionOfTheSettingsFile)
{
    WriteSettings(QStringLiteral("[Tools]\r\nKilde=zeta\r\nSkipp=1\r\nBruker=verktoy\r\n"));
    TODBCForm form;
    // OpenSetup fills the fields from the [Tools] section and shows the window, leaving [ADO]
    // untouched.
    form.OpenSetup("Tools", "MS Access Database", Path("Data/Kel.mdb"));
    ASSERT_EQ(m_operator.Count(), 1);
    EXPECT_EQ(m_operator.Last().caption, "Opprette ODBC forbindelse");
    EXPECT_EQ(form.Section(), "Tools");
    EXPECT_EQ(form.KildeBoks()->currentText(), "zeta");
    EXPECT_EQ(form.Bruker()->text(), "verktoy");
    EXPECT_EQ(Setting("Tools", "Kilde"), "zeta");
    EXPECT_EQ(Setting("ADO", "Kilde"), "<none>");
}

TEST_F(ConnectionSetupTest, SqlOpensTheRunnerOnTheTestedConnection)
{
    if (m_pg.port.isEmpty())
        GTEST_SKIP() << "no PostgreSQL test server";
    TODBCForm form;
    Fill(form, "ZeltPg", "", m_pg.database, "postgres", "");
    // SQLClick tests the connection and then opens the SQL runner window, which is the only box
    // recorded; the connection is closed afterwards.
    form.SQLClick();
    ASSERT_EQ(m_operator.Count(), 1);
    EXPECT_EQ(m_operator.Last().caption, "Kjøring av SQL'er");
    EXPECT_FALSE(form.Conn().IsOpen());
}

} // namespace
} // namespace zelt
