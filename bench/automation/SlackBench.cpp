// The supervisor's slack in a simulated shift: the sequencer's rules drive a cell whose
// control answers, transports and machines on a simulated clock (the time scale taken to
// its end: no real time passes). Per pallet the shift measures how long the control stood
// idle beyond what the pallet change physically needs, in ticks of the busy interval, and
// the share of the shift the control was idle because the supervisor had not yet acted.

#include "CellSchema.h"
#include "Clock.h"
#include "DBUtil.h"
#include "PalettDB.h"
#include "Sequencer.h"
#include "Telegram.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <vector>

namespace zelt {
namespace {

constexpr int Ofs = 20;
constexpr int MaskNo = 5266;

// Durations of the simulated cell, in milliseconds.
struct CellTimes
{
    int transport = 8000;
    int palletProgram = 5000;
    int cycle = 60000;
    int answer = 200;     // a job's report after its send
};

// A clock that moves only when the shift moves it.
class ShiftClock : public Clock
{
public:
    QDateTime Now() const override { return m_now; }
    void Sleep(int milliseconds) override { m_now = m_now.addMSecs(milliseconds); }
    void Advance(qint64 milliseconds) { m_now = m_now.addMSecs(milliseconds); }

private:
    QDateTime m_now = QDateTime(QDate(2026, 3, 2), QTime(6, 0));
};

// The control and its pallet system as the sequencer sees them: every job answers after a
// fixed time, transports and programs take their durations. Events fall due as the clock
// passes them.
class SimulatedCell : public SequencerCell
{
public:
    SimulatedCell(ShiftClock &clock, const CellTimes &times) : m_clock(clock), m_times(times) {}

    // Runs what falls due up to the time, each event at its own time as the control would,
    // and moves the clock there.
    void RunUntil(qint64 time)
    {
        while (!m_events.empty() && m_events.begin()->first <= time)
            RunNextEvents();
        m_clock.Advance(time - Now());
    }
    // Moves the clock to the next event and runs every event due then.
    void RunNextEvents()
    {
        const qint64 due = m_events.begin()->first;
        m_clock.Advance(due - Now());
        while (!m_events.empty() && m_events.begin()->first == due) {
            const auto action = m_events.begin()->second;
            m_events.erase(m_events.begin());
            action();
        }
    }
    // When the next event falls due, -1 when none is pending.
    qint64 NextEventAt() const { return m_events.empty() ? -1 : m_events.begin()->first; }

    qint64 Now() const { return m_origin.msecsTo(m_clock.Now()); }
    const std::vector<qint64> &MachiningStarts() const { return m_machiningStarts; }
    void SetPositions(const ReportedPositions &positions) { m_positions = positions; }
    std::function<void(int pallet, int station)> onArrival;  // the database follows the control

    int MachineState() const override { return m_machineState; }
    bool MachiningNow() const override { return m_machineState == 3; }
    bool ProgramEnded() const override { return m_programEnded; }
    void ClearProgramEnded() override { m_programEnded = false; }
    bool ReadyForPalletChange() const override { return m_machineState == 2; }
    bool PalletsSynchronized() const override { return true; }
    QString LastErrorText() const override { return QString(); }
    void ClearLastErrorText() override {}
    int JobState(SequencerJob job) const override { return m_jobs.at(Slot(job)); }
    bool JobTimedOut(SequencerJob, int) const override { return false; }
    ReportedPositions Positions() const override { return m_positions; }
    PalletSystemBits SystemBits() const override { return m_bits; }
    bool TransportInProgress() const override { return m_transportPallet != 0; }
    void StartTransport(int pallet, int from, int to) override
    {
        m_jobs[Transport] = JobWaiting;
        m_transportPallet = pallet;
        Place(from, 0);
        m_bits.changerReadyForLoading = false;
        // A transport to the spindle ends at the changer.
        const int target = to == Ofs + 1 ? Ofs + 4 : to;
        At(m_times.transport, [this, pallet, target] {
            Place(target, pallet);
            m_transportPallet = 0;
            m_jobs[Transport] = JobDone;
            m_bits.changerReadyForLoading = target == Ofs + 4 && m_positions.machine == 0;
        });
    }
    void SetSimulatedMachinePallet(int) override {}
    bool ActivateForRun(bool, int, const QString &) override
    {
        m_programEnded = false;
        m_jobs[CycleStart] = JobInactive;
        Answer(Program);
        return true;
    }
    void DriveCycleStart() override
    {
        if (m_jobs[CycleStart] != JobInactive || m_jobs[Program] != JobDone)
            return;
        m_jobs[CycleStart] = JobWaiting;
        At(m_times.answer, [this] {
            m_jobs[CycleStart] = JobDone;
            RunProgram(m_times.palletProgram, true);
        });
    }
    bool RequestFolderContent() override { return Answer(Folder); }
    bool DeleteFolderContent() override { return true; }
    bool StartProgramTransfer(const QString &, const QString &) override { return Answer(Transfer); }
    QString MainProgramPath(const QString &name) const override { return QStringLiteral("\\MPF.DIR\\") + name; }
    void BeginStartSequence(bool, bool, const QString &) override
    {
        m_startStep = 0;
        for (int slot : {OrderData, Reset, Program, CycleStart})
            m_jobs[slot] = JobInactive;
    }
    // One slot a call, as the start sequence of the automation layer goes; true when it
    // went past an answered one.
    bool DriveStartSequence(int) override
    {
        static const int sequence[] = {Transfer, OrderData, Reset, Program, CycleStart};
        const int slot = sequence[m_startStep];
        if (m_startStep == 4) {
            if (m_jobs[CycleStart] == JobInactive) {
                m_jobs[CycleStart] = JobWaiting;
                At(m_times.answer, [this] {
                    m_jobs[CycleStart] = JobDone;
                    RunProgram(m_times.cycle, false);
                });
            }
        } else if (m_jobs[slot] == JobInactive) {
            Answer(slot);
        } else if (m_jobs[slot] == JobDone) {
            ++m_startStep;
            return true;
        }
        return false;
    }
    void FetchLatestProgram(int) override {}
    void ReportOperationStatus(bool, int) override {}
    void RegisterProgramHeader(int) override {}
    void AddLogLine(const QString &) override {}
    void ReportOperatingMessage(bool stop, const QString &text) override
    {
        if (stop)
            throw std::runtime_error("the shift stopped: " + text.toStdString());
    }
    void SendAlarm(const QString &) override {}
    void ShowStatusText(const QString &) override {}
    void NotifyPalletsChanged() override {}
    void ShowWarnings(const QStringList &, bool) override {}
    bool DatabaseConnected() const override { return true; }
    bool ReconnectDatabase() override { return true; }
    bool AutomaticRunningSelected() const override { return true; }
    void FinishModeChange(bool) override {}
    void SwitchToAutomatic() override {}
    void StartRunningPeriod(const QString &) override {}
    void SetNoQuestion(bool) override {}

private:
    enum Slots { Transport, CycleStart, Folder, Transfer, OrderData, Reset, Program, SlotCount };
    static int Slot(SequencerJob job)
    {
        return job == SequencerJob::Transport ? Transport : job == SequencerJob::CycleStart ? CycleStart : Folder;
    }

    void At(qint64 delay, std::function<void()> action) { m_events.emplace(Now() + delay, std::move(action)); }
    bool Answer(int slot)
    {
        m_jobs[slot] = JobWaiting;
        At(m_times.answer, [this, slot] { m_jobs[slot] = JobDone; });
        return true;
    }
    void RunProgram(int duration, bool palletProgram)
    {
        m_machineState = 3;
        m_programEnded = false;
        m_bits.loadingFinished = false;
        if (!palletProgram)
            m_machiningStarts.push_back(Now());
        At(duration, [this, palletProgram] {
            m_machineState = 2;
            m_programEnded = true;
            // The pallet-in program takes the changer's pallet onto the spindle.
            if (palletProgram && m_positions.machine == 0 && m_positions.changer > 0) {
                const int pallet = m_positions.changer;
                Place(Ofs + 4, 0);
                Place(Ofs + 1, pallet);
                m_bits.loadingFinished = true;
            }
        });
    }
    void Place(int station, int pallet)
    {
        int *places[] = {&m_positions.machine, &m_positions.mounting, &m_positions.buffer, &m_positions.changer};
        *places[station - Ofs - 1] = pallet;
        if (pallet > 0 && onArrival)
            onArrival(pallet, station);
    }

    ShiftClock &m_clock;
    CellTimes m_times;
    QDateTime m_origin = m_clock.Now();
    std::multimap<qint64, std::function<void()>> m_events;
    int m_machineState = 2;
    bool m_programEnded = false;
    ReportedPositions m_positions;
    PalletSystemBits m_bits{true, false, false, true, true};
    int m_transportPallet = 0;
    std::map<int, int> m_jobs{{Transport, 0}, {CycleStart, 0}, {Folder, 0}, {Transfer, 0},
                              {OrderData, 0}, {Reset, 0}, {Program, 0}};
    int m_startStep = 0;
    std::vector<qint64> m_machiningStarts;
};

// A cell database in a temporary folder with ready pallets that return to the mounting
// station as ready again once they have been carried out, so the shift never runs dry.
struct ShiftDatabase
{
    QTemporaryDir folder;
    TDBModule module;

    bool Open()
    {
        if (!module.InternBase.Open(QStringLiteral("Provider=SQLite;Data Source=") + folder.filePath(QStringLiteral("cell.db"))))
            return false;
        QString error;
        return CreateSchema(module.InternBase, SchemaKind::Cell, &error)
               && module.Execute(QStringLiteral("Insert Into Maskiner (MaskNo, WorkCenter, Modus, ToolsOK, SnartFerdig, Status) "
                                                "Values (%1, 10329, 1, 0, 0, 2)").arg(MaskNo));
    }
    bool AddPallet(int pallet, int station)
    {
        return module.Execute(QStringLiteral("Insert Into Palett (Palett, BufferNaa, BufferTil, Status, Fikstur, Individ, MaskNo, "
                                             "Ordre, Operasjon, FilNavn, Fil, Stopp) Values (%1, %2, %2, 1, 5, 1, %3, '100', '0010', "
                                             "'P%1.MPF', 'N10 G0 M30', 0)")
                                  .arg(pallet).arg(station).arg(MaskNo));
    }
    // The operator mounts a new part on every pallet that comes out.
    void Arrived(int pallet, int station)
    {
        module.Execute(QStringLiteral("Update Palett Set BufferNaa = %1, BufferTil = %1 Where Palett = %2").arg(station).arg(pallet));
        if (station == Ofs + 2 || station == Ofs + 3)
            module.Execute(QStringLiteral("Update Palett Set Status = 1, Fikstur = 5 Where Palett = %1 And Status = 3").arg(pallet));
    }
};

// Argument 0: the pallets of the shift. Argument 1: [Program] Hendelsesstyrt: 0 for the
// step on its tick alone, 1 for the event-driven sequencer, whose step also runs as soon as
// the control reports something. Argument 2: the main program's cycle in seconds.
void SupervisorSlack(benchmark::State &state)
{
    const int pallets = int(state.range(0));
    const bool eventDriven = state.range(1) != 0;
    CellTimes times;
    times.cycle = int(state.range(2)) * 1000;
    // From one machining start to the next the control needs the cycle, both pallet
    // programs, both transports and the answers of ten jobs; the rest is the supervisor's.
    const qint64 change = 2 * times.palletProgram + 2 * times.transport + 10 * times.answer;
    const qint64 minimum = times.cycle + change;
    double slackTicks = 0;
    double idleShare = 0;
    double controlIdleShare = 0;
    for (auto _ : state) {
        ShiftClock clock;
        SetAppClock(&clock);
        ShiftDatabase database;
        if (!database.Open() || !database.AddPallet(1, Ofs + 2) || !database.AddPallet(2, Ofs + 3)) {
            state.SkipWithError("the cell database could not be made");
            break;
        }
        SimulatedCell cell(clock, times);
        cell.SetPositions({0, 0, 1, 2});
        cell.onArrival = [&database](int pallet, int station) { database.Arrived(pallet, station); };
        auto query = OpenPalletQuery(true, database.module.InternBase);
        SequencerSettings settings;
        settings.maskNo = MaskNo;
        settings.bufferOfs = Ofs;
        settings.eventDriven = eventDriven;
        PalletSequencer sequencer(cell, *query, settings);
        // The tick as the scheduler of the engine keeps it: a tick's run sets it again from
        // then; an event's run leaves it its time unless the step asks for another interval.
        int interval = WaitingTickMs;
        qint64 tickAt = 0;
        const auto run = [&](bool onTick) {
            const int next = onTick ? sequencer.Tick() : sequencer.RunOnEvent();
            const bool newInterval = next != PalletSequencer::KeepInterval && next != interval;
            interval = next == PalletSequencer::KeepInterval ? interval : next;
            if (onTick || newInterval)
                tickAt = cell.Now() + interval;
        };
        try {
            run(true);
            while (int(cell.MachiningStarts().size()) <= pallets) {
                const qint64 event = cell.NextEventAt();
                if (eventDriven && event >= 0 && event < tickAt) {
                    // The events that fall due together are served by one run.
                    cell.RunNextEvents();
                    run(false);
                } else {
                    cell.RunUntil(tickAt);
                    run(true);
                }
            }
        } catch (const std::exception &error) {
            state.SkipWithError(error.what());
            break;
        }
        SetAppClock(nullptr);
        const std::vector<qint64> &starts = cell.MachiningStarts();
        const qint64 shift = starts.back() - starts.front();
        const qint64 slack = shift - qint64(pallets) * minimum;
        slackTicks = double(slack) / pallets / BusyTickMs;
        idleShare = double(slack) / double(shift);
        controlIdleShare = double(shift - qint64(pallets) * times.cycle) / double(shift);
    }
    // The control's share of the shift without a main program running, beside the share
    // the model cell cannot avoid (the pallet change between two cycles).
    state.counters["slack_ticks_per_pallet"] = slackTicks;
    state.counters["supervisor_idle_share"] = idleShare;
    state.counters["control_idle_share"] = controlIdleShare;
    state.counters["physical_idle_share"] = double(change) / double(minimum);
}
BENCHMARK(SupervisorSlack)
    ->ArgNames({"pallets", "events", "cycle_s"})
    ->ArgsProduct({{20}, {0, 1}, {60, 600}})
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace zelt
