// One supervisor per machine: the lock of a machine number in the data folder and on the
// cell database. Two locks of one process stand for two supervisors (a lock file of a live
// process is not stale; two connections are two database sessions); the real second start
// is tested with two zelt processes (tests/app). The SQL Server statements are tested as
// rendered text.

#include "DBUtil.h"
#include "FakeClock.h"
#include "MachineLock.h"
#include "PgCluster.h"
#include "TestDatabase.h"
#include "Util.h"

#include "Clock.h"
#include "Database.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>

using namespace zelt;
using namespace zelt::test;

namespace {

TEST(MachineLockSql, RendersTheLockOfEachSharedEngine)
{
    struct Case
    {
        QString actual;
        QString expected;
    };
    const Case cases[] = {
        {TryMachineLockSql(SqlEngine::PostgreSql, 7), QStringLiteral("Select pg_try_advisory_lock(1514490964, 7)")},
        {MachineLockHeldSql(SqlEngine::PostgreSql, 7),
         QStringLiteral("Select Count(*) From pg_locks l Where l.locktype = 'advisory' And l.classid = 1514490964 And "
                        "l.objid = 7 And l.objsubid = 2 And l.database = (Select oid From pg_database Where datname = "
                        "current_database()) And l.granted And l.pid = pg_backend_pid()")},
        // Another database of the server may hold the same machine number's lock: its holder is not this one's.
        {MachineLockHolderSql(SqlEngine::PostgreSql, 7),
         QStringLiteral("Select a.application_name, Coalesce(a.client_hostname, Host(a.client_addr), ''), a.pid From pg_locks l "
                        "Join pg_stat_activity a On a.pid = l.pid Where l.locktype = 'advisory' And l.classid = 1514490964 And "
                        "l.objid = 7 And l.objsubid = 2 And l.database = (Select oid From pg_database Where datname = "
                        "current_database()) And l.granted")},
        {TryMachineLockSql(SqlEngine::SqlServer, 12),
         QStringLiteral("Set NoCount On; Declare @Resultat int; Exec @Resultat = sp_getapplock @Resource = 'ZELT maskin "
                        "12', @LockMode = 'Exclusive', @LockOwner = 'Session', @LockTimeout = 0; Select @Resultat")},
        {MachineLockHeldSql(SqlEngine::SqlServer, 12),
         QStringLiteral("Select Case When APPLOCK_MODE('public', 'ZELT maskin 12', 'Session') = 'Exclusive' Then 1 Else 0 End")},
        {MachineLockHolderSql(SqlEngine::SqlServer, 12),
         QStringLiteral("Select '', s.host_name, s.host_process_id From sys.dm_tran_locks l Join sys.dm_exec_sessions s On "
                        "s.session_id = l.request_session_id Where l.resource_type = 'APPLICATION' And l.request_status = "
                        "'GRANT' And CharIndex('[ZELT maskin 12]', l.resource_description) > 0")},
        {NameLockSessionSql(SqlEngine::PostgreSql), QStringLiteral("Select set_config('application_name', :navn, false)")},
        {NameLockSessionSql(SqlEngine::SqlServer), QString()},
        {TryMachineLockSql(SqlEngine::Sqlite, 7), QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.actual, c.expected);
}

TEST(MachineLockSql, TheSessionNameCarriesHostAndProcess)
{
    const LockHolder holder = ReadLockSessionName(LockSessionName(QStringLiteral("cellpc"), 4321));
    EXPECT_EQ(holder.host, QStringLiteral("cellpc"));
    EXPECT_EQ(holder.pid, 4321);
    EXPECT_EQ(ReadLockSessionName(QStringLiteral("psql")).pid, 0);  // a lock some other client took
    EXPECT_EQ(LockHolderText(LockHolder{QStringLiteral("cellpc"), 4321, QStringLiteral("lock on the cell database")}),
              QStringLiteral("process 4321 on host cellpc (lock on the cell database)"));
}

// The same machine's lock twice on one database, as two supervisors would take it.
class MachineLockTest : public ::testing::TestWithParam<SqlEngine>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        m_connection = TestConnectionString(GetParam(), m_folder.path());
    }
    QString DataFolder(const QString &name) const { return QDir(m_folder.path()).filePath(name); }
    std::unique_ptr<MachineLock> Lock(int machine, const QString &dataFolder)
    {
        return std::make_unique<MachineLock>(machine, DataFolder(dataFolder), m_connection);
    }

    QTemporaryDir m_folder;
    QString m_connection;
};

TEST_P(MachineLockTest, ASecondLockOfTheSameMachineNamesTheHolder)
{
    const auto first = Lock(7, QStringLiteral("pc1"));
    ASSERT_EQ(first->Acquire(), MachineLock::Outcome::Taken) << first->ErrorText().toStdString();
    EXPECT_TRUE(first->DatabaseLockHeld());
    EXPECT_TRUE(QFile::exists(first->DataFolderLockPath()));

    // The same data folder: its lock file refuses first.
    const auto samePc = Lock(7, QStringLiteral("pc1"));
    EXPECT_EQ(samePc->Acquire(), MachineLock::Outcome::HeldByOther);
    EXPECT_EQ(samePc->Holder().pid, QCoreApplication::applicationPid());
    EXPECT_EQ(samePc->Holder().host, QSysInfo::machineHostName());
    EXPECT_EQ(samePc->Holder().where, QStringLiteral("lock file of the data folder"));

    // Another PC (another data folder) on the same database: the database's lock refuses.
    const auto otherPc = Lock(7, QStringLiteral("pc2"));
    EXPECT_EQ(otherPc->Acquire(), MachineLock::Outcome::HeldByOther);
    EXPECT_EQ(otherPc->Holder().pid, QCoreApplication::applicationPid());
    EXPECT_EQ(otherPc->Holder().host, QSysInfo::machineHostName());
    EXPECT_NE(otherPc->Holder().where, QStringLiteral("lock file of the data folder"));
    EXPECT_FALSE(otherPc->DatabaseLockHeld());
}

TEST_P(MachineLockTest, OtherMachinesRunSideBySideAndAFreedLockIsTaken)
{
    auto seven = Lock(7, QStringLiteral("pc1"));
    const auto eight = Lock(8, QStringLiteral("pc1"));
    const auto eightElsewhere = Lock(8, QStringLiteral("pc2"));
    ASSERT_EQ(seven->Acquire(), MachineLock::Outcome::Taken);
    EXPECT_EQ(eight->Acquire(), MachineLock::Outcome::Taken);
    EXPECT_EQ(eightElsewhere->Acquire(), MachineLock::Outcome::HeldByOther);

    const auto sevenElsewhere = Lock(7, QStringLiteral("pc2"));
    EXPECT_EQ(sevenElsewhere->Acquire(), MachineLock::Outcome::HeldByOther);
    seven.reset();  // the first supervisor ends
    EXPECT_EQ(sevenElsewhere->Acquire(), MachineLock::Outcome::Taken);
    EXPECT_TRUE(sevenElsewhere->DatabaseLockHeld());
}

TEST_P(MachineLockTest, TakingTheDatabaseLockAgainKeepsAHeldOne)
{
    const auto lock = Lock(7, QStringLiteral("pc1"));
    ASSERT_EQ(lock->Acquire(), MachineLock::Outcome::Taken);
    EXPECT_EQ(lock->TakeDatabaseLock(), MachineLock::Outcome::Taken);
    EXPECT_EQ(lock->TakeDatabaseLock(), MachineLock::Outcome::Taken);
    EXPECT_EQ(Lock(7, QStringLiteral("pc2"))->Acquire(), MachineLock::Outcome::HeldByOther);
}

ZELT_INSTANTIATE_ENGINES(MachineLockTest);

TEST(MachineLockFolder, AFolderThatCannotBeWrittenFails)
{
    QTemporaryDir folder;
    const QString file = QDir(folder.path()).filePath(QStringLiteral("a-file"));
    QFile plain(file);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // A data folder below a plain file cannot exist.
    MachineLock lock(7, file + QStringLiteral("/data"), TestConnectionString(SqlEngine::Sqlite, folder.path()));
    EXPECT_EQ(lock.Acquire(), MachineLock::Outcome::Failed);
    EXPECT_FALSE(lock.ErrorText().isEmpty());
}

// A real outage of a PostgreSQL server: the server frees the lock with the session, so the
// lock is taken again once the server is back, unless another supervisor took it first.
class MachineLockOutageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!PgCluster::Available())
            GTEST_SKIP() << "the PostgreSQL server programs are not installed";
        QString error;
        ASSERT_TRUE(m_cluster.Create(error)) << error.toStdString();
    }
    std::unique_ptr<MachineLock> Lock(const QString &dataFolder)
    {
        return std::make_unique<MachineLock>(7, QDir(m_folder.path()).filePath(dataFolder), m_cluster.ConnectionString());
    }

    QTemporaryDir m_folder;
    PgCluster m_cluster;
};

TEST_F(MachineLockOutageTest, TheLockIsTakenAgainAfterTheServerCameBack)
{
    const auto lock = Lock(QStringLiteral("pc1"));
    ASSERT_EQ(lock->Acquire(), MachineLock::Outcome::Taken);
    m_cluster.StopServer();
    EXPECT_EQ(lock->TakeDatabaseLock(), MachineLock::Outcome::Failed);
    EXPECT_FALSE(lock->DatabaseLockHeld());
    m_cluster.StartServer();
    EXPECT_EQ(lock->TakeDatabaseLock(), MachineLock::Outcome::Taken);
    EXPECT_EQ(Lock(QStringLiteral("pc2"))->Acquire(), MachineLock::Outcome::HeldByOther);
}

TEST_F(MachineLockOutageTest, ASupervisorThatTookTheMachineMeanwhileKeepsIt)
{
    const auto lock = Lock(QStringLiteral("pc1"));
    ASSERT_EQ(lock->Acquire(), MachineLock::Outcome::Taken);
    m_cluster.StopServer();
    m_cluster.StartServer();
    const auto other = Lock(QStringLiteral("pc2"));
    ASSERT_EQ(other->Acquire(), MachineLock::Outcome::Taken);
    EXPECT_EQ(lock->TakeDatabaseLock(), MachineLock::Outcome::HeldByOther);
    EXPECT_EQ(lock->Holder().pid, QCoreApplication::applicationPid());
}

// The database module asks the guard after every connect: a refusal closes the connection
// again, so nothing is written through it, and names why.
TEST_F(MachineLockOutageTest, TheCellDatabaseIsNotUsedWithoutTheLock)
{
    const auto lock = Lock(QStringLiteral("pc1"));
    ASSERT_EQ(lock->Acquire(), MachineLock::Outcome::Taken);
    FakeClock clock;
    SetAppClock(&clock);
    QTemporaryDir settingsFolder;
    const QString settings = QDir(settingsFolder.path()).filePath(QStringLiteral("Brya.ini"));
    QFile file(settings);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("[ADO]\nKilde=CONNECTIONBUILDER\nDataBase=%1\n").arg(m_cluster.ConnectionString()).toUtf8());
    file.close();
    SetSettingsFilePath(settings);
    SetCellDatabaseGuard([&lock](QString &refusal) {
        const MachineLock::Outcome outcome = lock->TakeDatabaseLock();
        if (outcome == MachineLock::Outcome::HeldByOther)
            refusal = QStringLiteral("Maskin 7 styres av en annen ZELT");
        return outcome == MachineLock::Outcome::Taken;
    });
    {
        TDBModule db;  // reads the settings file given above
        ASSERT_TRUE(db.ConnectCellDatabase()) << db.InternBase.LastError().toStdString();
        EXPECT_TRUE(db.LockRefusal().isEmpty());
        m_cluster.StopServer();
        m_cluster.StartServer();
        const auto other = Lock(QStringLiteral("pc2"));
        ASSERT_EQ(other->Acquire(), MachineLock::Outcome::Taken);
        EXPECT_FALSE(db.Execute(QStringLiteral("Select 1")));  // meets the loss
        EXPECT_FALSE(db.ReconnectCellDatabase());
        EXPECT_FALSE(db.InternBase.IsOpen());
        EXPECT_FALSE(db.DatabaseAvailable());
        EXPECT_EQ(db.LockRefusal(), QStringLiteral("Maskin 7 styres av en annen ZELT"));
    }
    SetCellDatabaseGuard(nullptr);
    SetSettingsFilePath(QString());
    SetAppClock(nullptr);
}

} // namespace
