#pragma once
// Oppstart: the start-up: creates the engine root and every window over it once and wires them (CellWindows).
#include <QStringList>

#include <memory>

class QDateTime;

namespace zelt {

class AutoFormToolData;
class CellEngine;
class StatusWindowSupervision;
class TAskForm;
class TDBModule;
class TDialogForm;
class TUpeForm;
class TVelgDokumenterForm;
class TSAPForm;
class TFtpModul;
class TTabVisibleForm;
class TFeilKodeForm;
class TKvitteringForm;
class TLagerForm;
class TLinkForm;
class TMailForm;
class TMaskDataForm;
class TMaskFeilForm;
class TMaskinStatusForm;
class TMsgForm;
class TODBCForm;
class OperatingMode;
class TOppsettForm;
class TOprForm;
class TOrdreOprForm;
class TRegDelForm;
class TPalettForm;
class TPalettGrunndataForm;
class TSOAPForm;
class TSelectForm;
class TTabellForm;
class TTestProgramForm;
class TTornellAutoForm;
class TToolMagForm;
class TTornellForm;
class TVelgDokForm;
class TVisFilForm;
class UnattendedOperator;

// Every window of the supervisor over its engine: the engine root first, then each
// window once, in the start-up order of the cell, wired to the engines and the windows it
// works with, and destroyed in the reverse order when the supervisor ends, the engine
// last. Nothing else creates these windows.
class CellWindows
{
public:
    CellWindows();
    ~CellWindows();
    CellWindows(const CellWindows &) = delete;
    CellWindows &operator=(const CellWindows &) = delete;

    // Shows the main window and returns when its show handler, which runs once the
    // window is on the screen, has run.
    void ShowMainWindow();
    // The system ends the supervisor (an end signal, by its name, at its time): the main
    // window's end without its question.
    void EndBySystem(const QString &signalName, const QDateTime &at);

    CellEngine &Engine() const { return *m_engine; }
    TDBModule &Database() const;
    OperatingMode &Mode() const;
    TTornellForm &Main() const { return *m_main; }
    TTornellAutoForm &Automation() const { return *m_automation; }
    TMaskinStatusForm &StatusWindow() const { return *m_statusWindow; }
    TPalettForm &PalletDialog() const { return *m_palletDialog; }
    TPalettGrunndataForm &PalletGrid() const { return *m_palletGrid; }
    TLagerForm &StorageOverview() const { return *m_storage; }
    TMailForm &MailForm() const { return *m_mailForm; }
    TMsgForm &Messages() const { return *m_messages; }
    TSAPForm &MountingStation() const { return *m_mountingStation; }
    TToolMagForm &ToolNeeds() const { return *m_toolNeeds; }
    TMaskDataForm &MachineData() const { return *m_machineData; }

private:
    void Create();
    void Wire();
    void WireServiceWindows();
    void WireMountingStation();

    // In creation order; members are destroyed in the reverse order.
    std::unique_ptr<CellEngine> m_engine;
    std::unique_ptr<TTornellForm> m_main;
    std::unique_ptr<TTornellAutoForm> m_automation;
    std::unique_ptr<TVelgDokForm> m_documentChoice;
    std::unique_ptr<TTabVisibleForm> m_pageVisibility;
    std::unique_ptr<TFtpModul> m_ftp;
    std::unique_ptr<TPalettForm> m_palletDialog;
    std::unique_ptr<TToolMagForm> m_toolNeeds;
    std::unique_ptr<TMaskinStatusForm> m_statusWindow;
    std::unique_ptr<TMailForm> m_mailForm;
    std::unique_ptr<TODBCForm> m_connectionSetup;
    std::unique_ptr<TPalettGrunndataForm> m_palletGrid;
    std::unique_ptr<TTabellForm> m_tableBrowser;
    std::unique_ptr<TSAPForm> m_mountingStation;
    std::unique_ptr<TFeilKodeForm> m_errorCodes;
    std::unique_ptr<TAskForm> m_ask;
    std::unique_ptr<TTestProgramForm> m_testProgram;
    std::unique_ptr<TVisFilForm> m_fileViewer;
    std::unique_ptr<TOppsettForm> m_settings;
    std::unique_ptr<TSOAPForm> m_soap;
    std::unique_ptr<TLinkForm> m_links;
    std::unique_ptr<TSelectForm> m_select;
    std::unique_ptr<TMaskDataForm> m_machineData;
    std::unique_ptr<TMaskFeilForm> m_stopCauses;
    std::unique_ptr<TOprForm> m_operators;
    std::unique_ptr<TOrdreOprForm> m_manualOrder;
    std::unique_ptr<TRegDelForm> m_registerPart;
    std::unique_ptr<TLagerForm> m_storage;
    std::unique_ptr<TVelgDokumenterForm> m_documents;
    std::unique_ptr<TUpeForm> m_choiceSetup;
    std::unique_ptr<TDialogForm> m_programKind;
    std::unique_ptr<TMsgForm> m_messages;
    std::unique_ptr<TKvitteringForm> m_receipt;
    // The status window and the control frame as the engine's supervision.
    std::unique_ptr<StatusWindowSupervision> m_supervision;
    // The machine automation's tool data request as the tool needs window reads it.
    std::unique_ptr<AutoFormToolData> m_toolData;
};

// The supervisor's start before any window: the settings file of the command line
// with the start-up globals, the temporary folder and the pallet number settings.
void ReadStartSettings(const QString &programFile, const QStringList &arguments);

// Creates every window in order and shows the main window; the caller runs the event
// loop until the main window closes. The answers of an unattended run go to the
// communication log.
std::unique_ptr<CellWindows> StartSupervisor(const QString &programFile, const QStringList &arguments,
                                             UnattendedOperator *unattended = nullptr);

} // namespace zelt
