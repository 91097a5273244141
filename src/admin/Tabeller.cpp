/*
 * Builds the table browser: a combo of table names, a grid of the chosen table's rows with a
 * navigator, and SQL and Avslutt buttons. On the first show after SetConnection, the model
 * receives the connection and the combo is filled. Each show, table choice or header click reopens
 * the model with OpenTable, and SQL reopens it with a typed statement; every successful open then
 * sizes the columns and moves to the last row. Closing through done drops the rows. The first form
 * built is the one TabellForm returns.
 */
#include "Tabeller.h"

#include "AskDlg.h"
#include "Common.h"
#include "Cursor.h"
#include "Database.h"
#include "DbNavigator.h"
#include "GridFile.h"
#include "Operator.h"
#include "OperatorDialog.h"
#include "RowSet.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlRecord>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace zelt {

namespace {
// The form registered by the first construction. It is cleared only by that form's destructor.
TTabellForm *instance = nullptr;
}

TTabellForm *TabellForm() { return instance; }

TTabellForm::TTabellForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TabellForm"));
    setWindowTitle(QStringLiteral("Database - tabellinnhold"));
    resize(820, 520);

    m_rows = new RowSetModel(this);
    m_tabellBox = new QComboBox(this);
    m_tabellBox->setObjectName(QStringLiteral("TabellBox"));
    m_tabellBox->setMinimumWidth(220);
    m_tabellBox->setMaxVisibleItems(25);

    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    m_grid->setModel(m_rows);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_grid->verticalHeader()->setDefaultSectionSize(22);
    m_grid->horizontalHeader()->setSectionsClickable(true);
    m_grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    // With the grid's ActionsContextMenu policy, these two actions form its right-click menu, in
    // the order added.
    auto *lagre = new QAction(QStringLiteral("&Lagre som"), m_grid);
    lagre->setObjectName(QStringLiteral("LagreGridSom"));
    auto *importer = new QAction(QStringLiteral("&Importer fil"), m_grid);
    importer->setObjectName(QStringLiteral("Importerfil"));
    m_grid->addAction(lagre);
    m_grid->addAction(importer);
    m_navigator = new GridNavigator(m_grid, *m_rows, this);

    auto *sqlButton = new QPushButton(QStringLiteral("SQL"), this);
    sqlButton->setObjectName(QStringLiteral("SQLBtn"));
    auto *avslutt = new QPushButton(QStringLiteral("Avslutt"), this);
    avslutt->setObjectName(QStringLiteral("Avslutt"));

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Tabell:"), this));
    top->addWidget(m_tabellBox);
    top->addSpacing(12);
    top->addWidget(m_navigator, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(sqlButton);
    bottom->addStretch(1);
    bottom->addWidget(avslutt);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_grid, 1);
    layout->addLayout(bottom);

    // activated is emitted only when a person picks an entry, not when FillTableBox sets the
    // index. FormShow therefore calls TabellBoxChange itself.
    connect(m_tabellBox, &QComboBox::activated, this, &TTabellForm::TabellBoxChange);
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionClicked, this, &TTabellForm::DBGrid1TitleClick);
    connect(sqlButton, &QPushButton::clicked, this, &TTabellForm::SQLBtnClick);
    connect(lagre, &QAction::triggered, this, &TTabellForm::LagreGridSomClick);
    connect(importer, &QAction::triggered, this, &TTabellForm::ImporterfilClick);
    connect(avslutt, &QPushButton::clicked, this, &QDialog::reject);
    if (!instance)
        instance = this;
}

TTabellForm::~TTabellForm()
{
    if (instance == this)
        instance = nullptr;
}

// The model is not given the connection here. Resetting m_firstShow makes the next show hand it
// over and refill the table list.
void TTabellForm::SetConnection(Connection *connection)
{
    m_connection = connection;
    m_firstShow = true;
}

void TTabellForm::ShowTables(Connection &connection, const QString &table)
{
    SetConnection(&connection);
    SetStartTable(table);
    Prompt prompt;
    prompt.caption = windowTitle();
    prompt.text = table;
    // Through the seam a test sees the window open; the rows are read as on a real show.
    ExecThroughOperator(*this, prompt, [this](const Answer &) { FormShow(); });
    // done closes the rows once the operator call returns.
    done(QDialog::Rejected);
}

void TTabellForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TTabellForm::done(int result)
{
    // FormClose: the rows of a table may be many; they are not kept while the window is shut.
    m_rows->Close();
    QDialog::done(result);
}

void TTabellForm::FormShow()
{
    // Only the first show after SetConnection refills the list. Every show reopens the current
    // table, since done closed the rows when the window was last shut.
    if (m_firstShow) {
        m_firstShow = false;
        m_rows->SetConnection(m_connection);
        FillTableBox();
    }
    TabellBoxChange();
}

void TTabellForm::FillTableBox()
{
    m_tabellBox->clear();
    // Without an open connection the box stays empty, and TabellBoxChange then does nothing.
    if (!m_connection || !m_connection->IsOpen())
        return;
    QStringList tables = m_connection->Handle().tables(QSql::Tables);
    // Sorted without regard to case, so "abc" and "Abd" sit together whatever their capitals.
    std::sort(tables.begin(), tables.end(), [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    m_tabellBox->addItems(tables);
    // The start table is matched whole and without regard to case. Escaping makes characters in
    // the name literal, not pattern syntax. When no name matches, indexOf gives -1 and qMax
    // selects the first table.
    const int start = int(tables.indexOf(QRegularExpression(QRegularExpression::escape(m_startTable),
                                                            QRegularExpression::CaseInsensitiveOption)));
    m_tabellBox->setCurrentIndex(qMax(0, start));
}

void TTabellForm::ShowLastRow()
{
    m_grid->resizeColumnsToContents();
    // Rows are shown from the first; the view jumps to the last one after each open.
    GridNavigator::MoveTo(m_grid, m_rows->rowCount() - 1);
}

void TTabellForm::ReportOpenFailure()
{
    ShowGeneralError(m_rows->LastError(), this);
}

void TTabellForm::TabellBoxChange()
{
    const QString table = m_tabellBox->currentText();
    if (table.isEmpty() || !m_connection)
        return;
    // A table of one column has no second column to order by.
    const int columns = m_connection->Handle().record(table).count();
    CursorOverride hourglass(Qt::WaitCursor);
    // For example, a table of three columns opens ordered by "1, 2", and a table of one column by
    // "1".
    const bool opened = m_rows->OpenTable(table, columns == 1 ? QStringLiteral("1") : QStringLiteral("1, 2"));
    hourglass.Release();
    if (!opened) {
        ReportOpenFailure();
        return;
    }
    ShowLastRow();
}

void TTabellForm::DBGrid1TitleClick(int column)
{
    const QString table = m_tabellBox->currentText();
    // A click outside the columns read is ignored.
    if (table.isEmpty() || column < 0 || column >= m_rows->ColumnCount())
        return;
    const QString field = m_rows->FieldNames().at(column);
    // The clicked column's name is quoted by the driver, so a name with blanks or a reserved word
    // still orders. The table is read again from the database in ascending order.
    const QString orderBy = m_connection->Handle().driver()->escapeIdentifier(field, QSqlDriver::FieldName);
    CursorOverride hourglass(Qt::WaitCursor);
    const bool opened = m_rows->OpenTable(table, orderBy);
    hourglass.Release();
    if (!opened) {
        ReportOpenFailure();
        return;
    }
    ShowLastRow();
}

void TTabellForm::SQLBtnClick()
{
    // The text offered to edit is the current statement as a person reads it. With no ask form, or
    // when the question is cancelled, nothing changes.
    QString sql = m_rows->Sql();
    if (!m_askForm || !m_askForm->AskText(QStringLiteral("SQL"), QStringLiteral("Oppgi ny SQL:"), sql))
        return;
    CursorOverride hourglass(Qt::WaitCursor);
    // The typed statement replaces the table's rows. Writes back then go to its first table after
    // "From".
    const bool opened = m_rows->Open(sql);
    hourglass.Release();
    if (!opened) {
        ReportOpenFailure();
        return;
    }
    ShowLastRow();
}

void TTabellForm::LagreGridSomClick()
{
    SaveGridRowsAs(this, m_grid, *m_rows);
}

void TTabellForm::ImporterfilClick()
{
    ImportGridRows(this, m_grid, *m_rows);
}

} // namespace zelt
