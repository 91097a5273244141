/*
 * Builds the SQL runner: a text field above a grid of result rows with a navigator, and a bottom
 * panel of Open, Exec, Close and Avslutt buttons. Open reads rows through the RowSetModel into the
 * grid. Exec and the script import run text directly on the Connection, and both close the row set
 * first. SetConnection gives the same connection to the form and its model; without it, Exec and
 * Importer return early. The first form constructed registers itself as the one SQLForm returns,
 * and clears that on destruction.
 */
#include "SQLUnit.h"

#include "Common.h"
#include "Cursor.h"
#include "Database.h"
#include "DbNavigator.h"
#include "FilDialog.h"
#include "FileUtil.h"
#include "GridFile.h"
#include "Operator.h"
#include "OperatorDialog.h"
#include "RowSet.h"
#include "SqlScript.h"

#include <QAction>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

#include <cmath>

namespace zelt {

namespace {

// The form registered by the first construction. SQLForm returns it; it is nullptr before then and
// after that form is destroyed.
TSQLForm *instance = nullptr;
const QString SqlFilter = QStringLiteral("SQL-filer (*.SQL *.sql);;Alle filer (*)");
// The fixed panel height. The buttons placed at y 8 with height 25 fit inside it with 8 pixels to
// spare.
constexpr int PanelHeight = 41;

// The action is owned by the widget and added to its actions, so a widget with the
// ActionsContextMenu policy shows it in its right-click menu. Items appear in the order they are
// added.
QAction *AddMenuItem(QWidget *owner, const char *name, const QString &text)
{
    auto *action = new QAction(text, owner);
    action->setObjectName(QString::fromLatin1(name));
    owner->addAction(action);
    return action;
}

} // namespace

TSQLForm *SQLForm() { return instance; }

TSQLForm::TSQLForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SQLForm"));
    setWindowTitle(QStringLiteral("Kjøring av SQL'er"));
    resize(760, 560);

    m_sql = new QPlainTextEdit(this);
    m_sql->setObjectName(QStringLiteral("SQL"));
    QFont font = m_sql->font();
    font.setPixelSize(13);
    m_sql->setFont(font);
    // With this policy the context menu is made only of the three actions added below, not the
    // editor's usual menu.
    m_sql->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(AddMenuItem(m_sql, "Aapne", QStringLiteral("&Åpne...")), &QAction::triggered, this, &TSQLForm::AapneClick);
    connect(AddMenuItem(m_sql, "Lagre", QStringLiteral("&Lagre som...")), &QAction::triggered, this, &TSQLForm::LagreClick);
    connect(AddMenuItem(m_sql, "Importer", QStringLiteral("Importer...")), &QAction::triggered, this, &TSQLForm::ImporterClick);

    m_rows = new RowSetModel(this);
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("DBGrid"));
    m_grid->setModel(m_rows);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_grid->verticalHeader()->setDefaultSectionSize(22);
    m_grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(AddMenuItem(m_grid, "LagreGridSom", QStringLiteral("&Lagre som...")), &QAction::triggered, this,
            &TSQLForm::LagreGridSomClick);
    connect(AddMenuItem(m_grid, "Importerfil1", QStringLiteral("&Importer fil")), &QAction::triggered, this,
            &TSQLForm::Importerfil1Click);
    // The navigator works on the same grid and model as the view, so its moves and the grid's
    // selection concern the same rows.
    m_navigator = new GridNavigator(m_grid, *m_rows, this);

    auto *gridPart = new QWidget(this);
    auto *gridLayout = new QVBoxLayout(gridPart);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->addWidget(m_navigator);
    gridLayout->addWidget(m_grid, 1);
    auto *splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(m_sql);
    splitter->addWidget(gridPart);
    // Extra height goes to the grid part, not to the text field; 140 and 360 are only the starting
    // split.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({140, 360});

    m_bottomPanel = new QWidget(this);
    m_bottomPanel->setObjectName(QStringLiteral("BottomPanel"));
    // The panel has no layout. Its buttons are placed by absolute geometry, so Avslutt starts at x
    // 0 and FormResize moves it to the right edge.
    m_bottomPanel->setFixedHeight(PanelHeight);
    connect(AddPanelButton("OpenBtn", QStringLiteral("Open"), 8), &QPushButton::clicked, this, &TSQLForm::OpenBtnClick);
    connect(AddPanelButton("ExecBtn", QStringLiteral("Exec"), 96), &QPushButton::clicked, this, &TSQLForm::ExecBtnClick);
    connect(AddPanelButton("CloseBtn", QStringLiteral("Close"), 184), &QPushButton::clicked, this, &TSQLForm::CloseBtnClick);
    m_avslutt = AddPanelButton("Avslutt", QStringLiteral("Avslutt"), 0);
    connect(m_avslutt, &QPushButton::clicked, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(splitter, 1);
    layout->addWidget(m_bottomPanel);
    // Only the first form becomes the instance; a form built later is not registered.
    if (!instance)
        instance = this;
}

TSQLForm::~TSQLForm()
{
    // The instance is cleared only when this form is the registered one, so destroying a later
    // form leaves the first one reachable.
    if (instance == this)
        instance = nullptr;
}

// Places a button inside the bottom panel at x left, y 8, 80 by 25 pixels. For example, Open at 8,
// Exec at 96 and Close at 184 leave 8 pixels between 80-wide buttons.
QPushButton *TSQLForm::AddPanelButton(const char *name, const QString &text, int left)
{
    auto *button = new QPushButton(text, m_bottomPanel);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(left, 8, 80, 25);
    return button;
}

// The form uses the connection directly for Exec and Importer; the model uses it for Open and row
// writes.
void TSQLForm::SetConnection(Connection *connection)
{
    m_connection = connection;
    m_rows->SetConnection(connection);
}

void TSQLForm::ShowOn(Connection &connection)
{
    SetConnection(&connection);
    Prompt prompt;
    prompt.caption = windowTitle();
    // The answer is ignored. After the modal run the rows are closed, so a result set is not kept
    // once the window is shut.
    ExecThroughOperator(*this, prompt, [](const Answer &) {});
    m_rows->Close();
}

void TSQLForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    m_sql->setFocus();
}

void TSQLForm::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    FormResize();
}

void TSQLForm::FormResize()
{
    // The left edge is the panel width minus 1.2 times the button width. For example, a panel of
    // 744 with a button of 80 gives 744 - 96 = 648, leaving 16 pixels right of the button.
    const int left = m_bottomPanel->width() - int(std::lround(1.2 * m_avslutt->width()));
    m_avslutt->move(left, m_avslutt->y());
}

void TSQLForm::OpenBtnClick()
{
    // The wait cursor is released before any error box is shown.
    CursorOverride hourglass(Qt::WaitCursor);
    // The whole text goes to Open as one statement; its rows replace the grid's.
    const bool opened = m_rows->Open(m_sql->toPlainText());
    hourglass.Release();
    if (!opened)
        ShowGeneralError(m_rows->LastError(), this);
    else
        m_grid->resizeColumnsToContents();
}

void TSQLForm::ExecBtnClick()
{
    // The rows are closed first, even when there is no connection, so the grid never shows rows
    // read before a statement that may have changed them.
    m_rows->Close();
    if (!m_connection)
        return;
    CursorOverride hourglass(Qt::WaitCursor);
    const bool done = m_connection->Exec(m_sql->toPlainText());
    hourglass.Release();
    if (!done)
        ShowGeneralError(m_connection->LastError(), this);
}

void TSQLForm::CloseBtnClick()
{
    m_rows->Close();
}

void TSQLForm::AapneClick()
{
    const QString path = ChooseOpenFile(this, QStringLiteral("Åpne"), QString(), SqlFilter);
    if (path.isEmpty())
        return;
    QString text;
    if (!ReadFileChars(path, text)) {
        ShowGeneralError(QStringLiteral("Kan ikke lese ") + path, this);
        return;
    }
    // Line ends are read as LF into the editor; LagreClick writes them back as CRLF, so a file
    // saved from here always has CRLF.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_sql->setPlainText(text);
}

void TSQLForm::LagreClick()
{
    const QString path = ChooseSaveFile(this, QStringLiteral("Lagre som"), QString(), SqlFilter, QStringLiteral("SQL"));
    if (path.isEmpty())
        return;
    QString text = m_sql->toPlainText();
    text.replace('\n', QStringLiteral("\r\n"));
    if (!WriteTextFile(path, text))
        ShowGeneralError(QStringLiteral("Kan ikke skrive ") + path, this);
}

void TSQLForm::ImporterClick()
{
    const QString path = ChooseOpenFile(this, QStringLiteral("Importer"), QString(), SqlFilter);
    // Nothing is read when no file was chosen or no connection is set.
    if (path.isEmpty() || !m_connection)
        return;
    QString text;
    if (!ReadFileChars(path, text)) {
        ShowGeneralError(QStringLiteral("Kan ikke lese ") + path, this);
        return;
    }
    // The rows are closed before the script runs, since its statements may change or drop the
    // table shown.
    m_rows->Close();
    const SqlScript script = SplitRunnerScript(text);
    CursorOverride hourglass(Qt::WaitCursor);
    // After each failing statement the person is asked, under an arrow cursor for the time of the
    // question, whether to continue. Answering no stops the script; statements already run stay
    // done. The count RunSqlScript returns is not used.
    RunSqlScript(*m_connection, script.statements, [this](const QString &error) {
        CursorOverride arrow(Qt::ArrowCursor);
        return AskOperator(QStringLiteral("Feil med kjøring av sql"), error + QStringLiteral("\n\nFortsette?"),
                           MbYesNo | MbIconQuestion, this)
            == IdYes;
    });
    hourglass.Release();
    // A last statement without its ";" would otherwise be dropped without a word.
    if (!script.leftover.isEmpty())
        ShowStyledMessageBox(this, QStringLiteral("Importer"),
                             QStringLiteral("Teksten etter siste \";\" er ikke kjørt:\n\n") + script.leftover,
                             MbOk | MbIconWarning);
}

void TSQLForm::LagreGridSomClick()
{
    // Export and import of the grid rows go through shared helpers, used the same way by the table
    // browser.
    SaveGridRowsAs(this, m_grid, *m_rows);
}

void TSQLForm::Importerfil1Click()
{
    ImportGridRows(this, m_grid, *m_rows);
}

} // namespace zelt
