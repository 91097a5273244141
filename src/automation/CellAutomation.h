#pragma once
// CellAutomation: the cell automation engine of TTornellAutoForm: positions, transports, sequencer.
#include "CellSettings.h"
#include "MachineLink.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QTimer;

namespace zelt {

class AutomationSequencerCell;
class MachineAutomation;
class OperatingMode;
class PalletSequencer;
class StepScheduler;
class TRoutingModul;

// What the control reported for one station when asked: the pallet (as the cell
// database numbers it), and the fixture and individual read from its chip.
struct StationReading
{
    bool ok = false;
    int pallet = 0;
    int fixture = 0;
    int individual = 0;
};

// The outcome of a pallet move ordered by the operator: the refusal text says why it
// was not even tried; a move that was tried and failed has none (the log tells).
struct MoveOutcome
{
    bool ok = false;
    QString refusal;
};

// The cell automation engine of the cell's automation window (TTornellAutoForm). It keeps
// the cell database's pallet positions in step with the control's pallet system: it takes
// the positions, station chips and status bits the control reports, gives transport
// orders and sees them arrive, pushes the database's positions to the control and moves a
// pallet on the operator's order. The pallet auto-run sequencer runs on its SteppTimer.
// It works through the machine automation, which works through the link.
class CellAutomation : public QObject
{
    Q_OBJECT

public:
    using Job = MachineLink::Job;

    explicit CellAutomation(MachineAutomation &machine, QObject *parent = nullptr);
    ~CellAutomation() override;

    MachineAutomation &Machine() const { return m_machine; }
    MachineLink &Link() const;

    // ---- What the engine root hands down ----------------------------------------------
    // Order routing, told when a chip shows a fixture arriving on a pallet or leaving it.
    void SetRoutingModul(TRoutingModul *routing) { m_routing = routing; }
    // The supervisor's operating mode, whose change to automatic running starts the step.
    void SetOperatingMode(OperatingMode *mode);

    // ---- Station numbers of the cell database ------------------------------------------
    int BufferOfs() const { return m_bufferOfs; }
    int MachineStationNumber() const { return StationsOf(m_bufferOfs).machine; }
    int MountingStationNumber() const { return StationsOf(m_bufferOfs).mounting; }
    int BufferStationNumber() const { return StationsOf(m_bufferOfs).buffer; }
    int ChangerStationNumber() const { return StationsOf(m_bufferOfs).changer; }

    // ---- What the control last reported -------------------------------------------------
    // Pallets as the cell database numbers them; 0 for an empty place.
    int ChangerPallet() const { return m_changerPallet; }
    int MachinePallet() const { return m_machinePallet; }
    int MountingPallet() const { return m_mountingPallet; }
    int BufferPallet() const { return m_bufferPallet; }
    bool MachineEmpty() const { return m_machineEmpty; }
    bool MountingEmpty() const { return m_mountingEmpty; }
    bool BufferEmpty() const { return m_bufferEmpty; }
    // The pallet system's status bits.
    bool SystemReady() const { return m_systemReady; }
    bool ChangerReadyForLoading() const { return m_changerReadyForLoading; }
    bool LoadingFinished() const { return m_loadingFinished; }
    bool ChangeAreaSafe() const { return m_changeAreaSafe; }
    bool FixtureSystemDisconnected() const { return m_fixtureSystemDisconnected; }

    // ---- Transports and station reads ----------------------------------------------------
    // Stations as cell database numbers.
    void StartTransport(int pallet, int fromStation, int toStation);
    bool TransportInProgress() const { return m_transportPallet > 0; }
    int TransportPallet() const { return m_transportPallet; }
    int TransportTarget() const { return m_transportTarget; }
    // A transport still waiting after the seconds has failed: its slot becomes "Feil"
    // and the transport ends, so that the next one can start. True when it timed out.
    bool TransportTimedOut(int seconds);
    // Station index 1 to 4 (4 the changer); waits at most five seconds.
    StationReading ReadStationData(int index);

    // ---- Positions ------------------------------------------------------------------------
    // A negative pallet is not given; the machine pallet is always sent.
    bool SetMachinePallets(int mounting, int buffer, int changer, int machine);
    void WritePositionsToDatabase();
    // "Oppdater paletter": the database's pallets sent to the control, the outcome shown.
    void UpdateMachinePallets();
    MoveOutcome ManualPalletMove(int pallet, int fromStation, int toStation);
    // A pallet move is under way: its waits let other handlers run meanwhile.
    bool ManualMoveRunning() const { return m_manualMoveRunning; }

    // The control paths of the programs that carry a pallet into and out of the spindle.
    QString PalletInProgram() const { return m_palletInProgram; }
    QString PalletOutProgram() const { return m_palletOutProgram; }

    // A reset that waits for its answer; with pause set the sequencer's timer stands
    // still meanwhile.
    bool ResetAndWait(bool pause);

    // ---- Pallet auto-run sequencer ---------------------------------------------------------
    // One tick of the sequencer: the timer stops, the test step runs in test mode, the
    // step rules (Sequencer.h) advance, and the timer always runs again. Event-driven
    // ([Program] Hendelsesstyrt), the same run also follows the control's telegrams, a
    // change of the operating mode and the operator's pallet edits (StepScheduler).
    void SteppTimerTimer();
    // The operator changed pallet rows (a pallet mounted and made ready, say).
    void PalletsEdited();
    // The supervisor ends: the step runs no more, neither on its tick nor on an event.
    void StopStepping();
    // The text of the box "Stepp": the step and the machine state.
    QString StepReport() const;
    // Step 3 with a ready pallet system and no transport.
    bool IsMachiningWithFreeSystem() const;
    int Step() const;
    // The sequencer itself, null without a cell database.
    const PalletSequencer *Sequencer() const { return m_sequencer.get(); }
    // When the sequencer's step runs.
    const StepScheduler &Scheduler() const { return *m_scheduler; }
    QTimer *SteppTimer() const { return m_steppTimer; }

signals:
    // The cell picture should be redrawn: the pallets, the machine status or both.
    void CellChanged(bool palletsChanged, bool machineStatusChanged, bool other);
    // The cell warning list as each sequencer tick rebuilds it: its lines and whether it
    // is shown.
    void WarningsChanged(const QStringList &lines, bool visible);

private:
    // The work of one run of the step; the interval of the next tick, 0 to keep it.
    int RunSequencerStep(bool onTick);
    void HandleReport(const ReportEvent &event);
    void HandleVar(const VarEvent &event);
    void HandlePositions(const QString &data);
    void HandleStationData(const QString &data);
    void HandleStatusBits(const QString &data);
    void CheckPassingChip(int station, int pallet, int fixture, int individual);
    void CheckEmptyStation(int station);
    void EndTransport();
    // Stops automatic running with the text as its stop message (manual mode, the alarm,
    // the question for the cause); outside automatic running the text is only logged.
    void StopAutomaticRunning(const QString &text);
    void NotifyPalletsChanged();
    // Activates a pallet transport program and drives its cycle start for up to five
    // seconds; true when the cycle started.
    bool RunPalletProgram(const QString &path);
    bool MovePalletOutOfMachine(int pallet);
    bool LoadPalletIntoMachine(int pallet);

    MachineAutomation &m_machine;
    bool m_manualMoveRunning = false;
    int m_bufferOfs = 0;
    int m_changerPallet = 0;
    int m_machinePallet = 0;
    int m_mountingPallet = 0;
    int m_bufferPallet = 0;
    bool m_machineEmpty = false;
    bool m_mountingEmpty = false;
    bool m_bufferEmpty = false;
    int m_transportPallet = 0;
    int m_transportTarget = 0;
    int m_requestedStation = 0;
    StationReading m_stationAnswer;
    bool m_systemReady = false;
    bool m_changerReadyForLoading = false;
    bool m_loadingFinished = false;
    bool m_changeAreaSafe = false;
    bool m_fixtureSystemDisconnected = false;
    QString m_palletInProgram;
    QString m_palletOutProgram;

    TRoutingModul *m_routing = nullptr;
    OperatingMode *m_mode = nullptr;
    QTimer *m_steppTimer = nullptr;
    StepScheduler *m_scheduler = nullptr;

    friend class AutomationSequencerCell;
    std::unique_ptr<AutomationSequencerCell> m_cell;
    std::unique_ptr<PalletSequencer> m_sequencer;
};

} // namespace zelt
