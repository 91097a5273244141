#pragma once
// Database: connections, queries and commands over Qt SQL, from the connection string.
#include "SqlDialect.h"

#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <vector>

class QDateTime;
class QSqlDatabase;
class QSqlError;

namespace zelt {

// Where a connection string leads on this platform's database client.
struct ConnectionTarget
{
    QString driver;           // QSQLITE, QPSQL or QODBC; empty when the string names no known provider
    SqlEngine engine = SqlEngine::SqlServer;
    QString databaseName;     // SQLite file, PostgreSQL database, or the ODBC connection string
    QString host;
    int port = -1;
    QString user;
    QString password;
    QString options;
    QString error;            // why the string could not be mapped
};

// Maps a connection string onto a Qt SQL connection: "Provider=SQLOLEDB.1" with a
// server to SQL Server through ODBC (FreeTDS), "Provider=MSDASQL.1" to an ODBC data
// source, "Provider=SQLite" and "Provider=PostgreSQL" to their drivers.
ConnectionTarget MapConnectionString(const QString &connectionString);

// One database connection with the dialect of its engine.
class Connection
{
public:
    Connection();
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Closes any open connection and connects with the given connection string; runs
    // the dialect's date format statement and, on SQLite, registers the helper
    // functions. The error text of a failure is in LastError().
    bool Open(const QString &connectionString);
    void Close();
    // Open, and not known to have lost its server.
    bool IsOpen() const;
    // A statement failed because the link to the server is gone (the server stopped, the
    // network went): the connection counts as closed until it is opened again, so that
    // every later statement fails at once instead of each finding it out for itself.
    bool Lost() const { return m_lost; }

    // Keeps the error of a failed statement on this connection, notices whether it was
    // the link that failed, and returns the error's text.
    QString NoteError(const QSqlError &error);

    QString ConnectionString() const { return m_connectionString; }
    const SqlDialect &Dialect() const { return m_dialect; }
    QString LastError() const { return m_lastError; }
    QSqlDatabase Handle() const;

    // Runs a statement that returns no rows; false with LastError() on failure.
    bool Exec(const QString &sql);

    // Runs the work as one transaction: committed when it returns true, rolled back when
    // it returns false, so that rows that belong together are written together or not
    // at all. False when the work or the commit failed.
    bool InTransaction(const std::function<bool()> &work);

private:
    QString m_name;
    QString m_connectionString;
    SqlDialect m_dialect;
    QString m_lastError;
    bool m_lost = false;
};

// A query over one connection that reads its whole result when opened (a static
// cursor), moves over the rows, finds rows, and edits or appends rows of the table it
// selects from (the first table after "From"). Edits are written on Post() with bound
// values, keyed on the table's key column where it has one, else on the values read.
class Query
{
public:
    explicit Query(Connection &connection, const QString &sql = QString());
    virtual ~Query();

    Connection &Conn() const { return m_connection; }
    void SetSql(const QString &sql);
    QString Sql() const { return m_sql; }

    // A value for a named parameter of the SQL (":Palett"), bound when the query opens;
    // outside text never becomes part of the statement this way.
    void SetParameter(const QString &name, const QVariant &value);

    bool Open();
    void Close();
    bool IsOpen() const { return m_open; }
    QString LastError() const { return m_lastError; }

    int RecordCount() const { return int(m_rows.size()); }
    bool Eof() const;
    void First();
    void Next();
    int RecNo() const { return m_current; }
    // Makes a row the current one (clamped to the rows there are).
    void MoveTo(int row);
    // A column of any row without moving to it.
    QVariant ValueAt(int row, const QString &column) const;

    // Moves to the first row whose column equals the value; false leaves the row as it was.
    bool Locate(const QString &column, const QVariant &value);

    bool HasField(const QString &column) const;
    QStringList FieldNames() const;
    QVariant Field(const QString &column) const;
    QVariant FieldAt(int index) const;
    bool IsNull(const QString &column) const;
    int FieldInt(const QString &column) const;
    double FieldDouble(const QString &column) const;
    QString FieldText(const QString &column) const;
    QDateTime FieldDateTime(const QString &column) const;

    // Editing the current row or a new one; IsEditing while the edit waits for Post or Cancel.
    bool IsEditing() const { return m_state != EditState::Browse; }
    void Edit();
    void Append();
    void SetField(const QString &column, const QVariant &value);
    bool Post();
    void Cancel();
    bool Delete();

private:
    enum class EditState { Browse, Edit, Insert };

    int ColumnIndex(const QString &column) const;
    QString TableName() const;
    QString KeyColumn() const;

    Connection &m_connection;
    QString m_sql;
    QVariantMap m_parameters;
    bool m_open = false;
    QString m_lastError;
    QSqlRecord m_header;
    std::vector<QSqlRecord> m_rows;
    int m_current = 0;
    EditState m_state = EditState::Browse;
    QSqlRecord m_editBuffer;
    std::vector<bool> m_changed;
};

// A statement runner over one connection.
class Command
{
public:
    explicit Command(Connection &connection) : m_connection(connection) {}

    Connection &Conn() const { return m_connection; }
    void SetText(const QString &sql) { m_text = sql; }
    QString Text() const { return m_text; }
    bool Execute();
    QString LastError() const { return m_lastError; }

private:
    Connection &m_connection;
    QString m_text;
    QString m_lastError;
};

// Converts what a driver returns for a date-time column (a QDateTime or its ISO or
// day-month-year text) into a date-time; invalid when it is none of these.
QDateTime ToDateTime(const QVariant &value);

} // namespace zelt
