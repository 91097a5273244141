#include "MachineLock.h"

#include "Database.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QSysInfo>

namespace zelt {

namespace {

// The first key of this system's advisory locks on a shared PostgreSQL database ("ZELT"),
// so that a lock of another program on the same number is not taken for a supervisor's.
constexpr int AdvisoryLockClass = 0x5A454C54;

QString AdvisoryLockRows(int machine)
{
    // Advisory locks belong to one database, but pg_locks lists those of every database of
    // the server: a cell database beside another (a test or a second plant) has its own.
    return QStringLiteral("l.locktype = 'advisory' And l.classid = %1 And l.objid = %2 And l.objsubid = 2 "
                          "And l.database = (Select oid From pg_database Where datname = current_database())")
        .arg(AdvisoryLockClass)
        .arg(machine);
}

QString FolderWhere()
{
    return QStringLiteral("lock file of the data folder");
}

} // namespace

QString LockHolderText(const LockHolder &holder)
{
    QString text = holder.pid > 0 ? QStringLiteral("process %1").arg(holder.pid) : QStringLiteral("a process");
    text += holder.host.isEmpty() ? QStringLiteral(" on an unknown host") : QStringLiteral(" on host ") + holder.host;
    if (!holder.where.isEmpty())
        text += QStringLiteral(" (") + holder.where + ')';
    return text;
}

QString MachineLockResource(int machine)
{
    return QStringLiteral("ZELT maskin %1").arg(machine);
}

QString TryMachineLockSql(SqlEngine engine, int machine)
{
    switch (engine) {
    case SqlEngine::PostgreSql:
        return QStringLiteral("Select pg_try_advisory_lock(%1, %2)").arg(AdvisoryLockClass).arg(machine);
    case SqlEngine::SqlServer:
        // Owned by the session, not a transaction: it lives as long as the connection.
        return QStringLiteral("Set NoCount On; Declare @Resultat int; Exec @Resultat = sp_getapplock @Resource = %1, "
                              "@LockMode = 'Exclusive', @LockOwner = 'Session', @LockTimeout = 0; Select @Resultat")
            .arg(SqlQuote(MachineLockResource(machine)));
    case SqlEngine::Sqlite: break;
    }
    return QString();
}

QString MachineLockHeldSql(SqlEngine engine, int machine)
{
    switch (engine) {
    case SqlEngine::PostgreSql:
        return QStringLiteral("Select Count(*) From pg_locks l Where ") + AdvisoryLockRows(machine)
               + QStringLiteral(" And l.granted And l.pid = pg_backend_pid()");
    case SqlEngine::SqlServer:
        return QStringLiteral("Select Case When APPLOCK_MODE('public', %1, 'Session') = 'Exclusive' Then 1 Else 0 End")
            .arg(SqlQuote(MachineLockResource(machine)));
    case SqlEngine::Sqlite: break;
    }
    return QString();
}

QString MachineLockHolderSql(SqlEngine engine, int machine)
{
    switch (engine) {
    case SqlEngine::PostgreSql:
        return QStringLiteral("Select a.application_name, Coalesce(a.client_hostname, Host(a.client_addr), ''), a.pid "
                              "From pg_locks l Join pg_stat_activity a On a.pid = l.pid Where ")
               + AdvisoryLockRows(machine) + QStringLiteral(" And l.granted");
    case SqlEngine::SqlServer:
        // An application lock's description is "principal:[resource]:(hash)".
        return QStringLiteral("Select '', s.host_name, s.host_process_id From sys.dm_tran_locks l "
                              "Join sys.dm_exec_sessions s On s.session_id = l.request_session_id "
                              "Where l.resource_type = 'APPLICATION' And l.request_status = 'GRANT' "
                              "And CharIndex(%1, l.resource_description) > 0")
            .arg(SqlQuote('[' + MachineLockResource(machine) + ']'));
    case SqlEngine::Sqlite: break;
    }
    return QString();
}

QString NameLockSessionSql(SqlEngine engine)
{
    // SQL Server's client sends its host and process id with the login by itself.
    return engine == SqlEngine::PostgreSql ? QStringLiteral("Select set_config('application_name', :navn, false)") : QString();
}

QString LockSessionName(const QString &host, qint64 pid)
{
    return QStringLiteral("ZELT %1 %2").arg(host).arg(pid);
}

LockHolder ReadLockSessionName(const QString &applicationName)
{
    LockHolder holder;
    const QStringList parts = applicationName.split(' ');
    if (parts.size() == 3 && parts[0] == QLatin1String("ZELT")) {
        holder.host = parts[1];
        holder.pid = parts[2].toLongLong();
    }
    return holder;
}

MachineLock::MachineLock(int machine, const QString &dataFolder, const QString &connectionString)
    : m_machine(machine), m_dataFolder(dataFolder), m_connectionString(connectionString)
{
    const ConnectionTarget target = MapConnectionString(connectionString);
    m_engine = target.engine;
    if (target.driver == QLatin1String("QSQLITE"))
        m_databaseFile = target.databaseName;
}

MachineLock::~MachineLock() = default;

QString MachineLock::DataFolderLockPath() const
{
    return QDir(m_dataFolder).filePath(QStringLiteral("ZELT-maskin-%1.lock").arg(m_machine));
}

MachineLock::Outcome MachineLock::Acquire()
{
    m_holder = {};
    m_error.clear();
    if (!m_folderLock) {
        QDir().mkpath(m_dataFolder);
        auto file = std::make_unique<QLockFile>(DataFolderLockPath());
        const Outcome outcome = TakeFile(*file, FolderWhere());
        if (outcome != Outcome::Taken)
            return outcome;
        m_folderLock = std::move(file);
    }
    const Outcome database = TakeDatabaseLock();
    // A database that cannot be reached now is locked once it is connected.
    return database == Outcome::HeldByOther ? database : Outcome::Taken;
}

MachineLock::Outcome MachineLock::TakeDatabaseLock()
{
    m_holder = {};
    m_error.clear();
    if (!m_databaseFile.isEmpty()) {
        if (m_databaseFileLock)
            return Outcome::Taken;
        QFileInfo file(m_databaseFile);
        // A database whose folder is missing cannot be opened: its connection fails and says
        // so. Making the folder here would let SQLite create an empty database in it; the
        // lock is taken by the connection that finds the folder.
        if (!file.absoluteDir().exists())
            return Outcome::Taken;
        auto lock = std::make_unique<QLockFile>(file.absoluteFilePath() + QStringLiteral(".maskin-%1.lock").arg(m_machine));
        const Outcome outcome = TakeFile(*lock, QStringLiteral("lock file beside the database ") + file.fileName());
        m_databaseLockHeld = outcome == Outcome::Taken;
        if (m_databaseLockHeld)
            m_databaseFileLock = std::move(lock);
        return outcome;
    }
    if (m_engine == SqlEngine::Sqlite)
        return Outcome::Taken;  // a connection string that names no database: nothing to share
    const Outcome outcome = TakeSessionLock();
    m_databaseLockHeld = outcome == Outcome::Taken;
    return outcome;
}

MachineLock::Outcome MachineLock::TakeFile(QLockFile &file, const QString &where)
{
    // Held for the process's life, never stale by age: only a dead holder's lock is taken over.
    file.setStaleLockTime(0);
    if (file.tryLock(0))
        return Outcome::Taken;
    if (file.error() == QLockFile::LockFailedError) {
        QString host;
        QString application;
        qint64 pid = 0;
        file.getLockInfo(&pid, &host, &application);
        m_holder = LockHolder{host, pid, where};
        return Outcome::HeldByOther;
    }
    m_error = QStringLiteral("the %1 %2 cannot be created").arg(where, file.fileName());
    return Outcome::Failed;
}

MachineLock::Outcome MachineLock::TakeSessionLock()
{
    if (m_session && m_session->IsOpen() && SessionStillHolds())
        return Outcome::Taken;
    // The server ended the session (and its lock with it) or it was never opened.
    m_session = std::make_unique<Connection>();
    if (!m_session->Open(m_connectionString)) {
        m_error = m_session->LastError();
        m_session.reset();
        return Outcome::Failed;
    }
    const QString naming = NameLockSessionSql(m_engine);
    if (!naming.isEmpty()) {
        Query name(*m_session, naming);
        name.SetParameter(QStringLiteral("navn"),
                          LockSessionName(QSysInfo::machineHostName(), QCoreApplication::applicationPid()));
        if (!name.Open()) {
            m_error = name.LastError();
            m_session.reset();
            return Outcome::Failed;
        }
    }
    Query attempt(*m_session, TryMachineLockSql(m_engine, m_machine));
    if (!attempt.Open() || attempt.Eof()) {
        m_error = attempt.LastError();
        m_session.reset();
        return Outcome::Failed;
    }
    const QVariant result = attempt.FieldAt(0);
    const bool taken = m_engine == SqlEngine::PostgreSql ? result.toBool() : result.toInt() >= 0;
    if (taken)
        return Outcome::Taken;
    return ReadHolder(QStringLiteral("lock on the cell database"));
}

bool MachineLock::SessionStillHolds()
{
    Query held(*m_session, MachineLockHeldSql(m_engine, m_machine));
    return held.Open() && !held.Eof() && held.FieldAt(0).toInt() > 0;
}

MachineLock::Outcome MachineLock::ReadHolder(const QString &where)
{
    Query holder(*m_session, MachineLockHolderSql(m_engine, m_machine));
    if (holder.Open() && !holder.Eof()) {
        m_holder = ReadLockSessionName(holder.FieldAt(0).toString());
        if (m_holder.pid == 0) {
            m_holder.host = holder.FieldAt(1).toString();
            m_holder.pid = holder.FieldAt(2).toLongLong();
        }
    }
    m_holder.where = where;
    m_session.reset();
    return Outcome::HeldByOther;
}

} // namespace zelt
