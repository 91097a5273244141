#include "Database.h"

#include "ADOUtil.h"
#include "Clock.h"
#include "OdbcSources.h"

#include <QDateTime>
#include <QMap>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>

namespace zelt {

namespace {

// The record with none of its fields read-only.
QSqlRecord Writable(QSqlRecord record)
{
    for (int column = 0; column < record.count(); ++column) {
        QSqlField field = record.field(column);
        field.setReadOnly(false);
        record.replace(column, field);
    }
    return record;
}

std::atomic<int> connectionCounter{0};

// An ODBC attribute value in braces, so that a ";" or "}" in a password cannot end it.
QString OdbcValue(const QString &value)
{
    QString escaped = value;
    escaped.replace('}', QStringLiteral("}}"));
    return '{' + escaped + '}';
}

QString SqlServerOdbcString(const QString &server, const QString &database, const QString &user,
                            const QString &password)
{
    QString host = server;
    QString port = QStringLiteral("1433");
    const int comma = server.indexOf(',');
    if (comma > 0) {
        host = server.left(comma);
        port = server.mid(comma + 1).trimmed();
    }
    QString text = QStringLiteral("Driver={FreeTDS};Server=") + OdbcValue(host);
    if (!host.contains('\\'))
        text += QStringLiteral(";Port=") + port;
    if (!database.isEmpty())
        text += QStringLiteral(";Database=") + OdbcValue(database);
    if (!user.isEmpty())
        text += QStringLiteral(";UID=") + OdbcValue(user) + QStringLiteral(";PWD=") + OdbcValue(password);
    return text + QStringLiteral(";TDS_Version=7.4;ClientCharset=UTF-8;");
}

// An attribute value in braces only where it must be: not every driver behind a data
// source reads braces (the PostgreSQL driver takes them as part of the value).
QString OdbcValueWhereNeeded(const QString &value)
{
    const bool plain = !value.contains(';') && !value.contains('{') && !value.contains('}') && value.trimmed() == value;
    return plain ? value : OdbcValue(value);
}

// The text Qt's ODBC driver turns into "DSN=<name>;..." itself: it puts "DSN=" before
// any text that names no driver or server, so the name comes first without it.
QString DataSourceOdbcString(const QString &dataSource, const QString &database, const QString &user,
                             const QString &password)
{
    QString text = dataSource;
    if (!database.isEmpty())
        text += QStringLiteral(";Database=") + OdbcValueWhereNeeded(database);
    if (!user.isEmpty())
        text += QStringLiteral(";UID=") + OdbcValueWhereNeeded(user) + QStringLiteral(";PWD=") + OdbcValueWhereNeeded(password);
    return text + ';';
}

// GetDate() of an SQLite cell database: the supervisor's clock, in the text form the
// date columns are stored in.
void SqliteGetDate(sqlite3_context *context, int, sqlite3_value **)
{
    const QByteArray now = AppClock().Now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
    sqlite3_result_text(context, now.constData(), int(now.size()), SQLITE_TRANSIENT);
}

bool RegisterSqliteFunctions(const QSqlDatabase &database)
{
    const QVariant handle = database.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return false;
    sqlite3 *sqlite = *static_cast<sqlite3 *const *>(handle.data());
    return sqlite && sqlite3_create_function(sqlite, "GetDate", 0, SQLITE_UTF8, nullptr, SqliteGetDate, nullptr,
                                             nullptr) == SQLITE_OK;
}

// The engine behind an ODBC data source, told by the driver it names: its dialect decides
// the statements sent, so that a PostgreSQL source is not sent SQL Server's date format
// statement. A source of an unknown driver is taken for SQL Server, whose text the
// statements have always been written in.
SqlEngine OdbcSourceEngine(const QString &dataSource)
{
    const QString driver = OdbcDataSourceDriver(dataSource).toLower();
    if (driver.contains(QStringLiteral("postgres")) || driver.contains(QStringLiteral("psqlodbc")))
        return SqlEngine::PostgreSql;
    if (driver.contains(QStringLiteral("sqlite")))
        return SqlEngine::Sqlite;
    return SqlEngine::SqlServer;
}

// Whether a failed statement lost the link to the server. PostgreSQL tells it two ways:
// the client library's status turns bad once it has seen the connection close, and the
// statement that first meets a server shutting down fails with its SQLSTATE (class 08,
// a connection exception, or 57P01 to 57P03, the server going or not yet there) while
// the status may still read good.
bool PostgreSqlLinkDown(PGconn *connection, const QSqlError &error)
{
    const QString state = error.nativeErrorCode();
    return !connection || PQstatus(connection) == CONNECTION_BAD || state.startsWith(QLatin1String("08"))
           || state == QLatin1String("57P01") || state == QLatin1String("57P02") || state == QLatin1String("57P03");
}

// An SQLite file has no link to lose, but one that cannot be written (its disk full, the
// file or its folder made read-only, an I/O error) is for the cell what a lost server is:
// what must be kept is kept, nothing moves on a guess, and the file is opened again on
// the reconnect interval until it takes writes. A statement that is merely wrong is not.
bool SqliteStorageDown(const QSqlError &error)
{
    bool number = false;
    const int code = error.nativeErrorCode().toInt(&number) & 0xff;   // the primary of an extended code
    return number && (code == SQLITE_FULL || code == SQLITE_IOERR || code == SQLITE_READONLY || code == SQLITE_CANTOPEN);
}

bool LinkDown(const QSqlDatabase &database, const QSqlError &error)
{
    if (!database.isValid() || !database.driver())
        return false;
    const QVariant handle = database.driver()->handle();
    if (!handle.isValid())
        return false;
    if (qstrcmp(handle.typeName(), "sqlite3*") == 0)
        return SqliteStorageDown(error);
    // Qt names the handle after libpq's struct.
    if (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0)
        return false;
    return PostgreSqlLinkDown(*static_cast<PGconn *const *>(handle.data()), error);
}

QString ErrorText(const QSqlError &error)
{
    const QString text = error.text().trimmed();
    return text.isEmpty() ? QStringLiteral("Unknown database error") : text;
}

// Tables whose rows are found again by one key column when an edited row is written.
QString KnownKeyColumn(const QString &table)
{
    static const QMap<QString, QString> keys = {
        {QStringLiteral("PALETT"), QStringLiteral("Palett")},
        {QStringLiteral("BUFFER"), QStringLiteral("Buffer")},
        {QStringLiteral("MASKINER"), QStringLiteral("MaskNo")},
    };
    return keys.value(table.toUpper());
}

} // namespace

ConnectionTarget MapConnectionString(const QString &connectionString)
{
    // A driver reads the names only up to a NUL: the rest would silently be lost and, for
    // SQLite, another database file created than the one written.
    if (connectionString.contains(QChar(0))) {
        ConnectionTarget refused;
        refused.error = QStringLiteral("The connection string holds a NUL character, which would cut the name of "
                                       "the database");
        return refused;
    }
    const QMap<QString, QString> parts = ParseConnectionString(connectionString);
    const QString provider = parts.value(QStringLiteral("PROVIDER")).toUpper();
    const QString dataSource = parts.value(QStringLiteral("DATASOURCE"));
    const QString catalog = parts.value(QStringLiteral("INITIALCATALOG"));
    ConnectionTarget target;
    target.user = parts.value(QStringLiteral("USERID"));
    target.password = parts.value(QStringLiteral("PASSWORD"));
    if (provider.startsWith(QStringLiteral("SQLOLEDB"))) {
        target.driver = QStringLiteral("QODBC");
        target.engine = SqlEngine::SqlServer;
        target.databaseName = SqlServerOdbcString(dataSource, catalog, target.user, target.password);
    } else if (provider.startsWith(QStringLiteral("MSDASQL"))) {
        target.driver = QStringLiteral("QODBC");
        target.engine = OdbcSourceEngine(dataSource);
        target.databaseName = DataSourceOdbcString(dataSource, catalog, target.user, target.password);
    } else if (provider == QStringLiteral("SQLITE")) {
        target.driver = QStringLiteral("QSQLITE");
        target.engine = SqlEngine::Sqlite;
        target.databaseName = dataSource;
        if (dataSource.isEmpty())
            target.error = QStringLiteral("The connection string names no database file (Data Source)");
    } else if (provider == QStringLiteral("POSTGRESQL")) {
        target.driver = QStringLiteral("QPSQL");
        target.engine = SqlEngine::PostgreSql;
        target.databaseName = catalog;
        const int colon = dataSource.lastIndexOf(':');
        target.host = colon > 0 ? dataSource.left(colon) : dataSource;
        if (colon > 0)
            target.port = dataSource.mid(colon + 1).toInt();
    } else {
        target.error = provider.isEmpty()
                           ? QStringLiteral("The connection string names no provider")
                           : QStringLiteral("Unknown database provider: ") + parts.value(QStringLiteral("PROVIDER"));
    }
    return target;
}

Connection::Connection() : m_name(QStringLiteral("zelt-%1").arg(++connectionCounter)) {}

Connection::~Connection()
{
    Close();
    QSqlDatabase::removeDatabase(m_name);
}

QSqlDatabase Connection::Handle() const
{
    return QSqlDatabase::database(m_name, false);
}

bool Connection::Open(const QString &connectionString)
{
    Close();
    QSqlDatabase::removeDatabase(m_name);
    m_connectionString = connectionString;
    m_lastError.clear();
    m_lost = false;
    const ConnectionTarget target = MapConnectionString(connectionString);
    if (!target.error.isEmpty()) {
        m_lastError = target.error;
        return false;
    }
    if (!QSqlDatabase::isDriverAvailable(target.driver)) {
        m_lastError = QStringLiteral("The database driver %1 is not installed").arg(target.driver);
        return false;
    }
    m_dialect = SqlDialect(target.engine);
    QSqlDatabase database = QSqlDatabase::addDatabase(target.driver, m_name);
    database.setDatabaseName(target.databaseName);
    if (target.driver == QStringLiteral("QPSQL")) {
        database.setHostName(target.host);
        if (target.port > 0)
            database.setPort(target.port);
        database.setUserName(target.user);
        database.setPassword(target.password);
        database.setConnectOptions(QStringLiteral("connect_timeout=15"));
    } else if (target.driver == QStringLiteral("QODBC")) {
        // Without a login time-out the driver waits for ever on a server that never answers.
        database.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=15;SQL_ATTR_CONNECTION_TIMEOUT=15"));
    } else {
        database.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    }
    if (!database.open()) {
        m_lastError = ErrorText(database.lastError());
        database.close();
        return false;
    }
    if (target.driver == QStringLiteral("QSQLITE") && !RegisterSqliteFunctions(database)) {
        m_lastError = QStringLiteral("The SQLite helper functions could not be registered");
        database.close();
        return false;
    }
    const QString dateFormat = m_dialect.DateFormatStatement();
    if (!dateFormat.isEmpty() && !Exec(dateFormat)) {
        database.close();
        return false;
    }
    return true;
}

void Connection::Close()
{
    QSqlDatabase database = Handle();
    if (database.isValid())
        database.close();
}

bool Connection::IsOpen() const
{
    const QSqlDatabase database = Handle();
    return !m_lost && database.isValid() && database.isOpen();
}

QString Connection::NoteError(const QSqlError &error)
{
    m_lastError = ErrorText(error);
    if (LinkDown(Handle(), error))
        m_lost = true;
    return m_lastError;
}

bool Connection::Exec(const QString &sql)
{
    if (!IsOpen()) {
        m_lastError = QStringLiteral("The database connection is not open");
        return false;
    }
    QSqlQuery query(Handle());
    if (!query.exec(sql)) {
        NoteError(query.lastError());
        return false;
    }
    return true;
}

bool Connection::InTransaction(const std::function<bool()> &work)
{
    QSqlDatabase database = Handle();
    if (!IsOpen() || !database.transaction()) {
        if (IsOpen())
            NoteError(database.lastError());
        return false;
    }
    if (!work()) {
        database.rollback();
        return false;
    }
    if (database.commit())
        return true;
    NoteError(database.lastError());
    database.rollback();
    return false;
}

Query::Query(Connection &connection, const QString &sql) : m_connection(connection), m_sql(sql) {}

Query::~Query() = default;

void Query::SetSql(const QString &sql)
{
    Close();
    m_sql = sql;
}

bool Query::Open()
{
    Close();
    m_lastError.clear();
    if (!m_connection.IsOpen()) {
        m_lastError = QStringLiteral("The database connection is not open");
        return false;
    }
    QSqlQuery query(m_connection.Handle());
    query.setForwardOnly(true);
    bool ok = false;
    if (m_parameters.isEmpty()) {
        ok = query.exec(m_sql);
    } else if (query.prepare(m_sql)) {
        for (auto parameter = m_parameters.cbegin(); parameter != m_parameters.cend(); ++parameter)
            query.bindValue(QLatin1Char(':') + parameter.key(), m_connection.Dialect().BindValue(parameter.value()));
        ok = query.exec();
    }
    if (!ok) {
        m_lastError = m_connection.NoteError(query.lastError());
        return false;
    }
    // The driver describes the columns once; asking it for a whole record per row costs
    // PostgreSQL's driver a look-up of every column's table and type each time, several
    // times the time of the values themselves. A field the driver marks read-only (a
    // computed column on ODBC) would refuse its value, so the rows' fields are not.
    m_header = query.record();
    const QSqlRecord rowTemplate = Writable(m_header);
    while (query.next()) {
        QSqlRecord row = rowTemplate;
        for (int column = 0; column < row.count(); ++column)
            row.setValue(column, query.value(column));
        m_rows.push_back(std::move(row));
    }
    m_open = true;
    return true;
}

void Query::SetParameter(const QString &name, const QVariant &value)
{
    m_parameters.insert(name.startsWith(QLatin1Char(':')) ? name.mid(1) : name, value);
}

void Query::MoveTo(int row)
{
    m_current = std::clamp(row, 0, int(m_rows.size()));
}

QVariant Query::ValueAt(int row, const QString &column) const
{
    const int index = ColumnIndex(column);
    if (index < 0 || row < 0 || row >= int(m_rows.size()))
        return {};
    return m_rows[row].value(index);
}

void Query::Close()
{
    m_open = false;
    m_rows.clear();
    m_current = 0;
    m_state = EditState::Browse;
}

bool Query::Eof() const
{
    return !m_open || m_current >= int(m_rows.size());
}

void Query::First()
{
    m_current = 0;
}

void Query::Next()
{
    if (m_current < int(m_rows.size()))
        ++m_current;
}

bool Query::Locate(const QString &column, const QVariant &value)
{
    const int index = ColumnIndex(column);
    if (index < 0)
        return false;
    for (int row = 0; row < int(m_rows.size()); ++row) {
        const QVariant cell = m_rows[row].value(index);
        if (!cell.isNull() && cell.toString() == value.toString()) {
            m_current = row;
            return true;
        }
    }
    return false;
}

int Query::ColumnIndex(const QString &column) const
{
    return m_header.indexOf(column);
}

bool Query::HasField(const QString &column) const
{
    return ColumnIndex(column) >= 0;
}

QStringList Query::FieldNames() const
{
    QStringList names;
    for (int i = 0; i < m_header.count(); ++i)
        names << m_header.fieldName(i);
    return names;
}

QVariant Query::Field(const QString &column) const
{
    const int index = ColumnIndex(column);
    if (index < 0)
        return {};
    if (m_state != EditState::Browse)
        return m_editBuffer.value(index);
    if (Eof())
        return {};
    return m_rows[m_current].value(index);
}

QVariant Query::FieldAt(int index) const
{
    if (index < 0 || index >= m_header.count())
        return {};
    if (m_state != EditState::Browse)
        return m_editBuffer.value(index);
    return Eof() ? QVariant() : m_rows[m_current].value(index);
}

bool Query::IsNull(const QString &column) const
{
    return Field(column).isNull();
}

int Query::FieldInt(const QString &column) const
{
    return int(Field(column).toDouble());
}

double Query::FieldDouble(const QString &column) const
{
    return Field(column).toDouble();
}

QString Query::FieldText(const QString &column) const
{
    const QVariant value = Field(column);
    return value.isNull() ? QString() : value.toString();
}

QDateTime Query::FieldDateTime(const QString &column) const
{
    return ToDateTime(Field(column));
}

void Query::Edit()
{
    if (Eof())
        return;
    m_state = EditState::Edit;
    m_editBuffer = m_rows[m_current];
    m_changed.assign(m_header.count(), false);
}

void Query::Append()
{
    m_state = EditState::Insert;
    m_editBuffer = m_header;
    m_editBuffer.clearValues();
    m_changed.assign(m_header.count(), false);
}

void Query::SetField(const QString &column, const QVariant &value)
{
    const int index = ColumnIndex(column);
    if (m_state == EditState::Browse || index < 0)
        return;
    m_editBuffer.setValue(index, value);
    m_changed[index] = true;
}

QString Query::TableName() const
{
    static const QRegularExpression from(QStringLiteral("\\bFrom\\s+([A-Za-z_][A-Za-z0-9_]*)"),
                                         QRegularExpression::CaseInsensitiveOption);
    return from.match(m_sql).captured(1);
}

QString Query::KeyColumn() const
{
    return KnownKeyColumn(TableName());
}

namespace {

// The condition that finds a stored row again: its key column, or every column read
// whose value compares exactly (floating values and long texts do not).
QString RowCondition(const QSqlRecord &original, const QString &keyColumn, QVariantList &bound)
{
    QStringList terms;
    for (int i = 0; i < original.count(); ++i) {
        const QString name = original.fieldName(i);
        if (!keyColumn.isEmpty() && name.compare(keyColumn, Qt::CaseInsensitive) != 0)
            continue;
        const QVariant value = original.value(i);
        const int type = value.typeId();
        if (keyColumn.isEmpty() && (type == QMetaType::Double || (type == QMetaType::QString && value.toString().size() > 255)))
            continue;
        if (value.isNull()) {
            terms << name + QStringLiteral(" Is Null");
        } else {
            terms << name + QStringLiteral(" = ?");
            bound << value;
        }
    }
    return terms.join(QStringLiteral(" And "));
}

} // namespace

bool Query::Post()
{
    if (m_state == EditState::Browse)
        return true;
    const QString table = TableName();
    if (table.isEmpty()) {
        m_lastError = QStringLiteral("The query selects from no table that could be written");
        return false;
    }
    QStringList columns;
    QVariantList values;
    for (int i = 0; i < m_editBuffer.count(); ++i) {
        if (!m_changed[i])
            continue;
        columns << m_editBuffer.fieldName(i);
        values << m_connection.Dialect().BindValue(m_editBuffer.value(i));
    }
    QString sql;
    QVariantList conditionValues;
    if (m_state == EditState::Insert) {
        QStringList placeholders;
        for (int i = 0; i < columns.size(); ++i)
            placeholders << QStringLiteral("?");
        sql = QStringLiteral("Insert Into %1 (%2) Values (%3)").arg(table, columns.join(", "), placeholders.join(", "));
    } else {
        if (columns.isEmpty()) {
            m_state = EditState::Browse;
            return true;
        }
        QStringList assignments;
        for (const QString &column : columns)
            assignments << column + QStringLiteral(" = ?");
        const QString condition = RowCondition(m_rows[m_current], KeyColumn(), conditionValues);
        sql = QStringLiteral("Update %1 Set %2 Where %3").arg(table, assignments.join(", "), condition);
    }
    QSqlQuery query(m_connection.Handle());
    if (!query.prepare(sql)) {
        m_lastError = m_connection.NoteError(query.lastError());
        return false;
    }
    for (const QVariant &value : values)
        query.addBindValue(value);
    for (const QVariant &value : conditionValues)
        query.addBindValue(m_connection.Dialect().BindValue(value));
    if (!query.exec()) {
        m_lastError = m_connection.NoteError(query.lastError());
        return false;
    }
    if (m_state == EditState::Insert) {
        m_rows.push_back(m_editBuffer);
        m_current = int(m_rows.size()) - 1;
    } else {
        m_rows[m_current] = m_editBuffer;
    }
    m_state = EditState::Browse;
    return true;
}

void Query::Cancel()
{
    m_state = EditState::Browse;
}

bool Query::Delete()
{
    if (Eof())
        return false;
    const QString table = TableName();
    QVariantList conditionValues;
    const QString condition = RowCondition(m_rows[m_current], KeyColumn(), conditionValues);
    QSqlQuery query(m_connection.Handle());
    if (table.isEmpty() || !query.prepare(QStringLiteral("Delete From %1 Where %2").arg(table, condition))) {
        m_lastError = m_connection.NoteError(query.lastError());
        return false;
    }
    for (const QVariant &value : conditionValues)
        query.addBindValue(m_connection.Dialect().BindValue(value));
    if (!query.exec()) {
        m_lastError = m_connection.NoteError(query.lastError());
        return false;
    }
    m_rows.erase(m_rows.begin() + m_current);
    return true;
}

bool Command::Execute()
{
    const bool ok = m_connection.Exec(m_text);
    m_lastError = ok ? QString() : m_connection.LastError();
    return ok;
}

QDateTime ToDateTime(const QVariant &value)
{
    if (value.isNull())
        return {};
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime();
    if (value.typeId() == QMetaType::QDate)
        return value.toDate().startOfDay();
    const QString text = value.toString().trimmed();
    for (const QString &format : {QStringLiteral("yyyy-MM-dd HH:mm:ss"), QStringLiteral("yyyy-MM-ddTHH:mm:ss"),
                                  QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"), QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"),
                                  QStringLiteral("dd.MM.yyyy HH:mm:ss"), QStringLiteral("yyyy-MM-dd"),
                                  QStringLiteral("dd.MM.yyyy")}) {
        const QDateTime parsed = QDateTime::fromString(text, format);
        if (parsed.isValid())
            return parsed;
    }
    return {};
}

} // namespace zelt
