#pragma once
// DbNavigator: the navigator under a grid of rows.
#include <QWidget>

class QTableView;
class QToolButton;

namespace zelt {

class RowSetModel;

// The navigator under a grid of rows: moves between rows, begins, posts and cancels a
// new row, deletes the current row after asking, and reads the rows again. Every write
// that is refused or fails is shown with the engine's or the refusal's text.
class GridNavigator : public QWidget
{
    Q_OBJECT

public:
    GridNavigator(QTableView *view, RowSetModel &model, QWidget *parent);

    void MoveFirst();
    void MovePrior();
    void MoveNext();
    void MoveLast();
    void InsertRow();
    void DeleteRow();
    void PostRow();
    void CancelRow();
    void Refresh();

    int CurrentRow() const;

    // Makes a row the current one and scrolls it into view.
    static void MoveTo(QTableView *view, int row);

private:
    QToolButton *AddButton(const char *name, const QString &symbol, const QString &hint, void (GridNavigator::*handler)());
    void ShowFailure(const QString &message);

    QTableView *m_view = nullptr;
    RowSetModel &m_model;
};

} // namespace zelt
