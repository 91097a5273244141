#pragma once
// QueryModel: a table model over a query, for the grids.
#include <QAbstractTableModel>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace zelt {

class Query;

// A choice list of a grid column: the text shown for a stored value, and the value
// stored when a text is chosen.
using LookupList = QList<QPair<QString, QVariant>>;

// One column of a grid over a query.
struct GridColumn
{
    QString field;
    QString title;
    LookupList lookup;   // when not empty the column shows and takes these texts
    bool readOnly = false;
};

// A table over a query of the project's query type, for the grids of the windows:
// shows the chosen columns (texts of a choice list where a column has one), writes an
// edited cell at once through the query's Edit and Post, and deletes rows. A new row
// waits at the end of the table until it is posted (or cancelled), so that its key
// can be typed first. A detail grid follows a master: its query's named parameters
// take the master's current row.
class QueryTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    QueryTableModel(Query &query, QList<GridColumn> columns, QObject *parent = nullptr);

    Query &SourceQuery() const { return m_query; }
    const QList<GridColumn> &Columns() const { return m_columns; }
    void SetLookup(const QString &field, const LookupList &lookup);

    // Values a new row starts with, besides what the operator types.
    void SetNewRowValues(const QVariantMap &values) { m_newRowValues = values; }

    // The new row: whether one waits, writing it, and dropping it.
    bool HasNewRow() const { return m_newRow; }
    bool PostNewRow();
    void CancelNewRow();

    // Opens the query again and shows what it reads; false with the query's error.
    bool Reload();
    void Clear();

    // The stored value of a row's field, whether or not the field is a column.
    QVariant Value(int row, const QString &field) const;

    // Makes a detail model follow this one: whenever the current row changes, each
    // named parameter of the detail takes the field of the same name in this row.
    void AddDetail(QueryTableModel *detail, const QStringList &parameters);
    void SetCurrentRow(int row);
    int CurrentRow() const { return m_currentRow; }

    // The text a lookup column shows for a value (empty when the value is not in the
    // list), and the value it stores for a text (invalid when the text is not in it).
    static QString LookupText(const LookupList &lookup, const QVariant &value);
    static QVariant LookupValue(const LookupList &lookup, const QString &text);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    bool insertRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;

signals:
    // A statement of an edit failed; the text is the database's.
    void EditFailed(const QString &error);

private:
    struct Detail
    {
        QueryTableModel *model;
        QStringList parameters;
    };

    void RefreshDetails();
    bool IsNewRow(int row) const;

    Query &m_query;
    QList<GridColumn> m_columns;
    QVariantMap m_newRowValues;
    bool m_newRow = false;
    QVariantMap m_newRowFields;
    QList<Detail> m_details;
    int m_currentRow = -1;
};

} // namespace zelt
