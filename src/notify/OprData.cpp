/*
 * Shows the Operators table in an editable grid and keeps that grid row for row with one open
 * query. FormShow opens the query each time the window is shown, and FillGrid copies its records
 * into the grid. Cell edits, inserts and deletes go back through the query by seeking the record
 * with the same index as the grid row. The m_filling flag marks grid changes made by the code
 * itself, so that they are not written back. done closes the query however the dialog ends, and
 * VelgClick copies the current row's mobile number and e-mail for the caller.
 */
#include "OprData.h"

#include "Common.h"
#include "DBUtil.h"
#include "Operator.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace zelt {

namespace {

// These are both the grid's column headings and the query's field names, so grid column N is
// always field Columns[N]. VelgClick relies on index 1 being the mobile number and index 2 the
// e-mail, and the column widths set below rely on index 2 too.
const QStringList Columns = {QStringLiteral("Navn"), QStringLiteral("Mobil"), QStringLiteral("EMail")};

} // namespace

TOprForm::TOprForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("OprForm"));
    setWindowTitle(QStringLiteral("Kontaktinformasjon for alle aktuelle operatører"));
    auto *layout = new QVBoxLayout(this);

    m_grid = new QTableWidget(0, int(Columns.size()), this);
    m_grid->setObjectName(QStringLiteral("Grid"));
    m_grid->setHorizontalHeaderLabels(Columns);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setColumnWidth(0, 200);
    m_grid->setColumnWidth(2, 320);
    connect(m_grid, &QTableWidget::itemChanged, this, &TOprForm::GridItemChanged);
    layout->addWidget(m_grid);

    auto *navigator = new QWidget(this);
    navigator->setObjectName(QStringLiteral("Navigator"));
    auto *navigatorLayout = new QHBoxLayout(navigator);
    navigatorLayout->setContentsMargins(0, 0, 0, 0);
    // Names each navigator button, gives it a tooltip, connects it and adds it to the row. The
    // handler is connected with this dialog as context, so it stops firing once the dialog is
    // destroyed.
    const auto addButton = [&](const char *name, const QString &text, const QString &hint, auto handler) {
        auto *button = new QPushButton(text, navigator);
        button->setObjectName(QString::fromLatin1(name));
        button->setToolTip(hint);
        connect(button, &QPushButton::clicked, this, handler);
        navigatorLayout->addWidget(button);
    };
    addButton("First", QStringLiteral("|<"), QStringLiteral("Første"), [this] { MoveTo(0); });
    // The row index is passed unchecked because MoveTo ignores rows outside the grid. Prior on row
    // 0 passes -1 and does nothing. Next with no current row passes -1 + 1 = 0 and so selects the
    // first row.
    addButton("Prior", QStringLiteral("<"), QStringLiteral("Forrige"), [this] { MoveTo(m_grid->currentRow() - 1); });
    addButton("Next", QStringLiteral(">"), QStringLiteral("Neste"), [this] { MoveTo(m_grid->currentRow() + 1); });
    addButton("Last", QStringLiteral(">|"), QStringLiteral("Siste"), [this] { MoveTo(m_grid->rowCount() - 1); });
    addButton("Insert", QStringLiteral("+"), QStringLiteral("Ny operatør"), [this] { InsertOperator(); });
    addButton("Delete", QStringLiteral("-"), QStringLiteral("Slett operatør"), [this] { DeleteOperator(); });
    // Refresh reads the table again through FormShow, which replaces the query and refills the
    // grid.
    addButton("Refresh", QStringLiteral("Oppdater"), QStringLiteral("Les listen på nytt"), [this] { FormShow(); });
    layout->addWidget(navigator);

    auto *buttons = new QHBoxLayout;
    auto *velg = new QPushButton(QStringLiteral("Velg"), this);
    velg->setObjectName(QStringLiteral("Velg"));
    connect(velg, &QPushButton::clicked, this, &TOprForm::VelgClick);
    auto *avbryt = new QPushButton(QStringLiteral("Avbryt"), this);
    avbryt->setObjectName(QStringLiteral("Avbryt"));
    connect(avbryt, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addStretch();
    buttons->addWidget(velg);
    buttons->addWidget(avbryt);
    layout->addLayout(buttons);
    resize(720, 360);
}

TOprForm::~TOprForm() = default;

void TOprForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Because the query is opened on every show, a dialog shown again reads the table anew.
    FormShow();
}

void TOprForm::done(int result)
{
    // The query is closed before the base class ends the dialog, so this happens for Velg, Avbryt
    // and closing the window alike.
    FormClose();
    QDialog::done(result);
}

void TOprForm::FormShow()
{
    // A connection set by the caller wins; otherwise the cell database's InternBase is used. With
    // neither, the grid keeps whatever it showed before.
    Connection *connection = m_connection ? m_connection : (DBModule() ? &DBModule()->InternBase : nullptr);
    if (!connection)
        return;
    // SeekRow counts records in this query's order, so grid row N must be the Nth record of this
    // sort. Assigning the new query releases the previous query object.
    m_query = NewQuery(*connection, QStringLiteral("Select * From Operators Order By 1"));
    if (!m_query->Open()) {
        // The error is reported before the reset, because ReportError reads LastError from the
        // query. FillGrid then finds no query and leaves the grid empty.
        ReportError(QStringLiteral("lese"));
        m_query.reset();
    }
    FillGrid();
}

void TOprForm::FormClose()
{
    if (m_query)
        m_query->Close();
    m_query.reset();
}

void TOprForm::FillGrid()
{
    // While this flag is set, the itemChanged signals fired by setItem return early in
    // GridItemChanged and are not written back as edits.
    m_filling = true;
    // The rows are cleared first, so a failed or missing query leaves an empty grid instead of
    // stale rows.
    m_grid->setRowCount(0);
    if (m_query) {
        m_grid->setRowCount(m_query->RecordCount());
        int row = 0;
        for (m_query->First(); !m_query->Eof(); m_query->Next(), ++row) {
            for (int column = 0; column < Columns.size(); ++column)
                m_grid->setItem(row, column, new QTableWidgetItem(m_query->FieldText(Columns[column])));
        }
    }
    m_filling = false;
    // Selecting the first row gives Velg and Delete a current row to work on straight after
    // loading.
    if (m_grid->rowCount() > 0)
        MoveTo(0);
}

// Moves the query onto the record at a grid row with First and then row calls to Next, so the cost
// grows with the row index. It returns false without a query or for a row outside
// 0..RecordCount-1, such as -1 when no row is current.
bool TOprForm::SeekRow(int row)
{
    if (!m_query || row < 0 || row >= m_query->RecordCount())
        return false;
    m_query->First();
    for (int i = 0; i < row; ++i)
        m_query->Next();
    return true;
}

void TOprForm::MoveTo(int row)
{
    if (row < 0 || row >= m_grid->rowCount())
        return;
    // Keeps the column the operator was in, or uses column 0 when no column is current
    // (currentColumn is -1).
    m_grid->setCurrentCell(row, qMax(0, m_grid->currentColumn()));
}

void TOprForm::GridItemChanged(QTableWidgetItem *item)
{
    // Each edited cell is written alone: the record is found by the item's row index, and only
    // that item's column is set.
    if (m_filling || !SeekRow(item->row()))
        return;
    m_query->Edit();
    m_query->SetField(Columns[item->column()], item->text());
    if (!m_query->Post()) {
        // Cancel drops the failed change in the query, but the grid still shows the typed text
        // until the next refresh.
        m_query->Cancel();
        ReportError(QStringLiteral("lagre"));
    }
}

void TOprForm::InsertOperator()
{
    if (!m_query)
        return;
    m_query->Append();
    // Empty texts rather than NULL, so that the row is found again by its values when
    // the operator fills it in.
    for (const QString &column : Columns)
        m_query->SetField(column, QStringLiteral(""));
    if (!m_query->Post()) {
        m_query->Cancel();
        ReportError(QStringLiteral("legge til"));
        return;
    }
    // The new grid row is added at the end with empty items while m_filling is set, so that
    // creating the items is not taken as edits.
    m_filling = true;
    const int row = m_grid->rowCount();
    m_grid->insertRow(row);
    for (int column = 0; column < Columns.size(); ++column)
        m_grid->setItem(row, column, new QTableWidgetItem(QString()));
    m_filling = false;
    MoveTo(row);
    // Opens the name cell for typing. Each committed cell then goes through GridItemChanged, which
    // seeks the record with this same row index.
    m_grid->editItem(m_grid->item(row, 0));
}

void TOprForm::DeleteOperator()
{
    const int row = m_grid->currentRow();
    if (!SeekRow(row))
        return;
    // The question names the operator from the record SeekRow just positioned. Any answer other
    // than IdOk leaves the record in place.
    if (AskOperator(windowTitle(), QStringLiteral("Slette operatøren %1?").arg(m_query->FieldText(Columns[0])),
                    MbOkCancel | MbIconQuestion, this)
        != IdOk)
        return;
    if (!m_query->Delete()) {
        ReportError(QStringLiteral("slette"));
        return;
    }
    // The grid is read again so that it stays row for row with the query.
    FormShow();
    // The selection stays at the same index, clamped to the new last row. For example, deleting
    // row 4 of five rows leaves four rows and selects min(4, 3) = 3. On an empty grid the index is
    // -1, which MoveTo ignores.
    MoveTo(qMin(row, m_grid->rowCount() - 1));
}

void TOprForm::VelgClick()
{
    // Without a chosen row there is nothing to copy; closing with OK would blank the
    // alarm recipient and so switch alarms off unnoticed.
    const int row = m_grid->currentRow();
    if (row < 0 || row >= m_grid->rowCount())
        return;
    // A row without an item in a column gives an empty string rather than a null dereference.
    m_chosenEMail = m_grid->item(row, 2) ? m_grid->item(row, 2)->text() : QString();
    m_chosenMobil = m_grid->item(row, 1) ? m_grid->item(row, 1)->text() : QString();
    accept();
}

void TOprForm::ReportError(const QString &action)
{
    // The action is a Norwegian verb that fills the message. The error text is empty when no query
    // exists.
    ShowMessageBox(windowTitle(), QStringLiteral("Kunne ikke %1 operatør: %2").arg(action, m_query ? m_query->LastError() : QString()), this);
}

} // namespace zelt
