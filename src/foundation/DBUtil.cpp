/*
 * Holds the cell database module. One TDBModule is registered as the current instance and opens
 * InternBase from the ADO section of the settings file. It passes an optional guard, reconnects at
 * most once per interval, and keeps records whose writes failed until the connection returns. Its
 * helpers run single-value queries through NesteQuery and commands through Command. Free functions
 * create queries and commands, one of which opens its own connection from an INI section.
 */
#include "DBUtil.h"

#include "ADOUtil.h"
#include "Clock.h"
#include "Common.h"
#include "Util.h"

namespace zelt {

namespace {

// Set by the most recently constructed module and cleared only by that module's own destructor.
TDBModule *instance = nullptr;
CellDatabaseGuard &Guard()
{
    // A function-local static created on first use; an empty guard lets every connection through.
    static CellDatabaseGuard guard;
    return guard;
}

// A query that brings its own connection and closes it with itself.
class ConnectionHolder
{
protected:
    Connection m_ownConnection;
};

// ConnectionHolder is listed first among the bases, so m_ownConnection is built before the Query
// base that is handed it, and destroyed after that base.
class OwnConnectionQueryImpl : private ConnectionHolder, public Query
{
public:
    explicit OwnConnectionQueryImpl(const QString &sql) : Query(m_ownConnection, sql) {}
    Connection &Own() { return m_ownConnection; }
};

} // namespace

TDBModule::TDBModule(QObject *parent) : QObject(parent), m_settingsPath(SettingsFilePath())
{
    // A newer module replaces an older one as the instance that DBModule returns.
    instance = this;
}

TDBModule::~TDBModule()
{
    if (instance == this)
        instance = nullptr;
}

TDBModule *DBModule()
{
    return instance;
}

bool TDBModule::ConnectCellDatabase()
{
    // The module counts as unavailable until both the open and the guard succeed; NesteQuery is
    // closed before the connection is opened again.
    m_databaseAvailable = false;
    NesteQuery.Close();
    if (!InternBase.Open(BuildConnectionString(m_settingsPath, QStringLiteral("ADO"))) || !PassGuard())
        return false;
    m_databaseAvailable = true;
    return true;
}

bool TDBModule::PassGuard()
{
    m_lockRefusal.clear();
    // No guard, or a guard that answers true, passes with no refusal text; a refusal keeps the
    // text the guard wrote into m_lockRefusal and closes the connection.
    if (!Guard() || Guard()(m_lockRefusal)) {
        m_lockRefusal.clear();
        return true;
    }
    InternBase.Close();
    return false;
}

void SetCellDatabaseGuard(CellDatabaseGuard guard)
{
    Guard() = std::move(guard);
}

bool TDBModule::ReconnectCellDatabase()
{
    if (InternBase.IsOpen())
        return true;
    m_databaseAvailable = false;
    const QDateTime now = AppClock().Now();
    // A try at time t blocks further tries until ReconnectIntervalMs have passed; the first try,
    // with no valid time yet, goes ahead. Time comes from AppClock, so a scaled clock shortens the
    // gap.
    if (m_lastReconnect.isValid() && m_lastReconnect.msecsTo(now) < ReconnectIntervalMs)
        return false;
    m_lastReconnect = now;
    return ConnectCellDatabase();
}

void TDBModule::KeepRecord(const QString &what, std::function<bool()> write)
{
    // By default a record counts as unreachable while InternBase is closed.
    KeepRecord(what, std::move(write), [this] { return !InternBase.IsOpen(); });
}

void TDBModule::KeepRecord(const QString &what, std::function<bool()> write, std::function<bool()> unreachable)
{
    m_pendingRecords.push_back(PendingRecord{what, std::move(write), std::move(unreachable)});
}

bool TDBModule::WritePendingRecords(const std::function<void(const QString &)> &log)
{
    // By index: a write may keep a record of its own.
    for (size_t index = 0; index < m_pendingRecords.size();) {
        // Copied, because write may append to the vector and invalidate a reference.
        const PendingRecord current = m_pendingRecords[index];
        const bool written = current.write();
        // A failed record whose target is unreachable stays in the list; when the cell database
        // itself is closed, the pass stops with false and the rest waits for later.
        if (!written && current.unreachable()) {
            if (!InternBase.IsOpen())
                return false;
            ++index;  // its own database is still away
            continue;
        }
        // A record that was written, or that failed for another reason, is removed and logged; the
        // index stays put, so it now points at the next record.
        m_pendingRecords.erase(m_pendingRecords.begin() + qsizetype(index));
        log(written ? current.what + QStringLiteral(" lagret etter brudd i databaseforbindelsen")
                    : current.what + QStringLiteral(" ble ikke lagret: ") + InternBase.LastError());
    }
    return true;
}

int TDBModule::SelectInt(const QString &sql)
{
    NesteQuery.SetSql(sql);
    if (!NesteQuery.Open())
        return 0;
    // Read through double so that a numeric column of any type gives an int; a failed open gives
    // 0.
    const int value = int(NesteQuery.FieldAt(0).toDouble());
    NesteQuery.Close();
    return value;
}

QString TDBModule::SelectText(const QString &sql)
{
    NesteQuery.SetSql(sql);
    if (!NesteQuery.Open())
        return {};
    const QVariant value = NesteQuery.FieldAt(0);
    NesteQuery.Close();
    // A failed open or a NULL value gives an empty string.
    return value.isNull() ? QString() : value.toString();
}

bool TDBModule::Execute(const QString &sql)
{
    return ExecuteCommand(Command, sql);
}

int TDBModule::NextNumber(const QString &table, const QString &column)
{
    // An empty table, where Max is NULL, or a failed query gives 0, so the next number is 1.
    return SelectInt(QStringLiteral("Select Max(") + column + QStringLiteral(") From ") + table) + 1;
}

void TDBModule::FillNextNumber(const QString &table, const QString &column, Query &dataset)
{
    // Only a dataset whose first field is still NULL gets a number, written into the field with
    // the first name.
    if (dataset.FieldAt(0).isNull() && !dataset.FieldNames().isEmpty())
        dataset.SetField(dataset.FieldNames().first(), NextNumber(table, column));
}

std::unique_ptr<Query> NewQuery(Connection &connection, const QString &sql)
{
    return std::make_unique<Query>(connection, sql);
}

std::unique_ptr<Query> NewQueryQuiet(Connection &connection, const QString &sql, QString &errorText)
{
    errorText.clear();
    return std::make_unique<Query>(connection, sql);
}

QString ConnectionFailureText(const QString &iniFile, const QString &section, const QString &driverError)
{
    return QStringLiteral("Kan ikke koble til databasen som er satt opp under [%1] i innstillingsfilen\n%2.\n"
                          "Kontroller innstillingene Kilde, Server, DataBase, Bruker og Passord der "
                          "(knappen \"Database\" i hovedvinduet).\n\nFeilmelding fra databasedriveren:\n%3")
        .arg(section, iniFile, driverError);
}

std::unique_ptr<Query> NewQueryFromIni(const QString &iniFile, const QString &section, const QString &sql)
{
    // The query owns its connection, so both end together; after a failed open the message is
    // shown and the query is still returned.
    auto query = std::make_unique<OwnConnectionQueryImpl>(sql);
    // The driver's own words ("[unixODBC] ... Unable to connect") do not say what to
    // mend; the message names the section and its settings first.
    if (!query->Own().Open(BuildConnectionString(iniFile, section)))
        ShowMessageBox(QStringLiteral("Database, connectionstring"),
                       ConnectionFailureText(iniFile, section, query->Own().LastError()));
    return query;
}

std::unique_ptr<Command> NewCommand(Connection &connection)
{
    return std::make_unique<Command>(connection);
}

bool ExecuteCommand(zelt::Command &command, const QString &sql)
{
    command.SetText(sql);
    return command.Execute();
}

} // namespace zelt
