/*
 * Builds a row of nine tool buttons under a table view. Each button is wired to a method that
 * either moves the view's current row or asks the RowSetModel to begin, post, cancel or delete a
 * row, or to reload. Movement goes through MoveTo, which clamps the row into range. A failed model
 * call shows the model's LastError, and messages the model sends through WriteFailed are shown the
 * same way.
 */
#include "DbNavigator.h"

#include "Common.h"
#include "Operator.h"
#include "RowSet.h"

#include <QHBoxLayout>
#include <QTableView>
#include <QToolButton>

namespace zelt {

GridNavigator::GridNavigator(QTableView *view, RowSetModel &model, QWidget *parent)
    : QWidget(parent), m_view(view), m_model(model)
{
    setObjectName(QStringLiteral("DBNavigator"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    layout->addWidget(AddButton("First", QStringLiteral("|◀"), QStringLiteral("Første rad"), &GridNavigator::MoveFirst));
    layout->addWidget(AddButton("Prior", QStringLiteral("◀"), QStringLiteral("Forrige rad"), &GridNavigator::MovePrior));
    layout->addWidget(AddButton("Next", QStringLiteral("▶"), QStringLiteral("Neste rad"), &GridNavigator::MoveNext));
    layout->addWidget(AddButton("Last", QStringLiteral("▶|"), QStringLiteral("Siste rad"), &GridNavigator::MoveLast));
    layout->addWidget(AddButton("Insert", QStringLiteral("+"), QStringLiteral("Ny rad"), &GridNavigator::InsertRow));
    layout->addWidget(AddButton("Delete", QStringLiteral("−"), QStringLiteral("Slett rad"), &GridNavigator::DeleteRow));
    layout->addWidget(AddButton("Post", QStringLiteral("✓"), QStringLiteral("Lagre ny rad"), &GridNavigator::PostRow));
    layout->addWidget(AddButton("Cancel", QStringLiteral("✗"), QStringLiteral("Forkast ny rad"), &GridNavigator::CancelRow));
    layout->addWidget(AddButton("Refresh", QStringLiteral("⟳"), QStringLiteral("Les radene på nytt"), &GridNavigator::Refresh));
    layout->addStretch(1);
    // Failures the model reports by itself appear in a box titled with the window's title.
    connect(&m_model, &RowSetModel::WriteFailed, this, &GridNavigator::ShowFailure);
}

QToolButton *GridNavigator::AddButton(const char *name, const QString &symbol, const QString &hint,
                                      void (GridNavigator::*handler)())
{
    auto *button = new QToolButton(this);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(symbol);
    button->setToolTip(hint);
    button->setMinimumWidth(28);
    connect(button, &QToolButton::clicked, this, handler);
    return button;
}

void GridNavigator::ShowFailure(const QString &message)
{
    ShowMessageBox(window()->windowTitle(), message, this);
}

int GridNavigator::CurrentRow() const
{
    // Returns -1 when the view has no current cell.
    const QModelIndex current = m_view->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void GridNavigator::MoveTo(QTableView *view, int row)
{
    // Does nothing when the view has no model or no rows.
    const int rows = view->model() ? view->model()->rowCount() : 0;
    if (rows == 0)
        return;
    // Clamps the row, so Prior on row 0 stays on row 0 and Next on the last row stays there. The
    // current column is kept, or column 0 when there is none.
    row = qBound(0, row, rows - 1);
    const int column = qMax(0, view->currentIndex().column());
    const QModelIndex target = view->model()->index(row, column);
    view->setCurrentIndex(target);
    view->scrollTo(target);
}

void GridNavigator::MoveFirst() { MoveTo(m_view, 0); }
// With no current row, CurrentRow gives -1, so both Prior and Next land on row 0.
void GridNavigator::MovePrior() { MoveTo(m_view, CurrentRow() - 1); }
void GridNavigator::MoveNext() { MoveTo(m_view, CurrentRow() + 1); }
void GridNavigator::MoveLast() { MoveTo(m_view, m_model.rowCount() - 1); }

void GridNavigator::InsertRow()
{
    // Moves to the last row after the model has begun the new row.
    m_model.BeginNewRow();
    MoveLast();
}

void GridNavigator::DeleteRow()
{
    const int row = CurrentRow();
    if (row < 0)
        return;
    // When the model has a new row and the current row equals RowCount(), that row is treated as
    // the unposted new row and is cancelled without asking.
    if (m_model.HasNewRow() && row == m_model.RowCount()) {
        m_model.CancelNewRow();
        return;
    }
    // Deletes only after the operator answers Yes.
    if (AskOperator(window()->windowTitle(), QStringLiteral("Slette raden?"), MbYesNo | MbIconQuestion, this) != IdYes)
        return;
    if (!m_model.DeleteRow(row))
        ShowFailure(m_model.LastError());
}

void GridNavigator::PostRow()
{
    if (!m_model.PostNewRow())
        ShowFailure(m_model.LastError());
}

void GridNavigator::CancelRow()
{
    m_model.CancelNewRow();
}

void GridNavigator::Refresh()
{
    // The row is taken before the reload so the view returns to it afterwards, clamped if there
    // are now fewer rows. A closed model does nothing, and a failed reload leaves the current row
    // where it is.
    const int row = CurrentRow();
    if (!m_model.IsOpen())
        return;
    if (!m_model.Reload()) {
        ShowGeneralError(m_model.LastError(), this);
        return;
    }
    MoveTo(m_view, row);
}

} // namespace zelt
