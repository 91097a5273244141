/*
 * Tests the production log writer. After the operator confirms the order and, when asked, gives a
 * wage number, WriteProductionLog writes an order file, a serial file and a per-part log file
 * named from the part's fields and the clock, then inserts a row into the Logg table of the
 * database named by a separate Logg.ini. ProductionLogTest points that file at the test's own
 * database, creates the Logg schema there and fixes the clock at WrittenAt, so file names and the
 * Dato column can be predicted. ScriptedOperator supplies the queued answers and records each
 * message shown, which tests check in order. ProductionLogOutageTest moves the log to a private
 * PostgreSQL server and stops it, so the row must wait among the pending records until a
 * reconnect.
 */
#include "AskDlg.h"
#include "CellSchema.h"
#include "DBUtil.h"
#include "FakeClock.h"
#include "Database.h"
#include "PgCluster.h"
#include "IniFile.h"
#include "Platform.h"
#include "ProdLogg.h"
#include "SapModul.h"
#include "SapTestSupport.h"
#include "ScriptedOperator.h"
#include "TestDatabase.h"
#include "Util.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace zelt::test {
namespace {

// Formatted as year, month, day, hour, minute and second, this time is the timestamp that ends
// every expected log file name. It is also the Dato value expected in the Logg row.
const QDateTime WrittenAt(QDate(2026, 3, 2), QTime(14, 5, 9));

// Every field is filled, so each line of the order, serial and log files can be checked. Tests
// change only MaterialID or SerialNo.
FilRetur SamplePart()
{
    FilRetur part;
    part.MaterialID = QStringLiteral("A123456B");
    part.OpNo = QStringLiteral("0020");
    part.OrderNo = QStringLiteral("1000001");
    part.SerialNo = QStringLiteral("SN0001");
    part.ChangeNo = QStringLiteral("EC-17");
    part.DocumentVersion = QStringLiteral("03");
    part.DocumentNumber = QStringLiteral("DOC-1001");
    part.WorkCenter = QStringLiteral("232501");
    part.Machine = QStringLiteral("7");
    return part;
}

// The production log on each engine: a settings file of its own, Logg.ini leading to a
// database with the Logg table, the files in a temporary folder.
class ProductionLogTest : public CellDatabaseTest
{
protected:
    // Logg.ini must exist before SetProductionLogSettingsFile registers it. The Logg schema goes
    // into the cell database itself, so LogRows can count the inserted rows through Db().
    void SetUp() override
    {
        CellDatabaseTest::SetUp();
        m_logSettings = Folder() + QStringLiteral("/Logg.ini");
        IniFile settings;
        settings.SetValue(QStringLiteral("ADO"), QStringLiteral("Kilde"), QStringLiteral("CONNECTIONBUILDER"));
        settings.SetValue(QStringLiteral("ADO"), QStringLiteral("DataBase"), TestConnectionString(Engine(), Folder()));
        ASSERT_TRUE(settings.Save(m_logSettings));
        SetProductionLogSettingsFile(m_logSettings);
        QString error;
        ASSERT_TRUE(CreateSchema(Db().InternBase, SchemaKind::Logg, &error)) << error.toStdString();
        QDir().mkpath(LogFolder());
    }

    void TearDown() override
    {
        // Clearing the path keeps the next test from reading a Logg.ini in a folder that is about
        // to go away.
        SetProductionLogSettingsFile(QString());
        CellDatabaseTest::TearDown();
    }

    QString LogFolder() const { return Folder() + QStringLiteral("/logg"); }
    QString OrderFile() const { return Folder() + QStringLiteral("/ordre.txt"); }
    QString SerialFile() const { return Folder() + QStringLiteral("/serienr.txt"); }

    // Without these three settings nothing is asked or written, as
    // NothingSetMeansNothingAskedOrWritten shows.
    void SetAllPaths()
    {
        SetSetting(QStringLiteral("Program"), QStringLiteral("Fil1"), OrderFile());
        SetSetting(QStringLiteral("Program"), QStringLiteral("Fil2"), SerialFile());
        SetSetting(QStringLiteral("Program"), QStringLiteral("LoggKatalog"), LogFolder());
    }

    int LogRows()
    {
        return Db().SelectInt(QStringLiteral("Select Count(*) From Logg"));
    }

    // The wage number asked in the ask window, as the retrieval panel asks it.
    AskTextHook AskText()
    {
        // The lambda captures the fixture, so the hook is valid only while the test runs.
        return [this](const QString &caption, const QString &prompt, QString &answer) {
            return m_ask.AskText(caption, prompt, answer);
        };
    }

    QString m_logSettings;
    // Started at WrittenAt. The outage test advances it to cross TDBModule::ReconnectIntervalMs.
    FakeClock m_clock{WrittenAt};
    ScriptedOperator m_operator;
    TAskForm m_ask;
};

TEST_P(ProductionLogTest, WritesFilesAndRowByteForByte)
{
    SetAllPaths();
    FilRetur part = SamplePart();
    // Ø tests the encoding. The files carry the single byte 0xD8 where the part holds Ø, while the
    // log file name and the Logg row keep the character itself.
    part.MaterialID = QStringLiteral("A123456Ø");
    m_operator.QueueButton(IdYes);
    m_operator.QueueText(QStringLiteral("4711"));
    WriteProductionLog(nullptr, AskText(), part);

    ASSERT_TRUE(m_operator.WasShown(QStringLiteral("Bekreft"), QStringLiteral("Bekreft kjøring av valgt ordre")));
    // Message 0 is the confirmation and message 1 the wage number prompt. Its default comes from
    // WageNumberProposal of the logged-on user.
    EXPECT_EQ(m_operator.Shown()[1].caption, QStringLiteral("Produksjonslogg"));
    EXPECT_EQ(m_operator.Shown()[1].text, QStringLiteral("Angi lønnsnummer:"));
    EXPECT_EQ(m_operator.Shown()[1].defaultText, WageNumberProposal(LoggedOnUserName()));
    EXPECT_EQ(ReadAll(OrderFile()), QByteArray("ProdMaterialNr = A123456\xD8\r\nProdOperasjonsNr = 0020\r\n"
                                               "ProdOrdreNr = 1000001\r\nProdEndringsNr = EC-17\r\n"));
    EXPECT_EQ(ReadAll(SerialFile()), QByteArray("ProdSerieNr = \"SN0001\"\r\n"));
    const QString logFile = LogFolder() + QStringLiteral("/A123456Ø_0020_1000001_SN0001_20260302140509.log");
    EXPECT_EQ(ReadAll(logFile), QByteArray("MaterialNr = A123456\xD8\r\nOperasjonsNr = 0020\r\nSerieNr = SN0001\r\n"
                                           "OrdreNr = 1000001\r\nEndringsNr = EC-17\r\nDokumentversjon = 03\r\n"
                                           "Dokumentnummer = DOC-1001\r\nWorkcenter = 232501\r\nCapacity = 7\r\n"
                                           "L\xF8nnsNr = 4711\r\n"));

    auto query = NewQuery(Db().InternBase, QStringLiteral("Select * From Logg"));
    ASSERT_TRUE(query->Open()) << query->LastError().toStdString();
    ASSERT_EQ(query->RecordCount(), 1);
    EXPECT_EQ(query->FieldDateTime(QStringLiteral("Dato")), WrittenAt);
    EXPECT_EQ(query->FieldText(QStringLiteral("Material")), QStringLiteral("A123456Ø"));
    EXPECT_EQ(query->FieldText(QStringLiteral("Operasjon")), QStringLiteral("0020"));
    EXPECT_EQ(query->FieldText(QStringLiteral("SerieNr")), QStringLiteral("SN0001"));
    EXPECT_EQ(query->FieldText(QStringLiteral("Ordre")), QStringLiteral("1000001"));
    EXPECT_EQ(query->FieldText(QStringLiteral("EndringsNr")), QStringLiteral("EC-17"));
    EXPECT_EQ(query->FieldText(QStringLiteral("DokumentVer")), QStringLiteral("03"));
    EXPECT_EQ(query->FieldText(QStringLiteral("DokumentNr")), QStringLiteral("DOC-1001"));
    EXPECT_EQ(query->FieldText(QStringLiteral("Workcenter")), QStringLiteral("232501"));
    EXPECT_EQ(query->FieldText(QStringLiteral("Capacity")), QStringLiteral("7"));
    EXPECT_EQ(query->FieldText(QStringLiteral("LoennsNr")), QStringLiteral("4711"));
}

TEST_P(ProductionLogTest, SeveralSerialNumbersAndNoWageNumber)
{
    SetAllPaths();
    SetSetting(QStringLiteral("Program"), QStringLiteral("LønnsNrInput"), QStringLiteral("False"));
    FilRetur part = SamplePart();
    // The serial number splits at each '+' into numbered keys ProdSerieNr1 to ProdSerieNr3. The
    // serial field of the log file name is left empty, which gives the double underscore.
    part.SerialNo = QStringLiteral("11+12+13");
    m_operator.QueueButton(IdYes);
    WriteProductionLog(nullptr, AskText(), part);

    // With LønnsNrInput set to False, only the confirmation is shown. The log file has no wage
    // line, and LoennsNr is Null.
    EXPECT_EQ(m_operator.Count(), 1);
    EXPECT_EQ(ReadAll(SerialFile()),
              QByteArray("ProdSerieNr1 = \"11\"\r\nProdSerieNr2 = \"12\"\r\nProdSerieNr3 = \"13\"\r\n"));
    const QString logFile = LogFolder() + QStringLiteral("/A123456B_0020_1000001__20260302140509.log");
    ASSERT_TRUE(QFile::exists(logFile));
    // Matching "NnsNr" finds the wage line whichever way its ø is encoded.
    EXPECT_FALSE(ReadAll(logFile).contains("NnsNr"));
    auto query = NewQuery(Db().InternBase, QStringLiteral("Select LoennsNr From Logg"));
    ASSERT_TRUE(query->Open());
    ASSERT_EQ(query->RecordCount(), 1);
    EXPECT_TRUE(query->IsNull(QStringLiteral("LoennsNr")));
}

TEST_P(ProductionLogTest, NothingSetMeansNothingAskedOrWritten)
{
    WriteProductionLog(nullptr, AskText(), SamplePart());
    EXPECT_EQ(m_operator.Count(), 0);
    EXPECT_EQ(LogRows(), 0);
    EXPECT_TRUE(QDir(LogFolder()).isEmpty());
}

TEST_P(ProductionLogTest, NoOrCancelStopsBeforeWhatFollows)
{
    SetAllPaths();
    // No at the confirmation stops before any file is written.
    m_operator.QueueButton(IdNo);
    WriteProductionLog(nullptr, AskText(), SamplePart());
    EXPECT_FALSE(QFile::exists(OrderFile()));
    EXPECT_FALSE(QFile::exists(SerialFile()));

    // After Yes, the order and serial files are written before the wage number is asked. Cancel
    // there then stops the log file and the row.
    m_operator.QueueButton(IdYes);
    m_operator.QueueButton(IdCancel);   // the wage number
    WriteProductionLog(nullptr, AskText(), SamplePart());
    EXPECT_TRUE(QFile::exists(OrderFile()));
    EXPECT_TRUE(QDir(LogFolder()).isEmpty());
    EXPECT_EQ(LogRows(), 0);
}

// The folder of this path does not exist, so the order file fails. The error is shown and answered
// with OK, and the serial file, the log file and the row still follow.
TEST_P(ProductionLogTest, AnUnwritableOrderFileIsReportedAndTheRestWritten)
{
    SetAllPaths();
    const QString missingFolderFile = Folder() + QStringLiteral("/finnes-ikke/ordre.txt");
    SetSetting(QStringLiteral("Program"), QStringLiteral("Fil1"), missingFolderFile);
    m_operator.QueueButton(IdYes);
    m_operator.QueueButton(IdOk);   // the failure
    m_operator.QueueText(QStringLiteral("4711"));
    WriteProductionLog(nullptr, AskText(), SamplePart());
    EXPECT_TRUE(m_operator.WasShown(QStringLiteral("Produksjonslogg"),
                                    QStringLiteral("Kan ikke skrive \"") + missingFolderFile + QStringLiteral("\"")));
    EXPECT_TRUE(QFile::exists(SerialFile()));
    EXPECT_EQ(QDir(LogFolder()).entryList(QDir::Files).size(), 1);
    EXPECT_EQ(LogRows(), 1);
}

TEST_P(ProductionLogTest, AnOrderFileIsReplacedWhole)
{
    SetAllPaths();
    // 500 bytes of 'x', longer than the new content, show that the file is replaced whole, not
    // overwritten in place. The last check expects no ordre.txt.* file left beside it.
    WriteFile(OrderFile(), QByteArray(500, 'x'));
    m_operator.QueueButton(IdYes);
    m_operator.QueueText(QString());
    WriteProductionLog(nullptr, AskText(), SamplePart());
    EXPECT_TRUE(ReadAll(OrderFile()).startsWith("ProdMaterialNr = A123456B\r\n"));
    EXPECT_FALSE(ReadAll(OrderFile()).contains('x'));
    EXPECT_TRUE(QDir(Folder()).entryList({QStringLiteral("ordre.txt.*")}).isEmpty());
}

TEST_P(ProductionLogTest, ALogFileNameFromSapCannotLeaveTheFolder)
{
    SetAllPaths();
    FilRetur part = SamplePart();
    // The MaterialID puts path separators into the log file name. The name is refused with a
    // message, no .log file appears in the log folder or its parent, and the row is still
    // inserted.
    part.MaterialID = QStringLiteral("../../x");
    m_operator.QueueButton(IdYes);
    m_operator.QueueText(QStringLiteral("4711"));
    m_operator.QueueButton(IdOk);
    WriteProductionLog(nullptr, AskText(), part);
    EXPECT_TRUE(QDir(LogFolder()).isEmpty());
    EXPECT_TRUE(QDir(Folder()).entryList({QStringLiteral("*.log")}).isEmpty());
    EXPECT_TRUE(m_operator.WasShown(QStringLiteral("Produksjonslogg"),
                                    QStringLiteral("Ugyldig filnavn: \"../../x_0020_1000001_SN0001_20260302140509.log\"")));
    EXPECT_EQ(LogRows(), 1);
}

TEST_P(ProductionLogTest, ADatabaseErrorIsShownAndTheFilesStay)
{
    SetAllPaths();
    // With Logg dropped the insert fails. At least three messages follow, the confirmation, the
    // wage number and the database error, and the files written before it stay.
    ASSERT_TRUE(Db().Execute(QStringLiteral("Drop Table Logg")));
    m_operator.QueueButton(IdYes);
    m_operator.QueueText(QStringLiteral("4711"));
    WriteProductionLog(nullptr, AskText(), SamplePart());
    ASSERT_GE(m_operator.Count(), 3);
    EXPECT_EQ(m_operator.Last().caption, QStringLiteral("Database - logg"));
    EXPECT_FALSE(m_operator.Last().text.isEmpty());
    EXPECT_EQ(m_operator.Last().style, MbOk);
    EXPECT_TRUE(QFile::exists(OrderFile()));
    EXPECT_EQ(QDir(LogFolder()).entryList(QDir::Files).size(), 1);
}

ZELT_INSTANTIATE_ENGINES(ProductionLogTest);

// The production log database on a PostgreSQL server of the test's own that is away when
// the mounting station writes its row: the row is kept with its time and written once the
// server is back, without holding the cell database's own records behind it.
class ProductionLogOutageTest : public ProductionLogTest
{
protected:
    void SetUp() override
    {
        // Skipped before the base SetUp when the PostgreSQL programs are missing, so no cluster is
        // created.
        if (!PgCluster::Available())
            GTEST_SKIP() << "the PostgreSQL server programs are not installed";
        ProductionLogTest::SetUp();
        // An ASSERT failure inside the base SetUp only returns from that call, so this check stops
        // the rest of SetUp.
        if (HasFatalFailure())
            return;
        QString error;
        ASSERT_TRUE(m_cluster.Create(error)) << error.toStdString();
        Connection log;
        ASSERT_TRUE(log.Open(m_cluster.ConnectionString())) << log.LastError().toStdString();
        ASSERT_TRUE(CreateSchema(log, SchemaKind::Logg, &error)) << error.toStdString();
        // Overwrites the Logg.ini the base SetUp already registered. The path stays the same, and
        // the log now names the server instead of the cell database.
        IniFile settings;
        settings.SetValue(QStringLiteral("ADO"), QStringLiteral("Kilde"), QStringLiteral("CONNECTIONBUILDER"));
        settings.SetValue(QStringLiteral("ADO"), QStringLiteral("DataBase"), m_cluster.ConnectionString());
        ASSERT_TRUE(settings.Save(m_logSettings));
    }
    // Opens a fresh connection for each count. It returns -1 when the query fails, which is kept
    // apart from a count of 0, and uses EXPECT because the method returns a value.
    int ServerLogRows()
    {
        Connection log;
        EXPECT_TRUE(log.Open(m_cluster.ConnectionString()));
        Query rows(log, QStringLiteral("Select Count(*) From Logg Where SerieNr = 'SN0001'"));
        return rows.Open() ? rows.FieldAt(0).toInt() : -1;
    }

    PgCluster m_cluster;
};

TEST_P(ProductionLogOutageTest, ARowWrittenWhileItsDatabaseIsAwayIsWrittenOnceItIsBack)
{
    SetAllPaths();
    // With the server stopped, the insert fails. The message ends by saying the row is kept, the
    // log file is still written, and one pending record holds the row.
    m_cluster.StopServer();
    m_operator.QueueButton(IdYes);
    m_operator.QueueText(QStringLiteral("4711"));
    WriteProductionLog(nullptr, AskText(), SamplePart());
    EXPECT_EQ(m_operator.Last().caption, QStringLiteral("Database - logg"));
    EXPECT_TRUE(m_operator.Last().text.endsWith(QStringLiteral("Raden lagres når databasen er tilbake.")))
        << m_operator.Last().text.toStdString();
    EXPECT_EQ(QDir(LogFolder()).entryList(QDir::Files).size(), 1);
    ASSERT_EQ(Db().PendingRecords(), 1);

    // The cell database's records go on meanwhile.
    bool cellRecordWritten = false;
    // The record's lambda sets the flag and returns true. After WritePendingRecords the flag is
    // set while the log row is still pending, so a failing log row does not block the cell
    // database's own records.
    Db().KeepRecord(QStringLiteral("Celle"), [&cellRecordWritten] { return cellRecordWritten = true; });
    QStringList log;
    const auto toLog = [&log](const QString &line) { log << line; };
    EXPECT_TRUE(Db().WritePendingRecords(toLog));
    EXPECT_TRUE(cellRecordWritten);
    EXPECT_EQ(Db().PendingRecords(), 1);

    m_cluster.StartServer();
    // Time only moves by the fake clock. One second short of ReconnectIntervalMs, the row is not
    // retried even though the server is up. The last second makes it due.
    m_clock.Advance(TDBModule::ReconnectIntervalMs - 1000);
    EXPECT_TRUE(Db().WritePendingRecords(toLog));
    EXPECT_EQ(Db().PendingRecords(), 1);  // tried again no sooner than a reconnect
    m_clock.Advance(1000);
    EXPECT_TRUE(Db().WritePendingRecords(toLog));
    EXPECT_EQ(Db().PendingRecords(), 0);
    EXPECT_TRUE(log.contains(QStringLiteral("Produksjonslogg for ordre 1000001, serienr SN0001 lagret etter brudd i "
                                            "databaseforbindelsen")))
        << log.join('\n').toStdString();
    EXPECT_EQ(ServerLogRows(), 1);
    Connection server;
    ASSERT_TRUE(server.Open(m_cluster.ConnectionString()));
    Query row(server, QStringLiteral("Select Dato From Logg"));
    ASSERT_TRUE(row.Open());
    // The clock has moved past WrittenAt, yet Dato holds WrittenAt, so the row keeps the time it
    // was first written, not the time of the retry.
    EXPECT_EQ(row.FieldDateTime(QStringLiteral("Dato")), WrittenAt);  // the time the part was mounted
}

// One engine is enough for the cell database beside the server of the test's own.
INSTANTIATE_TEST_SUITE_P(Sqlite, ProductionLogOutageTest, ::testing::Values(SqlEngine::Sqlite), EngineName);

TEST(WageNumber, LeadingLettersOfTheUserNameAreDropped)
{
    // Only the leading letters are dropped: ab12345 gives 12345, AB12C3 keeps the C after the
    // first digit as 12C3, and a name of letters only gives an empty proposal.
    EXPECT_EQ(WageNumberProposal(QStringLiteral("ab12345")), QStringLiteral("12345"));
    EXPECT_EQ(WageNumberProposal(QStringLiteral("AB12C3")), QStringLiteral("12C3"));
    EXPECT_EQ(WageNumberProposal(QStringLiteral("operator")), QString());
}

} // namespace
} // namespace zelt::test
