/*
 * Loads a query result into memory and offers it to Qt views as an editable table whose edits go
 * straight to the database. Rows are held in one row-major vector of values, with engine row ids
 * alongside when a table without a primary key is read. Each read picks how a row is found again:
 * by its primary key, by the engine's row id, or by every value read. Updates and deletes run in a
 * transaction that rolls back unless exactly one row is touched. A pending new row after the read
 * rows collects typed values until PostNewRow inserts them.
 */
#include "RowSet.h"

#include "Database.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlIndex>
#include <QSqlQuery>
#include <QSqlRecord>

namespace zelt {

namespace {

QString ErrorText(const QSqlError &error)
{
    const QString text = error.text().trimmed();
    return text.isEmpty() ? QStringLiteral("Unknown database error") : text;
}

// The one table a typed statement reads, when it reads exactly one: "Select ... From T"
// followed by nothing, a condition or an order. A join or a list of tables gives none,
// since its columns could not all be written back into one table. The name is kept as
// written, quotes included, so that the engine folds its case as it did when reading.
QString SingleTableOf(const QString &sql)
{
    // Example: "Select a From Kunde Where a > 1 Order By a;" gives Kunde. "Select * From A, B" or
    // a join leaves text the tail pattern cannot take, so it gives an empty name.
    static const QRegularExpression single(
        QStringLiteral("^\\s*Select\\s.+?\\sFrom\\s+(\"(?:[^\"]|\"\")+\"|[A-Za-z_][A-Za-z0-9_]*)"
                       "\\s*(?:(?:Where|Order\\s+By)\\b.*)?;?\\s*$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = single.match(sql);
    if (!match.hasMatch())
        return {};
    return match.captured(1);
}

const QString NothingWritten = QStringLiteral("Ingenting er endret.");

} // namespace

RowSetModel::RowSetModel(QObject *parent) : QAbstractTableModel(parent) {}

void RowSetModel::SetConnection(Connection *connection)
{
    // Closing first drops rows and keys read through the previous connection, which the new one
    // could not match.
    Close();
    m_connection = connection;
}

bool RowSetModel::Fail(const QString &message)
{
    m_lastError = message;
    return false;
}

QString RowSetModel::QuotedTable() const
{
    // A name taken from a typed statement is used exactly as written, quotes included; a table
    // opened by name is escaped by the driver.
    if (!m_tableMode)
        return m_table;
    return m_connection->Handle().driver()->escapeIdentifier(m_table, QSqlDriver::TableName);
}

QString RowSetModel::Quoted(const QString &name) const
{
    return m_connection->Handle().driver()->escapeIdentifier(name, QSqlDriver::FieldName);
}

QString RowSetModel::RowIdColumn() const
{
    // SQL Server gets no row id column, so its tables without a primary key fall back to matching
    // every value read.
    switch (m_connection->Dialect().Engine()) {
    case SqlEngine::Sqlite: return QStringLiteral("rowid");
    case SqlEngine::PostgreSql: return QStringLiteral("ctid");
    case SqlEngine::SqlServer: break;
    }
    return {};
}

bool RowSetModel::Open(const QString &sql)
{
    m_tableMode = false;
    m_table = SingleTableOf(sql);
    m_sql = sql;
    // A typed statement is read without a row id, so it can be edited only through a primary key
    // or by matching every value.
    return Read(sql, false);
}

bool RowSetModel::OpenTable(const QString &table, const QString &orderBy)
{
    m_tableMode = true;
    m_table = table;
    m_orderBy = orderBy;
    if (!m_connection || !m_connection->IsOpen())
        return Fail(QStringLiteral("The database connection is not open"));
    m_sql = QStringLiteral("Select * From ") + QuotedTable() + QStringLiteral(" Order By ") + orderBy;
    const bool hasPrimaryKey = !m_connection->Handle().primaryIndex(table).isEmpty();
    // The row id is read only for a table without a primary key on an engine that has one. It
    // comes last in each row and is kept out of the fields.
    const bool withRowId = !hasPrimaryKey && !RowIdColumn().isEmpty();
    if (!withRowId)
        return Read(m_sql, false);
    return Read(QStringLiteral("Select *, ") + RowIdColumn() + QStringLiteral(" From ") + QuotedTable()
                    + QStringLiteral(" Order By ") + orderBy,
                true);
}

bool RowSetModel::Reload()
{
    return m_tableMode ? OpenTable(m_table, m_orderBy) : Open(m_sql);
}

void RowSetModel::Close()
{
    beginResetModel();
    m_open = false;
    m_fields.clear();
    m_cells.clear();
    m_cells.shrink_to_fit();
    m_rowIds.clear();
    m_rowIds.shrink_to_fit();
    m_rowCount = 0;
    m_key = RowKey::None;
    m_keyColumns.clear();
    m_newRow = false;
    m_newValues.clear();
    endResetModel();
}

bool RowSetModel::Read(const QString &statement, bool withRowId)
{
    // Close runs first, so a failed statement leaves an empty, closed model with its message in
    // m_lastError.
    Close();
    m_lastError.clear();
    if (!m_connection || !m_connection->IsOpen())
        return Fail(QStringLiteral("The database connection is not open"));
    QSqlQuery query(m_connection->Handle());
    query.setForwardOnly(true);
    if (!query.exec(statement))
        return Fail(ErrorText(query.lastError()));
    beginResetModel();
    const QSqlRecord header = query.record();
    // Example: a table of three columns read with its row id gives a header of four; the fields
    // take columns 0 to 2 and value(3) becomes the row's id.
    const int columns = header.count() - (withRowId ? 1 : 0);
    for (int i = 0; i < columns; ++i)
        m_fields << header.fieldName(i);
    while (query.next()) {
        for (int i = 0; i < columns; ++i)
            m_cells.push_back(query.value(i));
        if (withRowId)
            m_rowIds.push_back(query.value(columns));
        ++m_rowCount;
    }
    m_open = true;
    m_key = ChooseKey(withRowId);
    endResetModel();
    return true;
}

RowKey RowSetModel::ChooseKey(bool rowIdRead)
{
    m_keyColumns.clear();
    if (m_table.isEmpty())
        return RowKey::None;
    const QSqlIndex primary = m_connection->Handle().primaryIndex(m_table);
    for (int i = 0; i < primary.count(); ++i) {
        // Every primary key column must be among the columns read. If one is missing, as when a
        // statement selects only a name from a table keyed on id, the primary key is given up.
        const int column = int(m_fields.indexOf(primary.fieldName(i)));
        if (column < 0) {
            m_keyColumns.clear();
            break;
        }
        m_keyColumns.push_back(column);
    }
    if (!m_keyColumns.empty())
        return RowKey::PrimaryKey;
    if (rowIdRead)
        return RowKey::EngineRowId;
    // Last resort: every column read joins the condition. This can miss a row whose values do not
    // compare exactly, or match several identical rows.
    for (int i = 0; i < int(m_fields.size()); ++i)
        m_keyColumns.push_back(i);
    return RowKey::ValuesRead;
}

QVariant RowSetModel::Value(int row, int column) const
{
    if (row < 0 || row >= m_rowCount || column < 0 || column >= ColumnCount())
        return {};
    // Example: with five columns, row 2 column 3 is cell 13.
    return m_cells[size_t(row) * size_t(ColumnCount()) + size_t(column)];
}

QString RowSetModel::Text(int row, int column) const
{
    const QVariant value = Value(row, column);
    if (value.isNull())
        return {};
    // Date-times are formatted by the dialect and dates as yyyy-MM-dd, so setData can compare
    // typed text with the same form.
    if (value.typeId() == QMetaType::QDateTime)
        return m_connection->Dialect().DateTimeText(value.toDateTime());
    if (value.typeId() == QMetaType::QDate)
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    return value.toString();
}

QVariant RowSetModel::Stored(const QVariant &value) const
{
    // An empty string is written as a null of string type, not as an empty text; other values go
    // through the dialect's binding.
    if (value.typeId() == QMetaType::QString && value.toString().isEmpty())
        return QVariant(QMetaType(QMetaType::QString));
    return m_connection->Dialect().BindValue(value);
}

QString RowSetModel::RowCondition(int row, QVariantList &bound) const
{
    if (m_key == RowKey::EngineRowId) {
        bound << m_rowIds[size_t(row)];
        return m_connection->Dialect().Engine() == SqlEngine::PostgreSql ? QStringLiteral("ctid = Cast(? As tid)")
                                                                        : QStringLiteral("rowid = ?");
    }
    QStringList terms;
    for (const int column : m_keyColumns) {
        const QVariant value = Value(row, column);
        // A null key value needs Is Null, since = ? never matches null. Example: key (a, b) with a
        // = 5 and b null gives "a = ? And b Is Null" and binds only 5, after any Set values
        // already bound.
        if (value.isNull()) {
            terms << Quoted(m_fields[column]) + QStringLiteral(" Is Null");
        } else {
            terms << Quoted(m_fields[column]) + QStringLiteral(" = ?");
            bound << m_connection->Dialect().BindValue(value);
        }
    }
    return terms.join(QStringLiteral(" And "));
}

bool RowSetModel::RunSingleRowStatement(const QString &sql, const QVariantList &bound, QVariant *newRowId)
{
    QSqlDatabase database = m_connection->Handle();
    if (!database.transaction())
        return Fail(ErrorText(database.lastError()));
    QSqlQuery query(database);
    if (!query.prepare(sql)) {
        const QString error = ErrorText(query.lastError());
        database.rollback();
        return Fail(error);
    }
    for (const QVariant &value : bound)
        query.addBindValue(value);
    if (!query.exec()) {
        const QString error = ErrorText(query.lastError());
        query.finish();
        database.rollback();
        return Fail(error);
    }
    // The affected count is taken before any Returning row is read, and the transaction is rolled
    // back unless the count is exactly one.
    const int touched = query.numRowsAffected();
    if (newRowId && query.next())
        *newRowId = query.value(0);
    query.finish();
    if (touched != 1) {
        database.rollback();
        // Zero means the row was changed or removed since it was read, or a value read does not
        // compare equal to the stored one.
        if (touched == 0)
            return Fail(QStringLiteral("Raden finnes ikke lenger slik den ble lest (eller verdiene kan ikke "
                                       "sammenlignes nøyaktig). ")
                        + NothingWritten);
        // More than one happens when rows are matched by their values and several are identical.
        return Fail(QStringLiteral("Endringen ville truffet %1 rader som ikke kan skilles fra hverandre. ").arg(touched)
                    + NothingWritten);
    }
    if (!database.commit())
        return Fail(ErrorText(database.lastError()));
    return true;
}

bool RowSetModel::UpdateRow(int row, const QMap<int, QVariant> &values)
{
    if (m_key == RowKey::None)
        return Fail(QStringLiteral("Radene kommer ikke fra én tabell og kan ikke endres. ") + NothingWritten);
    if (row < 0 || row >= m_rowCount || values.isEmpty())
        return true;
    QStringList assignments;
    QVariantList bound;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        assignments << Quoted(m_fields[it.key()]) + QStringLiteral(" = ?");
        bound << Stored(it.value());
    }
    QString sql = QStringLiteral("Update ") + QuotedTable() + QStringLiteral(" Set ") + assignments.join(QStringLiteral(", "))
        + QStringLiteral(" Where ") + RowCondition(row, bound);
    // An update gives the row a new ctid on PostgreSQL; it is read back to find the row again.
    const bool newCtid = m_key == RowKey::EngineRowId && m_connection->Dialect().Engine() == SqlEngine::PostgreSql;
    if (newCtid)
        sql += QStringLiteral(" Returning ctid");
    QVariant rowId;
    if (!RunSingleRowStatement(sql, bound, newCtid ? &rowId : nullptr))
        return false;
    // The cache changes only after the commit, and it holds the stored form of each value, so the
    // grid shows what was written.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        m_cells[size_t(row) * size_t(ColumnCount()) + size_t(it.key())] = Stored(it.value());
    if (newCtid)
        m_rowIds[size_t(row)] = rowId;
    emit dataChanged(index(row, 0), index(row, ColumnCount() - 1));
    return true;
}

bool RowSetModel::DeleteRow(int row)
{
    if (m_key == RowKey::None)
        return Fail(QStringLiteral("Radene kommer ikke fra én tabell og kan ikke slettes. ") + NothingWritten);
    if (row < 0 || row >= m_rowCount)
        return true;
    QVariantList bound;
    const QString sql = QStringLiteral("Delete From ") + QuotedTable() + QStringLiteral(" Where ") + RowCondition(row, bound);
    if (!RunSingleRowStatement(sql, bound, nullptr))
        return false;
    beginRemoveRows(QModelIndex(), row, row);
    const auto first = m_cells.begin() + ptrdiff_t(row) * ColumnCount();
    m_cells.erase(first, first + ColumnCount());
    if (!m_rowIds.empty())
        m_rowIds.erase(m_rowIds.begin() + row);
    --m_rowCount;
    endRemoveRows();
    return true;
}

bool RowSetModel::InsertRow(const QMap<int, QVariant> &values, bool keepInView)
{
    // An insert needs only a known table, not a key, and it runs without the transaction and
    // one-row check used for updates and deletes.
    if (m_table.isEmpty())
        return Fail(QStringLiteral("Radene kommer ikke fra én tabell; en ny rad kan ikke lagres. ") + NothingWritten);
    QStringList columns;
    QStringList placeholders;
    QVariantList bound;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        columns << Quoted(m_fields[it.key()]);
        placeholders << QStringLiteral("?");
        bound << Stored(it.value());
    }
    QString sql = QStringLiteral("Insert Into ") + QuotedTable()
        + (columns.isEmpty() ? QStringLiteral(" Default Values")
                             : QStringLiteral(" (%1) Values (%2)").arg(columns.join(QStringLiteral(", ")),
                                                                      placeholders.join(QStringLiteral(", "))));
    const bool readBack = keepInView && m_key == RowKey::EngineRowId;
    if (readBack)
        sql += QStringLiteral(" Returning ") + RowIdColumn();
    QSqlQuery query(m_connection->Handle());
    if (!query.prepare(sql))
        return Fail(ErrorText(query.lastError()));
    for (const QVariant &value : bound)
        query.addBindValue(value);
    if (!query.exec())
        return Fail(ErrorText(query.lastError()));
    // Without keepInView the row is stored but not added to the model; a Reload shows it.
    if (!keepInView)
        return true;
    std::vector<QVariant> cells(static_cast<size_t>(ColumnCount()));
    QVariant rowId;
    if (readBack && query.next())
        rowId = query.value(0);
    query.finish();
    // When the stored row cannot be read back, the new row shows the typed values and null
    // elsewhere, so defaults filled in by the table do not appear.
    if (!readBack || !FetchRow(rowId, cells)) {
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            cells[size_t(it.key())] = Stored(it.value());
    }
    beginInsertRows(QModelIndex(), m_rowCount, m_rowCount);
    m_cells.insert(m_cells.end(), cells.begin(), cells.end());
    if (m_key == RowKey::EngineRowId)
        m_rowIds.push_back(rowId);
    ++m_rowCount;
    endInsertRows();
    return true;
}

// The whole stored row, with the values the table filled in itself.
bool RowSetModel::FetchRow(const QVariant &rowId, std::vector<QVariant> &cells)
{
    QVariantList bound{rowId};
    const QString condition = m_connection->Dialect().Engine() == SqlEngine::PostgreSql
                                  ? QStringLiteral("ctid = Cast(? As tid)")
                                  : QStringLiteral("rowid = ?");
    QSqlQuery query(m_connection->Handle());
    if (!query.prepare(QStringLiteral("Select * From ") + QuotedTable() + QStringLiteral(" Where ") + condition))
        return false;
    query.addBindValue(rowId);
    // A column count other than the model's, as after the table was altered, gives false, and the
    // caller falls back to the typed values.
    if (!query.exec() || !query.next() || query.record().count() != ColumnCount())
        return false;
    for (int i = 0; i < ColumnCount(); ++i)
        cells[size_t(i)] = query.value(i);
    return true;
}

void RowSetModel::BeginNewRow()
{
    // Ignored while a new row is already pending or nothing is open; the pending row takes index
    // m_rowCount, after every read row.
    if (m_newRow || !m_open)
        return;
    beginInsertRows(QModelIndex(), m_rowCount, m_rowCount);
    m_newRow = true;
    m_newValues.clear();
    endInsertRows();
}

bool RowSetModel::PostNewRow()
{
    if (!m_newRow)
        return true;
    const QMap<int, QVariant> values = m_newValues;
    // The pending row is removed before the insert, which appends the stored row at that same
    // index; otherwise the view would see two rows there.
    CancelNewRow();
    if (InsertRow(values))
        return true;
    // The typed values stay for a correction.
    BeginNewRow();
    m_newValues = values;
    return false;
}

void RowSetModel::CancelNewRow()
{
    if (!m_newRow)
        return;
    beginRemoveRows(QModelIndex(), m_rowCount, m_rowCount);
    m_newRow = false;
    m_newValues.clear();
    endRemoveRows();
}

int RowSetModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rowCount + (m_newRow ? 1 : 0);
}

int RowSetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount();
}

QVariant RowSetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    // The pending row shows its typed values as text; a column not yet typed is empty.
    if (m_newRow && index.row() == m_rowCount)
        return m_newValues.value(index.column()).toString();
    return Text(index.row(), index.column());
}

QVariant RowSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section < ColumnCount() ? QVariant(m_fields[section]) : QVariant();
    return m_newRow && section == m_rowCount ? QVariant(QStringLiteral("*")) : QVariant(section + 1);
}

Qt::ItemFlags RowSetModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags result = QAbstractTableModel::flags(index);
    const bool newRow = m_newRow && index.row() == m_rowCount;
    // The pending row is editable when a table is known; read rows are editable only when
    // ChooseKey found a way to find them again.
    if ((newRow && !m_table.isEmpty()) || (!newRow && m_key != RowKey::None))
        result |= Qt::ItemIsEditable;
    return result;
}

bool RowSetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    if (m_newRow && index.row() == m_rowCount) {
        m_newValues[index.column()] = value;
        emit dataChanged(index, index);
        return true;
    }
    // Text equal to what is shown means no change, so leaving a cell as it was writes nothing.
    if (value.toString() == Text(index.row(), index.column()))
        return true;
    if (UpdateRow(index.row(), {{index.column(), value}}))
        return true;
    // A failed write reports its message through WriteFailed and leaves the cell showing the value
    // read.
    emit WriteFailed(m_lastError);
    return false;
}

} // namespace zelt
