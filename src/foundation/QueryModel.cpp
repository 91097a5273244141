/*
 * A table model over a Query: rows are its records, columns are GridColumns naming field, title,
 * lookup list and read-only. A pending new row can sit just past the last record, its values held
 * in a map until PostNewRow appends them. Edits to existing rows go to the query at once through
 * Edit, SetField and Post, and failures are sent out with EditFailed. Detail models added with
 * AddDetail take their parameters from the current row and are reloaded or cleared whenever the
 * current row changes or this model reloads.
 */
#include "QueryModel.h"

#include "Database.h"

#include <QDateTime>

namespace zelt {

QueryTableModel::QueryTableModel(Query &query, QList<GridColumn> columns, QObject *parent)
    : QAbstractTableModel(parent), m_query(query), m_columns(std::move(columns))
{
}

bool QueryTableModel::IsNewRow(int row) const
{
    // The pending row is the index just past the records: with 5 records it is row 5.
    return m_newRow && row == m_query.RecordCount();
}

void QueryTableModel::SetLookup(const QString &field, const LookupList &lookup)
{
    for (GridColumn &column : m_columns) {
        if (column.field.compare(field, Qt::CaseInsensitive) == 0)
            column.lookup = lookup;
    }
    // Every row is reported changed because a new list changes the shown text in all of them.
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

bool QueryTableModel::Reload()
{
    beginResetModel();
    m_newRow = false;
    const bool ok = m_query.Open();
    // The first record becomes current, or -1 when there are none; RefreshDetails then reloads or
    // clears the details to match.
    m_currentRow = m_query.RecordCount() > 0 ? 0 : -1;
    endResetModel();
    RefreshDetails();
    return ok;
}

void QueryTableModel::Clear()
{
    beginResetModel();
    m_newRow = false;
    m_query.Close();
    m_currentRow = -1;
    endResetModel();
    // The details are cleared directly, so their parameters keep the values bound last.
    for (const Detail &detail : m_details)
        detail.model->Clear();
}

QVariant QueryTableModel::Value(int row, const QString &field) const
{
    if (IsNewRow(row)) {
        // Field names match case-insensitively; a field never set on the pending row gives a null
        // value.
        for (auto entry = m_newRowFields.cbegin(); entry != m_newRowFields.cend(); ++entry) {
            if (entry.key().compare(field, Qt::CaseInsensitive) == 0)
                return entry.value();
        }
        return {};
    }
    return m_query.ValueAt(row, field);
}

void QueryTableModel::AddDetail(QueryTableModel *detail, const QStringList &parameters)
{
    m_details.append({detail, parameters});
}

void QueryTableModel::SetCurrentRow(int row)
{
    // Choosing the same row again leaves the details as they are, without a reload.
    if (row == m_currentRow)
        return;
    m_currentRow = row;
    RefreshDetails();
}

void QueryTableModel::RefreshDetails()
{
    for (const Detail &detail : m_details) {
        for (const QString &parameter : detail.parameters)
            detail.model->SourceQuery().SetParameter(parameter, m_currentRow >= 0 ? Value(m_currentRow, parameter) : QVariant());
        if (m_query.IsOpen() && m_currentRow >= 0)
            detail.model->Reload();
        else
            detail.model->Clear();
    }
}

// Compared as text, so a stored 3 matches a list value "3"; a null value or one not in the list
// shows as empty.
QString QueryTableModel::LookupText(const LookupList &lookup, const QVariant &value)
{
    if (value.isNull())
        return {};
    for (const auto &entry : lookup) {
        if (entry.second.toString() == value.toString())
            return entry.first;
    }
    return {};
}

QVariant QueryTableModel::LookupValue(const LookupList &lookup, const QString &text)
{
    // An exact match of the shown text; no match gives an invalid value, which setData takes as a
    // refusal.
    for (const auto &entry : lookup) {
        if (entry.first == text)
            return entry.second;
    }
    return {};
}

int QueryTableModel::rowCount(const QModelIndex &parent) const
{
    // A closed query shows no rows, even with a pending row.
    return parent.isValid() || !m_query.IsOpen() ? 0 : m_query.RecordCount() + (m_newRow ? 1 : 0);
}

int QueryTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant QueryTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const GridColumn &column = m_columns[index.column()];
    const QVariant value = Value(index.row(), column.field);
    // Both roles give the list's text, so an editor starts from a text that setData can look up
    // again.
    if (!column.lookup.isEmpty())
        return LookupText(column.lookup, value);
    // Only the display role is formatted; the edit role keeps the QDateTime for the editor.
    if (value.typeId() == QMetaType::QDateTime && role == Qt::DisplayRole)
        return value.toDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    return value;
}

QVariant QueryTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    const GridColumn &column = m_columns.value(section);
    return column.title.isEmpty() ? column.field : column.title;
}

Qt::ItemFlags QueryTableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (!m_columns[index.column()].readOnly)
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool QueryTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    const GridColumn &column = m_columns[index.column()];
    QVariant stored = value;
    if (!column.lookup.isEmpty()) {
        // A text that is not in the list changes nothing.
        stored = LookupValue(column.lookup, value.toString());
        if (!stored.isValid())
            return false;
    } else if (value.typeId() == QMetaType::QString && value.toString().isEmpty()) {
        stored = QVariant();
    }
    // Edits of the pending row stay in the map; nothing reaches the database before PostNewRow.
    if (IsNewRow(index.row())) {
        m_newRowFields.insert(column.field, stored);
        emit dataChanged(index, index);
        return true;
    }
    m_query.MoveTo(index.row());
    m_query.Edit();
    m_query.SetField(column.field, stored);
    // A failed post is cancelled so that the query leaves its edit state.
    if (!m_query.Post()) {
        m_query.Cancel();
        emit EditFailed(m_query.LastError());
        return false;
    }
    emit dataChanged(index, index);
    return true;
}

bool QueryTableModel::insertRows(int, int count, const QModelIndex &parent)
{
    // Only one row at a time and one pending row at most; the position given is ignored, since the
    // new row always goes at the end.
    if (parent.isValid() || count != 1 || !m_query.IsOpen() || m_newRow)
        return false;
    const int row = m_query.RecordCount();
    beginInsertRows(QModelIndex(), row, row);
    m_newRow = true;
    // Starts from a copy of m_newRowValues, dropping whatever a cancelled pending row held.
    m_newRowFields = m_newRowValues;
    endInsertRows();
    return true;
}

bool QueryTableModel::PostNewRow()
{
    // With no pending row there is nothing to post, which counts as success.
    if (!m_newRow)
        return true;
    // A reset, since the append changes the records behind the rows; on failure the row stays
    // pending with its values, ready to be posted again.
    beginResetModel();
    m_query.Append();
    for (auto entry = m_newRowFields.cbegin(); entry != m_newRowFields.cend(); ++entry)
        m_query.SetField(entry.key(), entry.value());
    const bool ok = m_query.Post();
    if (ok)
        m_newRow = false;
    else
        m_query.Cancel();
    endResetModel();
    if (!ok)
        emit EditFailed(m_query.LastError());
    return ok;
}

void QueryTableModel::CancelNewRow()
{
    if (!m_newRow)
        return;
    const int row = m_query.RecordCount();
    beginRemoveRows(QModelIndex(), row, row);
    m_newRow = false;
    endRemoveRows();
}

bool QueryTableModel::removeRows(int row, int count, const QModelIndex &parent)
{
    if (parent.isValid() || count != 1 || row < 0 || row >= rowCount())
        return false;
    // The pending row is only dropped; nothing is sent to the database.
    if (IsNewRow(row)) {
        CancelNewRow();
        return true;
    }
    // A reset, since the delete shifts every row after it.
    beginResetModel();
    m_query.MoveTo(row);
    const bool ok = m_query.Delete();
    endResetModel();
    if (!ok)
        emit EditFailed(m_query.LastError());
    return ok;
}

} // namespace zelt
