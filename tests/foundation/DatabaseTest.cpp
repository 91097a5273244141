/*
 * Runs the cell database module against each engine that ZELT_INSTANTIATE_ENGINES gives the
 * CellDatabaseTest fixture. Each test works on Db(), the fixture's module, and uses Run to set up
 * rows. The tests cover the Select helpers' fallbacks, NextNumber, quoted text, editing rows
 * through Query, server time and day differences, wall-clock seconds, schema and index creation,
 * and queries opened from a settings section. Two plain tests compare the index lists of the
 * engines' schema scripts and check a module whose server cannot be reached.
 */
#include "CellSchema.h"
#include "DBUtil.h"
#include "FakeClock.h"
#include "LocalTimeLine.h"
#include "ScriptedOperator.h"
#include "TestDatabase.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace zelt;

namespace {
class DatabaseTest : public test::CellDatabaseTest {};
ZELT_INSTANTIATE_ENGINES(DatabaseTest);
} // namespace

TEST_P(DatabaseTest, SelectHelpersAnswerZeroOrEmptyOnNoRowNullOrError)
{
    // SelectInt and SelectText give 0 and an empty text for no row, for a statement that fails,
    // and for a NULL column alike.
    EXPECT_EQ(Db().SelectInt("Select Palett From Palett Where Palett = 1"), 0);
    EXPECT_EQ(Db().SelectInt("Selec nonsense"), 0);
    EXPECT_EQ(Db().SelectText("Select Ordre From Palett"), "");
    Run("Insert Into Palett (Palett, Ordre) Values (5, " + SqlQuote("1001") + ")");
    EXPECT_EQ(Db().SelectInt("Select Palett From Palett"), 5);
    EXPECT_EQ(Db().SelectInt("Select Status From Palett"), 0);
    EXPECT_EQ(Db().SelectText("Select Ordre From Palett"), "1001");
    EXPECT_EQ(Db().SelectText("Select Material From Palett"), "");
    EXPECT_FALSE(Db().Execute("Update NoSuchTable Set X = 1"));
    EXPECT_TRUE(Db().Execute("Update Palett Set Status = 1"));
}

TEST_P(DatabaseTest, NextNumberCountsFromOne)
{
    // NextNumber is the column's maximum plus one, or 1 on an empty table: from 100 and 7 it gives
    // 101, not 8.
    EXPECT_EQ(Db().NextNumber("Palett", "Palett"), 1);
    Run("Insert Into Palett (Palett) Values (100)");
    Run("Insert Into Palett (Palett) Values (7)");
    EXPECT_EQ(Db().NextNumber("Palett", "Palett"), 101);
}

TEST_P(DatabaseTest, QuotedTextIsStoredAsWrittenAndNeverChangesTheStatement)
{
    // The text holds quotes, a statement separator, a comment mark, a backslash and a non-ASCII
    // letter. Both the stored value and the Where match must come back unchanged.
    const QString hostile = "O'Brien'; Delete From Palett; -- \\ ' \"x\" ø";
    Run("Insert Into Palett (Palett, Kommentar) Values (1, " + SqlQuote(hostile) + ")");
    Run("Insert Into Palett (Palett) Values (2)");
    EXPECT_EQ(Db().SelectText("Select Kommentar From Palett Where Palett = 1"), hostile);
    EXPECT_EQ(Db().SelectInt("Select Count(*) From Palett Where Kommentar = " + SqlQuote(hostile)), 1);
    EXPECT_EQ(Db().SelectInt("Select Count(*) From Palett"), 2);
}

TEST_P(DatabaseTest, QueriesEditAndAppendRowsWithBoundValues)
{
    const QDateTime start(QDate(2026, 3, 2), QTime(8, 30, 0));
    // A 100 000-character program ending in a quote checks that long text is bound whole and not
    // cut.
    const QString program = QString("%_N_MAIN_MPF\n") + QString(100000, 'G') + "'; x";
    Query query(Db().InternBase, "Select * From Palett Order By Palett");
    ASSERT_TRUE(query.Open()) << query.LastError().toStdString();
    EXPECT_TRUE(query.Eof());
    query.Append();
    query.SetField("Palett", 3);
    query.SetField("Ordre", "10'01");
    query.SetField("MaskineringStart", start);
    query.SetField("Maskineringstid", 0.05);
    query.SetField("Fil", program);
    ASSERT_TRUE(query.Post()) << query.LastError().toStdString();

    ASSERT_TRUE(query.Open());
    // Locate moves to the row whose Palett is 3. Unset columns such as Status read as NULL.
    ASSERT_TRUE(query.Locate("Palett", 3));
    EXPECT_EQ(query.FieldText("Ordre"), "10'01");
    EXPECT_EQ(query.FieldDateTime("MaskineringStart"), start);
    EXPECT_DOUBLE_EQ(query.FieldDouble("Maskineringstid"), 0.05);
    EXPECT_EQ(query.FieldText("Fil"), program);
    EXPECT_TRUE(query.IsNull("Status"));

    query.Edit();
    query.SetField("Status", 2);
    // The key column changes from 3 to 13 in the same edit. The count stays 1, so Post updated the
    // row it had read rather than adding a new one.
    query.SetField("Palett", 13);
    ASSERT_TRUE(query.Post()) << query.LastError().toStdString();
    EXPECT_EQ(Db().SelectInt("Select Status From Palett Where Palett = 13"), 2);
    EXPECT_EQ(Db().SelectInt("Select Count(*) From Palett"), 1);

    EXPECT_TRUE(query.Delete());
    EXPECT_EQ(Db().SelectInt("Select Count(*) From Palett"), 0);
}

TEST_P(DatabaseTest, RowsOfTablesWithoutKeyAreFoundByTheirValues)
{
    Run("Insert Into AktiveMeldinger (MaskNo, Melding, Slett) Values (7, 'A', 0)");
    Run("Insert Into AktiveMeldinger (MaskNo, Melding, Slett) Values (7, 'B', 0)");
    // AktiveMeldinger has two rows that differ only in Melding. Post must find the row by its
    // values, and the 'A' row must keep Slett 0.
    Query query(Db().InternBase, "Select * From AktiveMeldinger Where Melding = 'B'");
    ASSERT_TRUE(query.Open());
    query.Edit();
    query.SetField("Slett", 1);
    ASSERT_TRUE(query.Post()) << query.LastError().toStdString();
    EXPECT_EQ(Db().SelectInt("Select Slett From AktiveMeldinger Where Melding = 'A'"), 0);
    EXPECT_EQ(Db().SelectInt("Select Slett From AktiveMeldinger Where Melding = 'B'"), 1);
}

TEST_P(DatabaseTest, ServerTimeAndDayDifferencesFollowTheDialect)
{
    // The fake clock sets the application's time, which SQLite uses as the server's now.
    // PostgreSQL keeps its own clock.
    test::FakeClock clock(QDateTime(QDate(2026, 3, 2), QTime(12, 0)));
    const SqlDialect &sql = Db().Dialect();
    // SQLite's server time is the supervisor's clock; PostgreSQL keeps its own.
    const QDateTime serverNow = Engine() == SqlEngine::Sqlite ? clock.Now() : QDateTime::currentDateTime();
    // Innlagt is set six hours before the server's now, so Liggetid should be 0.25 days, within
    // one minute (1/1440 day).
    Run("Insert Into Palett (Palett, Innlagt) Values (1, " + sql.DateTime(serverNow.addSecs(-6 * 3600)) + ")");
    Run("Update Palett Set MaskineringStart = " + sql.Now() + ", Liggetid = " + sql.DaysBetween(sql.Now(), "Innlagt")
        + " Where Palett = 1");
    Query query(Db().InternBase, "Select * From Palett");
    ASSERT_TRUE(query.Open());
    EXPECT_NEAR(query.FieldDouble("Liggetid"), 0.25, 1.0 / 1440);
    if (Engine() == SqlEngine::Sqlite)
        EXPECT_EQ(query.FieldDateTime("MaskineringStart"), clock.Now());
    // Innlagt is earlier than MaskineringStart, so the dialect's date text compares correctly in a
    // Where clause.
    EXPECT_EQ(Db().SelectInt("Select Count(*) From Palett Where Innlagt < " + sql.DateTime(query.FieldDateTime("MaskineringStart"))), 1);
}

TEST_P(DatabaseTest, WallClockSecondsOfTheDatabaseMatchThoseOfTheSupervisor)
{
    // The OEE sweep compares the database's integers with its own window boundaries, so the
    // two must agree to the second, leap days, the epoch, a night of summer time and the
    // last second of a year included; NULL stays NULL.
    const QDateTime readings[] = {
        QDateTime(QDate(1970, 1, 1), QTime(0, 0)),      QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59)),
        QDateTime(QDate(2026, 3, 29), QTime(2, 30)),    QDateTime(QDate(2026, 10, 25), QTime(2, 30)),
        QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59)),
    };
    const SqlDialect &sql = Db().Dialect();
    for (const QDateTime &reading : readings) {
        SCOPED_TRACE(reading.toString(Qt::ISODate).toStdString());
        Run("Delete From MaskinTilstand");
        // Only one row is kept in the table, so column 0 belongs to this reading. Slutt is never
        // set and must stay NULL.
        Run("Insert Into MaskinTilstand (MaskNo, Start) Values (7, " + sql.DateTime(reading) + ")");
        Query query(Db().InternBase, "Select " + sql.WallClockSeconds("Start") + " As Sekund, "
                                         + sql.WallClockSeconds("Slutt") + " As Slutt From MaskinTilstand");
        ASSERT_TRUE(query.Open()) << query.LastError().toStdString();
        EXPECT_EQ(query.FieldAt(0).toLongLong(), WallClockSeconds(reading));
        EXPECT_TRUE(query.FieldAt(1).isNull());
    }
    // 1970-01-02 00:00:01 gives 86401, a day plus a second. The count runs from the epoch by
    // wall-clock time.
    EXPECT_EQ(WallClockSeconds(QDateTime(QDate(1970, 1, 2), QTime(0, 0, 1))), 86401);
}

TEST_P(DatabaseTest, EngineSpecificFunctionsTheStatementsUse)
{
    Run("Insert Into MaskinTid (MaskNo, Tid) Values (7, 0.123456789)");
    Run("Insert Into Palett (Palett, BufferNaa) Values (1, 0)");
    Run("Insert Into Palett (Palett, BufferNaa) Values (2, 3)");
    // 0.123456789 × 24 = 2.962962936, which rounds to 2.96296 at five places.
    EXPECT_EQ(Db().SelectText("Select Round(Sum(Tid)*24,5) as SumTid From MaskinTid").toDouble(), 2.96296);
    // The sort key is (1 - Sign(BufferNaa)) × 1000 + BufferNaa. For Palett 1 (BufferNaa 0) it is
    // 1000, and for Palett 2 (BufferNaa 3) it is 3, so Palett 2 comes first.
    EXPECT_EQ(Db().SelectInt("Select Palett From Palett Order By (1-Sign(BufferNaa))*1000+BufferNaa, Palett"), 2);
}

TEST_P(DatabaseTest, SchemaCreationLeavesExistingTablesAndRowsAlone)
{
    Run("Insert Into Palett (Palett) Values (1)");
    EXPECT_TRUE(MissingTables(Db().InternBase, SchemaKind::Cell).isEmpty());
    QString error;
    // Running the cell schema again must keep the row inserted above.
    ASSERT_TRUE(CreateSchema(Db().InternBase, SchemaKind::Cell, &error)) << error.toStdString();
    EXPECT_EQ(Db().SelectInt("Select Count(*) From Palett"), 1);
    // With the cell tables in place, NomTotData is the only table the Tools schema still lacks.
    EXPECT_EQ(MissingTables(Db().InternBase, SchemaKind::Tools), QStringList{"NomTotData"});
    ASSERT_TRUE(CreateSchema(Db().InternBase, SchemaKind::Tools, &error)) << error.toStdString();
    ASSERT_TRUE(CreateSchema(Db().InternBase, SchemaKind::Logg, &error)) << error.toStdString();
    EXPECT_TRUE(Db().Execute("Insert Into NomTotData (MaskNo, TNo, Edge2ClearanceAngleMax) Values (7, 1, 2.5)"));
    EXPECT_TRUE(Db().Execute("Insert Into Logg (Dato, LoennsNr) Values (" + Db().Dialect().DateTime(QDateTime::currentDateTime()) + ", '1')"));
}

TEST_P(DatabaseTest, SchemaCreationAddsTheIndexesAnOlderDatabaseLacks)
{
    // The index names come from the engine's schema script, and none may be missing after the
    // fixture's setup.
    const QStringList indexes = SchemaIndexes(Engine(), SchemaKind::Cell);
    EXPECT_TRUE(indexes.contains("IX_MaskinTid_Statistikk"));
    EXPECT_TRUE(indexes.contains("IX_PalettTools_Palett"));
    EXPECT_TRUE(MissingIndexes(Db().InternBase, SchemaKind::Cell).isEmpty());
    Run("Drop Index IX_MaskinTid_Statistikk");
    // After one index is dropped, exactly that index is reported missing, and CreateSchema puts it
    // back.
    EXPECT_EQ(MissingIndexes(Db().InternBase, SchemaKind::Cell), QStringList{"IX_MaskinTid_Statistikk"});
    QString error;
    ASSERT_TRUE(CreateSchema(Db().InternBase, SchemaKind::Cell, &error)) << error.toStdString();
    EXPECT_TRUE(MissingIndexes(Db().InternBase, SchemaKind::Cell).isEmpty());
}

TEST(SchemaScripts, EveryEngineCreatesTheSameIndexes)
{
    // The SQLite script defines seven cell indexes, and the PostgreSQL and SQL Server scripts
    // define the same list.
    const QStringList sqlite = SchemaIndexes(SqlEngine::Sqlite, SchemaKind::Cell);
    EXPECT_EQ(sqlite.size(), 7);
    EXPECT_EQ(SchemaIndexes(SqlEngine::PostgreSql, SchemaKind::Cell), sqlite);
    EXPECT_EQ(SchemaIndexes(SqlEngine::SqlServer, SchemaKind::Cell), sqlite);
}

TEST_P(DatabaseTest, QueryWithItsOwnConnectionFromAnIniSection)
{
    QString error;
    // The fixture's [ADO] section opens a query on a connection of its own. The Tools section does
    // not lead to a usable connection here, so its query shows the "Database, connectionstring"
    // prompt and cannot open.
    auto query = NewQueryFromIni(SettingsFile(), "ADO", "Select Count(*) From Maskiner");
    ASSERT_TRUE(query->Open()) << query->LastError().toStdString();
    EXPECT_EQ(query->FieldAt(0).toInt(), 0);

    test::ScriptedOperator seam;
    auto broken = NewQueryFromIni(SettingsFile(), "Tools", "Select 1");
    ASSERT_TRUE(seam.WasShown("Database, connectionstring"));
    // The message names what to check before the driver's words.
    EXPECT_TRUE(seam.Last().text.startsWith("Kan ikke koble til databasen som er satt opp under [Tools] i innstillingsfilen\n"
                                            + SettingsFile()))
        << seam.Last().text.toStdString();
    EXPECT_TRUE(seam.Last().text.contains("Kilde, Server, DataBase, Bruker og Passord"));
    EXPECT_FALSE(broken->Open());
}

TEST(DatabaseDown, AConnectionToAServerThatIsNotThereFailsWithItsReason)
{
    Connection connection;
    // Nothing listens on port 1, so Open fails, and LastError holds a reason.
    EXPECT_FALSE(connection.Open("Provider=PostgreSQL;Data Source=127.0.0.1:1;Initial Catalog=x;User ID=postgres"));
    EXPECT_FALSE(connection.LastError().isEmpty());
    // A module with no open database reports itself unavailable, and its helpers fall back to 0,
    // an empty text and false.
    TDBModule module;
    EXPECT_FALSE(module.DatabaseAvailable());
    EXPECT_EQ(module.SelectInt("Select 1"), 0);
    EXPECT_EQ(module.SelectText("Select 'x'"), "");
    EXPECT_FALSE(module.Execute("Delete From Palett"));
}
