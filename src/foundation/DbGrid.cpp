/*
 * Shows a query table model in a table view, optionally under a row of navigator tool buttons that
 * each call one of the grid's own movement or editing methods. Every move goes through the view's
 * current index, and the view's selection model reports each row change back to the model through
 * SetCurrentRow. After a model reset the view is put back on the model's current row. Columns with
 * a non-empty choice list get a combo box editor that writes the chosen text, and edit failures
 * the model reports are shown to the operator as error messages.
 */
#include "DbGrid.h"

#include "Database.h"
#include "Operator.h"
#include "QueryModel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelt {

namespace {

// Edits a column with a choice list through a drop-down of its texts.
class LookupDelegate : public QStyledItemDelegate
{
public:
    LookupDelegate(QueryTableModel &model, QObject *parent) : QStyledItemDelegate(parent), m_model(model) {}

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The column's choice list decides the editor: without one the cell gets the default
        // editor for its type, with one a combo box listing the first member of each entry.
        const LookupList &lookup = m_model.Columns().value(index.column()).lookup;
        if (lookup.isEmpty())
            return QStyledItemDelegate::createEditor(parent, option, index);
        auto *box = new QComboBox(parent);
        for (const auto &entry : lookup)
            box->addItem(entry.first);
        return box;
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        // The box is set by the cell's edit text; findText gives -1 for a text that is not in the
        // list, which leaves the box with no current item.
        if (auto *box = qobject_cast<QComboBox *>(editor))
            box->setCurrentIndex(box->findText(index.data(Qt::EditRole).toString()));
        else
            QStyledItemDelegate::setEditorData(editor, index);
    }

    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        // The chosen text, not its position in the list, is what goes back through setData.
        if (auto *box = qobject_cast<QComboBox *>(editor))
            model->setData(index, box->currentText(), Qt::EditRole);
        else
            QStyledItemDelegate::setModelData(editor, model, index);
    }

private:
    QueryTableModel &m_model;
};

} // namespace

DbGrid::DbGrid(QueryTableModel &model, bool withNavigator, QWidget *parent) : QWidget(parent), m_model(model)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (withNavigator) {
        auto *navigator = new QHBoxLayout;
        navigator->setSpacing(2);
        // Each button is created, named and wired by AddNavigatorButton and then laid out in this
        // order; the object names use plain letters while the tooltips keep the written spelling.
        for (QToolButton *button : {
                 AddNavigatorButton("Forste", QStringLiteral("|◀"), QStringLiteral("Første"), &DbGrid::MoveFirst),
                 AddNavigatorButton("Forrige", QStringLiteral("◀"), QStringLiteral("Forrige"), &DbGrid::MovePrior),
                 AddNavigatorButton("Neste", QStringLiteral("▶"), QStringLiteral("Neste"), &DbGrid::MoveNext),
                 AddNavigatorButton("Siste", QStringLiteral("▶|"), QStringLiteral("Siste"), &DbGrid::MoveLast),
                 AddNavigatorButton("SettInn", QStringLiteral("+"), QStringLiteral("Sett inn"), &DbGrid::InsertRow),
                 AddNavigatorButton("Slett", QStringLiteral("−"), QStringLiteral("Slett"), &DbGrid::DeleteRow),
                 AddNavigatorButton("Rediger", QStringLiteral("✎"), QStringLiteral("Rediger"), &DbGrid::EditCell),
                 AddNavigatorButton("Lagre", QStringLiteral("✔"), QStringLiteral("Lagre"), &DbGrid::PostRow),
                 AddNavigatorButton("Avbryt", QStringLiteral("✘"), QStringLiteral("Avbryt"), &DbGrid::CancelRow),
                 AddNavigatorButton("Oppdater", QStringLiteral("⟳"), QStringLiteral("Oppdater"), &DbGrid::Refresh),
             }) {
            navigator->addWidget(button);
        }
        navigator->addStretch();
        layout->addLayout(navigator);
    }
    m_view = new QTableView(this);
    m_view->setObjectName(QStringLiteral("Grid"));
    m_view->setModel(&m_model);
    m_view->setItemDelegate(new LookupDelegate(m_model, m_view));
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    // Rows are the font's line height plus 8 pixels tall.
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 8);
    m_view->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(m_view);
    // Keeps the model's current row in step with the view; an invalid current index, meaning no
    // row, is passed on as -1.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { m_model.SetCurrentRow(current.isValid() ? current.row() : -1); });
    // A reset clears the view's current index, so it is put back on the model's current row in
    // column 0, or on row 0 when the model reports -1; this in turn reports the row back through
    // SetCurrentRow.
    connect(&m_model, &QAbstractItemModel::modelReset, this, [this] {
        if (m_model.rowCount() > 0)
            m_view->setCurrentIndex(m_model.index(std::max(0, m_model.CurrentRow()), 0));
    });
    connect(&m_model, &QueryTableModel::EditFailed, this,
            [this](const QString &error) { AskOperator(QStringLiteral("Database"), error, MbOk | MbIconError, this); });
}

QToolButton *DbGrid::AddNavigatorButton(const char *name, const QString &symbol, const QString &hint, void (DbGrid::*handler)())
{
    auto *button = new QToolButton(this);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(symbol);
    button->setToolTip(hint);
    button->setMinimumWidth(28);
    // The member is called through the pointer, so any DbGrid method without arguments or result
    // can serve as a button's handler.
    connect(button, &QToolButton::clicked, this, [this, handler] { (this->*handler)(); });
    return button;
}

int DbGrid::CurrentRow() const
{
    // With no current index the grid counts as being on row 0, so Prior stays on row 0 and Next
    // goes to row 1.
    return m_view->currentIndex().isValid() ? m_view->currentIndex().row() : 0;
}

void DbGrid::MoveTo(int row)
{
    // An empty model leaves nothing to move to. Otherwise the row is clamped: with 5 rows, 7
    // becomes 4 and -1 becomes 0, and the current column is kept, or column 0 when there is none.
    if (m_model.rowCount() == 0)
        return;
    const int column = std::max(0, m_view->currentIndex().column());
    m_view->setCurrentIndex(m_model.index(std::clamp(row, 0, m_model.rowCount() - 1), column));
}

void DbGrid::MoveFirst()
{
    MoveTo(0);
}

void DbGrid::MovePrior()
{
    MoveTo(CurrentRow() - 1);
}

void DbGrid::MoveNext()
{
    MoveTo(CurrentRow() + 1);
}

void DbGrid::MoveLast()
{
    MoveTo(m_model.rowCount() - 1);
}

void DbGrid::EditCell()
{
    m_view->edit(m_view->currentIndex());
}

void DbGrid::InsertRow()
{
    // The new row goes at the end, and the grid moves onto it only when the model accepted the
    // insert.
    if (m_model.insertRow(m_model.rowCount()))
        MoveTo(m_model.rowCount() - 1);
}

void DbGrid::DeleteRow()
{
    const int row = CurrentRow();
    // CurrentRow gives 0 without a current index, so this check is what stops a delete on an empty
    // model; the row is removed only on the operator's Yes.
    if (row >= m_model.rowCount())
        return;
    if (AskOperator(QStringLiteral("Slett"), QStringLiteral("Slette posten?"), MbYesNo | MbIconQuestion, this) == IdYes)
        m_model.removeRow(row);
}

void DbGrid::PostRow()
{
    m_model.PostNewRow();
}

void DbGrid::CancelRow()
{
    m_model.CancelNewRow();
}

void DbGrid::Refresh()
{
    m_model.Reload();
}

} // namespace zelt
