/*
 * Builds the communication parameters dialog as five tabs of named fields, one check box and a
 * 20-row log transfer grid, and moves values between them and the settings file. The CNC link
 * fields go through CommParameters: ReadCommParameters fills them by way of ShowParameters, and
 * ShownParameters gathers them for WriteCommParameters. The Logging section's fields and grid
 * cells are read and written directly, one key each. AngreClick reloads both groups, and
 * LagreClick writes both and emits Saved only when both writes succeed. The window's width follows
 * the current tab: it is wide on the last tab and narrow on every other.
 */
#include "CimbusOp.h"

#include "CimbusPar.h"
#include "Clock.h"
#include "Common.h"
#include "Operator.h"
#include "Util.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace zelt {

namespace {

// Settings file section for the log transfer fields and the grid.
const QString Logging = QStringLiteral("Logging");
// Grid columns 1 to 4, in order. Each is the base of a settings key that takes the row as an
// index, so row 3, column 2 is "CNCFilNavn[3]".
const QStringList GridKeys{QStringLiteral("CNCMappeNavn"), QStringLiteral("CNCFilNavn"),
                           QStringLiteral("KELKatalog"), QStringLiteral("FilType")};
// Window widths in pixels. The Logging tab needs room for the grid's columns (20 + 3 × 128 + 42 =
// 446) plus margins.
const int LoggingTabWidth = 490;
const int OtherTabWidth = 328;

// The grid's folder column names a PC folder; the others are control names.
QString ReadGridCell(const QString &key, int row)
{
    // Rows count from 1, as the grid's Nr column does, so key "FilType" and row 5 give
    // "FilType[5]".
    const QString indexed = key + '[' + QString::number(row) + ']';
    // Only the KELKatalog column is read as a path; the others are read upper-cased. A missing key
    // leaves the cell empty.
    return key == QStringLiteral("KELKatalog") ? ReadIniPath(Logging, indexed, QString())
                                               : ReadIniUpper(Logging, indexed, QString());
}

} // namespace

// The tabs are built before anything is loaded, so every field pointer exists when AngreClick
// fills the fields.
TOppsettForm::TOppsettForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("OppsettForm"));
    setWindowTitle(QStringLiteral("Kommunikasjonsparameter"));

    m_pageControl = new QTabWidget(this);
    m_pageControl->setObjectName(QStringLiteral("PageControl"));
    // The tab order matters: PageControlChange takes the last tab to be Logging.
    m_pageControl->addTab(BuildHostTab(), QStringLiteral("Host"));
    m_pageControl->addTab(BuildMachineTab(), QStringLiteral("Machine"));
    m_pageControl->addTab(BuildDdeTab(), QStringLiteral("DDE"));
    m_pageControl->addTab(BuildDirectoriesTab(), QStringLiteral("Directories"));
    m_pageControl->addTab(BuildLoggingTab(), QStringLiteral("Logging"));

    auto *lagre = new QPushButton(QStringLiteral("Lagre"), this);
    lagre->setObjectName(QStringLiteral("Lagre"));
    auto *angre = new QPushButton(QStringLiteral("Angre"), this);
    angre->setObjectName(QStringLiteral("Angre"));
    auto *avslutt = new QPushButton(QStringLiteral("Avslutt"), this);
    avslutt->setObjectName(QStringLiteral("Avslutt"));
    connect(lagre, &QPushButton::clicked, this, &TOppsettForm::LagreClick);
    connect(angre, &QPushButton::clicked, this, &TOppsettForm::AngreClick);
    // Avslutt closes the window without saving, so any edits are lost.
    connect(avslutt, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(lagre);
    buttons->addWidget(angre);
    buttons->addStretch();
    buttons->addWidget(avslutt);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_pageControl);
    layout->addLayout(buttons);

    // FormCreate: the "Host" tab first, the window sized for it, every value loaded.
    m_pageControl->setCurrentIndex(0);
    // Sets the width for the first tab once. The signal is connected afterwards, so it handles
    // only later tab changes.
    PageControlChange();
    connect(m_pageControl, &QTabWidget::currentChanged, this, &TOppsettForm::PageControlChange);
    // Loads every value the same way the Angre button does.
    AngreClick();
}

TOppsettForm::~TOppsettForm() = default;

// Object names let tests and other code find a field by name. The field gets its parent when its
// form is placed in a page.
QLineEdit *TOppsettForm::AddField(QFormLayout *form, const QString &name, const QString &label)
{
    auto *field = new QLineEdit;
    field->setObjectName(name);
    form->addRow(label, field);
    return field;
}

QWidget *TOppsettForm::BuildHostTab()
{
    auto *page = new QWidget;
    auto *form = new QFormLayout(page);
    m_hostId = AddField(form, QStringLiteral("HostID"), QStringLiteral("HostID:"));
    m_hostPort = AddField(form, QStringLiteral("HostPort"), QStringLiteral("HostPort:"));
    return page;
}

QWidget *TOppsettForm::BuildMachineTab()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    auto *form = new QFormLayout;
    m_machineId = AddField(form, QStringLiteral("MachineID"), QStringLiteral("MachineID:"));
    m_machinePort = AddField(form, QStringLiteral("MachinePort"), QStringLiteral("MachinePort:"));
    m_machineIp = AddField(form, QStringLiteral("MachineIP"), QStringLiteral("MachineIP:"));
    layout->addLayout(form);

    auto *control = new QGroupBox(QStringLiteral("Styringstype"));
    m_s840dsl = new QCheckBox(QStringLiteral("840D Solution Line"), control);
    m_s840dsl->setObjectName(QStringLiteral("S840DSL"));
    (new QVBoxLayout(control))->addWidget(m_s840dsl);
    layout->addWidget(control);

    auto *tools = new QGroupBox(QStringLiteral("Verktøydatabase"));
    auto *toolForm = new QFormLayout(tools);
    m_maskNo = AddField(toolForm, QStringLiteral("MaskNo"), QStringLiteral("MaskNo:"));
    layout->addWidget(tools);
    layout->addStretch();
    return page;
}

QWidget *TOppsettForm::BuildDdeTab()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    auto *link = new QGroupBox(QStringLiteral("DDE-link"));
    auto *linkLayout = new QVBoxLayout(link);
    auto *appForm = new QFormLayout;
    m_app = AddField(appForm, QStringLiteral("App"), QStringLiteral("Application:"));
    linkLayout->addLayout(appForm);

    auto *transfer = new QGroupBox(QStringLiteral("Programoverføring"));
    auto *transferForm = new QFormLayout(transfer);
    m_topic1 = AddField(transferForm, QStringLiteral("Topic1"), QStringLiteral("Topic:"));
    m_item1 = AddField(transferForm, QStringLiteral("Item1"), QStringLiteral("Item:"));
    linkLayout->addWidget(transfer);

    auto *toolCalculation = new QGroupBox(QStringLiteral("Verktøykalkulering"));
    auto *toolForm = new QFormLayout(toolCalculation);
    m_topic2 = AddField(toolForm, QStringLiteral("Topic2"), QStringLiteral("Topic:"));
    m_item2 = AddField(toolForm, QStringLiteral("Item2"), QStringLiteral("Item:"));
    linkLayout->addWidget(toolCalculation);

    layout->addWidget(link);
    layout->addStretch();
    return page;
}

QWidget *TOppsettForm::BuildDirectoriesTab()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    auto *form = new QFormLayout;
    m_kelDir = AddField(form, QStringLiteral("KelDir"), QStringLiteral("Read:"));
    m_kelDir2 = AddField(form, QStringLiteral("KelDir2"), QStringLiteral("Punch:"));
    m_cimbusDir = AddField(form, QStringLiteral("CimbusDir"), QStringLiteral("Cimbus:"));
    m_tempDir = AddField(form, QStringLiteral("TempDir"), QStringLiteral("Temp:"));
    m_serviceDir = AddField(form, QStringLiteral("ServiceDir"), QStringLiteral("Service:"));
    layout->addLayout(form);

    auto *names = new QGroupBox(QStringLiteral("Filenames"));
    auto *nameForm = new QFormLayout(names);
    m_nomFil = AddField(nameForm, QStringLiteral("NomFil"), QStringLiteral("NomFile, Cimbus:"));
    m_oeeLoggFil = AddField(nameForm, QStringLiteral("OEELoggFil"), QStringLiteral("OEE log file:"));
    layout->addWidget(names);
    layout->addStretch();
    return page;
}

QWidget *TOppsettForm::BuildLoggingTab()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    auto *form = new QFormLayout;
    m_filtype1Tid = AddField(form, QStringLiteral("Filtype1Tid"), QStringLiteral("Filtype1Tid (DTTMM):"));
    m_sistedato = AddField(form, QStringLiteral("Sistedato"), QStringLiteral("Sistedato:"));
    layout->addLayout(form);

    // LoggRows rows and five columns: the Nr column and then one column for each grid key.
    m_loggGrid = new QTableWidget(LoggRows, 1 + int(GridKeys.size()));
    m_loggGrid->setObjectName(QStringLiteral("LoggGrid"));
    m_loggGrid->setHorizontalHeaderLabels(QStringList{QStringLiteral("Nr")} + GridKeys);
    m_loggGrid->verticalHeader()->hide();
    m_loggGrid->horizontalHeader()->setMinimumSectionSize(20);
    // One width per column. This array must stay as long as 1 + GridKeys.size(), because the loop
    // indexes it by column.
    const int widths[] = {20, 128, 128, 128, 42};
    for (int column = 0; column < m_loggGrid->columnCount(); ++column)
        m_loggGrid->setColumnWidth(column, widths[column]);
    // The Nr cells are read-only and numbered from 1. The other cells are created only when
    // SetGridCell first writes them.
    for (int row = 1; row <= LoggRows; ++row) {
        auto *number = new QTableWidgetItem(QString::number(row));
        number->setFlags(number->flags() & ~Qt::ItemIsEditable);
        m_loggGrid->setItem(row - 1, 0, number);
    }
    layout->addWidget(m_loggGrid);
    return page;
}

QString TOppsettForm::GridCell(int row, int column) const
{
    // The row counts from 1 and the column from 0, where column 0 is Nr. A cell that was never
    // created reads as empty.
    const QTableWidgetItem *item = m_loggGrid->item(row - 1, column);
    return item ? item->text() : QString();
}

void TOppsettForm::SetGridCell(int row, int column, const QString &text)
{
    // Creates the item when it is missing, so loading also works on cells that have never been
    // filled.
    QTableWidgetItem *item = m_loggGrid->item(row - 1, column);
    if (item)
        item->setText(text);
    else
        m_loggGrid->setItem(row - 1, column, new QTableWidgetItem(text));
}

// Discards every edit by reading both the Cimbus and the Logging values again.
void TOppsettForm::AngreClick()
{
    LoadCimbus();
    LoadLogging();
}

void TOppsettForm::LoadCimbus()
{
    ShowParameters(ReadCommParameters());
}

void TOppsettForm::ShowParameters(const CommParameters &p)
{
    m_hostId->setText(p.hostId);
    m_hostPort->setText(p.hostPort);
    m_machineId->setText(p.machineId);
    m_machinePort->setText(p.machinePort);
    m_machineIp->setText(p.machineIp);
    m_s840dsl->setChecked(p.is840DSL);
    m_maskNo->setText(p.maskNo);
    m_app->setText(p.ddeApplication);
    m_topic1->setText(p.topic1);
    m_item1->setText(p.item1);
    m_topic2->setText(p.topic2);
    m_item2->setText(p.item2);
    m_kelDir->setText(p.sourceFolder);
    m_kelDir2->setText(p.punchbackFolder);
    m_cimbusDir->setText(p.controlFolder);
    m_tempDir->setText(p.tempFolder);
    m_serviceDir->setText(p.serviceFolder);
    m_nomFil->setText(p.nominalFile);
    m_oeeLoggFil->setText(p.oeeFile);
}

CommParameters TOppsettForm::ShownParameters() const
{
    CommParameters p;
    p.hostId = m_hostId->text();
    p.hostPort = m_hostPort->text();
    p.machineId = m_machineId->text();
    p.machinePort = m_machinePort->text();
    p.machineIp = m_machineIp->text();
    p.is840DSL = m_s840dsl->isChecked();
    p.maskNo = m_maskNo->text();
    p.ddeApplication = m_app->text();
    p.topic1 = m_topic1->text();
    p.item1 = m_item1->text();
    p.topic2 = m_topic2->text();
    p.item2 = m_item2->text();
    p.sourceFolder = m_kelDir->text();
    p.punchbackFolder = m_kelDir2->text();
    p.controlFolder = m_cimbusDir->text();
    p.tempFolder = m_tempDir->text();
    p.serviceFolder = m_serviceDir->text();
    p.nominalFile = m_nomFil->text();
    p.oeeFile = m_oeeLoggFil->text();
    return p;
}

void TOppsettForm::LoadLogging()
{
    // A missing Filtype1Tid shows "71200".
    m_filtype1Tid->setText(ReadIniUpper(Logging, QStringLiteral("Filtype1Tid"), QStringLiteral("71200")));
    // A missing SisteDato shows AppClock's current time, formatted as day.month.year
    // hours:minutes:seconds.
    const QString now = AppClock().Now().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    m_sistedato->setText(ReadIniUpper(Logging, QStringLiteral("SisteDato"), now));
    // Fills all 20 × 4 data cells row by row. Missing keys leave cells empty.
    for (int row = 1; row <= LoggRows; ++row) {
        for (int column = 1; column <= int(GridKeys.size()); ++column)
            SetGridCell(row, column, ReadGridCell(GridKeys.at(column - 1), row));
    }
}

void TOppsettForm::LagreClick()
{
    // Both writes run even when the first one fails, so a partial failure still saves whatever
    // could be written. The message then names the settings file.
    const bool cimbusSaved = WriteCommParameters(ShownParameters());
    const bool loggingSaved = SaveLogging();
    if (!cimbusSaved || !loggingSaved) {
        ShowMessageBox(QStringLiteral("Lagre"),
                       QStringLiteral("Innstillingene kunne ikke lagres i ") + SettingsFilePath(), this);
        return;
    }
    // Reached only when both writes succeeded. The operator is told that the new values take
    // effect only after a restart.
    emit Saved();
    AskOperator(QStringLiteral("Lagre"), QStringLiteral("Restart programmet for å aktivere nye innstillinger!"),
                MbOk | MbIconInformation, this);
}

bool TOppsettForm::SaveLogging()
{
    bool saved = WriteIniString(Logging, QStringLiteral("Filtype1Tid"), m_filtype1Tid->text());
    // Keeping "saved" on the right of && makes each write run whatever happened before.
    saved = WriteIniString(Logging, QStringLiteral("SisteDato"), m_sistedato->text()) && saved;
    // A row is written while the row above it names a folder; row 1 always is.
    for (int row = 1; row <= LoggRows; ++row) {
        // A row is skipped when the row above it has an empty CNCMappeNavn, which is column 1. For
        // example, when row 2's folder is empty, rows 3 to 20 are not written, and whatever keys
        // they already have stay in the file.
        if (row > 1 && GridCell(row - 1, 1).isEmpty())
            continue;
        for (int column = 1; column <= int(GridKeys.size()); ++column) {
            // Builds the same key that ReadGridCell reads, for example "KELKatalog[4]".
            const QString key = GridKeys.at(column - 1) + '[' + QString::number(row) + ']';
            saved = WriteIniString(Logging, key, GridCell(row, column)) && saved;
        }
    }
    return saved;
}

void TOppsettForm::PageControlChange()
{
    // The last tab counts as the Logging tab. The height stays as it is; only the width changes.
    const bool logging = m_pageControl->currentIndex() == m_pageControl->count() - 1;
    resize(logging ? LoggingTabWidth : OtherTabWidth, height());
}

} // namespace zelt
