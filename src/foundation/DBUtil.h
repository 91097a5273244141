#pragma once
// DBUtil: the database module TDBModule: the cell database connection and the helpers all SQL runs through.
#include "Database.h"

#include <QDateTime>
#include <QObject>

#include <functional>
#include <memory>
#include <vector>

namespace zelt {

// Owns the shared connection to the cell database with its scratch query and shared
// command, and offers the helpers through which all SQL of the system runs. Created
// first of all objects; one instance for the whole run.
class TDBModule : public QObject
{
    Q_OBJECT

public:
    explicit TDBModule(QObject *parent = nullptr);
    ~TDBModule() override;

    Connection InternBase;
    Query NesteQuery{InternBase};
    zelt::Command Command{InternBase};

    // Connects InternBase with the connection string of section ADO of the settings
    // file; false with the error text in InternBase.LastError().
    bool ConnectCellDatabase();

    // Opens a cell database connection that was lost again, trying at most once in
    // ReconnectIntervalMs on the application clock: a server that does not answer holds
    // the window for its connect time-out on every try. True when the database is
    // connected (again); the error of a failed try is in InternBase.LastError().
    static constexpr int ReconnectIntervalMs = 30000;
    bool ReconnectCellDatabase();

    // Records of the cell's work (a machining started or ended, a pallet produced) whose
    // writing found the connection lost: kept in their order and written before anything
    // else once the connection is back, so that what the machine did is not lost and the
    // rows read afterwards tell it.
    void KeepRecord(const QString &what, std::function<bool()> write);
    // A record of another database (the production log's), kept the same way: unreachable
    // tells after a failed write whether its database is still away, which keeps the record
    // without holding the cell database's records behind it.
    void KeepRecord(const QString &what, std::function<bool()> write, std::function<bool()> unreachable);
    int PendingRecords() const { return int(m_pendingRecords.size()); }
    // Writes the kept records in order and hands a log line for each to the log; a
    // record the database refuses is dropped with its error, since keeping it would hold
    // every later one. False when the cell database's connection was lost again on the way.
    bool WritePendingRecords(const std::function<void(const QString &)> &log);

    // Why the last connect was refused although the server answered: another supervisor
    // holds this machine's lock (see SetCellDatabaseGuard); empty otherwise.
    QString LockRefusal() const { return m_lockRefusal; }

    bool DatabaseAvailable() const { return m_databaseAvailable; }
    void SetDatabaseAvailable(bool available) { m_databaseAvailable = available; }
    QString SettingsPath() const { return m_settingsPath; }

    int SelectInt(const QString &sql);
    QString SelectText(const QString &sql);
    bool Execute(const QString &sql);
    int NextNumber(const QString &table, const QString &column);
    void FillNextNumber(const QString &table, const QString &column, Query &dataset);

    const SqlDialect &Dialect() const { return InternBase.Dialect(); }

private:
    bool PassGuard();

    QString m_settingsPath;
    QString m_lockRefusal;
    bool m_databaseAvailable = false;
    QDateTime m_lastReconnect;
    struct PendingRecord
    {
        QString what;
        std::function<bool()> write;
        std::function<bool()> unreachable;
    };
    std::vector<PendingRecord> m_pendingRecords;
};

// Asked after every connect of the cell database, before anything is written through it:
// a guard that answers false (with the reason) has the connection closed again, so that a
// supervisor that lost its machine's lock with its connection writes nothing until it has
// the lock back. Held for the process; nullptr removes it.
using CellDatabaseGuard = std::function<bool(QString &refusal)>;
void SetCellDatabaseGuard(CellDatabaseGuard guard);

// The single instance (nullptr before it is created).
TDBModule *DBModule();

// Free helpers on any connection; the caller owns what they return.
std::unique_ptr<Query> NewQuery(Connection &connection, const QString &sql);
std::unique_ptr<Query> NewQueryQuiet(Connection &connection, const QString &sql, QString &errorText);

// A query with a connection of its own, built from a section of an INI file.
std::unique_ptr<Query> NewQueryFromIni(const QString &iniFile, const QString &section, const QString &sql);
// The operator's message when the database of a section cannot be reached: the section
// and settings to check, then the driver's own text.
QString ConnectionFailureText(const QString &iniFile, const QString &section, const QString &driverError);

std::unique_ptr<Command> NewCommand(Connection &connection);
bool ExecuteCommand(zelt::Command &command, const QString &sql);

} // namespace zelt
