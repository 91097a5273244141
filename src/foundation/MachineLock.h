#pragma once
// MachineLock: one supervisor per machine: the machine number's lock in the data folder and on the cell database.
#include "SqlDialect.h"

#include <QString>

#include <memory>

class QLockFile;

namespace zelt {

class Connection;

// Who holds a machine's lock, as far as the lock tells it.
struct LockHolder
{
    QString host;
    qint64 pid = 0;
    // Which lock found it: the data folder's file, the database's lock.
    QString where;
};

// "process 1234 on host cellpc (where)", or what is known of it.
QString LockHolderText(const LockHolder &holder);

// The name of the lock of a machine on a shared database.
QString MachineLockResource(int machine);

// The statements of the database lock of a machine, rendered per engine: PostgreSQL takes
// an advisory lock of the session keyed on the machine number, SQL Server an application
// lock owned by the session (sp_getapplock). Each try answers one row whose first value
// tells whether the lock is now this session's (true, or a result of 0 or more).
QString TryMachineLockSql(SqlEngine engine, int machine);
// One row, first value above 0, while this session holds the lock.
QString MachineLockHeldSql(SqlEngine engine, int machine);
// The session holding the lock: host and process id of the client, one row when held.
QString MachineLockHolderSql(SqlEngine engine, int machine);
// Names this session for the holder query (PostgreSQL: the application name).
QString NameLockSessionSql(SqlEngine engine);
// The application name a PostgreSQL session of this process carries, and its reading.
QString LockSessionName(const QString &host, qint64 pid);
LockHolder ReadLockSessionName(const QString &applicationName);

// One supervisor per machine: the lock of a machine number that the process holds for
// its whole life, in two places. A lock file in the data folder keeps a second start on
// this PC from running; the cell database's lock keeps a second start anywhere else from
// running on the same machine's rows: an advisory lock of PostgreSQL, an application lock
// of SQL Server (each held by a connection of its own, so that it lives exactly as long as
// its session), and on SQLite a lock file beside the database file. A lock file left by a
// process that died is taken over; a database lock dies with its session by itself.
class MachineLock
{
public:
    MachineLock(int machine, const QString &dataFolder, const QString &connectionString);
    ~MachineLock();
    MachineLock(const MachineLock &) = delete;
    MachineLock &operator=(const MachineLock &) = delete;

    enum class Outcome { Taken, HeldByOther, Failed };

    // Takes the data folder's lock, then the database's. A database that cannot be reached
    // now leaves its lock to TakeDatabaseLock once it is. HeldByOther with Holder(); Failed
    // with ErrorText() when a lock could not even be tried (a folder that cannot be
    // written).
    Outcome Acquire();

    // The database's lock held again (after its connection was lost the server freed it),
    // or still held: run whenever the cell database is connected, before anything is
    // written. Unreachable database: Failed.
    Outcome TakeDatabaseLock();
    bool DatabaseLockHeld() const { return m_databaseLockHeld; }

    LockHolder Holder() const { return m_holder; }
    QString ErrorText() const { return m_error; }
    int Machine() const { return m_machine; }
    QString DataFolderLockPath() const;

private:
    Outcome TakeFile(QLockFile &file, const QString &where);
    Outcome TakeSessionLock();
    bool SessionStillHolds();
    Outcome ReadHolder(const QString &where);

    int m_machine = 0;
    QString m_dataFolder;
    QString m_connectionString;
    SqlEngine m_engine = SqlEngine::Sqlite;
    QString m_databaseFile;  // SQLite only
    std::unique_ptr<QLockFile> m_folderLock;
    std::unique_ptr<QLockFile> m_databaseFileLock;
    std::unique_ptr<Connection> m_session;
    bool m_databaseLockHeld = false;
    LockHolder m_holder;
    QString m_error;
};

} // namespace zelt
