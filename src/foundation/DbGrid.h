#pragma once
// DbGrid: a grid over a query with the navigator of the data windows.
#include <QWidget>

class QTableView;
class QToolButton;

namespace zelt {

class QueryTableModel;

// A grid over a query table model with the navigator of the data windows: first,
// previous, next, last, insert, delete, edit, post, cancel and refresh. Columns with a
// choice list are edited through a drop-down of their texts.
class DbGrid : public QWidget
{
    Q_OBJECT

public:
    DbGrid(QueryTableModel &model, bool withNavigator, QWidget *parent);

    QTableView *View() const { return m_view; }
    QueryTableModel &Model() const { return m_model; }

    // Moves the current row, as the navigator's buttons do.
    void MoveTo(int row);
    void MoveFirst();
    void MovePrior();
    void MoveNext();
    void MoveLast();
    void EditCell();
    void InsertRow();
    void DeleteRow();
    void PostRow();
    void CancelRow();
    void Refresh();

private:
    QToolButton *AddNavigatorButton(const char *name, const QString &symbol, const QString &hint, void (DbGrid::*handler)());
    int CurrentRow() const;

    QueryTableModel &m_model;
    QTableView *m_view = nullptr;
};

} // namespace zelt
