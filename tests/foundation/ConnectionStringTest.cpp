/*
 * Checks how connection settings become a connection string: the fixed rule in
 * BuildConnectionString, reading a settings section, quoting values and parsing them back, and
 * masking passwords. It also checks how MapConnectionString turns a provider into a Qt driver,
 * engine and driver-level connection text, and how unknown providers and NUL characters are
 * refused. The settings are given in the order source, server, database, user, password. The last
 * tests compare the date, time, day-difference and row-limit text that SqlDialect writes for SQL
 * Server and for SQLite, along with SqlQuote and ToDateTime.
 */
#include "ADOUtil.h"
#include "Database.h"
#include "SqlDialect.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zelt;

TEST(ConnectionString, BuiltByTheFixedRule)
{
    struct Case { ConnectionSettings settings; QString expected; };
    // A source of "connectionbuilder", in any case, uses the database field verbatim as the whole
    // string. An empty source gives SQLOLEDB with the server. A named source is an MSDASQL DSN,
    // and the server is then ignored. Empty catalog, user and password are left out, but an empty
    // Data Source is still written.
    const std::vector<Case> cases = {
        {{"connectionbuilder", "srv", "Provider=SQLite;Data Source=/x.db", "u", "p"}, "Provider=SQLite;Data Source=/x.db"},
        {{"", "SRV01", "Celle", "zelt", "pw"},
         "Provider=SQLOLEDB.1;Persist Security Info=True;Data Source=SRV01;Initial Catalog=Celle;User ID=zelt;Password=pw"},
        {{"CelleDSN", "SRV01", "", "", ""}, "Provider=MSDASQL.1;Persist Security Info=True;Data Source=CelleDSN"},
        {{"CelleDSN", "", "Celle", "u", ""},
         "Provider=MSDASQL.1;Persist Security Info=True;Data Source=CelleDSN;Initial Catalog=Celle;User ID=u"},
        {{"", "", "", "", ""}, "Provider=MSDASQL.1;Persist Security Info=True;Data Source="},
    };
    for (const Case &c : cases)
        EXPECT_EQ(BuildConnectionString(c.settings), c.expected) << c.expected.toStdString();
}

TEST(ConnectionString, ReadFromAnIniSectionWhole)
{
    QTemporaryDir folder;
    const QString ini = folder.path() + "/Logg.ini";
    QFile file(ini);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The server value is 300 characters long, to show that a long value is read whole.
    file.write("[ADO]\r\nServer=" + QByteArray(300, 's') + "\r\nDataBase=Logg\r\n");
    file.close();
    // The section is asked for as "ado" and still found under [ADO], so the section name is
    // matched in any case.
    const ConnectionSettings settings = ReadConnectionSettings(ini, "ado");
    // A long value cut short would name another server without a word.
    EXPECT_EQ(settings.server.size(), 300);
    // With no user or password in the section, the built string ends at Initial Catalog.
    EXPECT_EQ(BuildConnectionString(ini, "ADO"),
              "Provider=SQLOLEDB.1;Persist Security Info=True;Data Source=" + QString(300, 's') + ";Initial Catalog=Logg");
}

TEST(ConnectionString, ValuesWithSemicolonsOrQuotesAreQuotedAndReadBack)
{
    const ConnectionSettings settings{"", "srv", "Celle", "zelt", "a;b\"c"};
    // The second argument set to false writes "Persist Security Info=False". The password holds a
    // semicolon and a double quote, so it is wrapped in double quotes and its inner quote doubled.
    const QString text = BuildConnectionString(settings, false);
    EXPECT_EQ(text, "Provider=SQLOLEDB.1;Persist Security Info=False;Data Source=srv;Initial Catalog=Celle;"
                    "User ID=zelt;Password=\"a;b\"\"c\"");
    // Parsed keys are upper-cased with spaces removed, so "User ID" is looked up as "USERID".
    const auto parts = ParseConnectionString(text);
    EXPECT_EQ(parts.value("PASSWORD"), "a;b\"c");
    EXPECT_EQ(parts.value("USERID"), "zelt");
    // MapConnectionString reads the quoted password back with its semicolon and quote intact.
    EXPECT_EQ(MapConnectionString(text).password, "a;b\"c");
    EXPECT_EQ(MaskPassword(text), "Provider=SQLOLEDB.1;Persist Security Info=False;Data Source=srv;Initial Catalog=Celle;"
                                  "User ID=zelt;Password=*****");
    struct Case { QString value; QString written; };
    // A leading space or a single quote also forces double quotes. An empty value is written
    // empty.
    for (const Case &c : std::vector<Case>{{"plain", "plain"}, {" lead", "\" lead\""}, {"'q", "\"'q\""}, {"", ""}})
        EXPECT_EQ(ConnectionStringValue(c.value), c.written) << c.value.toStdString();
    // A single-quoted value may hold a semicolon, and spaces around '=' are ignored.
    EXPECT_EQ(ParseConnectionString("A='x;y';B = \"\";C=z").value("A"), "x;y");
    EXPECT_EQ(ParseConnectionString("A='x;y';B = \"\";C=z").value("C"), "z");
}

TEST(ConnectionString, PasswordsAreMaskedForDisplay)
{
    // Any password value becomes five stars whatever its length, under both the Password and PWD
    // keys, and braces around the value are replaced too.
    EXPECT_EQ(MaskPassword("Provider=SQLOLEDB.1;User ID=u;Password=secret;X=1"),
              "Provider=SQLOLEDB.1;User ID=u;Password=*****;X=1");
    EXPECT_EQ(MaskPassword("Driver={FreeTDS};PWD={a};"), "Driver={FreeTDS};PWD=*****;");
}

TEST(ConnectionTargets, ProvidersMapOntoTheDrivers)
{
    // "srv01,1444" is split into server and port. The unquoted "p;w}" ends at the semicolon, so
    // the password is "p". The driver text carries it as PWD={p}.
    ConnectionTarget target = MapConnectionString(
        "Provider=SQLOLEDB.1;Persist Security Info=True;Data Source=srv01,1444;Initial Catalog=Celle;User ID=zelt;Password=p;w}");
    EXPECT_EQ(target.driver, "QODBC");
    EXPECT_EQ(target.engine, SqlEngine::SqlServer);
    EXPECT_EQ(target.databaseName, "Driver={FreeTDS};Server={srv01};Port=1444;Database={Celle};UID={zelt};PWD={p};"
                                   "TDS_Version=7.4;ClientCharset=UTF-8;");

    // With no port the default 1433 is written. With no User ID neither UID nor PWD appears, even
    // though a password is given.
    target = MapConnectionString("Provider=SQLOLEDB.1;Data Source=srv01;Initial Catalog=Celle;Password=a}b");
    EXPECT_EQ(target.databaseName, "Driver={FreeTDS};Server={srv01};Port=1433;Database={Celle};TDS_Version=7.4;ClientCharset=UTF-8;");

    // An MSDASQL string maps to the DSN name followed by UID and PWD. A closing brace inside a
    // braced value is doubled, so "x}y" becomes {x}}y}.
    target = MapConnectionString("Provider=MSDASQL.1;Persist Security Info=True;Data Source=CelleDSN;User ID=u;Password=x}y");
    EXPECT_EQ(target.driver, "QODBC");
    EXPECT_EQ(target.databaseName, "CelleDSN;UID=u;PWD={x}}y};");

    target = MapConnectionString("Provider=SQLite;Data Source=/var/lib/zelt/cell.db");
    EXPECT_EQ(target.driver, "QSQLITE");
    EXPECT_EQ(target.engine, SqlEngine::Sqlite);
    EXPECT_EQ(target.databaseName, "/var/lib/zelt/cell.db");

    // Provider and key names are matched in any case, values are trimmed, and a "host:port" source
    // gives separate host and port fields.
    target = MapConnectionString("provider=postgresql; data source = db.local:5433 ;Initial Catalog=celle;User ID=z;Password=pw");
    EXPECT_EQ(target.driver, "QPSQL");
    EXPECT_EQ(target.host, "db.local");
    EXPECT_EQ(target.port, 5433);
    EXPECT_EQ(target.databaseName, "celle");
    EXPECT_EQ(target.user, "z");
    EXPECT_EQ(target.password, "pw");
}

TEST(ConnectionTargets, UnknownProvidersAreRefusedWithAReason)
{
    EXPECT_EQ(MapConnectionString("Provider=Jet.OLEDB.4.0;Data Source=x.mdb").error,
              "Unknown database provider: Jet.OLEDB.4.0");
    EXPECT_EQ(MapConnectionString("Data Source=x").error, "The connection string names no provider");
    // An SQLite provider without a Data Source is refused too, with some non-empty reason.
    EXPECT_FALSE(MapConnectionString("Provider=SQLite").error.isEmpty());

    Connection connection;
    // A NUL would cut the file name: the database opened would be another than written.
    QTemporaryDir folder;
    // The file that the text before the NUL names must not be created. This shows that Open
    // refuses the string before anything reaches the driver.
    const QString cut = folder.filePath("cell");
    EXPECT_FALSE(connection.Open("Provider=SQLite;Data Source=" + cut + QChar(0) + ".db"));
    EXPECT_EQ(connection.LastError(), "The connection string holds a NUL character, which would cut the name of the database");
    EXPECT_FALSE(QFile::exists(cut));
    EXPECT_FALSE(connection.Open("Provider=Jet.OLEDB.4.0;Data Source=x.mdb"));
    EXPECT_EQ(connection.LastError(), "Unknown database provider: Jet.OLEDB.4.0");
    // Neither failed Open leaves the connection open.
    EXPECT_FALSE(connection.IsOpen());
}

TEST(Dialect, SqlServerGetsTheClassicText)
{
    // SQL Server gets day-first text, matched by "Set DateFormat dmy". SQLite gets ISO text,
    // counts days as a difference of julianday values, and puts the row limit at the end as
    // "Limit". Bound values for SQLite are ISO text too.
    const QDateTime when(QDate(2026, 3, 2), QTime(6, 5, 9));
    const SqlDialect server(SqlEngine::SqlServer);
    EXPECT_EQ(SqlDateTime(when), "02.03.2026 06:05:09");
    EXPECT_EQ(server.DateTime(when), "'02.03.2026 06:05:09'");
    EXPECT_EQ(server.Now(), "GetDate()");
    EXPECT_EQ(server.DaysBetween("GetDate()", "Innlagt"), "GetDate() - Innlagt");
    EXPECT_EQ(server.DateFormatStatement(), "Set DateFormat dmy");
    EXPECT_EQ(server.SelectTop(1, "*", "From Palett"), "Select Top 1 * From Palett");

    const SqlDialect sqlite(SqlEngine::Sqlite);
    EXPECT_EQ(sqlite.DateTime(when), "'2026-03-02 06:05:09'");
    EXPECT_EQ(sqlite.DaysBetween("GetDate()", "Innlagt"), "(julianday(GetDate()) - julianday(Innlagt))");
    EXPECT_EQ(sqlite.SelectTop(1, "*", "From Palett"), "Select * From Palett Limit 1");
    EXPECT_EQ(sqlite.BindValue(when).toString(), "2026-03-02 06:05:09");
}

TEST(Dialect, QuotingDoublesEveryQuote)
{
    // Every single quote is doubled inside the outer pair, so the injection text stays one
    // literal. An empty text gives two quotes.
    EXPECT_EQ(SqlQuote("O'Brien"), "'O''Brien'");
    EXPECT_EQ(SqlQuote("'; Drop Table Palett; --"), "'''; Drop Table Palett; --'");
    EXPECT_EQ(SqlQuote(""), "''");
}

TEST(Dialect, DriverDateTimesAreRead)
{
    const QDateTime expected(QDate(2026, 3, 2), QTime(6, 5, 9));
    // ISO text with a space, ISO text with 'T' and milliseconds, and day-first dotted text all
    // read as the same moment. A null variant or unreadable text gives an invalid QDateTime.
    EXPECT_EQ(ToDateTime(QString("2026-03-02 06:05:09")), expected);
    EXPECT_EQ(ToDateTime(QString("2026-03-02T06:05:09.000")), expected);
    EXPECT_EQ(ToDateTime(QString("02.03.2026 06:05:09")), expected);
    EXPECT_EQ(ToDateTime(expected), expected);
    EXPECT_FALSE(ToDateTime(QVariant()).isValid());
    EXPECT_FALSE(ToDateTime(QString("garbage")).isValid());
}
