// The database connections across a real outage of a PostgreSQL server of the test's own:
// the loss is noticed by the first statement that meets it and nothing waits on it after
// that, the module opens the cell database again no sooner than its retry interval on the
// application clock, the records kept meanwhile are written in their order, and a query
// with a connection of its own (the tool and production log databases) connects again on
// its next use.

#include "DBUtil.h"
#include "FakeClock.h"
#include "FullDisk.h"
#include "PgCluster.h"
#include "ScriptedOperator.h"
#include "TestDatabase.h"

#include "Clock.h"

#include <QFileInfo>

using namespace zelt;
using namespace zelt::test;

namespace {

class DatabaseOutageTest : public CellDatabaseTest
{
protected:
    void SetUp() override
    {
        if (!PgCluster::Available())
            GTEST_SKIP() << "the PostgreSQL server programs are not installed";
        QString error;
        ASSERT_TRUE(m_cluster.Create(error)) << error.toStdString();
        SetAppClock(&m_clock);
        CellDatabaseTest::SetUp();
        if (HasFatalFailure())
            return;
        SetSetting(QStringLiteral("Tools"), QStringLiteral("Kilde"), QStringLiteral("CONNECTIONBUILDER"));
        SetSetting(QStringLiteral("Tools"), QStringLiteral("DataBase"), m_cluster.ConnectionString());
        Run(QStringLiteral("Insert Into Maskiner (MaskNo, WorkCenter, Modus, ToolsOK, SnartFerdig, Status) Values (7, 1, 0, 0, 0, 2)"));
    }
    void TearDown() override
    {
        CellDatabaseTest::TearDown();
        SetAppClock(nullptr);
    }
    QString ConnectionString() const override { return m_cluster.ConnectionString(); }

    int Machines() { return Db().SelectInt(QStringLiteral("Select Count(*) From Maskiner")); }
    bool Insert(int maskNo)
    {
        return Db().Execute(QStringLiteral("Insert Into Maskiner (MaskNo, WorkCenter, Modus, ToolsOK, SnartFerdig, Status) "
                                           "Values (%1, 1, 0, 0, 0, 2)")
                                .arg(maskNo));
    }

    PgCluster m_cluster;
    FakeClock m_clock;
    ScriptedOperator m_operator;
};

TEST_P(DatabaseOutageTest, TheLossIsNoticedAndTheCellDatabaseReconnectsOnItsInterval)
{
    m_cluster.StopServer();
    EXPECT_TRUE(Db().InternBase.IsOpen());  // nothing has met the loss yet
    EXPECT_EQ(Machines(), 0);
    EXPECT_TRUE(Db().InternBase.Lost());
    EXPECT_FALSE(Db().InternBase.IsOpen());
    EXPECT_FALSE(Insert(8));

    EXPECT_FALSE(Db().ReconnectCellDatabase());  // the first try comes at once
    EXPECT_FALSE(Db().DatabaseAvailable());
    m_cluster.StartServer();
    m_clock.Advance(TDBModule::ReconnectIntervalMs - 1000);
    EXPECT_FALSE(Db().ReconnectCellDatabase());  // the next one waits for its interval
    m_clock.Advance(1000);
    EXPECT_TRUE(Db().ReconnectCellDatabase());
    EXPECT_TRUE(Db().DatabaseAvailable());
    EXPECT_FALSE(Db().InternBase.Lost());
    EXPECT_EQ(Machines(), 1);
}

TEST_P(DatabaseOutageTest, KeptRecordsAreWrittenInTheirOrderOnceTheConnectionIsBack)
{
    m_cluster.StopServer();
    EXPECT_EQ(Machines(), 0);
    Db().KeepRecord(QStringLiteral("Maskin 8"), [this] { return Insert(8); });
    Db().KeepRecord(QStringLiteral("Feil"), [this] { return Db().Execute(QStringLiteral("Insert Into Finnes_Ikke Values (1)")); });
    Db().KeepRecord(QStringLiteral("Maskin 9"), [this] { return Insert(9); });
    QStringList log;
    const auto addLine = [&log](const QString &line) { log << line; };
    EXPECT_FALSE(Db().WritePendingRecords(addLine));  // still away: every record waits
    EXPECT_EQ(Db().PendingRecords(), 3);
    EXPECT_TRUE(log.isEmpty());

    m_cluster.StartServer();
    ASSERT_TRUE(Db().ReconnectCellDatabase());
    EXPECT_TRUE(Db().WritePendingRecords(addLine));
    EXPECT_EQ(Db().PendingRecords(), 0);
    ASSERT_EQ(log.size(), 3);
    EXPECT_EQ(log[0], QStringLiteral("Maskin 8 lagret etter brudd i databaseforbindelsen"));
    EXPECT_TRUE(log[1].startsWith(QStringLiteral("Feil ble ikke lagret: "))) << log[1].toStdString();
    EXPECT_EQ(log[2], QStringLiteral("Maskin 9 lagret etter brudd i databaseforbindelsen"));
    EXPECT_EQ(Machines(), 3);
}

TEST_P(DatabaseOutageTest, AQueryWithItsOwnConnectionConnectsAgainOnItsNextUse)
{
    const QString sql = QStringLiteral("Select MaskNo From Maskiner");
    m_cluster.StopServer();
    m_operator.AnswerCaption(QStringLiteral("Database, connectionstring"), IdOk);
    auto during = NewQueryFromIni(SettingsFile(), QStringLiteral("Tools"), sql);
    EXPECT_TRUE(m_operator.WasShown(QStringLiteral("Database, connectionstring")));
    EXPECT_FALSE(during->Open());

    m_cluster.StartServer();
    auto after = NewQueryFromIni(SettingsFile(), QStringLiteral("Tools"), sql);
    ASSERT_TRUE(after->Open()) << after->LastError().toStdString();
    EXPECT_EQ(after->FieldInt(QStringLiteral("MaskNo")), 7);
}

// The outage needs a server that can be stopped; SQLite has none to lose.
INSTANTIATE_TEST_SUITE_P(PostgreSql, DatabaseOutageTest, ::testing::Values(SqlEngine::PostgreSql), EngineName);

class SqliteFullDiskTest : public CellDatabaseTest
{
protected:
    void SetUp() override
    {
        SetAppClock(&m_clock);
        CellDatabaseTest::SetUp();
    }
    void TearDown() override
    {
        CellDatabaseTest::TearDown();
        SetAppClock(nullptr);
    }
    QString ConnectionString() const override
    {
        return QStringLiteral("Provider=SQLite;Data Source=") + Folder() + QStringLiteral("/cell.db");
    }
    qint64 FileSize() const { return QFileInfo(Folder() + QStringLiteral("/cell.db")).size(); }

    // A program of a megabyte: the file must grow to take it.
    bool InsertProgram(int palett)
    {
        return Db().Execute(QStringLiteral("Insert Into Palett (Palett, Fil) Values (%1, %2)")
                                .arg(palett)
                                .arg(SqlQuote(QString(1 << 20, QLatin1Char('G')))));
    }
    int Programs() { return Db().SelectInt(QStringLiteral("Select Count(*) From Palett")); }

    FakeClock m_clock;
};

TEST_P(SqliteFullDiskTest, AFileThatCannotGrowIsAnOutageUntilItTakesWritesAgain)
{
    QStringList log;
    const auto addLine = [&log](const QString &line) { log << line; };
    {
        const FullDisk full(rlim_t(FileSize() + 64 * 1024));
        // A wrong statement is the statement's fault, not the file's.
        EXPECT_FALSE(Db().Execute(QStringLiteral("Insert Into Finnes_Ikke Values (1)")));
        EXPECT_FALSE(Db().InternBase.Lost());

        EXPECT_FALSE(InsertProgram(1));
        EXPECT_TRUE(Db().InternBase.Lost()) << Db().InternBase.LastError().toStdString();
        EXPECT_FALSE(Db().InternBase.IsOpen());
        Db().KeepRecord(QStringLiteral("Palett 1"), [this] { return InsertProgram(1); });

        // The file opens again on the interval, but the record still finds no room: it
        // waits, and the connection counts as lost again.
        m_clock.Advance(TDBModule::ReconnectIntervalMs);
        EXPECT_TRUE(Db().ReconnectCellDatabase());
        EXPECT_FALSE(Db().WritePendingRecords(addLine));
        EXPECT_EQ(Db().PendingRecords(), 1);
        EXPECT_TRUE(Db().InternBase.Lost());
        EXPECT_TRUE(log.isEmpty());
    }
    m_clock.Advance(TDBModule::ReconnectIntervalMs);
    ASSERT_TRUE(Db().ReconnectCellDatabase());
    EXPECT_TRUE(Db().WritePendingRecords(addLine));
    EXPECT_EQ(Db().PendingRecords(), 0);
    EXPECT_EQ(log, QStringList{QStringLiteral("Palett 1 lagret etter brudd i databaseforbindelsen")});
    EXPECT_EQ(Programs(), 1);
}

INSTANTIATE_TEST_SUITE_P(Sqlite, SqliteFullDiskTest, ::testing::Values(SqlEngine::Sqlite), EngineName);

} // namespace
