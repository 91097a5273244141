/*
 * Runs the main window of one machine cell. It draws a picture of four stations by tag (1 machine
 * spindle, 2 mounting, 3 buffer, 4 the changer), a control column and a bar of buttons.
 * Construction builds the widgets and opens the database queries. The first show defers FormShow
 * to a zero timer, which wires the linked windows, synchronises pallets and starts the timers.
 * Redraws come from a one-minute picture timer, a one-second status timer and CellAutomation
 * notifications, which are batched by a single-shot timer. Dragging a pallet either rewrites its
 * database row or asks the automation to move it, and m_busy keeps clicks out during waits.
 * Closing runs FormClose once and stops everything.
 */
#include "TornellU.h"

#include "BufferDB.h"
#include "BusyWait.h"
#include "CIMBUS_TLB.h"
#include "CellAutomation.h"
#include "CellRules.h"
#include "CellSettings.h"
#include "CellEngine.h"
#include "CellStart.h"
#include "MachineAutomation.h"
#include "MachineLink.h"
#include "Clock.h"
#include "Common.h"
#include "Cursor.h"
#include "DBUtil.h"
#include "Lager.h"
#include "MailUnit.h"
#include "MaskTid.h"
#include "Operator.h"
#include "OperatingMode.h"
#include "OperatorDialog.h"
#include "OrdreOpr.h"
#include "Palett.h"
#include "PalettB.h"
#include "PalettDB.h"
#include "PalettNr.h"
#include "PalettQ.h"
#include "ProdDB.h"
#include "KelHent.h"
#include "RegDel.h"
#include "Routing.h"
#include "RunMode.h"
#include "SAP.h"
#include "ScreenFit.h"
#include "ScreenSaver.h"
#include "SapModul.h"
#include "SupvMask.h"
#include "Telegram.h"
#include "Util.h"
#include "ZeltCtrl.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>
#include <optional>

namespace zelt {

namespace {

// The base window title; FormShow appends " - M" and the machine text once the cell is known.
const QString Caption = QStringLiteral("Tornell maskinsupervisor");
// Serves both as the first status text and as the caption's state until RedrawMachineStatus
// reports a reason.
const QString NotActivatedYet = QStringLiteral("Ikke aktivert enda");

// One minute in milliseconds, passed through ScaledInterval before the picture timer uses it.
constexpr int PictureInterval = 60000;
// How long pallet-only notifications are gathered before one combined redraw of the cell.
constexpr int NotificationPauseMs = 500;
constexpr int ControlColumnWidth = 340;

QString DateTimeLabel(const QDateTime &time)
{
    // Two-digit day and month, four-digit year, then hours and minutes; the seconds are dropped.
    return time.toString(QStringLiteral("dd.MM.yyyy hh:mm"));
}

// A date-time counts as real when it lies more than ten days after the date origin
// of the database's day numbers (30.12.1899).
bool IsRealDate(const QDateTime &time)
{
    // Invalid values are rejected first. Otherwise the day count must exceed ten, so a value ten
    // days past the origin reads as no time and one eleven days past counts.
    static const QDateTime origin(QDate(1899, 12, 30), QTime(0, 0));
    return time.isValid() && origin.daysTo(time) > 10;
}

} // namespace

TTornellForm::TTornellForm(TDBModule &database, QWidget *parent) : QMainWindow(parent), m_database(database)
{
    setObjectName(QStringLiteral("TornellForm"));
    m_caption = Caption;
    // BuildWindow must come first, because FormCreate fills m_picture and hides or shows m_dbTest,
    // both of which it creates.
    BuildWindow();
    FormCreate();
    UpdateCaption();
    RestoreMainWindowPlace(*this);
    // Every other window of the supervisor opens over this one and must fit the screen too.
    qApp->installEventFilter(new ScreenFit(this, this));
    // A call that waits on SAP or an FTP server shows so, and no click made meanwhile
    // acts later.
    new BusyWait(this);
}

TTornellForm::~TTornellForm()
{
    // The timers must not fire into a window whose queries are gone.
    m_bildeTimer->stop();
    m_statusTextTimer->stop();
}

void TTornellForm::SetLinks(const TornellLinks &links)
{
    // SetLinks may be called again. The previous connections are cut first, so the tool status and
    // barcode handlers are never connected twice.
    m_links = links;
    disconnect(m_toolStatusConnection);
    if (m_links.rules) {
        m_toolStatusConnection = connect(m_links.rules, &CellRules::ToolStatus, this,
                                         [this](const QString &text) { SetCaptionStatus(true, text); });
    }
    // Without a mounting station to take it, the barcode stays in its field.
    disconnect(m_barcodeConnection);
    if (m_links.mountingStation) {
        m_barcodeConnection = connect(m_controlFrame, &TZeltCtrlFrame::BarcodeTransferRequested, this,
                                      [this](int choice, const QString &barcode) {
                                          // After the barcode goes to the mounting station's
                                          // document frame, station tag 2 is redrawn and the
                                          // queries are closed.
                                          m_links.mountingStation->DocumentFrame()->TransferBarcodeFrom(choice, barcode);
                                          RedrawStation(2, true);
                                      });
    }
}

// ---- Window ------------------------------------------------------------------------------

void TTornellForm::BuildWindow()
{
    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("Hovedpanel"));
    auto *outer = new QVBoxLayout(central);
    outer->setContentsMargins(6, 6, 6, 6);

    auto *upper = new QHBoxLayout;
    m_picture = new CellPicture(*this, central);
    upper->addWidget(m_picture, 1);

    // The column beside the picture is narrow enough for the picture and the column to
    // share a 1024 pixel wide screen.
    auto *columnWidget = new QWidget(central);
    columnWidget->setObjectName(QStringLiteral("Kontrollkolonne"));
    columnWidget->setFixedWidth(ControlColumnWidth);
    auto *column = new QVBoxLayout(columnWidget);
    column->setContentsMargins(0, 0, 0, 0);
    m_controlFrame = new TZeltCtrlFrame(columnWidget);
    m_controlFrame->setFrameShape(QFrame::StyledPanel);
    column->addWidget(m_controlFrame);
    m_manuellOrdre = new QPushButton(QStringLiteral("SAP utilgjengelig - Manuell registrering av ordre"), columnWidget);
    m_manuellOrdre->setObjectName(QStringLiteral("ManuellOrdre"));
    connect(m_manuellOrdre, &QPushButton::clicked, this, [this] { ManuellOrdreClick(); });
    column->addWidget(m_manuellOrdre);
    // The warning list starts hidden; ShowWarnings shows it only while there are lines. Without
    // focus, it never takes key input from the control frame.
    m_mldBox = new QListWidget(columnWidget);
    m_mldBox->setObjectName(QStringLiteral("MldBox"));
    QFont warningFont = m_mldBox->font();
    warningFont.setBold(true);
    warningFont.setPointSize(warningFont.pointSize() + 2);
    m_mldBox->setFont(warningFont);
    m_mldBox->setStyleSheet(QStringLiteral("QListWidget { color: #b00000; border: 2px solid #b00000; }"));
    m_mldBox->setFocusPolicy(Qt::NoFocus);
    m_mldBox->hide();
    m_mldBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A long warning wraps onto the next line instead of hiding behind a scroll bar.
    m_mldBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_mldBox->setWordWrap(true);
    m_mldBox->setTextElideMode(Qt::ElideNone);
    // Adjust re-lays out the items on resize, so the word-wrapped lines rewrap to the column
    // width.
    m_mldBox->setResizeMode(QListView::Adjust);
    column->addWidget(m_mldBox);
    column->addStretch();
    upper->addWidget(columnWidget);
    outer->addLayout(upper, 1);

    auto *bar = new QHBoxLayout;
    AddBarButton(bar, "EMail", QStringLiteral("EMail"), &TTornellForm::EMailClick);
    AddBarButton(bar, "Database", QStringLiteral("Database"), &TTornellForm::DatabaseClick);
    AddBarButton(bar, "Tabeller", QStringLiteral("Tabeller"), &TTornellForm::TabellerClick);
    AddBarButton(bar, "Paletter", QStringLiteral("Paletter"), &TTornellForm::PaletterClick);
    AddBarButton(bar, "OppdaterPaletter", QStringLiteral("Oppdater paletter"), &TTornellForm::OppdaterPaletterClick);
    AddBarButton(bar, "Cimbus", QStringLiteral("Cimbus"), &TTornellForm::CimbusClick);
    // The button is kept so FormCreate can show it only in test mode and DbTestClick can write the
    // connection state into its text.
    m_dbTest = AddBarButton(bar, "DBTest", QStringLiteral("DB-Test"), &TTornellForm::DbTestClick);
    bar->addStretch();
    AddBarButton(bar, "Avslutt", QStringLiteral("Avslutt"), &TTornellForm::AvsluttClick);
    outer->addLayout(bar);
    setCentralWidget(central);

    connect(m_picture->DelDemontert(), &QPushButton::clicked, this, [this] { DelDemontertClick(); });
    connect(m_picture->FiksturUt(), &QPushButton::clicked, this, [this] { FiksturUtClick(); });
    connect(m_picture->TestdelMontert(), &QPushButton::clicked, this, [this] { TestdelMontertClick(); });
    connect(m_picture->Sap(), &QPushButton::clicked, this, [this] { SapClick(); });
    m_picture->Machine()->SetDoubleClickHandler([this] { MachineDoubleClick(); });
    m_picture->Magazine()->SetDoubleClickHandler([this] { MagazineDoubleClick(); });

    // Each request from the control frame is forwarded only when the matching link has been set
    // through SetLinks; otherwise the click does nothing.
    connect(m_controlFrame, &TZeltCtrlFrame::LinksRequested, this, [this] {
        if (m_links.linkWindow)
            m_links.linkWindow();
    });
    connect(m_controlFrame, &TZeltCtrlFrame::MachineDataRequested, this, [this](int machine) {
        if (m_links.machineData)
            m_links.machineData(machine);
    });
    connect(m_controlFrame, &TZeltCtrlFrame::RegisterPartRequested, this, [this] {
        if (m_links.registerPart)
            m_links.registerPart->Open();
    });
    connect(m_controlFrame, &TZeltCtrlFrame::StorageOverviewRequested, this, [this] {
        if (m_links.storageOverview)
            m_links.storageOverview->ShowStorageOverview();
    });

    m_bildeTimer = new QTimer(this);
    m_bildeTimer->setObjectName(QStringLiteral("BildeTimer"));
    m_bildeTimer->setInterval(ScaledInterval(PictureInterval));
    connect(m_bildeTimer, &QTimer::timeout, this, [this] { BildeTimerTimer(); });
    // The machine status text follows the link, the mode and the synchronisation, which
    // change without a telegram; reading them costs nothing.
    m_statusTextTimer = new QTimer(this);
    m_statusTextTimer->setInterval(1000);
    connect(m_statusTextTimer, &QTimer::timeout, this, &TTornellForm::RedrawMachineStatus);
    statusBar()->setObjectName(QStringLiteral("Statuslinje"));
    // A single-shot timer, so CellNotification can start one pause and all pallet changes within
    // it end in one RedrawCell.
    m_cellRedrawTimer = new QTimer(this);
    m_cellRedrawTimer->setSingleShot(true);
    m_cellRedrawTimer->setInterval(NotificationPauseMs);
    connect(m_cellRedrawTimer, &QTimer::timeout, this, &TTornellForm::RedrawCell);
}

// The handler is a pointer to a member function called on this window; the ASCII name becomes the
// object name, so the button can be found by name.
QPushButton *TTornellForm::AddBarButton(QLayout *bar, const char *name, const QString &text, void (TTornellForm::*handler)())
{
    auto *button = new QPushButton(text, this);
    button->setObjectName(QString::fromLatin1(name));
    connect(button, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
    bar->addWidget(button);
    return button;
}

// ---- Create --------------------------------------------------------------------------------

void TTornellForm::FormCreate()
{
    // The first exception skips the rest of this block. The checks after the catch then open
    // whatever query or command is still null.
    try {
        m_pictures = LoadCellPictures(ProgramFolder(), [this](const QString &caption, const QString &text) {
            ShowMessageBox(caption, text, this);
        });
        m_picture->SetPictures(m_pictures);
        m_cell = CurrentCellSettings();
        m_stationQuery = OpenBufferQuery(m_database.InternBase, true);
        m_command = NewCommand(m_database.InternBase);
        // Prepare needs the command made on the line above, so the order cannot change.
        CellStart::Prepare(m_database, *m_command, m_cell);
        m_palletQuery = OpenPalletQuery(false, m_database.InternBase);
        m_queueQuery = OpenQueueQuery(m_database.InternBase);
        m_captionStatus = NotActivatedYet;
        m_dbTest->setVisible(IsTestMode());
    } catch (const std::exception &error) {
        ShowMessageBox(QStringLiteral("TornellForm.Create"), QString::fromLocal8Bit(error.what()), this);
    }
    // Whatever failed above, the window keeps queries to work with.
    if (!m_stationQuery)
        m_stationQuery = OpenBufferQuery(m_database.InternBase, false);
    if (!m_command)
        m_command = NewCommand(m_database.InternBase);
    if (!m_palletQuery)
        m_palletQuery = OpenPalletQuery(false, m_database.InternBase);
    if (!m_queueQuery)
        m_queueQuery = OpenQueueQuery(m_database.InternBase);
}

// ---- Show ------------------------------------------------------------------------------------

void TTornellForm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // The handler runs only once per window. m_busy stops a second show, arriving while the
    // deferred handler is still pending, from queueing it again.
    if (m_showDone || m_busy)
        return;
    // The show handler waits for the control and may ask the operator: it runs once the
    // window is on the screen, so that the questions stand over the cell they are about.
    // Clicks meanwhile would act on a cell that is not read yet.
    m_busy = true;
    centralWidget()->setEnabled(false);
    ShowStartingText(true);
    // The zero timer runs FormShow after this show event returns, so the window is painted, greyed
    // and labelled before the long start-up begins.
    QTimer::singleShot(0, this, [this] {
        FormShow();
        ShowStartingText(false);
        centralWidget()->setEnabled(true);
        m_busy = false;
        m_showDone = true;
        emit ShowHandlerFinished();
    });
}

// The greyed window says what it waits for while the start-up reads the control.
void TTornellForm::ShowStartingText(bool shown)
{
    const QString text = QStringLiteral("Synkroniserer med styringen …");
    // The label is made on first use and reused. It is a child of the main window, not of the
    // disabled central widget.
    if (!m_startingText) {
        m_startingText = new QLabel(text, this);
        m_startingText->setObjectName(QStringLiteral("Oppstartstekst"));
        m_startingText->setAlignment(Qt::AlignCenter);
        m_startingText->setMargin(20);
        QFont font = m_startingText->font();
        font.setPointSize(font.pointSize() + 6);
        font.setBold(true);
        m_startingText->setFont(font);
        m_startingText->setStyleSheet(QStringLiteral("QLabel { background: #fff4d6; color: #1d2227; border: 2px solid #8a4b00; }"));
    }
    if (shown) {
        statusBar()->showMessage(text);
        m_startingText->adjustSize();
        // The label is centred on the window's current size each time it is shown.
        m_startingText->move(rect().center() - m_startingText->rect().center());
        m_startingText->raise();
        m_startingText->show();
    } else {
        statusBar()->clearMessage();
        m_startingText->hide();
    }
}

void TTornellForm::FormShow()
{
    try {
        // The inhibitor lives in m_screenSaver until FormClose resets it, so the screen saver is
        // held off for as long as the cell runs.
        m_screenSaver = std::make_unique<ScreenSaverInhibitor>(QCoreApplication::applicationName(), windowTitle());
        if (!m_screenSaver->Held() && !m_screenSaver->Error().isEmpty())
            qWarning("The screen saver cannot be held off: %s", qPrintable(m_screenSaver->Error()));
        TMaskinStatusForm *status = m_links.statusWindow;
        CellAutomation *automation = m_links.automation;
        if (status) {
            // The status window looks up its pallet by the spindle station (tag 1) and takes the
            // same command and pallet query as this window.
            status->SetSpindleStation(Station(1));
            status->SetCommand(m_command.get());
            status->SetPalletQuery(m_palletQuery.get());
        }
        m_controlFrame->SetOperatingMode(m_links.mode);
        m_controlFrame->PrepareControlFrame(m_cell.machineNumber, true);
        m_controlFrame->SetComment(QStringLiteral("Maskinmodus ikke valgt enda"));
        m_controlFrame->SetTime(AppClock().Now());
        // CellStart exists only when an engine is linked. Without one, the control is not opened
        // and no pallet synchronisation runs.
        std::optional<CellStart> start;
        if (m_links.engine) {
            start.emplace(*m_links.engine, m_cell);
            start->Open(*m_command);
        }
        if (m_links.palletGrid) {
            // The first choice is station 0 with value 0; tags 1 to 4 follow, each valued by its
            // station number.
            QList<QPair<QString, int>> choices{{StationName(0, m_cell.stationOffset, StationNameUse::List), 0}};
            for (int tag = 1; tag <= 4; ++tag)
                choices.append({StationName(Station(tag), m_cell.stationOffset, StationNameUse::List), Station(tag)});
            m_links.palletGrid->SetStationChoices(choices);
            // A pallet standing at one of this cell's stations is the cell's even before a
            // part registered on it names the machine (the start-up places pallets without one).
            m_links.palletGrid->SetGridFilter(
                QStringLiteral("Where MaskNo = %1 OR (BufferNaa > %2 AND BufferNaa <= %3) OR (BufferNaa = 0 AND BufferTil = 0)")
                    .arg(m_cell.machineNumber)
                    .arg(m_cell.stationOffset)
                    .arg(m_cell.stationOffset + 4));
        }
        if (m_links.rules)
            m_links.rules->EnsureCellRows();
        // The picture is drawn from the database before synchronising. It is drawn again only when
        // reconciliation took the pallets from the control.
        BildeTimerTimer();
        if (start && start->SynchronisePallets() == PalletReconciliation::TakenFromControl)
            BildeTimerTimer();
        if (m_links.palletDialog) {
            // The pallet dialog reads stations through ReadStationForDialog, so it sees the same
            // rules for missing or inactive stations as the drag checks.
            m_links.palletDialog->SetCell(m_cell.machineNumber, m_cell.stationOffset, m_palletQuery.get(), m_stationQuery.get(),
                                          [this](int tag, bool closeAfter) { return ReadStationForDialog(tag, closeAfter); });
        }
        if (TSAPForm *mounting = m_links.mountingStation) {
            // The mounting window is given station tag 2 for both of its stations. Its document
            // frame gets tag 2 and the spindle (tag 1).
            mounting->SetStations(Station(2), Station(2));
            mounting->SetPalletTable(m_palletQuery.get());
            mounting->DocumentFrame()->SetStations(Station(2), Station(1));
        }
        // The timers start only after the queries and links are wired. An exception earlier in
        // this block leaves both timers stopped.
        m_bildeTimer->start();
        if (m_links.rules)
            m_links.rules->Start();
        m_caption = Caption + QStringLiteral(" - M") + m_cell.machineText;
        UpdateCaption();
        if (m_links.mountingStation) {
            m_controlFrame->SetTransferChoices(m_links.mountingStation->DocumentFrame()->BarcodeChoiceLabels());
        }
        // UniqueConnection keeps a repeated FormShow from doubling the notification handlers.
        if (automation)
            connect(automation, &CellAutomation::CellChanged, this, &TTornellForm::CellNotification, Qt::UniqueConnection);
        if (automation)
            connect(automation, &CellAutomation::WarningsChanged, this, &TTornellForm::ShowWarnings, Qt::UniqueConnection);
        // A lost link shows at once, not first when automatic running is chosen.
        if (automation && automation->Link().CNC())
            connect(automation->Link().CNC(), &TMachine::ConnectedChanged, this, &TTornellForm::RedrawMachineStatus,
                    Qt::UniqueConnection);
        RedrawMachineStatus();
        m_statusTextTimer->start();
        // A run started for automatic running begins it as soon as the pallets agree.
        if (StartOptions().automatic && automation && automation->Machine().PalletsSynchronized())
            m_controlFrame->ChooseItem(ModeAutomatic);
    } catch (const std::exception &error) {
        ShowMessageBox(QStringLiteral("TornellForm.Show"), QString::fromLocal8Bit(error.what()), this);
    }
}

// ---- Drawing -------------------------------------------------------------------------------

StationDialogRead TTornellForm::ReadStationForDialog(int tag, bool closeAfter)
{
    // The buffer row is read first. The pallet is read only when that read succeeded and the
    // station exists and is active; otherwise the pallet fields keep their defaults and
    // palletFound stays false.
    StationDialogRead read;
    BufferState buffer;
    read.ok = ReadBuffer(*m_stationQuery, closeAfter, Station(tag), buffer);
    read.stationExists = buffer.found;
    read.active = buffer.active;
    read.stationStatus = buffer.status;
    if (read.ok && buffer.found && buffer.active) {
        StationContent content;
        read.ok = ReadStation(*m_palletQuery, closeAfter, Station(tag), content);
        read.palletFound = content.found;
        read.status = content.status;
        read.fixture = content.fikstur;
        read.pallet = content.palett;
    }
    return read;
}

void TTornellForm::ShowOrderData(OrderLabels &labels, const QString &operation, const QString &order, const QString &material)
{
    m_picture->ShowValue(labels.operasjon, operation);
    m_picture->ShowValue(labels.ordre, order);
    m_picture->ShowValue(labels.material, material);
    labels.operasjonTekst->setVisible(!operation.isEmpty());
    labels.ordreTekst->setVisible(!order.isEmpty());
    labels.materialTekst->setVisible(!material.isEmpty());
}

void TTornellForm::RedrawStation(int tag, bool closeAfter)
{
    const int station = Station(tag);
    BufferState buffer;
    StationDetails details;
    // When the station is missing, inactive or unreadable, the pallet query is not read. It is
    // still closed if closeAfter asks for it, so no query is left open.
    bool ok = ReadBuffer(*m_stationQuery, closeAfter, station, buffer);
    if (ok && buffer.found && buffer.active)
        ok = ReadStationDetails(*m_palletQuery, closeAfter, station, details);
    else if (closeAfter)
        m_palletQuery->Close();
    // Each redraw records whether the database answered, so one failed read marks the database
    // unavailable.
    m_database.SetDatabaseAvailable(ok);

    // A station without its row (the cell's rules make it) is drawn switched on.
    const bool active = buffer.active || (ok && !buffer.found);
    // The state indexes m_pictures.station. A failed read always draws the station as switched
    // off, whatever the row held.
    const int state = ok ? PalletDisplayState(active, details.found, details.fikstur, details.status) : DisplayStationOff;
    m_picture->Station(tag)->ShowState(state, m_pictures.station[state]);
    QLabel *number = m_picture->PalletNumber(tag);
    number->setText(QString::number(details.palett));
    // Pallet numbers of zero or below are never shown.
    number->setVisible(ok && details.palett > 0);

    // The remembered values are used later: m_mounting by FiksturUtClick and m_spindle by
    // MachineFacts.
    const Remembered remembered{details.palett, details.fikstur, details.individ};
    if (tag == 2) {
        m_mounting = remembered;
        ShowOrderData(m_picture->MountingOrder(), details.operasjon, details.ordre, details.material);
        // With status 1 and a fixture, all three mounting buttons are enabled. Status 0 disables
        // "part demounted", and status 2 or above disables "test part mounted".
        m_picture->DelDemontert()->setEnabled(details.status > 0);
        m_picture->FiksturUt()->setEnabled(details.fikstur > 0);
        m_picture->TestdelMontert()->setEnabled(details.status < 2);
    } else if (tag == 3) {
        m_buffer = remembered;
        ShowOrderData(m_picture->BufferOrder(), details.operasjon, details.ordre, details.material);
    } else if (tag == 1) {
        m_spindle = remembered;
        OrderLabels &labels = m_picture->MachineOrder();
        ShowOrderData(labels, details.operasjon, details.ordre, details.material);
        // Start and stop times are written only when both are real; otherwise both labels are
        // blanked.
        const bool times = IsRealDate(details.maskineringStart) && IsRealDate(details.maskineringSlutt);
        labels.start->setText(times ? DateTimeLabel(details.maskineringStart) : QString());
        labels.stopp->setText(times ? DateTimeLabel(details.maskineringSlutt) : QString());
        const bool showTimes = details.palett > 0 && state == DisplayMachiningStarted;
        for (QLabel *label : {labels.start, labels.stopp, labels.startTekst, labels.stoppTekst})
            label->setVisible(showTimes);
        // A pallet at the spindle counts as not ready unless its status is exactly 1.
        m_controlFrame->SetPalletNotReady(details.palett > 0 && details.status != 1);
    }
}

void TTornellForm::RedrawCell()
{
    // Only the last station (tag 4) closes the queries, so tags 1 to 3 read through queries that
    // stay open.
    for (int tag = 1; tag <= 4; ++tag)
        RedrawStation(tag, tag == 4);
    ShowTransport();
}

// A pallet on its way stands at no station in the database: it is drawn where it is
// shown still, or on the changer it passes, marked with where it goes, so that it never
// vanishes from the picture.
void TTornellForm::ShowTransport()
{
    // All transport marks are cleared first, so a finished transport leaves none behind.
    for (int tag = 1; tag <= 4; ++tag)
        m_picture->ShowMoving(tag, QString());
    CellAutomation *automation = m_links.automation;
    if (!automation || !automation->TransportInProgress())
        return;
    const int pallet = automation->TransportPallet();
    const int code = automation->TransportTarget();
    // The changer code maps to tag 4, and any other code is used as a tag directly. For example,
    // target 3 gives "Flyttes til" plus the buffer's name, while a target outside 1 to 4 gives
    // only "Flyttes".
    const int targetTag = code == StationChanger ? 4 : code;
    const QString text = targetTag >= 1 && targetTag <= 4
                             ? QStringLiteral("Flyttes til ") + StationName(Station(targetTag), m_cell.stationOffset, StationNameUse::CellPicture)
                             : QStringLiteral("Flyttes");
    int shownAt = 0;
    int freeTag = 0;
    // The changer is checked before the target, so it wins both as the place already showing the
    // pallet and as the first free place. A free place needs a hidden number and a station drawn
    // as holding no pallet.
    for (int tag : {4, targetTag}) {
        if (tag < 1 || tag > 4)
            continue;
        QLabel *number = m_picture->PalletNumber(tag);
        if (number->isVisible() && number->text() == QString::number(pallet))
            shownAt = tag;
        else if (!freeTag && !number->isVisible() && m_picture->Station(tag)->ShownState() == DisplayNoPallet)
            freeTag = tag;
    }
    // If neither the changer nor the target shows the pallet, any station already showing its
    // number takes the mark.
    for (int tag = 1; tag <= 4 && !shownAt; ++tag) {
        QLabel *number = m_picture->PalletNumber(tag);
        if (number->isVisible() && number->text() == QString::number(pallet))
            shownAt = tag;
    }
    // Only when no station shows the pallet is it drawn at the free place, in the state its own
    // row gives.
    if (!shownAt && freeTag) {
        const PalletPlace place = ReadPallet(*m_palletQuery, pallet);
        const int state = PalletDisplayState(true, true, place.fikstur, place.status);
        m_picture->Station(freeTag)->ShowState(state, m_pictures.station[state]);
        m_picture->PalletNumber(freeTag)->setText(QString::number(pallet));
        m_picture->PalletNumber(freeTag)->show();
        shownAt = freeTag;
    }
    if (shownAt)
        m_picture->ShowMoving(shownAt, text);
}

MachineStatusFacts TTornellForm::MachineFacts() const
{
    CellAutomation *automation = m_links.automation;
    MachineStatusFacts facts;
    // The automation link must be set; RedrawMachineStatus checks this before calling. In test
    // mode the machine counts as linked without a connection.
    const TMachine *link = automation->Link().CNC();
    facts.linked = IsTestMode() || (link && link->Connected());
    facts.machineState = automation->Machine().MachineState();
    facts.statusValue = automation->Machine().MachineStatusValue();
    facts.automatic = IsAutomatic();
    facts.synchronized = automation->Machine().PalletsSynchronized();
    facts.transport = automation->TransportInProgress();
    facts.spindlePallet = m_spindle.pallet;
    facts.spindleState = m_picture->Station(1)->ShownState();
    return facts;
}

void TTornellForm::RedrawMachineStatus()
{
    if (!m_links.automation)
        return;
    const MachineStatusShown shown = MachineStatusFor(MachineFacts());
    m_picture->ShowMachineStatusReason(shown.reason);
    // The caption is rewritten only when the reason changes, not on every one-second tick.
    if (m_cellState != shown.reason) {
        m_cellState = shown.reason;
        UpdateCaption();
    }
    const int value = shown.picture;
    // The machine picture is replaced only when its value changes.
    if (m_picture->ShownMachineStatus() == value)
        return;
    m_picture->ShowMachineStatus(value, m_pictures.machineStatus[value]);
}

void TTornellForm::CellNotification(bool palletsChanged, bool machineStatusChanged, bool)
{
    // The notification comes from inside the handlers of the control's telegrams, which
    // must not wait: the pause before the redraw runs on a timer instead, and changes
    // within it are drawn together. A running pause is not restarted, or reports closer
    // together than the pause would put the redraw off for as long as they come.
    if (palletsChanged && !machineStatusChanged && !m_cellRedrawTimer->isActive())
        m_cellRedrawTimer->start();
    else if (palletsChanged)
        RedrawCell();
    if (machineStatusChanged)
        RedrawMachineStatus();
}

void TTornellForm::ShowWarnings(const QStringList &lines, bool visible)
{
    QStringList shown;
    for (int i = 0; i < m_mldBox->count(); ++i)
        shown << m_mldBox->item(i)->text();
    // The list is rebuilt only when its text differs, so an unchanged set of warnings is left
    // untouched.
    if (shown != lines) {
        m_mldBox->clear();
        m_mldBox->addItems(lines);
    }
    // The list shows only when the caller asks for it and there is at least one line; its height
    // is fitted either way.
    m_mldBox->setVisible(visible && !lines.isEmpty());
    FitWarningList();
}

// A passing text (what the tool data fetch is doing) goes to the status line; the caption
// keeps the cell's state, which a text that no longer holds would hide.
// The list is as tall as its wrapped lines, so it never hides the column below it nor
// a line of its own.
void TTornellForm::FitWarningList()
{
    // For example, a 340 pixel column with a 2 pixel frame leaves 328 pixels for text. The width
    // never goes below 40.
    const int width = m_mldBox->parentWidget()->width() - 2 * m_mldBox->frameWidth() - 8;
    const QFontMetrics metrics(m_mldBox->font());
    // The height starts at both frames plus 4 and adds each item's wrapped height plus 4. Two
    // one-line items of 16 pixels in a 2 pixel frame give 8 + 20 + 20 = 48.
    int height = 2 * m_mldBox->frameWidth() + 4;
    for (int i = 0; i < m_mldBox->count(); ++i) {
        const QRect used = metrics.boundingRect(QRect(0, 0, std::max(width, 40), 10000), Qt::TextWordWrap,
                                                m_mldBox->item(i)->text());
        height += used.height() + 4;
    }
    m_mldBox->setFixedHeight(height);
}

void TTornellForm::SetCaptionStatus(bool set, const QString &text)
{
    // A call with set false changes nothing. The text goes to m_captionStatus and the status bar,
    // not into the window title.
    if (!set)
        return;
    m_captionStatus = text;
    statusBar()->showMessage(text);
}

void TTornellForm::UpdateCaption()
{
    // The cell's state leads, so the machine number stays at the end where the operator
    // looks for it in the task bar.
    const QString state = m_cellState.isEmpty() ? NotActivatedYet : m_cellState;
    setWindowTitle(state + QStringLiteral(" - ") + m_caption);
}

bool TTornellForm::Busy() const
{
    // The window also counts as busy while the automation runs a manual move started elsewhere.
    return m_busy || (m_links.automation && m_links.automation->ManualMoveRunning());
}

bool TTornellForm::IsAutomatic() const
{
    return m_links.mode && m_links.mode->IsAutomaticMode(false);
}

// ---- Timers -------------------------------------------------------------------------------

void TTornellForm::BildeTimerTimer()
{
    // After FormClose the timer handler does nothing. A failure is added to the link's log instead
    // of being shown, so a repeating error does not stack message boxes.
    if (m_closed)
        return;
    try {
        RedrawCell();
        RedrawMachineStatus();
    } catch (const std::exception &error) {
        if (m_links.automation)
            m_links.automation->Link().AddLogLine(QStringLiteral("BildeTimer exception: ") + QString::fromLocal8Bit(error.what()));
    }
}

// ---- Drag and drop ------------------------------------------------------------------------------

bool TTornellForm::StationMouseDown(int tag, bool controlHeld)
{
    // Qt delivers a double-click after its second press and before the dialog it opens,
    // so no stray press follows one: the next press is the operator's and may start a drag.
    if (Busy())
        return false;
    // The Ctrl state is stored before any refusal and read by StationDrop. In automatic mode only
    // the mounting station (tag 2) and the buffer (tag 3) can be dragged from.
    m_recordOnly = controlHeld;
    if (IsAutomatic() && tag != 2 && tag != 3)
        return false;
    // A drag starts only from an existing, active station that holds a pallet; that pallet's
    // number is kept for the drop.
    const StationDialogRead read = ReadStationForDialog(tag, true);
    if (!read.ok || !read.stationExists || !read.palletFound || !read.active)
        return false;
    m_draggedPallet = read.pallet;
    return true;
}

bool TTornellForm::StationAcceptsDrop(int, int targetTag)
{
    if (Busy())
        return false;
    // A target must exist, be active and be empty. In automatic mode it must also be tag 2 or 3.
    const StationDialogRead read = ReadStationForDialog(targetTag, true);
    return read.ok && read.stationExists && read.active && !read.palletFound &&
           (!IsAutomatic() || targetTag == 2 || targetTag == 3);
}

void TTornellForm::StationDrop(int sourceTag, int targetTag)
{
    if (Busy())
        return;
    // With Ctrl held, the rows are only rewritten: every pallet row at the source gets both its
    // place and its target set to the target station, and the control is not asked.
    if (m_recordOnly) {
        m_recordOnly = false;
        ExecuteCommand(*m_command, QStringLiteral("Update Palett Set BufferNaa = %1, BufferTil = %1 Where BufferNaa = %2")
                                       .arg(Station(targetTag))
                                       .arg(Station(sourceTag)));
        RedrawStation(sourceTag, true);
        RedrawStation(targetTag, true);
        return;
    }
    if (!m_links.automation)
        return;
    // The scope guard clears m_busy on every way out, including an exception from
    // ManualPalletMove.
    m_busy = true;
    const auto done = qScopeGuard([this] { m_busy = false; });
    // The move waits for the control; the picture marks the pallet on its way and the
    // status line says what the window waits for.
    const QString what = QStringLiteral("palett %1 fra %2 til %3")
                             .arg(m_draggedPallet)
                             .arg(StationName(Station(sourceTag), m_cell.stationOffset, StationNameUse::CellPicture),
                                  StationName(Station(targetTag), m_cell.stationOffset, StationNameUse::CellPicture));
    statusBar()->showMessage(QStringLiteral("Flytter ") + what + QStringLiteral(" …"));
    CursorOverride wait(Qt::BusyCursor);
    MoveOutcome outcome = m_links.automation->ManualPalletMove(m_draggedPallet, Station(sourceTag), Station(targetTag));
    // The busy cursor is released before any message box, so the box shows the normal cursor.
    wait.Release();
    statusBar()->showMessage(outcome.ok ? QStringLiteral("Flyttet ") + what : QStringLiteral("Flytting av ") + what + QStringLiteral(" feilet"));
    RedrawCell();
    // A failure without a reason gets a generic text. A refusal given with a successful move is
    // shown as well.
    if (!outcome.ok && outcome.refusal.isEmpty())
        outcome.refusal = QStringLiteral("Palettransport feilet, trykk på Cimbus-knappen for hendelselogg");
    if (!outcome.refusal.isEmpty())
        ShowMessageBox(QStringLiteral("Palettransport"), outcome.refusal, this);
}

void TTornellForm::StationDoubleClick(int tag)
{
    if (Busy())
        return;
    if (m_links.palletDialog) {
        m_links.palletDialog->OpenForStation(tag, QStringLiteral("Palettinformasjon for ") +
                                                      StationName(Station(tag), m_cell.stationOffset, StationNameUse::CellPicture));
    }
    // The station is redrawn after the dialog, whether or not a pallet dialog is linked.
    RedrawStation(tag, true);
}

void TTornellForm::MachineDoubleClick()
{
    if (Busy())
        return;
    // The status window opens only once the pallets are synchronised; otherwise the operator is
    // told to synchronise through Cimbus.
    if (m_links.automation && m_links.automation->Machine().PalletsSynchronized() && m_links.statusWindow) {
        ExecWindow(*m_links.statusWindow);
    } else {
        ShowMessageBox(QStringLiteral("Maskinstatus"), QStringLiteral("Synkroniser palettene først (Cimbus-knappen)!"), this);
    }
}

void TTornellForm::MagazineDoubleClick()
{
    if (Busy())
        return;
    if (m_links.toolNeeds)
        m_links.toolNeeds();
}

// ---- Buttons ---------------------------------------------------------------------------------

void TTornellForm::AvsluttClick()
{
    close();
}

void TTornellForm::EMailClick()
{
    if (m_links.mailForm)
        ExecWindow(*m_links.mailForm);
}

void TTornellForm::DatabaseClick()
{
    if (!m_links.databaseSetup)
        return;
    m_links.databaseSetup();
    // The picture is redrawn at once, so it reflects changes made in the database setup.
    BildeTimerTimer();
}

void TTornellForm::TabellerClick()
{
    if (m_links.tableBrowser)
        m_links.tableBrowser();
}

void TTornellForm::PaletterClick()
{
    if (!m_links.palletGrid)
        return;
    m_links.palletGrid->ShowPalletGrid();
    BildeTimerTimer();
}

void TTornellForm::OppdaterPaletterClick()
{
    // The update is skipped while a move or the start-up holds the window busy.
    if (m_links.automation && !Busy())
        m_links.automation->UpdateMachinePallets();
}

void TTornellForm::CimbusClick()
{
    if (!m_links.automationWindow)
        return;
    // The automation window is shown modeless and brought to the front; it is not waited for.
    m_links.automationWindow->show();
    m_links.automationWindow->raise();
}

void TTornellForm::SapClick()
{
    if (!m_links.mountingStation)
        return;
    // The mounting station is prepared with Open, run modally, and the cell is redrawn after it
    // closes.
    m_links.mountingStation->Open();
    ExecWindow(*m_links.mountingStation);
    BildeTimerTimer();
}

// A window opened from the cell picture stands modal over it; the operator seam stands in
// for the person when nobody can see it.
void TTornellForm::ExecWindow(QDialog &window)
{
    Prompt prompt;
    prompt.caption = window.windowTitle();
    // The answer handler is empty, so the result of the window is not used.
    ExecThroughOperator(window, prompt, [](const Answer &) {});
}

void TTornellForm::DelDemontertClick()
{
    // Every pallet row at the mounting station gets status 0, and its order, operation, material
    // and file are cleared.
    m_database.Execute(QStringLiteral("Update Palett Set Status = 0, Ordre = NULL, Operasjon = NULL, Material = NULL, Fil = NULL Where BufferNaa = ") +
                       QString::number(Station(2)));
    RedrawStation(2, true);
}

void TTornellForm::TestdelMontertClick()
{
    if (Busy())
        return;
    // The row gets status 1 and its order data cleared. A move to the spindle is offered only when
    // the machine is unmanned and idle and the operator answers yes.
    m_database.Execute(QStringLiteral("Update Palett Set Status = 1, Ordre = NULL, Operasjon = NULL, Material = NULL, Fil = NULL Where BufferNaa = ") +
                       QString::number(Station(2)));
    CellAutomation *automation = m_links.automation;
    if (automation && automation->Machine().MachineState() == MachineUnmannedIdle &&
        AskOperator(QStringLiteral("Manuell maskinering av palett"), QStringLiteral("Kjøre paletten til spindelen?"),
                    MbYesNo | MbIconQuestion, this) == IdYes) {
        const int pallet = m_database.SelectInt(QStringLiteral("Select Palett From Palett Where BufferNaa = ") + QString::number(Station(2)));
        // The same refusals as a dragged move: a transport must not start into a
        // machine that is not ready for it.
        m_busy = true;
        const auto done = qScopeGuard([this] { m_busy = false; });
        const MoveOutcome outcome = automation->ManualPalletMove(pallet, Station(2), Station(1));
        if (!outcome.ok) {
            ShowMessageBox(QStringLiteral("Palettransport"),
                           outcome.refusal.isEmpty() ? QStringLiteral("Palettransport feilet, trykk på Cimbus-knappen for hendelselogg")
                                                     : outcome.refusal,
                           this);
        }
    }
    // The mounting station is redrawn in every case, including after a refused move or a "no"
    // answer.
    RedrawStation(2, true);
}

void TTornellForm::FiksturUtClick()
{
    // The fixture and individual come from the last redraw of tag 2, not from a fresh read; a zero
    // in either refuses the move.
    if (m_mounting.fixture == 0 || m_mounting.individual == 0) {
        ShowMessageBox(QStringLiteral("Flytte fikstur til lageret"),
                       QStringLiteral("Riggestasjonen inneholder ikke noe fikstur som kan flyttes!"), this);
        return;
    }
    if (m_links.routing) {
        // An empty text from the routing means the fixture left; any other text is shown as the
        // error.
        const QString error = m_links.routing->FixtureLeft(m_mounting.pallet, m_mounting.fixture, m_mounting.individual);
        if (!error.isEmpty())
            ShowMessageBox(QStringLiteral("Fikstur ut av maskin"), error, this);
    }
    RedrawStation(2, true);
}

void TTornellForm::ManuellOrdreClick()
{
    StationContent content;
    const bool ok = ReadStation(*m_palletQuery, true, Station(2), content);
    // The pallet's row must be found, be headed for the mounting station and carry a positive
    // pallet number. Only then is the fixture checked.
    if (!ok || !content.found || content.bufferTil != Station(2) || content.palett <= 0) {
        ShowMessageBox(QStringLiteral("Palett"), QStringLiteral("Ingen palett på monteringsstasjonen!"), this);
        return;
    }
    if (content.fikstur <= 0) {
        ShowMessageBox(QStringLiteral("Palett"), QStringLiteral("Palett på monteringsstasjon mangler fikstur!"), this);
        return;
    }
    if (m_links.manualOrder) {
        // The manual order gets the SAP module's folder when one is linked, before registration.
        if (m_links.sapModule)
            m_links.manualOrder->SetFileFolder(m_links.sapModule->Folder());
        m_links.manualOrder->RegisterManualOrder(*m_palletQuery, m_cell.machineNumber, content.palett);
    }
    RedrawStation(2, true);
}

void TTornellForm::DbTestClick()
{
    Connection &connection = m_database.InternBase;
    // Toggles the cell connection. Closing closes the station and pallet queries before the
    // connection; otherwise the connection is reopened. The button then shows 1 for open and 0 for
    // closed.
    if (connection.IsOpen()) {
        m_stationQuery->Close();
        m_palletQuery->Close();
        connection.Close();
    } else {
        m_database.ConnectCellDatabase();
    }
    m_dbTest->setText(QStringLiteral("DB-Test %1").arg(connection.IsOpen() ? 1 : 0));
}

// ---- Close -----------------------------------------------------------------------------------

void TTornellForm::closeEvent(QCloseEvent *event)
{
    // After FormClose, for example when EndBySystem calls close, the window closes without asking
    // again.
    if (m_closed) {
        event->accept();
        return;
    }
    if (Busy()) {
        // Closing inside a wait would free what the waiting handler still uses.
        event->ignore();
        return;
    }
    if (!IsTestMode() &&
        AskOperator(QStringLiteral("Avslutte programmet"),
                    QStringLiteral("Hvis programmet avsluttes så vil ikke palettposisjonene bli oppdatert.\nEr du sikker på at du vil avslutte programmet?"),
                    MbYesNo | MbIconQuestion, this) != IdYes) {
        event->ignore();
        return;
    }
    // PeriodTime supplies the time passed to FormClose for the engine's close.
    FormClose(PeriodTime());
    event->accept();
}

void TTornellForm::EndBySystem(const QString &signalName, const QDateTime &at)
{
    if (m_closed)
        return;
    // The engine records the system's end first. FormClose then runs with the same time, and
    // close() takes the early accept path.
    if (m_links.engine)
        m_links.engine->EndBySystem(signalName, at);
    FormClose(at);
    close();
}

void TTornellForm::FormClose(const QDateTime &at)
{
    // m_closed is set first, so the timer handler and a later closeEvent return early.
    m_closed = true;
    m_bildeTimer->stop();
    m_statusTextTimer->stop();
    // The automation's notifications are cut before the queries close, so no redraw reaches closed
    // queries.
    if (m_links.automation)
        disconnect(m_links.automation, &CellAutomation::CellChanged, this, &TTornellForm::CellNotification);
    if (m_links.automation)
        disconnect(m_links.automation, &CellAutomation::WarningsChanged, this, &TTornellForm::ShowWarnings);
    SaveMainWindowPlace(*this);
    if (m_links.engine)
        m_links.engine->Close(at);
    // Releasing the inhibitor lets the screen saver run again.
    m_screenSaver.reset();
    m_stationQuery->Close();
    m_palletQuery->Close();
    m_queueQuery->Close();
}

} // namespace zelt
