/*
 * Runs the tool needs dialog for one machine: when shown it lists the ready pallets of the queue
 * for the machine's station, loads the tool descriptions from the library and shows the magazine
 * stock. Kalkuler takes the ticked pallets, plus the one in the machine if the operator agrees,
 * computes the needs in the database and fills the shortfall, stock and needs tabs. The shortfall
 * rows are kept for Utskrift. Les magasin asks the control for its magazine file through a
 * ToolDataSource, waits for it and rebuilds the stock from it. A timer runs the pallet priority
 * update every hour when the ini file turns it on. SetDatabase, SetToolDataSource and SetMachine
 * must come before the window is shown, or it stays empty.
 */
#include "ZeltMag.h"

#include "Clock.h"
#include "Common.h"
#include "Cursor.h"
#include "DBUtil.h"
#include "LinePrint.h"
#include "Operator.h"
#include "PalettQ.h"
#include "Telegram.h"
#include "TempKat.h"
#include "Util.h"
#include "ZeltMag2.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace zelt {

namespace {

// The form that ToolMagForm() returns. The first form constructed claims it and only that form's
// destructor clears it, so a later form never replaces it.
TToolMagForm *instance = nullptr;

// How often the magazine read checks the job state while it waits.
const int PollMs = 100;
const QString ProgramSection = QStringLiteral("Program");

// A read-only grid with the columns TNo, count and description that selects whole rows;
// ShowToolList fills it.
QTableWidget *NewToolGrid(const QString &name, QWidget *parent)
{
    auto *grid = new QTableWidget(0, 3, parent);
    grid->setObjectName(name);
    grid->setHorizontalHeaderLabels({QStringLiteral("TNo"), QStringLiteral("Antall"), QStringLiteral("Beskrivelse")});
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->setColumnWidth(0, 70);
    grid->setColumnWidth(1, 70);
    return grid;
}

QTableWidgetItem *NumberItem(int value)
{
    auto *item = new QTableWidgetItem(QString::number(value));
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

QPushButton *NewButton(const QString &name, const QString &text, const QString &hint, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setToolTip(hint);
    return button;
}

} // namespace

TToolMagForm::TToolMagForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ToolMagForm"));
    setWindowTitle(QStringLiteral("Verktøybehov for deler i kø"));
    BuildWindow();
    // FormCreate starts the timer that BuildWindow creates, so it must come second.
    FormCreate();
    if (!instance)
        instance = this;
}

TToolMagForm::~TToolMagForm()
{
    if (instance == this)
        instance = nullptr;
}

void TToolMagForm::BuildWindow()
{
    auto *left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("Deler som er klar til kjøring"), this));
    m_paletter = new QListWidget(this);
    m_paletter->setObjectName(QStringLiteral("Paletter"));
    left->addWidget(m_paletter, 1);

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("ToolPageControl"));
    m_mangler = NewToolGrid(QStringLiteral("TabMangler"), m_pages);
    m_magasin = NewToolGrid(QStringLiteral("TabMagasin"), m_pages);
    m_toolbehov = NewToolGrid(QStringLiteral("TabToolbehov"), m_pages);
    m_pages->addTab(m_mangler, QStringLiteral("Verktøy som mangler"));
    m_pages->addTab(m_magasin, QStringLiteral("Verktøy i magasin"));
    m_pages->addTab(m_toolbehov, QStringLiteral("Verktøybehov"));

    auto *kalkuler = NewButton(QStringLiteral("Kalkuler"), QStringLiteral("Kalkuler"),
                               QStringLiteral("Kalkulerer verktøybehovet for avhukede deler"), this);
    m_lesMagasin = NewButton(QStringLiteral("LesMagasin"), QStringLiteral("Les magasin"),
                             QStringLiteral("Leser magasinet, bør bare brukes når maskinen ikke kjører"), this);
    auto *utskrift = NewButton(QStringLiteral("Utskrift"), QStringLiteral("Utskrift av manglende verktøy"), QString(), this);
    auto *lukk = NewButton(QStringLiteral("Lukk"), QStringLiteral("Lukk"), QString(), this);
    connect(kalkuler, &QPushButton::clicked, this, &TToolMagForm::KalkulerClick);
    connect(m_lesMagasin, &QPushButton::clicked, this, &TToolMagForm::LesMagasinClick);
    connect(utskrift, &QPushButton::clicked, this, &TToolMagForm::UtskriftClick);
    connect(lukk, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    for (QPushButton *button : {kalkuler, m_lesMagasin, utskrift})
        buttons->addWidget(button);
    buttons->addStretch(1);
    buttons->addWidget(lukk);

    auto *columns = new QHBoxLayout;
    columns->addLayout(left, 1);
    columns->addWidget(m_pages, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(columns, 1);
    layout->addLayout(buttons);
    resize(1180, 560);

    // Created stopped; only FormCreate starts it, and only when [Program] AutoPrioritet is set.
    m_prioritetTimer = new QTimer(this);
    m_prioritetTimer->setObjectName(QStringLiteral("PrioritetTimer"));
    m_prioritetTimer->setInterval(PriorityIntervalMs);
    connect(m_prioritetTimer, &QTimer::timeout, this, &TToolMagForm::PrioritetTimerTimer);
}

void TToolMagForm::FormCreate()
{
    if (ReadIniBool(ProgramSection, QStringLiteral("AutoPrioritet"), false))
        m_prioritetTimer->start();
}

void TToolMagForm::SetMachine(int maskNo, int libraryMaskNo, int machineStation)
{
    m_maskNo = maskNo;
    m_libraryMaskNo = libraryMaskNo;
    m_machineStation = machineStation;
}

void TToolMagForm::ShowToolNeeds()
{
    // Modality is set before show(), because Qt applies a new modality to a window that is already
    // visible only when it is shown again.
    setWindowModality(Qt::ApplicationModal);
    show();
    raise();
}

void TToolMagForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TToolMagForm::done(int result)
{
    // Every way of closing the window (Lukk, Escape, accept) passes through done, so the grids and
    // the kept shortfall are emptied each time.
    FormClose();
    QDialog::done(result);
}

void TToolMagForm::FormShow()
{
    setWindowTitle(QStringLiteral("Verktøybehov for deler i kø - M") + QString::number(m_maskNo));
    m_pages->setCurrentIndex(0);
    m_paletter->clear();
    // With automatic priority on, each opening also runs the priority update once before the queue
    // is read, besides the hourly tick.
    if (m_prioritetTimer->isActive())
        PrioritetTimerTimer();
    // Without a database the window opens with an empty list and empty grids.
    if (!m_database)
        return;
    FillPalletList();
    LoadDescriptions();
    ShowToolList(m_magasin, StockSql(m_maskNo));
}

void TToolMagForm::FormClose()
{
    ClearToolLists();
}

void TToolMagForm::FillPalletList()
{
    auto queue = OpenQueueQuery(m_database->InternBase);
    RunOrder order(*queue);
    // Walks the run order for this station until an entry comes back with found false.
    for (RunOrderEntry entry = order.FirstReadyPallet(m_machineStation); entry.found; entry = order.NextReadyPallet()) {
        auto *item = new QListWidgetItem(entry.text, m_paletter);
        item->setData(Qt::UserRole, entry.palett);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // Pallets meant for this machine, or for no machine (maskNo 0), start ticked. Those for
        // other machines start unticked.
        item->setCheckState(entry.maskNo == m_maskNo || entry.maskNo == 0 ? Qt::Checked : Qt::Unchecked);
    }
}

void TToolMagForm::LoadDescriptions()
{
    auto library = NewQueryFromIni(SettingsFilePath(), QStringLiteral("Tools"), ToolDescriptions::Sql(m_libraryMaskNo));
    // A library that cannot be reached has been reported by the connection already.
    QString error;
    if (library->Conn().IsOpen() && !m_descriptions.Load(*library, error))
        Report(QStringLiteral("Verktøybibliotek"), QStringLiteral("Kan ikke lese verktøybeskrivelser:\n") + error);
}

// The rows go into the caller's vector when one is given, which is how the shortfall is kept for
// printing, and into a local one otherwise. The grid is emptied first, so a failed read leaves it
// empty and reports the error.
void TToolMagForm::ShowToolList(QTableWidget *grid, const QString &sql, std::vector<ToolCount> *rows)
{
    std::vector<ToolCount> read;
    std::vector<ToolCount> &target = rows ? *rows : read;
    QString error;
    grid->setRowCount(0);
    if (!ReadToolCounts(m_database->InternBase, sql, m_descriptions, target, error)) {
        Report(QStringLiteral("Verktøybehov"), QStringLiteral("Kan ikke lese verktøylisten:\n") + error);
        return;
    }
    grid->setRowCount(int(target.size()));
    for (int row = 0; row < int(target.size()); ++row) {
        grid->setItem(row, 0, NumberItem(target[size_t(row)].TNo));
        grid->setItem(row, 1, NumberItem(target[size_t(row)].Antall));
        grid->setItem(row, 2, new QTableWidgetItem(target[size_t(row)].Beskrivelse));
    }
}

void TToolMagForm::ClearToolLists()
{
    for (QTableWidget *grid : {m_mangler, m_magasin, m_toolbehov})
        grid->setRowCount(0);
    m_shortfall.clear();
}

QList<int> TToolMagForm::PalletsToCalculate()
{
    QList<int> pallets;
    // The pallet with status 1 that stands at this machine's station as its destination. A result
    // of 0 or less is taken to mean that no pallet is in the machine.
    const int inMachine = m_database->SelectInt(
        QStringLiteral("Select Palett From Palett Where Status = 1 AND BufferNaa = ") + QString::number(m_machineStation)
        + QStringLiteral(" AND BufferNaa = BufferTil"));
    if (inMachine > 0
        && AskOperator(QStringLiteral("Kalkuler verktøybehov"),
                       QStringLiteral("Ta med verktøybehovet til paletten som står i maskinen?"),
                       MbYesNo | MbIconQuestion, this) == IdYes)
        pallets << inMachine;
    // Then every ticked pallet, by the number FillPalletList stored under Qt::UserRole.
    for (int row = 0; row < m_paletter->count(); ++row) {
        const QListWidgetItem *item = m_paletter->item(row);
        if (item->checkState() == Qt::Checked)
            pallets << item->data(Qt::UserRole).toInt();
    }
    return pallets;
}

void TToolMagForm::KalkulerClick()
{
    if (!m_database)
        return;
    const QList<int> pallets = PalletsToCalculate();
    if (pallets.isEmpty()) {
        Report(QStringLiteral("Kalkuler"), QStringLiteral("Kan ikke kalkulere manglende verktøy.\nHuk av hva som skal kjøres!"));
        return;
    }
    QString error;
    {
        // The cursor is scoped so that the wait cursor is gone before any message box below opens.
        CursorOverride wait(Qt::WaitCursor);
        // The old results go first, so a failed calculation shows empty grids and leaves no stale
        // shortfall to print.
        ClearToolLists();
        if (CalculateToolNeeds(m_database->InternBase, m_maskNo, pallets, error)) {
            ShowToolList(m_mangler, ShortfallSql(m_maskNo), &m_shortfall);
            ShowToolList(m_magasin, StockSql(m_maskNo));
            ShowToolList(m_toolbehov, NeedsSql(pallets, m_maskNo));
        }
    }
    if (!error.isEmpty()) {
        Report(QStringLiteral("Kalkuler"), QStringLiteral("Kan ikke kalkulere verktøybehovet:\n") + error);
        return;
    }
    // The count is the number of rows read into the shortfall tab.
    Report(QStringLiteral("Verktøybehov"), QString::number(m_shortfall.size()) + QStringLiteral(" verktøy mangler"));
}

bool TToolMagForm::MagazineReadRunning() const
{
    // The disabled button is the running flag: LesMagasinClick disables it for the whole wait and
    // enables it again at the end.
    return !m_lesMagasin->isEnabled();
}

void TToolMagForm::LesMagasinClick()
{
    if (!m_database || !m_toolData)
        return;
    // A new read starts only from the inactive state, so a job still in progress elsewhere is not
    // disturbed.
    if (m_toolData->ToolDataState() != JobInactive) {
        Report(QStringLiteral("Les magasin"), QStringLiteral("Reservert, prøv igjen senere!"));
        return;
    }
    int state = JobInactive;
    {
        CursorOverride wait(Qt::WaitCursor);
        m_lesMagasin->setEnabled(false);
        m_toolData->RequestToolData();
        // Whatever state the request is left in, the read ends after the time-out.
        AppClock().WaitFor(
            [this] {
                const int now = m_toolData->ToolDataState();
                return now == JobDone || now == JobFailed;
            },
            MagazineReadTimeoutMs, PollMs);
        // Read again after the wait: after a time-out it is neither done nor failed, and that
        // number is what the report shows.
        state = m_toolData->ToolDataState();
    }
    if (state != JobDone)
        Report(QStringLiteral("Lese magasin"), QStringLiteral("Kan ikke lese magasin, status = ") + QString::number(state));
    else
        RebuildFromToolFile();
    // The stock grid is refreshed whatever the outcome, so it always shows what the database now
    // holds.
    ShowToolList(m_magasin, StockSql(m_maskNo));
    // Back to idle in every case, so that the next read passes the inactive check above.
    m_toolData->SetToolDataIdle();
    m_lesMagasin->setEnabled(true);
}

void TToolMagForm::RebuildFromToolFile()
{
    const QString file = m_toolData->ToolDataFile();
    // A done job with no file at the given path is reported with that path, and the stock is left
    // untouched.
    if (!QFileInfo::exists(file)) {
        Report(QStringLiteral("Verktøyfil eksisterer ikke"), file);
        return;
    }
    QString error;
    if (!RebuildMachineInventory(*m_database, m_maskNo, file, error))
        Report(QStringLiteral("Lese magasin"), QStringLiteral("Kan ikke bygge opp verktøybeholdningen:\n") + error);
}

QString TToolMagForm::PrintoutPdfPath() const
{
    // The name holds the machine number and the time to the second, so printouts made in different
    // seconds never overwrite each other.
    return TempFolder() + QStringLiteral("Manglende verktøy M") + QString::number(m_maskNo)
           + AppClock().Now().toString(QStringLiteral(" yyyy-MM-dd HHmmss")) + QStringLiteral(".pdf");
}

void TToolMagForm::UtskriftClick()
{
    // Prints the shortfall from the last calculation. Before any calculation, or after the window
    // was closed, the list is empty.
    const QStringList lines = ShortfallPrintLines(m_maskNo, AppClock().Now(), m_shortfall);
    const PrintOutcome outcome = PrintOnDefaultPrinter(lines, windowTitle(), PrintoutPdfPath());
    if (!outcome.ok)
        Report(QStringLiteral("Utskrift"), QStringLiteral("Utskriften feilet:\n") + outcome.errorText);
    else if (!outcome.pdfFile.isEmpty())
        Report(QStringLiteral("Utskrift"),
               QStringLiteral("Ingen skriver er satt opp. Utskriften er lagret som PDF-fil:\n") + outcome.pdfFile);
}

bool TToolMagForm::UpdatePriorities(bool dayShift)
{
    // False without a database. The timer then logs nothing, because its warning needs the
    // database.
    return m_database && zelt::UpdatePriorities(m_database->Command, dayShift);
}

// Runs on each hourly tick and once on each opening while the timer is active; IsDayShift picks
// the rule from the current time.
void TToolMagForm::PrioritetTimerTimer()
{
    // Nobody waits at the screen for the hourly update: a failure is logged, the queue
    // keeps its old order and the next tick tries again.
    if (!UpdatePriorities(IsDayShift(AppClock().Now().time())) && m_database)
        qWarning("Pallet priority update failed: %s", qPrintable(m_database->Command.LastError()));
}

void TToolMagForm::Report(const QString &caption, const QString &text)
{
    ShowMessageBox(caption, text, this);
}

// The first form constructed, until it is destroyed; nullptr otherwise.
TToolMagForm *ToolMagForm()
{
    return instance;
}

} // namespace zelt
