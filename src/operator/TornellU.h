#pragma once
// TornellU: the main window TTornellForm: the cell picture, pallet moves and the redraw timers.
#include "CellPicture.h"
#include "CellStart.h"
#include "Palett.h"

#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QDateTime;
class QDialog;
class QLabel;
class QListWidget;
class QPushButton;
class QTimer;

namespace zelt {

class Command;
class OperatingMode;
class Query;
class ScreenSaverInhibitor;
class TDBModule;
class CellAutomation;
class CellEngine;
class CellRules;
class TLagerForm;
class TMailForm;
class TMaskinStatusForm;
class TOrdreOprForm;
class TRegDelForm;
class TRoutingModul;
class TPalettGrunndataForm;
class TSAPDataModul;
class TSAPForm;
class TZeltCtrlFrame;

// The windows and modules the main window works with, handed over by the start-up
// before the window is shown. A window that is not part of this build yet is reached
// through a hook, which stays empty until it is.
struct TornellLinks
{
    CellEngine *engine = nullptr;  // ended when the window closes
    CellAutomation *automation = nullptr;
    CellRules *rules = nullptr;           // the cell's rules beside the sequencer
    QWidget *automationWindow = nullptr;  // "Cimbus": the communication window
    OperatingMode *mode = nullptr;
    TMaskinStatusForm *statusWindow = nullptr;
    TMailForm *mailForm = nullptr;
    TSAPDataModul *sapModule = nullptr;
    TPalettForm *palletDialog = nullptr;
    TPalettGrunndataForm *palletGrid = nullptr;
    TLagerForm *storageOverview = nullptr;
    TRoutingModul *routing = nullptr;
    TOrdreOprForm *manualOrder = nullptr;
    TRegDelForm *registerPart = nullptr;
    TSAPForm *mountingStation = nullptr;

    std::function<void()> databaseSetup;      // "Database": the connection window on section ADO
    std::function<void()> tableBrowser;       // "Tabeller"
    std::function<void()> linkWindow;         // "Linker" of the control frame
    std::function<void(int machine)> machineData; // "Maskintilstand" of the control frame
    std::function<void()> toolNeeds;          // double-click on the magazine
};

// The main window: shows the cell as a picture with its stations, pallets, order data
// and machine status, lines the database up with the control's pallets at start-up,
// moves pallets by drag and drop, redraws the picture on its timers, shows the tool data
// fetch's status and records that the supervisor stopped when it closes.
class TTornellForm : public QMainWindow, private StationHandler
{
    Q_OBJECT

public:
    // The create handler: pictures, settings, the database connection and the shared
    // queries; the other windows do not exist yet.
    explicit TTornellForm(TDBModule &database, QWidget *parent = nullptr);
    ~TTornellForm() override;

    void SetLinks(const TornellLinks &links);
    const TornellLinks &Links() const { return m_links; }

    // ---- Operations used by the other windows ------------------------------------------
    void RedrawStation(int tag, bool closeAfter);
    void RedrawCell();
    void RedrawMachineStatus();
    // The cell's state as the caption and the machine status text show it.
    QString CellState() const { return m_cellState; }
    void CellNotification(bool palletsChanged, bool machineStatusChanged, bool other);
    StationDialogRead ReadStationForDialog(int tag, bool closeAfter);
    void SetCaptionStatus(bool set, const QString &text);
    QString CaptionStatus() const { return m_captionStatus; }

    // ---- Values and parts the start-up and tests look at ---------------------------------
    int MachineNumber() const { return m_cell.machineNumber; }
    QString WorkCenter() const { return m_cell.workCenter; }
    int StationOffset() const { return m_cell.stationOffset; }
    int Station(int tag) const { return m_cell.Station(tag); }
    Command &SharedCommand() { return *m_command; }
    Query &StationQuery() { return *m_stationQuery; }
    Query &PalletQuery() { return *m_palletQuery; }
    Query &QueueQuery() { return *m_queueQuery; }
    CellPicture *Picture() const { return m_picture; }
    TZeltCtrlFrame *ControlFrame() const { return m_controlFrame; }
    QListWidget *MessageList() const { return m_mldBox; }
    QTimer *PictureTimer() const { return m_bildeTimer; }
    bool ShowHandlerDone() const { return m_showDone; }

    // The cell warning list of the automation form: its lines and whether it is shown.
    void ShowWarnings(const QStringList &lines, bool visible);

    // ---- Timers (Part of the cell's running) ------------------------------------------
    void BildeTimerTimer();

    // ---- Buttons -------------------------------------------------------------------------
    void AvsluttClick();
    // The system ends the supervisor (an end signal, by its name, at its time): the
    // engine's end by the system, then the window closes without the question.
    void EndBySystem(const QString &signalName, const QDateTime &at);
    void EMailClick();
    void DatabaseClick();
    void TabellerClick();
    void PaletterClick();
    void OppdaterPaletterClick();
    void CimbusClick();
    void SapClick();
    void DelDemontertClick();
    void TestdelMontertClick();
    void FiksturUtClick();
    void ManuellOrdreClick();
    void DbTestClick();
    void MachineDoubleClick();
    void MagazineDoubleClick();

    // ---- Drag and drop of the station pictures --------------------------------------------
    bool StationMouseDown(int tag, bool controlHeld) override;
    bool StationAcceptsDrop(int sourceTag, int targetTag) override;
    void StationDrop(int sourceTag, int targetTag) override;
    void StationDoubleClick(int tag) override;

signals:
    // The show handler has run: the cell is read, compared and handed to the others.
    void ShowHandlerFinished();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    struct Remembered
    {
        int pallet = 0;
        int fixture = 0;
        int individual = 0;
    };

    void FormCreate();
    void FormShow();
    // The periods of the time log end at the time given.
    void FormClose(const QDateTime &at);
    void BuildWindow();
    void ExecWindow(QDialog &window);
    QPushButton *AddBarButton(QLayout *bar, const char *name, const QString &text, void (TTornellForm::*handler)());
    void ShowOrderData(OrderLabels &labels, const QString &operation, const QString &order, const QString &material);
    bool IsAutomatic() const;
    void UpdateCaption();
    void ShowTransport();
    void FitWarningList();
    void ShowStartingText(bool shown);
    MachineStatusFacts MachineFacts() const;
    // A handler of this window waits for the control, or a pallet move of the cell runs.
    bool Busy() const;

    TDBModule &m_database;
    TornellLinks m_links;
    CellPictures m_pictures;

    CellSettings m_cell;
    Remembered m_mounting;
    Remembered m_buffer;
    Remembered m_spindle;

    bool m_recordOnly = false;
    int m_draggedPallet = 0;
    // Set while a handler waits for the control, so that a second drop, a click or a
    // timer tick arriving meanwhile does not start another long operation inside it.
    bool m_busy = false;
    bool m_showDone = false;
    bool m_closed = false;
    QString m_captionStatus;
    QString m_cellState;
    QString m_caption;

    std::unique_ptr<Query> m_stationQuery;
    std::unique_ptr<Query> m_palletQuery;
    std::unique_ptr<Query> m_queueQuery;
    std::unique_ptr<Command> m_command;
    // The cell picture must stay on the screen while the supervisor runs.
    std::unique_ptr<ScreenSaverInhibitor> m_screenSaver;

    CellPicture *m_picture = nullptr;
    TZeltCtrlFrame *m_controlFrame = nullptr;
    QListWidget *m_mldBox = nullptr;
    QPushButton *m_dbTest = nullptr;
    QPushButton *m_manuellOrdre = nullptr;
    QTimer *m_bildeTimer = nullptr;
    QTimer *m_cellRedrawTimer = nullptr;
    QTimer *m_statusTextTimer = nullptr;
    QLabel *m_startingText = nullptr;
    QMetaObject::Connection m_barcodeConnection;
    QMetaObject::Connection m_toolStatusConnection;
};

} // namespace zelt
