#pragma once
// RowSet: the rows of one statement and the writing of single rows back.
#include <QAbstractTableModel>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

namespace zelt {

class Connection;

// How the rows of a row set are found again in their table when one is written.
enum class RowKey {
    None,          // the rows come from no single table and cannot be written
    PrimaryKey,    // the table's primary key columns, all of them read
    EngineRowId,   // SQLite's rowid or PostgreSQL's ctid, read beside the columns
    ValuesRead,    // every column read; a row that is not unique cannot be written
};

// The rows one statement reads from a database, kept compactly for tables of any size,
// and the writing of single rows back into their table. A write changes exactly one row
// or nothing: it runs in a transaction that is rolled back when the statement would
// touch no row or several, so that rows which look alike are never changed together.
class RowSetModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit RowSetModel(QObject *parent = nullptr);

    void SetConnection(Connection *connection);
    Connection *Conn() const { return m_connection; }

    // Runs a statement typed by a person and reads its rows; rows are written back into
    // the first table after "From", found by its primary key or the values read.
    bool Open(const QString &sql);
    // Reads a table in an order ("1, 2", or a quoted column), with the engine's row
    // identity where the table has no primary key.
    bool OpenTable(const QString &table, const QString &orderBy);
    bool Reload();
    void Close();
    bool IsOpen() const { return m_open; }

    // The statement as a person reads it (without the row identity column).
    QString Sql() const { return m_sql; }
    // The table rows are written into: its name in the database, or in a typed
    // statement as written there.
    QString Table() const { return m_table; }
    RowKey Key() const { return m_key; }
    QString LastError() const { return m_lastError; }

    int RowCount() const { return m_rowCount; }
    int ColumnCount() const { return int(m_fields.size()); }
    QStringList FieldNames() const { return m_fields; }
    QVariant Value(int row, int column) const;
    // A value as text: empty for NULL, date-times as the engine reads them back.
    QString Text(int row, int column) const;

    // Writes values (by column) into a stored row; empty text stores NULL.
    bool UpdateRow(int row, const QMap<int, QVariant> &values);
    bool DeleteRow(int row);
    // Inserts a row with the given columns set, the others as the table fills them;
    // with keepInView the row is added at the end of the rows shown.
    bool InsertRow(const QMap<int, QVariant> &values, bool keepInView = true);

    // A new row being typed in the grid: shown after the stored rows until it is posted
    // or cancelled.
    void BeginNewRow();
    bool HasNewRow() const { return m_newRow; }
    bool PostNewRow();
    void CancelNewRow();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

signals:
    // A write was not done; the text says why (the engine's error or the refusal).
    void WriteFailed(const QString &message);

private:
    bool Read(const QString &statement, bool withRowId);
    QString QuotedTable() const;
    QString Quoted(const QString &column) const;
    QString RowIdColumn() const;
    RowKey ChooseKey(bool rowIdRead);
    QString RowCondition(int row, QVariantList &bound) const;
    QVariant Stored(const QVariant &value) const;
    bool Fail(const QString &message);
    bool RunSingleRowStatement(const QString &sql, const QVariantList &bound, QVariant *newRowId);
    bool FetchRow(const QVariant &rowId, std::vector<QVariant> &cells);

    Connection *m_connection = nullptr;
    QString m_sql;
    QString m_table;
    bool m_tableMode = false;
    QString m_orderBy;
    bool m_open = false;
    RowKey m_key = RowKey::None;
    QString m_lastError;
    QStringList m_fields;
    std::vector<int> m_keyColumns;
    std::vector<QVariant> m_cells;      // row after row
    std::vector<QVariant> m_rowIds;     // beside the rows when the key is the engine's row id
    int m_rowCount = 0;
    bool m_newRow = false;
    QMap<int, QVariant> m_newValues;
};

} // namespace zelt
