#pragma once
// MachineAutomation: the machine automation engine of TMaskinAutoForm: state, watchdog, start, reports.
#include "MachineLink.h"
#include "MachineState.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QTimer;

namespace zelt {

class OperatingMode;
class Query;
class Supervision;
class TSAPDataModul;

// The first lines of a part program sent to SAP as its header: the first line with the
// comment lines that follow it.
QString ProgramHeader(const QString &program);

// The program mark logged with an operation status: the pallet's program text from its
// first "PP" up to the end of that line.
QString ProgramMark(const QString &program);

// The machine automation engine of the automation window (TMaskinAutoForm): what unmanned
// running needs from the control on top of the link: the machine state, the contact
// watchdog, reset, activation and cycle start with their slots and time-outs, the start
// sequence of a main program, the tool data request and the SAP reports at a pallet's
// start and end. Its telegram handlers run after the link's; the cell automation's run
// after its own, through its ...Handled signals.
class MachineAutomation : public QObject
{
    Q_OBJECT

public:
    using Job = MachineLink::Job;

    explicit MachineAutomation(MachineLink &link, QObject *parent = nullptr);
    ~MachineAutomation() override;

    MachineLink &Link() const { return m_link; }

    // ---- What the engine root hands down ------------------------------------------------
    // The supervisor's operating mode; without one the mode counts as manual.
    void SetOperatingMode(OperatingMode *mode) { m_mode = mode; }
    OperatingMode *Mode() const { return m_mode; }
    // Where the operating messages and running periods go.
    void SetSupervision(Supervision *supervision) { m_supervision = supervision; }
    Supervision *Supervisor() const { return m_supervision; }
    // The SAP data module the reports go through.
    void SetSapModule(TSAPDataModul *sap) { m_sap = sap; }
    // The pallet the control reports in the machine spindle (0: empty): the cell
    // automation knows it.
    void SetMachinePalletSource(std::function<int()> source) { m_machinePallet = std::move(source); }

    // ---- Machine state and flags ---------------------------------------------------------
    int MachineState() const { return m_machineState; }
    // 0 machining, 1 fault, 2 otherwise: the Status column of Maskiner and the index of
    // the machine status picture.
    int MachineStatusValue() const { return m_machineStatusValue; }
    bool MachiningNow() const { return m_machiningNow; }
    bool MachiningSeen() const { return m_machiningSeen; }
    // A valid M30 (program end with the axes in safe position) since the last start.
    bool ProgramEnded() const { return m_programEnded; }
    void ClearProgramEnded() { m_programEnded = false; }
    bool ReadyForPalletChange() const { return m_readyForPalletChange; }
    // The database's pallet positions agree with the control's.
    bool PalletsSynchronized() const { return m_palletsSynchronized; }
    void SetPalletsSynchronized(bool synchronized) { m_palletsSynchronized = synchronized; }
    // [Program] BalluffSjekk: above 0 a fixture mismatch stops automatic running.
    int BalluffCheck() const { return m_balluffCheck; }
    // [Program] WorkCenter.
    QString WorkCenter() const { return m_workCenter; }
    // The local tool data file the control named in its last answer to a request.
    QString ToolDataFile() const { return m_toolDataFile; }
    // Automatic running (with or without the change to it); false without an operating
    // mode.
    bool IsAutomaticMode(bool includeChange) const;
    // The machine state as the window caption shows it, with the active program.
    QString Caption() const { return m_caption; }
    // The alarm the log heading shows instead of "Meldingsstatus".
    bool HeadingAlarmOn() const { return m_headingAlarmOn; }
    QString HeadingAlarmText() const { return m_headingAlarmText; }

    // ---- Operations ----------------------------------------------------------------------
    void ReportOperatingMessage(bool stop, const QString &text);
    void ShowStatusText(const QString &text);
    void ShowHeadingAlarm(bool on, const QString &text);
    bool RequestToolData();
    bool ActivateForRun(bool resetFirst, int function, const QString &path);
    bool SendReset();
    bool ResetAndWait();
    bool SendCycleStart();
    void DriveCycleStart();
    void BeginStartSequence(bool sendOrderData, bool mainProgram, const QString &path);
    // One move of the start sequence; true when it went past a job already answered.
    bool DriveStartSequence(int pallet);
    int StartStep() const { return m_startStep; }
    QString MachineWorkCenter();
    void ReportOperationStatus(bool finished, int pallet);
    void RegisterProgramHeader(int pallet);
    void FetchLatestProgram(int pallet);
    void SendPalletOrderData(int pallet);
    // Test mode: the control's answers, one step of the sequencer at a time.
    void SimulateTestStep(int sequencerStep);

    // The contact watchdog's tick (its timer is the child "KontaktTimer").
    void KontaktTimerTimer();

    // The engine's own pallet query over all rows; null without a database.
    Query *PalletQuery() const { return m_palletQuery.get(); }

signals:
    // The cell picture should be redrawn: the pallets, the machine status or both.
    void CellChanged(bool palletsChanged, bool machineStatusChanged, bool other);
    void CaptionChanged(const QString &caption);
    void HeadingAlarmChanged(bool on, const QString &text);
    // The machine automation's handling of an event is done; the cell automation's runs now.
    void ReportHandled(const ReportEvent &event);
    void VarHandled(const VarEvent &event);

private:
    void HandleMachineEvent(const MachineEvent &event);
    void HandleReport(const ReportEvent &event);
    void HandleData(const DataEvent &event);
    void HandleVar(const VarEvent &event);
    void HandlePalletStatus(const QString &data);
    void FinishInManualProduction();
    // Finds the pallet in the engine's query, logging the SAP line when it is missing.
    bool FindPalletForSap(int pallet);
    void SetCaption(const QString &caption);

    MachineLink &m_link;
    int m_machineState = MachineManual;
    int m_machineStatusValue = 2;
    bool m_machiningNow = true;
    bool m_machiningSeen = false;
    bool m_programEnded = false;
    bool m_readyForPalletChange = false;
    bool m_palletsSynchronized = false;
    int m_startStep = 0;
    int m_startFunction = 3;
    QString m_startPath;
    QString m_toolDataFile;
    QString m_lastStatusText;
    bool m_probeSent = false;
    int m_balluffCheck = 0;
    QString m_workCenter;
    QString m_caption = QStringLiteral("Maskinkommunikasjon, kommandoer og meldinger");
    bool m_headingAlarmOn = false;
    QString m_headingAlarmText;

    std::unique_ptr<Query> m_palletQuery;
    OperatingMode *m_mode = nullptr;
    Supervision *m_supervision = nullptr;
    TSAPDataModul *m_sap = nullptr;
    std::function<int()> m_machinePallet;
    QTimer *m_kontaktTimer = nullptr;
};

} // namespace zelt
