/*
 * Builds the whole supervisor: the cell engine first, then every window, each created once in
 * Create and owned by CellWindows. Wire and its two helpers then hand each window its
 * collaborators through setters, callbacks and Qt connections, most of which capture this. Most
 * windows take the main window as parent and several take the engine's database or mode, so the
 * engine and the main window must come first. Members are destroyed in reverse declaration order,
 * the engine last, and the destructor first detaches the supervision from the engine.
 * StartSupervisor reads the start settings, builds the windows, optionally routes unattended
 * answers to the link log and waits for the main window's show handler.
 */
#include "Oppstart.h"

#include "AskDlg.h"
#include "Dialog.h"
#include "FtpMod.h"
#include "KelHent.h"
#include "SAP.h"
#include "TabVis.h"
#include "UpeUnit.h"
#include "VelgDoks.h"
#include "CimbusFK.h"
#include "CellSettings.h"
#include "CimbusOp.h"
#include "CellAutomation.h"
#include "CellEngine.h"
#include "CellRules.h"
#include "CimbusU4.h"
#include "DBUtil.h"
#include "Kvittering.h"
#include "MachineAutomation.h"
#include "MachineLink.h"
#include "Lager.h"
#include "Linker.h"
#include "MailUnit.h"
#include "MaskData.h"
#include "MaskFeil.h"
#include "Meldinger.h"
#include "OeeSettings.h"
#include "OprData.h"
#include "OperatingMode.h"
#include "OrdreOpr.h"
#include "Palett.h"
#include "PalettB.h"
#include "PalettNr.h"
#include "RegDel.h"
#include "Routing.h"
#include "SOAP.h"
#include "SapModul.h"
#include "StatusWindowSupervision.h"
#include "SupvMask.h"
#include "Tabeller.h"
#include "TestForb.h"
#include "TestPrg.h"
#include "ToolDataLink.h"
#include "ToolLibrary.h"
#include "TornellU.h"
#include "Unattended.h"
#include "Util.h"
#include "VelgDlg.h"
#include "VelgDok.h"
#include "VisFil.h"
#include "ZeltCtrl.h"
#include "ZeltMag.h"

#include <QDir>
#include <QEventLoop>

namespace zelt {

CellWindows::CellWindows()
{
    // Wire reaches every window made by Create, so these two calls must stay in this order.
    Create();
    Wire();
}

CellWindows::~CellWindows()
{
    // The engine outlives the windows; it must not reach for them meanwhile.
    m_engine->SetSupervision(nullptr);
}

TDBModule &CellWindows::Database() const
{
    return m_engine->Database();
}

OperatingMode &CellWindows::Mode() const
{
    return m_engine->Mode();
}

// The start-up order of the cell: the engine root first (which connects the database),
// then the main window, the communication and automation window, and every other window
// in the order the others expect to find them.
void CellWindows::Create()
{
    // Database(), Mode() and the Cell() argument below all go through m_engine, so the engine must
    // exist before any window.
    m_engine         = std::make_unique<CellEngine>();
    // Created next because most of the windows below take it as their parent.
    m_main           = std::make_unique<TTornellForm>(m_engine->Database());
    m_automation     = std::make_unique<TTornellAutoForm>(m_engine->Cell());
    m_documentChoice = std::make_unique<TVelgDokForm>(m_main.get());
    m_pageVisibility = std::make_unique<TTabVisibleForm>(m_main.get());
    m_ftp            = std::make_unique<TFtpModul>();
    m_palletDialog   = std::make_unique<TPalettForm>(Database(), m_main.get());
    m_toolNeeds      = std::make_unique<TToolMagForm>(m_main.get());
    // The status window takes the engine's mode by reference; the engine, as the first member, is
    // destroyed after it.
    m_statusWindow   = std::make_unique<TMaskinStatusForm>(Mode(), m_main.get());
    m_mailForm       = std::make_unique<TMailForm>(m_main.get());
    m_connectionSetup = std::make_unique<TODBCForm>(m_main.get());
    m_palletGrid     = std::make_unique<TPalettGrunndataForm>(Database(), m_main.get());
    m_tableBrowser   = std::make_unique<TTabellForm>(m_main.get());
    m_mountingStation = std::make_unique<TSAPForm>(m_main.get());
    m_errorCodes     = std::make_unique<TFeilKodeForm>(m_main.get());
    m_ask            = std::make_unique<TAskForm>(m_main.get());
    m_testProgram    = std::make_unique<TTestProgramForm>(m_main.get());
    m_fileViewer     = std::make_unique<TVisFilForm>(m_main.get());
    m_settings       = std::make_unique<TOppsettForm>(m_main.get());
    m_soap           = std::make_unique<TSOAPForm>(m_main.get());
    m_links          = std::make_unique<TLinkForm>(m_main.get());
    m_select         = std::make_unique<TSelectForm>(m_main.get());
    m_machineData    = std::make_unique<TMaskDataForm>(m_main.get());
    m_stopCauses     = std::make_unique<TMaskFeilForm>(m_main.get());
    m_operators      = std::make_unique<TOprForm>(m_main.get());
    m_manualOrder    = std::make_unique<TOrdreOprForm>(m_main.get());
    m_registerPart   = std::make_unique<TRegDelForm>(m_main.get());
    m_storage        = std::make_unique<TLagerForm>(Database(), m_main.get());
    m_documents      = std::make_unique<TVelgDokumenterForm>(m_main.get());
    m_choiceSetup    = std::make_unique<TUpeForm>(m_main.get());
    m_programKind    = std::make_unique<TDialogForm>(m_main.get());
    m_messages       = std::make_unique<TMsgForm>(m_main.get());
    m_receipt        = std::make_unique<TKvitteringForm>(m_main.get());
    // Last, because it needs both the status window and the main window's control frame.
    m_supervision    = std::make_unique<StatusWindowSupervision>(*m_statusWindow, m_main->ControlFrame());
}

// Hands each window the others it works with.
void CellWindows::Wire()
{
    TSAPDataModul &sapModule = m_engine->SapModule();
    TRoutingModul &routing = m_engine->Routing();
    MachineLink &link = m_engine->Link();
    // From here on the engine reaches the windows through this supervision, until the destructor
    // clears it.
    m_engine->SetSupervision(m_supervision.get());
    sapModule.SetSoapHooks(m_soap.get());
    ServeDocumentChooser(sapModule, *m_documentChoice);
    m_mailForm->SetOprForm(m_operators.get());
    m_operators->SetConnection(&Database().InternBase);
    m_statusWindow->SetMailForm(m_mailForm.get());
    // The status window gets the stop-cause question as a callback and holds no pointer to the
    // stop causes window.
    m_statusWindow->SetStopCauseRegistration([this](int machine, const QString &message, const QDateTime &stopTime) {
        m_stopCauses->RegisterStopCause(machine, message, stopTime);
    });
    m_main->ControlFrame()->SetDialogs(m_ask.get(), m_select.get());
    // The automation window's requests open these dialogs modally through exec.
    QObject::connect(m_automation.get(), &TMaskinForm::ErrorCodesRequested, m_errorCodes.get(), &QDialog::exec);
    QObject::connect(m_automation.get(), &TMaskinForm::SettingsRequested, m_settings.get(), &QDialog::exec);
    // Saving the settings window makes the engine read the settings again.
    QObject::connect(m_settings.get(), &TOppsettForm::Saved, [this] { m_engine->ReadSettings(); });
    // Each important message from the machine link goes to the messages window, which shows itself
    // for every one.
    QObject::connect(&link, &MachineLink::ImportantMessage, m_messages.get(), &TMsgForm::ShowImportantMessage);
    m_registerPart->SetModules(&sapModule, &routing, &Database());
    // The routing module is captured by reference from the engine. The action returns an empty
    // string when the record was deleted and the routing module's last error otherwise.
    m_storage->SetDeleteAction([&routing](int pallet) {
        return routing.DeleteStorageRecord(pallet) ? QString() : routing.LastError();
    });
    WireServiceWindows();
    WireMountingStation();
    m_tableBrowser->SetAskForm(m_ask.get());
    // Made here rather than in Create because it needs the engine's machine automation; it must
    // exist before the tool needs window is given it.
    m_toolData = std::make_unique<AutoFormToolData>(m_engine->Machine());
    m_toolNeeds->SetDatabase(&Database());
    m_toolNeeds->SetToolDataSource(m_toolData.get());
    // The rules treat the magazine as idle only while the tool needs window runs no magazine read.
    m_engine->Rules().SetMagazineReadIdle([this] { return !m_toolNeeds->MagazineReadRunning(); });
    m_machineData->SetDatabase(&Database());
    m_machineData->SetOeeSettings(ReadOeeSettings(MachineModeItems()));

    // The main window gets its collaborators and the actions behind its commands in one set of
    // links; the lambdas reach their windows only when called.
    TornellLinks links;
    links.engine = m_engine.get();
    links.automation = &m_engine->Cell();
    links.rules = &m_engine->Rules();
    links.automationWindow = m_automation.get();
    links.mode = &Mode();
    links.statusWindow = m_statusWindow.get();
    links.mailForm = m_mailForm.get();
    links.sapModule = &sapModule;
    links.palletDialog = m_palletDialog.get();
    links.palletGrid = m_palletGrid.get();
    links.storageOverview = m_storage.get();
    links.routing = &routing;
    links.manualOrder = m_manualOrder.get();
    links.registerPart = m_registerPart.get();
    links.mountingStation = m_mountingStation.get();
    links.databaseSetup = [this] {
        // The proposed file is Data/Kel.mdb under the program folder, for example
        // ProgramFolder()/Data/Kel.mdb.
        m_connectionSetup->OpenSetup(QStringLiteral("ADO"), QStringLiteral("MS Access Database"),
                                     QDir(ProgramFolder()).filePath(QStringLiteral("Data/Kel.mdb")));
    };
    links.tableBrowser = [this] { m_tableBrowser->ShowTables(Database().InternBase, QStringLiteral("DriftsMelding")); };
    links.linkWindow = [this] { m_links->ShowLinks(); };
    links.toolNeeds = [this] {
        // The machine number and station 1 are read from the main window at each call, not once at
        // wiring time.
        m_toolNeeds->SetMachine(m_main->MachineNumber(), LibraryMaskNo(), m_main->Station(1));
        m_toolNeeds->ShowToolNeeds();
    };
    links.machineData = [this](int machine) { m_machineData->ShowMachineData(machine); };
    m_main->SetLinks(links);
}

// The connection setup of the communication window's "&Database", the file viewer of the
// pallet dialog and the status window, and the test program transfer.
void CellWindows::WireServiceWindows()
{
    QObject::connect(m_automation.get(), &TMaskinForm::DatabaseSetupRequested, m_connectionSetup.get(),
                     [this](const QString &section, const QString &sourceKind, const QString &proposedFile) {
                         m_connectionSetup->OpenSetup(section, sourceKind, proposedFile);
                     });
    // Puts the text into the viewer and then shows it; shared by the pallet dialog and the status
    // window.
    const auto viewFile = [this](const QString &title, const QString &text) {
        m_fileViewer->ShowFile(title, text);
        m_fileViewer->ShowViewer(false);
    };
    m_palletDialog->SetFileViewer([this, viewFile](bool found, const QString &title, const QString &text) {
        // When the pallet dialog found nothing, the viewer is shown with whatever it already held.
        if (found)
            viewFile(title, text);
        else
            m_fileViewer->ShowViewer(false);
    });
    QObject::connect(m_statusWindow.get(), &TMaskinStatusForm::FileViewRequested, m_fileViewer.get(), viewFile);
    QObject::connect(m_statusWindow.get(), &TMaskinStatusForm::TestProgramRequested, m_testProgram.get(),
                     &TTestProgramForm::OpenTestProgram);
    m_testProgram->SetViewer(m_fileViewer.get());
    // The test program window transfers through the engine's link, looked up at each call.
    m_testProgram->SetTransferOperation([this](const QString &name, const QString &program) {
        m_engine->Link().TransferProgram(name, program, false);
    });
}

// The mounting station with its document retrieval frame: the modules, the direct load
// into the control and the dialogs the frame asks through; it and the pallet dialog tell
// the sequencer when the operator is done with the pallets.
void CellWindows::WireMountingStation()
{
    m_mountingStation->SetModules(&Database(), &m_engine->SapModule(), &m_engine->Routing());
    m_mountingStation->SetLoadDirect([this](const QString &name, const QString &program) {
        m_engine->Link().DirectLoadProgram(name, program);
    });
    m_mountingStation->SetOrderTransfer([this](const QString &order, const QString &batch, const QString &material,
                                               const QString &operation, const QString &serialNo, const QString &workCenter,
                                               const QString &documentNo, const QString &documentVersion,
                                               const QString &documentName) {
        m_engine->Link().DirectOrderData(order, batch, material, operation, serialNo, workCenter, documentNo, documentVersion,
                                      documentName);
    });
    TKelHentFrame *frame = m_mountingStation->DocumentFrame();
    QObject::connect(frame, &TKelHentFrame::SoapMessagesWanted, m_soap.get(), &TSOAPForm::ShowSoapMessages);
    frame->SetFtpModule(m_ftp.get());
    frame->SetDialogs({m_ask.get(), m_documentChoice.get(), m_receipt.get(), m_choiceSetup.get(), m_programKind.get(),
                       m_pageVisibility.get(), m_documents.get()});
    // After a document transfer, the main window redraws station 2.
    QObject::connect(frame, &TKelHentFrame::TransferEnded, m_main.get(), [this] { m_main->RedrawStation(2, true); });
    // A part mounted and a pallet made ready: the sequencer may take it at once.
    for (QDialog *editor : {static_cast<QDialog *>(m_mountingStation.get()), static_cast<QDialog *>(m_palletDialog.get())})
        QObject::connect(editor, &QDialog::finished, &m_engine->Cell(), &CellAutomation::PalletsEdited);
}

void CellWindows::ShowMainWindow()
{
    // A local event loop keeps the start-up waiting while window events, including the show
    // handler, are processed.
    QEventLoop showing;
    // Connected before show(), so a handler that finishes during show() cannot slip past unseen.
    QObject::connect(m_main.get(), &TTornellForm::ShowHandlerFinished, &showing, &QEventLoop::quit);
    m_main->show();
    // If the handler already ran, exec is skipped; otherwise the loop would wait for a signal that
    // has already been sent.
    if (!m_main->ShowHandlerDone())
        showing.exec();
}

void CellWindows::EndBySystem(const QString &signalName, const QDateTime &at)
{
    m_main->EndBySystem(signalName, at);
}

void ReadStartSettings(const QString &programFile, const QStringList &arguments)
{
    // The command-line settings are initialised before the cell settings are read.
    InitialiseSettings(programFile, arguments);
    ReadCellSettings();
}

std::unique_ptr<CellWindows> StartSupervisor(const QString &programFile, const QStringList &arguments,
                                             UnattendedOperator *unattended)
{
    // Read before the engine or any window is created.
    ReadStartSettings(programFile, arguments);
    auto windows = std::make_unique<CellWindows>();
    // With an unattended operator, each answered prompt becomes a line in the machine link's log;
    // without one, answers are not logged.
    if (unattended) {
        QObject::connect(unattended, &UnattendedOperator::PromptAnswered, &windows->Engine().Link(),
                         &MachineLink::AddLogLine);
    }
    // Returns only after the show handler has run; the caller then runs the event loop until the
    // main window closes.
    windows->ShowMainWindow();
    return windows;
}

} // namespace zelt
