#pragma once

#include "CimbusU.h"

#include <QString>

#include <memory>

class QPushButton;
class QTimer;

namespace zelt {

class OperatingMode;
class Query;
class TMaskinStatusForm;
class TSAPDataModul;

// Machine states of the automation layer, derived from the control's mode and status.
enum AutomationMachineState : int {
    MachineManual = 0,           // "Manuell modus"
    MachineFailed = 1,           // "Feilet"
    MachineUnmannedIdle = 2,     // "Ubemannet og ledig"
    MachineUnmannedRunning = 3,  // "Maskinerer ubemannet"
};

// The text of a machine state.
QString MachineStateText(int state);

// The machine state that a control mode and status give: only the unmanned modes 101
// and 201 give more than manual.
int MachineStateOf(int machineMode, int machineStatus);

// The first lines of a part program sent to SAP as its header: the first line with the
// comment lines that follow it.
QString ProgramHeader(const QString &program);

// The program mark logged with an operation status: the pallet's program text from its
// first "PP" up to the end of that line.
QString ProgramMark(const QString &program);

// What unmanned running needs from the control, on top of the communication core: the
// machine state, the contact watchdog, reset, activation and cycle start with their
// slots and time-outs, the start sequence of a main program, the tool data request and
// the SAP reports at a pallet's start and end.
class TMaskinAutoForm : public TMaskinForm
{
    Q_OBJECT

public:
    explicit TMaskinAutoForm(QWidget *parent = nullptr);
    ~TMaskinAutoForm() override;

    // ---- What the main window hands down ----------------------------------------------
    // The machine status window that takes the operating messages; without one,
    // messages are only logged.
    void SetMaskinStatusForm(TMaskinStatusForm *form) { m_statusForm = form; }
    TMaskinStatusForm *MaskinStatusWindow() const { return m_statusForm; }
    // The supervisor's operating mode; without one the mode counts as manual.
    virtual void SetOperatingMode(OperatingMode *mode) { m_mode = mode; }
    OperatingMode *Mode() const { return m_mode; }
    // The SAP data module the reports go through.
    void SetSapModule(TSAPDataModul *sap) { m_sap = sap; }
    // Runs the show handler (the first run connects the link) without showing the window.
    void RunFormShow() { FormShow(); }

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

    // ---- Operations ----------------------------------------------------------------------
    void ReportOperatingMessage(bool stop, const QString &text);
    void ShowStatusText(const QString &text);
    void ShowHeadingAlarm(bool on, const QString &text);
    // The job's slot has not changed for longer than the seconds.
    bool JobTimedOut(Job job, int seconds) const;
    bool RequestToolData();
    bool ActivateForRun(bool resetFirst, int function, const QString &path);
    bool SendReset();
    bool ResetAndWait(bool pause);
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

    void KontaktTimerTimer();

signals:
    // The cell picture should be redrawn: the pallets, the machine status or both.
    void CellChanged(bool palletsChanged, bool machineStatusChanged, bool other);
    // The cell warning list as each sequencer tick rebuilds it: its lines and whether it
    // is shown.
    void WarningsChanged(const QStringList &lines, bool visible);

protected:
    void FormShow() override;
    void CNC_R_MACHINE_H(const MachineEvent &event) override;
    void CNC_R_REPORT_H(const ReportEvent &event) override;
    void CNC_R_DATA_H(const DataEvent &event) override;
    void CNC_R_VAR_H(const VarEvent &event) override;

    // The form's own pallet query over all rows; null without a database.
    Query *PalletQuery() const { return m_palletQuery.get(); }
    QTimer *SteppTimer() const { return m_steppTimer; }
    QPushButton *OppdaterPaletter() const { return m_oppdaterPaletter; }
    // The pallet the control reports in the machine spindle (0: empty); the pallet
    // form knows it.
    virtual int ReportedMachinePallet() const { return 0; }

private:
    void FormCreate();
    void HandlePalletStatus(const QString &data);
    void FinishInManualProduction();
    bool RunCycleStartJob();
    // Finds the pallet in the form's query, logging the SAP line when it is missing.
    bool FindPalletForSap(int pallet);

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

    std::unique_ptr<Query> m_palletQuery;
    TMaskinStatusForm *m_statusForm = nullptr;
    OperatingMode *m_mode = nullptr;
    TSAPDataModul *m_sap = nullptr;
    QTimer *m_steppTimer = nullptr;
    QTimer *m_kontaktTimer = nullptr;
    QPushButton *m_oppdaterPaletter = nullptr;
};

} // namespace zelt
