#pragma once
// Sequencer: the pallet sequencer of automatic running.
#include "CellSettings.h"
#include "WaitAlarm.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

namespace zelt {

class Query;

// The steps of the pallet auto-run sequencer.
enum SequencerStep : int {
    StepIdle = 0,                // waits for a ready machine and a ready pallet
    StepPalletToSpindle = 1,     // the pallet-in program loads the pallet
    StepMainProgramStart = 2,    // the start sequence of the main program
    StepMachining = 3,           // waits for M30 in safe position
    StepPalletOut = 4,           // the finished pallet travels to its place
    StepProgramFolder = 5,       // the program folder is read and cleared, the program sent
    StepManual = 7,              // waits for the machine to return to unmanned machining
    StepTransportIn = 8,         // the new pallet travels to the changer
    StepPalletOutOfSpindle = 9,  // the pallet-out program releases the pallet
    StepFinished = 10,           // waits for a free place and no other transport
};

// Tick intervals: slow while the sequencer waits for the machine, quick otherwise.
inline constexpr int WaitingTickMs = 15000;
inline constexpr int BusyTickMs = 2500;
int TickInterval(int step);

// Time limits of the jobs the sequencer waits for, in seconds.
inline constexpr int TransportLimitSeconds = 180;
inline constexpr int JobLimitSeconds = 60;
// Ticks in step 3 with an idle machine and no M30 before the sequencer gives the machine up.
inline constexpr int IdleTickLimit = 8;
// Steps one event-driven run takes at most, handing the pallet on from one to the next
// (the road of a pallet has ten).
inline constexpr int MaxStepsInOneRun = 10;

// The job slots of the communication form that the sequencer watches.
enum class SequencerJob { Transport, CycleStart, Folder };

// The pallets the control last reported at its four places (0: empty).
struct ReportedPositions
{
    int changer = 0;
    int machine = 0;
    int mounting = 0;
    int buffer = 0;
};

// The pallet system's status bits as the control last reported them.
struct PalletSystemBits
{
    bool systemReady = false;
    bool changerReadyForLoading = false;
    bool loadingFinished = false;
    bool changeAreaSafe = false;
    bool fixtureSystemDisconnected = false;
};

// The settings the sequencer reads once, at the creation of its form.
struct SequencerSettings
{
    int maskNo = 0;
    int bufferOfs = 0;
    bool testMode = false;
    QString palletInProgram;   // control path of the pallet-in program, upper case
    QString palletOutProgram;  // control path of the pallet-out program, upper case
    // A run without a person (--unattended): automatic running that a lost cell database
    // stopped is switched on again once the database is back.
    bool resumeAfterOutage = false;
    // A cell that stands still in automatic running without a person is alarmed (the same
    // runs without a person as resumeAfterOutage).
    WaitAlarmSettings waitAlarm;
    // [Program] Hendelsesstyrt: the step also runs as soon as the event it waits for
    // arrives, the start sequence goes through every job already answered in one run, and
    // the next pallet is picked in the run that saw the last one out. Off: one move a
    // tick, on the tick alone.
    bool eventDriven = true;
};
// The machine number, the station offset, the pallet transport programs, the wait alarm
// and the event-driven stepping of the cell settings in force, and the test mode.
SequencerSettings ReadSequencerSettings();

// Everything the sequencer asks of the cell and the supervisor around it: the machine
// state and job slots of the automation layer, the pallet positions and transports, the
// control's program jobs, the SAP reports, the operating messages and the supervisor
// mode. The automation form answers it; the rules stay free of windows.
class SequencerCell
{
public:
    virtual ~SequencerCell() = default;

    // ---- Machine state of the automation layer -------------------------------------------
    virtual int MachineState() const = 0;
    virtual bool MachiningNow() const = 0;
    virtual bool ProgramEnded() const = 0;
    virtual void ClearProgramEnded() = 0;
    virtual bool ReadyForPalletChange() const = 0;
    virtual bool PalletsSynchronized() const = 0;
    virtual QString LastErrorText() const = 0;
    virtual void ClearLastErrorText() = 0;
    virtual int JobState(SequencerJob job) const = 0;
    // More than the seconds have passed since the slot's own last change.
    virtual bool JobTimedOut(SequencerJob job, int seconds) const = 0;

    // ---- Pallet system ---------------------------------------------------------------------
    virtual ReportedPositions Positions() const = 0;
    virtual PalletSystemBits SystemBits() const = 0;
    virtual bool TransportInProgress() const = 0;
    // Cell database station numbers.
    virtual void StartTransport(int pallet, int fromStation, int toStation) = 0;
    // Test mode only: the simulated pallet on the spindle.
    virtual void SetSimulatedMachinePallet(int pallet) = 0;

    // ---- Program jobs of the control --------------------------------------------------------
    virtual bool ActivateForRun(bool resetFirst, int function, const QString &path) = 0;
    virtual void DriveCycleStart() = 0;
    virtual bool RequestFolderContent() = 0;
    virtual bool DeleteFolderContent() = 0;
    virtual bool StartProgramTransfer(const QString &name, const QString &program) = 0;
    // The control path of the main program of the files the last transfer split off.
    virtual QString MainProgramPath(const QString &name) const = 0;
    virtual void BeginStartSequence(bool sendOrderData, bool mainProgram, const QString &path) = 0;
    // One move of the start sequence; true when it went past a job already answered, so
    // that the next job may be sent at once.
    virtual bool DriveStartSequence(int pallet) = 0;

    // ---- SAP ------------------------------------------------------------------------------
    virtual void FetchLatestProgram(int pallet) = 0;
    virtual void ReportOperationStatus(bool finished, int pallet) = 0;
    virtual void RegisterProgramHeader(int pallet) = 0;

    // ---- Messages and the cell picture ----------------------------------------------------------
    virtual void AddLogLine(const QString &text) = 0;
    // With stop set the supervisor goes to manual mode and alarms the operators.
    virtual void ReportOperatingMessage(bool stop, const QString &text) = 0;
    // An alarm to the operators by the way a stop's alarm goes (SMS or e-mail), without a stop.
    virtual void SendAlarm(const QString &text) = 0;
    // Logged only when it differs from the last status text.
    virtual void ShowStatusText(const QString &text) = 0;
    // The cell notification with the pallets-changed flag.
    virtual void NotifyPalletsChanged() = 0;
    // The cell warning list of the main window.
    virtual void ShowWarnings(const QStringList &lines, bool visible) = 0;
    // The cell database is connected and not known to have lost its server.
    virtual bool DatabaseConnected() const = 0;
    // Opens a lost cell database again when the time for a new try has come; true when
    // it is connected.
    virtual bool ReconnectDatabase() = 0;

    // ---- Supervisor mode and control frame ------------------------------------------------------
    // "Automatisk kjøring" or "Automatisk -> Manuell".
    virtual bool AutomaticRunningSelected() const = 0;
    virtual void FinishModeChange(bool toAutomatic) = 0;
    virtual void SwitchToAutomatic() = 0;
    virtual void StartRunningPeriod(const QString &detail) = 0;
    virtual void SetNoQuestion(bool noQuestion) = 0;
};

// The next pallet for the machine: the mounting station's when it is ready for machining,
// stays there and the fixture system is disconnected, else the buffer's when ready and
// staying. The station is the one looked at last; the pallet 0 when none qualifies.
// Throws when the stations cannot be read: an unread station is not an empty one.
struct NextPallet
{
    int fromStation = 0;
    int pallet = 0;
};
NextPallet FindNextPallet(Query &palletQuery, const CellStations &stations, bool fixtureSystemDisconnected);

// Where a finished pallet may go: the buffer when it is empty, else the mounting station
// when it is empty and the fixture system disconnected, else 0. Throws when the stations
// cannot be read, so that no pallet is sent to a place that only looked free.
int FindFreePlace(Query &palletQuery, const CellStations &stations, bool fixtureSystemDisconnected);

// The cell warning list: what keeps automatic running from going on, in a fixed order.
struct CellConditions
{
    bool palletsSynchronized = false;
    int machineState = 0;
    bool readyForPalletChange = false;
    PalletSystemBits bits;
    bool databaseConnected = false;
    QString lastErrorText;
};
QStringList CellWarnings(const CellConditions &conditions);

// The cell warning while the cell database is not connected.
QString DatabaseMissingText();

// The pallet auto-run sequencer: on every tick it checks the cell and, in automatic
// running, advances one step of the road of a pallet through the machine, recording
// each stage in the cell database, in SAP and in the operating messages.
class PalletSequencer
{
public:
    PalletSequencer(SequencerCell &cell, Query &palletQuery, const SequencerSettings &settings);

    // The work of one tick, after the timer was stopped and the test step run. Returns
    // the interval to set before the timer runs again, or KeepInterval. An error inside
    // the tick is reported as a stop and leaves the sequencer at step 0; it never ends
    // the tick early.
    static constexpr int KeepInterval = 0;
    int Tick();
    // The same work when an event the step may wait for has arrived: it does all a tick
    // does but count the tick an idle machine waits in step 3.
    int RunOnEvent();

    int Step() const { return m_step; }
    int CurrentPallet() const { return m_pallet; }
    int OutTarget() const { return m_outTarget; }
    int IdleTicks() const { return m_idleTicks; }
    QString WaitingText() const { return m_waitingText; }
    bool ResumeAtStart() const { return m_resumeAtStart; }

    // Step 3 with a ready pallet system and no transport.
    bool IsMachiningWithFreeSystem() const;
    // The text of the "Stepp" box.
    QString StepReport() const;

private:
    int Run(bool onTick);
    bool CheckDatabase();
    void DatabaseLost(const QString &detail);
    void MachineTakenOver(const QString &text);
    void Record(const QString &what, std::function<bool()> write);
    void Keep(const QString &what, std::function<bool()> write);
    void ReportOwedStart();
    QString MachiningStartText() const;
    std::function<bool()> MachiningStartRecord();
    void CheckCell();
    void RunSteps();
    void RunStep();
    void Idle();
    void StartNextPallet();
    void DirectStart(int machinePallet);
    void LoadFromChanger(int changerPallet);
    void TransportIn();
    void PalletToSpindle();
    void ProgramFolder();
    void MainProgramStart();
    void Machining();
    // The main program has ended (M30) with the machine idle and ready for the pallet change.
    bool MachiningEnded() const;
    void ManualIntervention();
    void Finished();
    void PalletOutOfSpindle();
    void PalletOut();

    // Leaves the step machine at 0 with a stop report.
    void Stop(const QString &text);
    void WatchForWait();
    void TellServiceManager();
    QString WaitingFor() const;
    void LogVariables();
    void ResetMachineFlags();
    // Throws when a statement of the tick failed, so that the tick reports it.
    void Require(bool ok, const QString &what) const;
    // Throws when the cell database is lost: what was read from it may be nothing.
    void RequireDatabase() const;
    QString PalletText() const { return QString::number(m_pallet); }

    SequencerCell &m_cell;
    Query &m_palletQuery;
    SequencerSettings m_settings;
    CellStations m_stations;
    WaitAlarm m_waitAlarm;
    QStringList m_warnings;

    int m_step = StepIdle;
    int m_pallet = 0;
    int m_outTarget = 0;
    int m_idleTicks = 0;
    QString m_waitingText = QStringLiteral("OK");
    bool m_resumeAtStart = true;
    bool m_endsTick = false;
    // The run under way came from the tick.
    bool m_onTick = true;
    bool m_databaseLost = false;
    bool m_resumeAfterReconnect = false;
    // The connection came back refused: another supervisor holds this machine's lock.
    bool m_lockRefused = false;
    bool m_toldReady = false;
    // The pallet whose machining the sequencer watched when the database went: the end
    // is reported to SAP when the sequence finds it finished.
    int m_finishOwed = 0;
    // The pallet whose main program start was under way when the database went: SAP
    // hears of the start when the sequence finds the pallet started.
    int m_startOwed = 0;
    // When the machine reported the end of the pallet's machining (M30).
    QDateTime m_machiningEnded;
};

} // namespace zelt
