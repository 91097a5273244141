// The sequencer's step rules against a scripted cell and a real cell database on each
// engine: transitions, intervals, time-outs on the test clock, stop texts and the rows
// written on the way.

#include "DBUtil.h"
#include "FakeClock.h"
#include "PalettDB.h"
#include "Sequencer.h"
#include "StepScheduler.h"
#include "Telegram.h"
#include "TestDatabase.h"

#include <QCoreApplication>
#include <QTimer>
#include <QVariant>

#include <functional>
#include <map>

using namespace zelt;
using namespace zelt::test;

namespace {

// Exercises the pallet sequencer's step rules in two ways. The free functions TickInterval,
// CellWarnings, FindNextPallet and FindFreePlace are checked directly. A PalletSequencer is driven
// against ScriptedCell, which plays the control and the automation form, and against a real cell
// database on each engine. Each test sets job slots, positions, bits and rows, runs the sequencer
// by Tick or RunOnEvent, and checks the step reached, the calls and log lines the cell recorded,
// its stop texts and the rows left. Time-outs come from advancing the FakeClock that SetUp
// installs as the application clock, which the job slots also read. Restart rebuilds database,
// cell and sequencer so that tables of cases stay independent within one test.
constexpr int MaskNo = 5266;
constexpr int Ofs = 20;
// With this offset the recorded transports trace the station numbers: the machine is 21, the
// mounting station 22 and the buffer 23, as in "StartTransport 12 22 21" and "StartTransport 12 21
// 23".
const CellStations Stations = StationsOf(Ofs);
// The pallet the normal-cycle helpers Advance and DriveTo move. PalletInt reads its row by
// default.
constexpr int Pallet = 12;

// The cell as the automation form presents it, played by the test: it keeps the job
// slots with their own change times on the application clock and records every call.
class ScriptedCell : public SequencerCell
{
public:
    // The tests use 3 while the machine runs, 2 when it stands idle and 0 when it is taken out of
    // unattended running. Advance and the feed-hold test rely on the step from 3 back to 2 to play
    // the end of a program.
    int machineState = 2;
    bool machiningNow = false;
    bool programEnded = false;
    bool ready = true;
    bool synchronized = true;
    QString lastError;
    ReportedPositions positions;
    // The warnings test uses these same five values for its healthy conditions, so a fresh cell
    // raises no pallet-system warning. Advance sets the changer and loading bits as the pallet
    // reaches the changer and the spindle.
    PalletSystemBits bits{true, false, false, true, true};
    bool transportInProgress = false;
    bool automatic = true;
    // Answers both DatabaseConnected and ReconnectDatabase, so one flip of this flag plays both an
    // outage and the return of the server.
    bool databaseConnected = true;
    // Lets the folder step's delete be refused while the folder job itself reports done.
    bool deleteSucceeds = true;
    // Counts every reconnect attempt. The outage test expects 2 after two ticks with the database
    // away, so the sequencer tries once per tick.
    int reconnects = 0;
    // Runs inside the tick, while the main program is being started.
    std::function<void()> onStartSequence;
    // Jobs of the start sequence the control has already answered: each lets one move of
    // the sequence go on to the next.
    int startJobsAnswered = 0;
    // Runs inside the tick, while SAP is told of a start or a finish.
    std::function<void(bool finished)> onReport;

    // One operating message as it reached the cell. A stop message also switches the cell out of
    // automatic running, see ReportOperatingMessage.
    struct Message
    {
        bool stop;
        QString text;
    };
    // Each action the sequencer asked of the cell, with its arguments rendered into the text. The
    // full-cycle test compares this list entry by entry in order, so any change to the formats
    // here has to be mirrored in the expected lists.
    QStringList calls;
    // Collects AddLogLine text, every operating message and each status text that differs from the
    // one before. Tests search it with contains, so order and repeats matter only where a count is
    // taken.
    QStringList log;
    // Holds only changes of status text: three identical waits leave one entry, which is how the
    // tests check that a wait is reported once.
    QStringList statusTexts;
    QList<Message> messages;
    QStringList alarms;
    QStringList runningPeriods;
    QStringList warnings;
    bool warningsVisible = false;
    int notifications = 0;

    // Stamps the slot with the current application clock. JobTimedOut measures from this stamp, so
    // setting one job restarts that job's limit only and leaves the others alone.
    void Set(SequencerJob job, int state) { m_slots[job] = Slot{state, AppClock().Now()}; }
    // The texts of stop messages only, in arrival order. Non-stop messages such as the one for a
    // deselected automatic run are left out.
    QStringList StopTexts() const
    {
        QStringList texts;
        for (const Message &m : messages) {
            if (m.stop)
                texts << m.text;
        }
        return texts;
    }

    int MachineState() const override { return machineState; }
    bool MachiningNow() const override { return machiningNow; }
    bool ProgramEnded() const override { return programEnded; }
    void ClearProgramEnded() override { programEnded = false; }
    bool ReadyForPalletChange() const override { return ready; }
    bool PalletsSynchronized() const override { return synchronized; }
    QString LastErrorText() const override { return lastError; }
    void ClearLastErrorText() override { lastError.clear(); }
    // A job never set reads as JobInactive, which is what a cell without history shows the
    // sequencer.
    int JobState(SequencerJob job) const override
    {
        const auto slot = m_slots.find(job);
        return slot == m_slots.end() ? JobInactive : slot->second.state;
    }
    // Times out only when the clock is strictly past change time plus the limit. With a 180 s
    // limit set at T, T+180 s is still in time and T+180.001 s is not, which is why the stuck
    // cases advance seconds * 1000 + 1 ms.
    bool JobTimedOut(SequencerJob job, int seconds) const override
    {
        const auto slot = m_slots.find(job);
        return slot != m_slots.end() && AppClock().Now() > slot->second.changed.addSecs(seconds);
    }
    // Each call is counted, and it succeeds exactly when databaseConnected is set.
    bool ReconnectDatabase() override
    {
        ++reconnects;
        return databaseConnected;
    }
    ReportedPositions Positions() const override { return positions; }
    PalletSystemBits SystemBits() const override { return bits; }
    bool TransportInProgress() const override { return transportInProgress; }
    // Puts the transport slot to waiting with a fresh stamp, so the transport's time limit runs
    // from the start of this transport.
    void StartTransport(int pallet, int from, int to) override
    {
        calls << QStringLiteral("StartTransport %1 %2 %3").arg(pallet).arg(from).arg(to);
        Set(SequencerJob::Transport, JobWaiting);
    }
    // Only the machine position changes. The other reported positions stay as the test set them.
    void SetSimulatedMachinePallet(int pallet) override { positions.machine = pallet; }
    // Resets the cycle-start slot to inactive so that a JobDone left by the previous step is not
    // read as the answer to this run. The test answers it explicitly, as Advance does.
    bool ActivateForRun(bool resetFirst, int function, const QString &path) override
    {
        calls << QStringLiteral("ActivateForRun %1 %2 %3").arg(int(resetFirst)).arg(function).arg(path);
        Set(SequencerJob::CycleStart, JobInactive);
        return true;
    }
    void DriveCycleStart() override { calls << QStringLiteral("DriveCycleStart"); }
    // Puts the folder slot to waiting. A JobDone set earlier, as the burst test does before anyone
    // waits, is overwritten here and must be set again.
    bool RequestFolderContent() override
    {
        calls << QStringLiteral("RequestFolderContent");
        Set(SequencerJob::Folder, JobWaiting);
        return true;
    }
    bool DeleteFolderContent() override
    {
        calls << QStringLiteral("DeleteFolderContent");
        return deleteSucceeds;
    }
    // Records the program's length rather than its text. The default program in AddPallet holds
    // its backslashes literally, so it counts 6 + 2 + 2 + 3 = 13 characters, matching
    // "StartProgramTransfer P12.MPF 13".
    bool StartProgramTransfer(const QString &name, const QString &program) override
    {
        calls << QStringLiteral("StartProgramTransfer %1 %2").arg(name).arg(program.size());
        return true;
    }
    QString MainProgramPath(const QString &name) const override { return QStringLiteral("\\MPF.DIR\\") + name; }
    // Resets the cycle-start slot like ActivateForRun, so the main program counts as started only
    // once the test sets JobDone.
    void BeginStartSequence(bool orderData, bool mainProgram, const QString &path) override
    {
        calls << QStringLiteral("BeginStartSequence %1 %2 %3").arg(int(orderData)).arg(int(mainProgram)).arg(path);
        Set(SequencerJob::CycleStart, JobInactive);
    }
    // Runs the hook first, so a test can take the database away in the middle of the start. Then
    // it consumes one answered job per call and returns false once none are left. With 4 answered,
    // an event-driven run calls it five times: four that go on and a fifth that stops.
    bool DriveStartSequence(int pallet) override
    {
        calls << QStringLiteral("DriveStartSequence %1").arg(pallet);
        if (onStartSequence)
            onStartSequence();
        if (startJobsAnswered == 0)
            return false;
        --startJobsAnswered;
        return true;
    }
    void FetchLatestProgram(int pallet) override { calls << QStringLiteral("FetchLatestProgram %1").arg(pallet); }
    // The hook sees only whether this is a start or a finish. The finish test uses it to drop the
    // database right after the finish is reported.
    void ReportOperationStatus(bool finished, int pallet) override
    {
        calls << QStringLiteral("ReportOperationStatus %1 %2").arg(int(finished)).arg(pallet);
        if (onReport)
            onReport(finished);
    }
    void RegisterProgramHeader(int pallet) override { calls << QStringLiteral("RegisterProgramHeader %1").arg(pallet); }
    void AddLogLine(const QString &text) override { log << text; }
    // Every message goes to the log. A stop also clears automatic, which is the condition the
    // failure tests check with EXPECT_FALSE(automatic).
    void ReportOperatingMessage(bool stop, const QString &text) override
    {
        log << text;
        messages << Message{stop, text};
        if (stop)
            automatic = false;  // the status window goes to manual mode
    }
    void SendAlarm(const QString &text) override { alarms << text; }
    // Drops a text equal to the last one, so a wait repeated on every tick is recorded and logged
    // once. A text that alternates with another is recorded on each switch.
    void ShowStatusText(const QString &text) override
    {
        if (statusTexts.isEmpty() || statusTexts.last() != text) {
            statusTexts << text;
            log << text;
        }
    }
    void NotifyPalletsChanged() override { ++notifications; }
    // Replaces the whole list on each call, so tests see only the latest set together with its
    // visibility.
    void ShowWarnings(const QStringList &lines, bool visible) override
    {
        warnings = lines;
        warningsVisible = visible;
    }
    bool DatabaseConnected() const override { return databaseConnected; }
    bool AutomaticRunningSelected() const override { return automatic; }
    // The argument is recorded as 0 or 1. The full cycle opens with a change to automatic and ends
    // with the change back.
    void FinishModeChange(bool toAutomatic) override { calls << QStringLiteral("FinishModeChange %1").arg(int(toAutomatic)); }
    // Recorded as a call and also sets automatic, so the resume test sees both the request and its
    // effect.
    void SwitchToAutomatic() override
    {
        calls << QStringLiteral("SwitchToAutomatic");
        automatic = true;
    }
    void StartRunningPeriod(const QString &detail) override { runningPeriods << detail; }
    // Kept only for the check in the resume test, through the non-override NoQuestion.
    void SetNoQuestion(bool noQuestion) override { m_noQuestion = noQuestion; }
    bool NoQuestion() const { return m_noQuestion; }

private:
    // A job's answer together with the application-clock time it last changed. JobTimedOut
    // compares against that time.
    struct Slot
    {
        int state = JobInactive;
        QDateTime changed;
    };
    // One slot per job. A job without an entry reads as inactive and never times out.
    std::map<SequencerJob, Slot> m_slots;
    bool m_noQuestion = false;
};

// Fixture that owns the FakeClock, the scripted cell, the settings, a pallet query on the test
// database and the sequencer built over them. Tick records the step after each run in m_steps, so
// a test can compare the whole path taken.
class SequencerTest : public CellDatabaseTest
{
protected:
    // The rules step on the tick alone unless a test says otherwise.
    SequencerTest() { m_settings.eventDriven = false; }

    // Settings are filled in before the sequencer is built from them. Tests that change settings
    // after SetUp, such as resumeAfterOutage, build a new sequencer themselves.
    void SetUp() override
    {
        CellDatabaseTest::SetUp();
        // Installed before the sequencer exists and before any slot is stamped, so every time the
        // sequencer and ScriptedCell read is the controllable one.
        SetAppClock(&m_clock);
        m_query = OpenPalletQuery(true, Db().InternBase);
        m_settings.maskNo = MaskNo;
        m_settings.bufferOfs = Ofs;
        m_settings.palletInProgram = QStringLiteral("\\WKS.DIR\\PALETT.WPD\\PALETTINN.MPF");
        m_settings.palletOutProgram = QStringLiteral("\\WKS.DIR\\PALETT.WPD\\PALETTUT.MPF");
        m_sequencer = std::make_unique<PalletSequencer>(m_cell, *m_query, m_settings);
        // The machine's row starts with ToolsOK and SnartFerdig at 1. The full-cycle test expects
        // their sum to be 0 afterwards.
        Run(QStringLiteral("Insert Into Maskiner (MaskNo, WorkCenter, Modus, ToolsOK, SnartFerdig, Status) Values (%1, 10329, 1, 1, 1, 2)")
                .arg(MaskNo));
        // The resume at start is spent on the first tick of a machine without a pallet.
        m_cell.machineState = 2;
    }

    // Destroys in reverse order of use: the sequencer before the query it holds, and both before
    // the clock is uninstalled and the database goes.
    void TearDown() override
    {
        m_sequencer.reset();
        m_query.reset();
        SetAppClock(nullptr);
        CellDatabaseTest::TearDown();
    }

    // A pallet row with an order, as the mounting station writes it.
    void AddPallet(int pallet, int station, int status, int fixture, const QString &program = QStringLiteral("N10 G0\\r\\nM30"))
    {
        // Both the current and the target station are set to the same place, so the pallet stands
        // still there. The tests use status 1 for ready, 2 for being machined, 3 for finished and
        // 4 for aborted. The order number and the file name P<pallet>.MPF are what the expected
        // calls and rows look for.
        Run(QStringLiteral("Insert Into Palett (Palett, BufferNaa, BufferTil, Status, Fikstur, Individ, MaskNo, Ordre, Operasjon, "
                           "FilNavn, Fil, Stopp) Values (%1, %2, %2, %3, %4, 1, %5, '100200300', '0010', 'P%1.MPF', '%6', 0)")
                .arg(pallet).arg(station).arg(status).arg(fixture).arg(MaskNo).arg(program));
    }
    // Mirrors a finished transport in the database the way the cell would record it, with current
    // and target station both set to the new place.
    void MovePallet(int pallet, int station)
    {
        Run(QStringLiteral("Update Palett Set BufferNaa = %1, BufferTil = %1 Where Palett = %2").arg(station).arg(pallet));
    }
    int Int(const QString &sql) { return Db().SelectInt(sql); }
    int PalletInt(const QString &column, int pallet = Pallet)
    {
        return Int(QStringLiteral("Select %1 From Palett Where Palett = %2").arg(column).arg(pallet));
    }

    // A fresh database and cell within one test, for tables of cases.
    void Restart()
    {
        // The settings are not reset, so a test sets eventDriven or other options first and then
        // calls Restart to build a sequencer with them. The old sequencer is destroyed in TearDown
        // before the cell it refers to is replaced.
        TearDown();
        m_cell = ScriptedCell();
        m_steps.clear();
        SetUp();
    }

    // Returns the interval the sequencer asks for next, and records the step it stands at
    // afterwards, which is what the step sequences in the tests compare.
    int Tick()
    {
        const int interval = m_sequencer->Tick();
        m_steps << m_sequencer->Step();
        return interval;
    }

    // Plays the control's side of one step of the normal cycle of pallet 12 from the
    // mounting station, then ticks.
    void Advance()
    {
        // Plays the control's answer to whatever step the sequencer stands at, then ticks once.
        // The positions aggregate is filled in the order changer, machine, mounting, buffer, as
        // the placements in the tests show.
        switch (m_sequencer->Step()) {
        // The transport into the changer is done: the pallet is reported in the changer, the
        // changer is ready to load it, and the database row follows the move.
        case StepTransportIn:
            m_cell.Set(SequencerJob::Transport, JobDone);
            m_cell.positions = {Pallet, 0, 0, 0};
            m_cell.bits.changerReadyForLoading = true;
            MovePallet(Pallet, Stations.changer);
            break;
        // The pallet-in program finished. The pallet is now reported at the spindle, loading has
        // finished and the changer is no longer ready.
        case StepPalletToSpindle:
            m_cell.Set(SequencerJob::CycleStart, JobDone);
            m_cell.positions = {0, Pallet, 0, 0};
            m_cell.bits.changerReadyForLoading = false;
            m_cell.bits.loadingFinished = true;
            MovePallet(Pallet, Stations.machine);
            break;
        case StepProgramFolder:
            m_cell.Set(SequencerJob::Folder, JobDone);
            break;
        case StepMainProgramStart:
            m_cell.Set(SequencerJob::CycleStart, JobDone);
            break;
        // Takes two calls. The first starts the run (state 3, not ready for a change). The second
        // ends it with state 2 and the program-ended flag, which the sequencer reads as a finished
        // program.
        case StepMachining:
            if (m_cell.machineState == 3) {
                m_cell.machineState = 2;
                m_cell.programEnded = true;
            } else {
                m_cell.machineState = 3;
                m_cell.ready = false;
            }
            m_cell.ready = m_cell.machineState == 2;
            break;
        // The pallet-out program ended: the cycle start is answered and the program-ended flag is
        // raised again for this run.
        case StepPalletOutOfSpindle:
            m_cell.Set(SequencerJob::CycleStart, JobDone);
            m_cell.programEnded = true;
            break;
        case StepPalletOut:
            m_cell.Set(SequencerJob::Transport, JobDone);
            m_cell.positions = {0, 0, 0, Pallet};
            MovePallet(Pallet, Stations.buffer);
            break;
        // Idle and finished have no control answer to give. The tick alone moves them on, for
        // instance when a free place is found.
        default:
            break;
        }
        Tick();
    }

    // The normal cycle of pallet 12 from the mounting station to the buffer, checked call
    // by call, line by line and row by row.
    void WalkOneFullCycle(bool eventDriven);

    // Runs the normal cycle until the sequencer stands at the step.
    void DriveTo(int step)
    {
        // Status 1 with fixture 5 is the pallet FindNextPallet takes from the mounting station,
        // and the control reports it there too.
        AddPallet(Pallet, Stations.mounting, 1, 5);
        m_cell.positions = {0, 0, Pallet, 0};
        Tick();
        // At most 20 Advances: the full cycle needs about ten, so a sequencer that never reaches
        // the step fails at the ASSERT instead of looping forever.
        for (int guard = 0; m_sequencer->Step() != step && guard < 20; ++guard)
            Advance();
        ASSERT_EQ(m_sequencer->Step(), step);
    }

    FakeClock m_clock;
    ScriptedCell m_cell;
    SequencerSettings m_settings;
    std::unique_ptr<Query> m_query;
    std::unique_ptr<PalletSequencer> m_sequencer;
    QList<int> m_steps;
};

// The steps traced in the cycle tests give the numbers here: 0 idle, 3 machining and 7 manual wait
// 15000 ms, while transport, loading, folder, start, finished and unloading steps tick every 2500
// ms.
TEST(SequencerRules, TickIntervalWaitsLongOnlyForTheMachine)
{
    const std::pair<int, int> cases[] = {{0, 15000}, {1, 2500}, {2, 2500}, {3, 15000}, {4, 2500},
                                         {5, 2500},  {7, 15000}, {8, 2500}, {9, 2500}, {10, 2500}};
    for (const auto &[step, interval] : cases)
        EXPECT_EQ(TickInterval(step), interval) << step;
}

// With a faulty machine state and an error text, every warning shows, in a fixed order, with the
// error text itself last. From healthy conditions, state 2 adds only the not-ready-for-change
// warning and state 0 adds only the not-unattended warning.
TEST(SequencerRules, WarningsComeInTheirOrder)
{
    CellConditions bad;
    bad.machineState = 1;
    bad.lastErrorText = QStringLiteral("Siste feil");
    EXPECT_EQ(CellWarnings(bad), (QStringList{QStringLiteral("Palettene er ikke synkronisert"),
                                              QStringLiteral("Maskin med feilmelding"),
                                              QStringLiteral("Palettsystemet er ikke driftsklart"),
                                              QStringLiteral("Palettvekslingsområde sikkerhet er ikke kvittert"),
                                              QStringLiteral("Fikstursystemet er tilkoplet"),
                                              QStringLiteral("Mangler databaseforbindelse - restart"),
                                              QStringLiteral("Siste feil")}));
    CellConditions good{true, 3, false, {true, false, false, true, true}, true, QString()};
    EXPECT_TRUE(CellWarnings(good).isEmpty());
    good.machineState = 2;
    EXPECT_EQ(CellWarnings(good), QStringList{QStringLiteral("Maskinen er ikke klar for palettveksling")});
    good.machineState = 0;
    EXPECT_EQ(CellWarnings(good), QStringList{QStringLiteral("Maskin ikke i ubemannet modus")});
}

// Each case varies one condition of the pallet at the mounting station. It is taken only while the
// fixture system is disconnected, its target is still the mounting station, it has a fixture and
// its status is 1. Otherwise the ready buffer pallet 13 wins, and with nothing ready the result
// names the buffer with pallet 0.
TEST_P(SequencerTest, FindNextPalletPrefersTheMountingStation)
{
    struct Case
    {
        const char *name;
        int mountingStatus, mountingFixture, mountingTarget;
        bool disconnected;
        int bufferStatus;
        NextPallet expected;
    };
    const Case cases[] = {
        {"mounting ready", 1, 5, Stations.mounting, true, 1, {Stations.mounting, 12}},
        {"fixture system connected", 1, 5, Stations.mounting, false, 1, {Stations.buffer, 13}},
        {"mounting pallet on its way elsewhere", 1, 5, Stations.machine, true, 1, {Stations.buffer, 13}},
        {"mounting pallet without fixture", 1, 0, Stations.mounting, true, 1, {Stations.buffer, 13}},
        {"mounting pallet finished", 3, 5, Stations.mounting, true, 1, {Stations.buffer, 13}},
        {"nothing ready", 2, 5, Stations.mounting, true, 0, {Stations.buffer, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Only rows differ between the cases, so clearing the pallet table is enough and no
        // Restart is needed.
        Run(QStringLiteral("Delete From Palett"));
        AddPallet(12, Stations.mounting, c.mountingStatus, c.mountingFixture);
        // A target other than the mounting station plays a pallet already on its way elsewhere.
        Run(QStringLiteral("Update Palett Set BufferTil = %1 Where Palett = 12").arg(c.mountingTarget));
        AddPallet(13, Stations.buffer, c.bufferStatus, 7);
        const NextPallet next = FindNextPallet(*m_query, Stations, c.disconnected);
        EXPECT_EQ(next.fromStation, c.expected.fromStation);
        EXPECT_EQ(next.pallet, c.expected.pallet);
    }
}

// The buffer is taken when it is empty. With the buffer occupied, the mounting station is offered
// only when the flag is true. With both occupied, the result is 0.
TEST_P(SequencerTest, FindFreePlaceTakesTheBufferFirst)
{
    EXPECT_EQ(FindFreePlace(*m_query, Stations, true), Stations.buffer);
    AddPallet(13, Stations.buffer, 3, 7);
    EXPECT_EQ(FindFreePlace(*m_query, Stations, true), Stations.mounting);
    EXPECT_EQ(FindFreePlace(*m_query, Stations, false), 0);
    AddPallet(14, Stations.mounting, 0, 0);
    EXPECT_EQ(FindFreePlace(*m_query, Stations, true), 0);
    // What the query held before is not taken for the truth: the rows are read afresh.
    Run(QStringLiteral("Delete From Palett Where Palett = 13"));
    EXPECT_EQ(FindFreePlace(*m_query, Stations, true), Stations.buffer);
}

TEST_P(SequencerTest, OneFullCycleWalksEveryStepAndRecordsEachStage)
{
    // The same cycle has to hold both when the sequencer runs on ticks alone and when control
    // events run it at once.
    for (const bool eventDriven : {false, true}) {
        SCOPED_TRACE(eventDriven ? "event-driven" : "on ticks");
        m_settings.eventDriven = eventDriven;
        Restart();
        WalkOneFullCycle(eventDriven);
    }
}

// Walks pallet 12 from the mounting station through the machine to the buffer. It checks the
// recorded steps, the calls, the log lines and the rows the sequencer left.
void SequencerTest::WalkOneFullCycle(bool eventDriven)
{
    AddPallet(Pallet, Stations.mounting, 1, 5);
    // The part's readings are filled in before the start so that their clearing can be checked at
    // the end.
    Run(QStringLiteral("Update Palett Set PalettID = 112, DockLock = 112, Support = 112 Where Palett = %1").arg(Pallet));
    m_cell.positions = {0, 0, Pallet, 0};
    // The first tick from idle finds the ready pallet and starts the transport, so it asks for the
    // busy interval.
    EXPECT_EQ(Tick(), BusyTickMs);
    // Stops once the sequencer is back at idle after having left it, and after 12 Advances at
    // most, which is more than the ten steps of one cycle.
    for (int guard = 0; guard < 12 && !(m_steps.size() > 1 && m_sequencer->Step() == StepIdle); ++guard)
        Advance();
    // Event-driven, the end of the program hands the pallet on to its free place at once.
    const QList<int> handedOn{8, 1, 5, 2, 3, 3, 9, 4, 0};
    const QList<int> onTicks{8, 1, 5, 2, 3, 3, 10, 9, 4, 0};
    EXPECT_EQ(m_steps, eventDriven ? handedOn : onTicks);
    EXPECT_TRUE(m_cell.StopTexts().isEmpty()) << m_cell.StopTexts().join('\n').toStdString();

    // The first transport goes from mounting (22) to machine (21) and the last from machine to
    // buffer (23). The 5 in each ActivateForRun matches the fixture the pallet row was given.
    QStringList calls{
        QStringLiteral("FinishModeChange 1"),
        QStringLiteral("StartTransport 12 22 21"),
        QStringLiteral("FetchLatestProgram 12"),
        QStringLiteral("ActivateForRun 1 5 \\WKS.DIR\\PALETT.WPD\\PALETTINN.MPF"),
        QStringLiteral("DriveCycleStart"),
        QStringLiteral("RequestFolderContent"),
        QStringLiteral("DeleteFolderContent"),
        QStringLiteral("StartProgramTransfer P12.MPF 13"),
        QStringLiteral("BeginStartSequence 1 1 \\MPF.DIR\\P12.MPF"),
        QStringLiteral("DriveStartSequence 12"),
        QStringLiteral("ReportOperationStatus 0 12"),
        QStringLiteral("RegisterProgramHeader 12"),
        QStringLiteral("ReportOperationStatus 1 12"),
        QStringLiteral("ActivateForRun 1 5 \\WKS.DIR\\PALETT.WPD\\PALETTUT.MPF"),
        QStringLiteral("DriveCycleStart"),
        QStringLiteral("StartTransport 12 21 23"),
        QStringLiteral("FinishModeChange 0"),
    };
    // Event-driven, the drive calls depend on how many runs happen, so they are compared only by
    // count. The remaining calls must match, plus one more change to automatic from the idle run
    // that follows.
    if (eventDriven) {
        // Each step handed on runs at once, and its drive finds nothing to send yet; the
        // step 0 that follows the last finishes the mode change.
        const auto sent = [](QStringList calls) {
            calls.removeIf([](const QString &call) { return call.startsWith(QStringLiteral("Drive")); });
            return calls;
        };
        EXPECT_EQ(sent(m_cell.calls), sent(calls) << QStringLiteral("FinishModeChange 1"));
        EXPECT_EQ(m_cell.calls.filter(QStringLiteral("Drive")).size(), 6);
    } else {
        EXPECT_EQ(m_cell.calls, calls);
    }
    // Only presence is checked, not order, because status texts and operating messages share the
    // log and can interleave differently in the two modes.
    for (const char *line : {"Maskinering, palett 12 kjøres fra innlastestasjon til spindel",
                             "Variabler: PalettsystemDriftsklart=1, PalettvekslerKlarInnlastingIMaskin=0, PalettinnlastingFerdigIMaskin=0",
                             "Starter program for PalettInn", "Palett 12 fremme ved spindel",
                             "Alle programmer slettes på styringen", "Alle programmer slettet",
                             "Sender program P12.MPF til styringen", "Maskinering, palett 12 maskineres",
                             "Maskinering, palett 12 er ferdig og kjøres ut",
                             "Palett 12 satt til ferdig, starter program PalettUt", "Maskinering, PalettUt er ferdig kjørt",
                             "Maskinering, palett 12 er ferdig og kjørt ut", "Kjøring av palett 12 ferdig"})
        EXPECT_TRUE(m_cell.log.contains(QString::fromUtf8(line))) << line;

    // After the cycle the pallet is finished in the buffer with one production row for its order,
    // and the machine's two flags are cleared. The fixture and individual stay with the pallet.
    EXPECT_EQ(PalletInt(QStringLiteral("Status")), 3);
    EXPECT_EQ(PalletInt(QStringLiteral("BufferNaa")), Stations.buffer);
    EXPECT_EQ(Int(QStringLiteral("Select Count(*) From Produsert Where Ordre = '100200300'")), 1);
    EXPECT_EQ(Int(QStringLiteral("Select ToolsOK + SnartFerdig From Maskiner Where MaskNo = %1").arg(MaskNo)), 0);
    EXPECT_EQ(PalletInt(QStringLiteral("Fikstur")), 5) << "the fixture rides on with the pallet";
    EXPECT_EQ(PalletInt(QStringLiteral("Individ")), 1);
    EXPECT_EQ(Int(QStringLiteral("Select Count(*) From Palett Where Palett = %1 And PalettID Is Null And DockLock Is Null "
                                 "And Support Is Null").arg(Pallet)),
              1)
        << "the part's readings are cleared at the start";
    // A lower bound only, since the number of pallet-change notifications differs between tick and
    // event runs.
    EXPECT_GE(m_cell.notifications, 3);
}

// Every time-out and refusal is reached from the normal cycle and must end in idle with exactly
// its own stop text, automatic running off and the pallet row with its order intact.
TEST_P(SequencerTest, EveryFailurePointStopsWithItsText)
{
    struct Case
    {
        const char *name;
        int step;
        std::function<void(ScriptedCell &, FakeClock &)> fault;
        const char *text;
    };
    // Plays a control that answers the job with a failure.
    auto failed = [](SequencerJob job) { return [job](ScriptedCell &cell, FakeClock &) { cell.Set(job, JobFailed); }; };
    // Plays a job that stays waiting one millisecond past its limit: 180 s for transports, 60 s
    // for cycle starts and the folder. With the system not ready, the timeout text gets its extra
    // suffix.
    auto stuck = [](SequencerJob job, int seconds, bool systemReady = true) {
        return [=](ScriptedCell &cell, FakeClock &clock) {
            cell.Set(job, JobWaiting);
            cell.bits.systemReady = systemReady;
            clock.Advance(qint64(seconds) * 1000 + 1);
        };
    };
    const Case cases[] = {
        {"transport in refused", StepTransportIn, failed(SequencerJob::Transport), "Palettransport feilet (palett til spindel)"},
        {"transport in stuck", StepTransportIn, stuck(SequencerJob::Transport, 180), "Palettransport timeout (palett til spindel)"},
        {"transport in stuck, system down", StepTransportIn, stuck(SequencerJob::Transport, 180, false),
         "Palettransport timeout (palett til spindel) - ikke driftsklart"},
        {"pallet-in start refused", StepPalletToSpindle, failed(SequencerJob::CycleStart), "Cycle Start feilet (palett til spindel)"},
        {"pallet-in start silent", StepPalletToSpindle, stuck(SequencerJob::CycleStart, 60), "Cycle Start timeout (palett til spindel)"},
        {"folder refused", StepProgramFolder, failed(SequencerJob::Folder), "Les mappeinnhold feilet"},
        {"folder silent", StepProgramFolder, stuck(SequencerJob::Folder, 60), "Les mappeinnhold timeout"},
        {"folder not cleared", StepProgramFolder,
         [](ScriptedCell &cell, FakeClock &) {
             cell.Set(SequencerJob::Folder, JobDone);
             cell.deleteSucceeds = false;
         },
         "Sletting av programmer på styringen feilet"},
        {"main program start refused", StepMainProgramStart, failed(SequencerJob::CycleStart), "Cycle Start feilet (hovedprogram)"},
        {"main program start silent", StepMainProgramStart, stuck(SequencerJob::CycleStart, 60), "Cycle Start timeout (hovedprogram)"},
        {"pallet-out start refused", StepPalletOutOfSpindle, failed(SequencerJob::CycleStart),
         "Cycle Start feilet (palett til utlastestasjon)"},
        {"pallet-out start silent", StepPalletOutOfSpindle, stuck(SequencerJob::CycleStart, 60),
         "Cycle Start timeout (palett til utlastestasjon)"},
        {"transport out refused", StepPalletOut, failed(SequencerJob::Transport), "Palettransport feilet (palett til utlastestasjon)"},
        {"transport out stuck", StepPalletOut, stuck(SequencerJob::Transport, 180), "Palettransport timeout (palett til utlastestasjon)"},
        {"transport out stuck, system down", StepPalletOut, stuck(SequencerJob::Transport, 180, false),
         "Palettransport timeout (palett til utlastestasjon) - ikke driftsklart"},
    };
    for (const bool eventDriven : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (eventDriven ? ", event-driven" : ", on ticks"));
            m_settings.eventDriven = eventDriven;
            // Each case needs a fresh sequencer, cell and database, and the chosen mode is carried
            // into the new sequencer by the settings.
            Restart();
            DriveTo(c.step);
            c.fault(m_cell, m_clock);
            // The event that brought the fault finds it as the tick does.
            EXPECT_EQ(eventDriven ? m_sequencer->RunOnEvent() : Tick(), WaitingTickMs);
            EXPECT_EQ(m_sequencer->Step(), StepIdle);
            EXPECT_EQ(m_cell.StopTexts(), QStringList{QString::fromUtf8(c.text)});
            EXPECT_FALSE(m_cell.automatic);
            // Nothing is lost: the pallet row is still there with its order.
            EXPECT_EQ(Int(QStringLiteral("Select Count(*) From Palett Where Palett = 12 And Ordre = '100200300'")), 1);
        }
    }
}

// With four start jobs answered, an event-driven run goes on while the cell answers. That makes
// five DriveStartSequence calls, the fifth getting false. On ticks one call uses up one answer.
// Either way the cycle start is not answered, so the step stays.
TEST_P(SequencerTest, EventDrivenStartGoesThroughEveryAnsweredJobInOneRun)
{
    for (const bool eventDriven : {false, true}) {
        SCOPED_TRACE(eventDriven ? "event-driven" : "on ticks");
        m_settings.eventDriven = eventDriven;
        Restart();
        // Reaching the main program start already recorded the earlier calls, so they are cleared
        // to count only this run's.
        DriveTo(StepMainProgramStart);
        m_cell.calls.clear();
        // Transfer, order data, reset and program are answered; the cycle start is not.
        m_cell.startJobsAnswered = 4;
        Tick();
        EXPECT_EQ(m_cell.calls.count(QStringLiteral("DriveStartSequence 12")), eventDriven ? 5 : 1);
        EXPECT_EQ(m_cell.startJobsAnswered, eventDriven ? 0 : 3);
        EXPECT_EQ(m_sequencer->Step(), StepMainProgramStart);
    }
}

// When the last pallet is out and another is ready at the mounting station, an event-driven run
// starts its transport at once. On ticks the run ends idle and the next tick picks the pallet.
TEST_P(SequencerTest, EventDrivenPicksTheNextPalletRightAfterTheLastWentOut)
{
    for (const bool eventDriven : {false, true}) {
        SCOPED_TRACE(eventDriven ? "event-driven" : "on ticks");
        m_settings.eventDriven = eventDriven;
        Restart();
        DriveTo(StepPalletOut);
        AddPallet(13, Stations.mounting, 1, 5);
        m_cell.Set(SequencerJob::Transport, JobDone);
        // Pallet 13 is reported at the mounting station and pallet 12 in the buffer, matching the
        // rows.
        m_cell.positions = {0, 0, 13, Pallet};
        MovePallet(Pallet, Stations.buffer);
        m_cell.calls.clear();
        const int interval = Tick();
        EXPECT_TRUE(m_cell.log.contains(QStringLiteral("Kjøring av palett 12 ferdig")));
        if (eventDriven) {
            EXPECT_EQ(m_sequencer->Step(), StepTransportIn);
            EXPECT_EQ(interval, BusyTickMs);
            EXPECT_EQ(m_cell.calls.filter(QStringLiteral("StartTransport")), QStringList{QStringLiteral("StartTransport 13 22 21")});
        } else {
            EXPECT_EQ(m_sequencer->Step(), StepIdle);
            EXPECT_EQ(interval, WaitingTickMs);
            EXPECT_TRUE(m_cell.calls.filter(QStringLiteral("StartTransport")).isEmpty());
            Tick();
            EXPECT_EQ(m_sequencer->Step(), StepTransportIn);
        }
    }
}

// The control's reports come in bursts: every job answered at once, a report repeated, a
// report for a job nobody waits for. Each burst moves the pallet on by one stage, in one
// run, and no burst starts a second transport or cycle.
TEST_P(SequencerTest, ABurstOfReportsStartsOneTransportAndOneCycle)
{
    // The timer only gives the scheduler its waiting interval. Runs come from the events and the
    // queued calls processEvents delivers.
    QTimer tick;
    tick.setInterval(WaitingTickMs);
    // Runs started by the timer go through Tick and those started by events go through RunOnEvent.
    // Both record the step, so m_steps holds one entry per run.
    StepScheduler scheduler(tick, [this](bool onTick) {
        const int interval = onTick ? m_sequencer->Tick() : m_sequencer->RunOnEvent();
        m_steps << m_sequencer->Step();
        return interval;
    });
    // Sends the reports of one burst back to back, then lets the event loop deliver whatever runs
    // the scheduler queued for them.
    const auto burst = [&](int reports) {
        for (int i = 0; i < reports; ++i)
            scheduler.EventArrived();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    };
    AddPallet(Pallet, Stations.mounting, 1, 5);
    m_cell.positions = {0, 0, Pallet, 0};
    burst(3);  // positions, station data and the pallet system's status
    EXPECT_EQ(m_sequencer->Step(), StepTransportIn);

    m_cell.Set(SequencerJob::Transport, JobDone);
    // A folder answer that comes before the folder is asked for must not count.
    // RequestFolderContent later resets the slot to waiting.
    m_cell.Set(SequencerJob::Folder, JobDone);  // nobody waits for it yet
    m_cell.positions = {Pallet, 0, 0, 0};
    m_cell.bits.changerReadyForLoading = true;
    MovePallet(Pallet, Stations.changer);
    burst(4);
    EXPECT_EQ(m_sequencer->Step(), StepPalletToSpindle);

    m_cell.Set(SequencerJob::CycleStart, JobDone);
    m_cell.positions = {0, Pallet, 0, 0};
    m_cell.bits.loadingFinished = true;
    MovePallet(Pallet, Stations.machine);
    burst(3);
    EXPECT_EQ(m_sequencer->Step(), StepProgramFolder);
    m_cell.Set(SequencerJob::Folder, JobDone);
    burst(2);
    EXPECT_EQ(m_sequencer->Step(), StepMainProgramStart);

    // Four answered start jobs plus the answered cycle start carry the whole start sequence
    // through in the burst's one run.
    m_cell.startJobsAnswered = 4;
    m_cell.Set(SequencerJob::CycleStart, JobDone);
    burst(5);
    EXPECT_EQ(m_sequencer->Step(), StepMachining);
    // A repeated cycle-start report must not start a second cycle or a second report.
    burst(3);  // the cycle start's report repeated
    EXPECT_EQ(m_sequencer->Step(), StepMachining);

    EXPECT_EQ(m_cell.calls.filter(QStringLiteral("StartTransport")).size(), 1);
    EXPECT_EQ(m_cell.calls.filter(QStringLiteral("PALETTINN")).size(), 1);
    EXPECT_EQ(m_cell.calls.count(QStringLiteral("BeginStartSequence 1 1 \\MPF.DIR\\P12.MPF")), 1);
    EXPECT_EQ(m_cell.calls.count(QStringLiteral("ReportOperationStatus 0 12")), 1);
    EXPECT_EQ(m_cell.calls.count(QStringLiteral("RegisterProgramHeader 12")), 1);
    EXPECT_EQ(Int(QStringLiteral("Select Count(*) From Palett Where Palett = 12 And Status = 2")), 1);
    // Six bursts of 3, 4, 3, 2, 5 and 3 reports, 20 events in all, gave six runs and six recorded
    // steps: each burst was folded into one run.
    EXPECT_EQ(m_steps, (QList<int>{8, 1, 5, 2, 3, 3}));
    EXPECT_EQ(scheduler.Runs(), 6);
    EXPECT_TRUE(m_cell.StopTexts().isEmpty()) << m_cell.StopTexts().join('\n').toStdString();
}

// The transport started at time T. After 179 s the folder job changes, yet the transport still
// times out at 179 + 1.001 = 180.001 s after T, one millisecond past its own 180 s limit.
TEST_P(SequencerTest, TimeLimitsRunFromTheSlotsOwnLastChange)
{
    DriveTo(StepTransportIn);
    m_clock.Advance(179000);
    // Another job changing meanwhile does not restart the transport's limit.
    m_cell.Set(SequencerJob::Folder, JobWaiting);
    Tick();
    EXPECT_EQ(m_sequencer->Step(), StepTransportIn);
    m_clock.Advance(1001);
    Tick();
    EXPECT_EQ(m_cell.StopTexts(), QStringList{QStringLiteral("Palettransport timeout (palett til spindel)")});
}

// The machine's transport status is carried into the status text, the running period and
// WaitingText. Three idle ticks record each of these once.
TEST_P(SequencerTest, IdleWaitsForAReadyPalletAndLogsTheWaitOnce)
{
    Run(QStringLiteral("Update Maskiner Set TransportStatus = 'Venter på kran' Where MaskNo = %1").arg(MaskNo));
    for (int tick = 0; tick < 3; ++tick)
        EXPECT_EQ(Tick(), WaitingTickMs);
    EXPECT_EQ(m_sequencer->Step(), StepIdle);
    EXPECT_EQ(m_cell.statusTexts,
              QStringList{QStringLiteral("Venter på at ny maskineringsklar palett skal ankomme maskinen (Venter på kran)")});
    EXPECT_EQ(m_cell.runningPeriods, QStringList{QStringLiteral("Venter på kran")});
    EXPECT_EQ(m_sequencer->WaitingText(), QStringLiteral("Venter på kran"));

    // Not ready for a pallet change, or no automatic running: nothing is looked for.
    m_cell.ready = false;
    Tick();
    EXPECT_EQ(m_cell.warnings, QStringList{QStringLiteral("Maskinen er ikke klar for palettveksling")});
    EXPECT_TRUE(m_cell.warningsVisible);
    EXPECT_EQ(Int(QStringLiteral("Select Count(*) From AktiveMeldinger Where MaskNo = %1").arg(MaskNo)), 1);
    m_cell.automatic = false;
    Tick();
    EXPECT_FALSE(m_cell.warningsVisible);
    EXPECT_EQ(Int(QStringLiteral("Select Count(*) From AktiveMeldinger Where MaskNo = %1").arg(MaskNo)), 0);
    EXPECT_TRUE(m_cell.calls.filter(QStringLiteral("StartTransport")).isEmpty());
}

// A pallet registered as machining in the machine while the control runs is taken up on the first
// tick. Automatic running is switched on and the sequencer goes straight to machining, and the
// chance to resume at start is spent.
TEST_P(SequencerTest, ResumeAtStartPicksUpTheRunningPallet)
{
    AddPallet(Pallet, Stations.machine, 2, 5);
    m_cell.automatic = false;
    m_cell.machineState = 3;
    m_cell.positions = {0, Pallet, 0, 0};
    // A tick that ends in a transition asks to keep the current interval rather than naming one.
    EXPECT_EQ(Tick(), PalletSequencer::KeepInterval);  // the tick ends with the transition
    EXPECT_TRUE(m_cell.calls.contains(QStringLiteral("SwitchToAutomatic")));
    EXPECT_EQ(m_sequencer->Step(), StepMachining);
    EXPECT_FALSE(m_sequencer->ResumeAtStart());
    EXPECT_TRUE(m_cell.log.contains(QStringLiteral("Maskinering av palett 12 fortsetter")));
    EXPECT_TRUE(m_cell.NoQuestion());
}

// An idle machine without a pallet spends the resume on the first tick without turning automatic
// running on.
TEST_P(SequencerTest, ResumeAtStartIsSpentOnAnIdleMachine)
{
    m_cell.automatic = false;
    Tick();
    EXPECT_FALSE(m_sequencer->ResumeAtStart());
    EXPECT_FALSE(m_cell.calls.contains(QStringLiteral("SwitchToAutomatic")));
}

// Machining under manual mode is followed in the manual step rather than taken as machining. When
// the pallet in the machine changes meanwhile, the run stops, and the text shows both the reported
// pallet and the registered one.
TEST_P(SequencerTest, MachineInManualModeWhileMachiningIsWatchedInStepSeven)
{
    AddPallet(Pallet, Stations.machine, 2, 5);
    m_cell.machineState = 0;
    m_cell.machiningNow = true;
    m_cell.positions = {0, Pallet, 0, 0};
    EXPECT_EQ(Tick(), PalletSequencer::KeepInterval);
    EXPECT_EQ(m_sequencer->Step(), StepManual);
    EXPECT_TRUE(m_cell.log.contains(QStringLiteral("Maskinering av palett 12 fortsetter - ikke ubemannet")));

    // The pallet is changed by hand meanwhile.
    m_cell.positions.machine = 14;
    Tick();
    EXPECT_EQ(m_cell.StopTexts(), QStringList{QStringLiteral("Avbryter automatisk kjøring, paletten er byttet (MP=14, P=12)")});
}

// The machine stands idle without a program end. Every tick counts one idle tick, while events
// never count. At IdleTickLimit ticks the sequencer goes to manual, sets the pallet's Stopp column
// and logs why without a stop message. Running again returns it to machining with the count reset.
TEST_P(SequencerTest, IdleMachineWithoutEndForEightTicksNeedsAPerson)
{
    DriveTo(StepMachining);
    m_cell.machineState = 2;  // a feed hold: idle without M30
    m_cell.programEnded = false;
    for (int tick = 1; tick < IdleTickLimit; ++tick) {
        EXPECT_EQ(Tick(), WaitingTickMs);
        EXPECT_EQ(m_sequencer->IdleTicks(), tick);
        // The control reports as often as it likes: only the tick counts the wait.
        for (int event = 0; event < IdleTickLimit; ++event)
            m_sequencer->RunOnEvent();
        EXPECT_EQ(m_sequencer->IdleTicks(), tick);
    }
    EXPECT_EQ(m_sequencer->Step(), StepMachining);
    Tick();
    EXPECT_EQ(m_sequencer->Step(), StepManual);
    EXPECT_EQ(PalletInt(QStringLiteral("Stopp")), 1);
    EXPECT_TRUE(m_cell.log.contains(QStringLiteral("Ut av ubemannet modus for korrigeringer (hovedprogram)")));
    EXPECT_TRUE(m_cell.StopTexts().isEmpty());

    m_cell.machineState = 3;  // resumed
    Tick();
    EXPECT_EQ(m_sequencer->Step(), StepMachining);
    EXPECT_EQ(m_sequencer->IdleTicks(), 0);
    EXPECT_TRUE(m_cell.log.contains(QStringLiteral("Fortsetter automatisk kjøring (hovedprogram)")));
}

// The transport starts from the place the control reports, the buffer (23) here, rather than from
// the mounting station in the row. Positions that match the row nowhere stop the run with the
// registered, mounting and buffer pallet numbers.
TEST_P(SequencerTest, TransportStartsWhereTheControlHasThePallet)
{
    AddPallet(Pallet, Stations.mounting, 1, 5);
    m_cell.positions = {0, 0, 0, Pallet};  // the control has it in the buffer
    Tick();
    EXPECT_TRUE(m_cell.calls.contains(QStringLiteral("StartTransport 12 23 21"))) << m_cell.calls.join('\n').toStdString();

    Restart();
    AddPallet(Pallet, Stations.mounting, 1, 5);
    m_cell.positions = {0, 0, 7, 9};
    Tick();
    EXPECT_EQ(m_cell.StopTexts(), QStringList{QStringLiteral("Palettuoverenstemmelse db/innlast1/2 (12/7/9)")});
}

// A pallet found in the machine at start decides the step by its registered status. A ready one
// goes to the folder. Finished and aborted ones are unloaded. A machining one without a running or
// ended cycle is marked aborted and unloaded. A different registered pallet stops with a mismatch.
TEST_P(SequencerTest, DirectStartsFromAPalletInTheMachine)
{
    struct Case
    {
        const char *name;
        int registered, status;
        int step;
        const char *line;
    };
    const Case cases[] = {
        {"ready pallet", Pallet, 1, StepProgramFolder, "Direktestart av palett 12 i maskin, sletter mappeinnhold"},
        // Machining without a cycle that runs or ended: the cycle was lost.
        {"machining pallet", Pallet, 2, StepFinished, "Palett 12 ble ikke ferdig maskinert og er satt til avbrutt"},
        {"finished pallet", Pallet, 3, StepFinished, "Direktestart, kjører ut palett 12 fra maskinen"},
        {"aborted pallet", Pallet, 4, StepFinished, "Direktestart, kjører ut palett 12 fra maskinen"},
        {"another pallet registered", 13, 1, StepIdle, "Palettuoverenstemmelse db/maskin (13/12)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        AddPallet(c.registered, Stations.machine, c.status, 5);
        m_cell.positions = {0, Pallet, 0, 0};
        Tick();
        EXPECT_EQ(m_sequencer->Step(), c.step);
        EXPECT_TRUE(m_cell.log.contains(QString::fromUtf8(c.line))) << m_cell.log.join('\n').toStdString();
        if (c.step != StepFinished)
            continue;
        // Out to the buffer: a pallet found in the machine was never seen to end its
        // cycle, so none is logged as produced.
        EXPECT_TRUE(m_cell.log.contains(QStringLiteral("Direktestart, kjører ut palett 12 fra maskinen")));
        Tick();
        EXPECT_EQ(m_sequencer->Step(), StepPalletOutOfSpindle);
        EXPECT_EQ(m_sequencer->OutTarget(), Stations.buffer);
        EXPECT_EQ(Int(QStringLiteral("Select Count(*) From Produsert")), 0);
        // Only a machining pallet is rewritten, to 4. Finished and aborted pallets keep their
        // status on the way out.
        EXPECT_EQ(PalletInt(QStringLiteral("Status")), c.status == 2 ? 4 : c.status);
    }
}

// A pallet already in the changer is loaded only when it is pallet 12 with status 1 and the
// changer is ready. A changer that is not ready leaves it waiting without a stop. Every other case
// stops, and no transport is ever sent towards the occupied changer.
TEST_P(SequencerTest, PalletLeftInTheChangerIsLoadedWhenReady)
{
    struct Case
    {
        const char *name;
        int registered, status;
        bool changerReady;
        int step;
        const char *line;
    };
    const Case cases[] = {
        {"ready pallet", Pallet, 1, true, StepPalletToSpindle, "Maskinering, palett 12 i veksleren lastes til spindel"},
        {"changer not ready", Pallet, 1, false, StepIdle, "Venter på at palettveksler skal bli klar for innlasting"},
        {"finished pallet", Pallet, 3, true, StepIdle, "Palett 12 i veksleren er ikke maskineringsklar (db: palett 12, status 3)"},
        {"another pallet registered", 13, 1, true, StepIdle, "Palett 12 i veksleren er ikke maskineringsklar (db: palett 13, status 1)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        AddPallet(c.registered, Stations.changer, c.status, 5);
        m_cell.positions = {Pallet, 0, 0, 0};
        m_cell.bits.changerReadyForLoading = c.changerReady;
        Tick();
        EXPECT_EQ(m_sequencer->Step(), c.step);
        EXPECT_TRUE(m_cell.log.contains(QString::fromUtf8(c.line))) << m_cell.log.join('\n').toStdString();
        const bool loads = c.step == StepPalletToSpindle;
        EXPECT_EQ(m_cell.calls.contains(QStringLiteral("ActivateForRun 1 5 \\WKS.DIR\\PALETT.WPD\\PALETTINN.MPF")), loads);
        // Nothing is moved towards a changer that holds a pallet.
        EXPECT_FALSE(m_cell.calls.join('\n').contains(QStringLiteral("StartTransport")));
        EXPECT_EQ(m_cell.StopTexts().size(), c.status == 1 && c.registered == Pallet ? 0 : 1);
    }
    // The loaded pallet goes on as one brought in by a transport.
    Restart();
    AddPallet(Pallet, Stations.changer, 1, 5);
    m_cell.positions = {Pallet, 0, 0, 0};
    m_cell.bits.changerReadyForLoading = true;
    Tick();
    Advance();
    EXPECT_EQ(m_sequencer->Step(), StepProgramFolder);
}

// The finished pallet waits while a transport is under way, then waits for a free place while the
// buffer and the mounting station are both occupied. Each kind of wait is shown once over the four
// ticks.
TEST_P(SequencerTest, FinishedPalletWaitsForAPlaceAndSaysSoOnce)
{
    DriveTo(StepFinished);
    m_cell.transportInProgress = true;
    Tick();
    AddPallet(13, Stations.buffer, 3, 7);
    AddPallet(14, Stations.mounting, 1, 7);
    m_cell.transportInProgress = false;
    for (int tick = 0; tick < 3; ++tick)
        Tick();
    EXPECT_EQ(m_sequencer->Step(), StepFinished);
    EXPECT_EQ(m_cell.statusTexts,
              (QStringList{QStringLiteral("Maskinering, palett 12 er ferdig, venter på at pågående transport skal bli ferdig"),
                           QStringLiteral("Maskinering, palett 12 er ferdig, venter på ledig buffer")}));
}

// Machining counts as having a free pallet system only while no transport runs. Turning automatic
// running off ends the sequence with a plain message rather than a stop, and the step report shows
// step 0 and machine state 2.
TEST_P(SequencerTest, DeselectingAutomaticRunningEndsTheSequence)
{
    DriveTo(StepMachining);
    EXPECT_TRUE(m_sequencer->IsMachiningWithFreeSystem());
    m_cell.transportInProgress = true;
    EXPECT_FALSE(m_sequencer->IsMachiningWithFreeSystem());
    m_cell.automatic = false;
    Tick();
    EXPECT_EQ(m_sequencer->Step(), StepIdle);
    ASSERT_FALSE(m_cell.messages.isEmpty());
    EXPECT_FALSE(m_cell.messages.last().stop);
    EXPECT_EQ(m_cell.messages.last().text, QStringLiteral("Automatisk kjøring avbrutt"));
    EXPECT_EQ(m_sequencer->StepReport(), QStringLiteral("Stepp=0\nMaskinStatus=2"));
}

// A statement refused inside a tick becomes a stop text that names the step and the task. The tick
// still returns the waiting interval. A refused statement is not queued as a pending record.
TEST_P(SequencerTest, ErrorInsideATickIsReportedAndTheTickEndsNormally)
{
    DriveTo(StepMainProgramStart);
    Run(QStringLiteral("Drop Table Palett"));
    m_cell.Set(SequencerJob::CycleStart, JobDone);
    EXPECT_EQ(Tick(), WaitingTickMs);
    EXPECT_EQ(m_sequencer->Step(), StepIdle);
    ASSERT_EQ(m_cell.StopTexts().size(), 1);
    EXPECT_TRUE(m_cell.StopTexts().first().startsWith(
        QStringLiteral("Feil i automatisk kjøring (stepp 3): Maskineringsstart for palett 12: ")))
        << m_cell.StopTexts().first().toStdString();
    EXPECT_EQ(Db().PendingRecords(), 0);  // a refused statement is no outage
}

// The database goes inside DriveStartSequence, after the start is under way. The start record is
// held as pending and one stop is raised. Later ticks stay quiet until the database answers.
TEST_P(SequencerTest, StartRecordLostWithTheDatabaseIsWrittenWhenItIsBack)
{
    DriveTo(StepMainProgramStart);
    // The server goes while the machine starts the main program.
    m_cell.onStartSequence = [this] {
        Run(QStringLiteral("Alter Table Palett Rename To PalettBorte"));
        m_cell.databaseConnected = false;
    };
    m_cell.Set(SequencerJob::CycleStart, JobDone);
    Tick();
    m_cell.onStartSequence = nullptr;
    EXPECT_EQ(m_sequencer->Step(), StepIdle);
    EXPECT_EQ(m_cell.StopTexts(), QStringList{QStringLiteral("Mangler databaseforbindelse - restart")});
    EXPECT_TRUE(m_cell.log.contains(QStringLiteral("Maskineringsstart for palett 12 lagres når databaseforbindelsen er tilbake")));
    EXPECT_EQ(Db().PendingRecords(), 1);
    EXPECT_TRUE(m_cell.warningsVisible);

    // Still away: nothing is read or moved, the warning stays, the stop is not repeated.
    m_cell.machineState = 3;
    // Snapshot of the calls so far, to show that a tick without the database sends nothing to the
    // cell.
    const qsizetype calls = m_cell.calls.size();
    Tick();
    EXPECT_EQ(m_cell.calls.size(), calls);
    EXPECT_EQ(m_cell.warnings, QStringList{QStringLiteral("Mangler databaseforbindelse - restart")});
    EXPECT_TRUE(m_cell.warningsVisible);
    EXPECT_EQ(m_cell.StopTexts().size(), 1);
    EXPECT_EQ(m_cell.log.count(QStringLiteral("Mangler databaseforbindelse - restart")), 1);

    // Back: the start is written before anything is read; automatic running waits for
    // the operator.
    Run(QStringLiteral("Alter Table PalettBorte Rename To Palett"));
    m_cell.databaseConnected = true;
    // On return the held start is written before anything is read. Automatic running stays off for
    // the operator, and the warnings are hidden again.
    Tick();
    EXPECT_EQ(Db().PendingRecords(), 0);
    EXPECT_TRUE(m_cell.log.contains(QStringLiteral("Databaseforbindelse gjenopprettet")));
    EXPECT_TRUE(m_cell.log.contains(QStringLiteral("Maskineringsstart for palett 12 lagret etter brudd i databaseforbindelsen")));
    EXPECT_EQ(PalletInt(QStringLiteral("Status")), 2);
    EXPECT_EQ(PalletInt(QStringLiteral("BufferNaa")), Stations.machine);
    EXPECT_FALSE(m_cell.automatic);
    EXPECT_FALSE(m_cell.warningsVisible);
    m_cell.automatic = true;
    Tick();
    EXPECT_EQ(m_sequencer->Step(), StepMachining);
    // SAP's start went out while the pallet's row was out of reach: it is told again.
    EXPECT_EQ(m_cell.calls.filter(QStringLiteral("ReportOperationStatus 0 12")).size(), 2);
}

// The database is already away when the start would be seen. The start is still held and written
// later as status 2, so the pallet can never be taken as ready for machining again. With no
// program end, it then goes out marked aborted, and only a start is reported, never a finish.
TEST_P(SequencerTest, AStartUnderWayWhenTheDatabaseGoesIsKeptSoThePalletIsNotMachinedTwice)
{
    // The control may already run the cycle the start sequence asked for when the server
    // goes, before the sequencer has seen the start.
    DriveTo(StepMainProgramStart);
    m_cell.databaseConnected = false;
    Tick();
    EXPECT_EQ(m_sequencer->Step(), StepIdle);
    EXPECT_EQ(m_cell.StopTexts(), QStringList{QStringLiteral("Mangler databaseforbindelse - restart")});
    EXPECT_TRUE(m_cell.log.contains(QStringLiteral("Maskineringsstart for palett 12 lagres når databaseforbindelsen er tilbake")));
    EXPECT_EQ(Db().PendingRecords(), 1);

    // Back: the pallet counts as started, so it is finished or marked aborted, never
    // started again as a pallet ready for machining.
    m_cell.databaseConnected = true;
    Tick();
    EXPECT_EQ(Db().PendingRecords(), 0);
    EXPECT_EQ(PalletInt(QStringLiteral("Status")), 2);
    EXPECT_EQ(PalletInt(QStringLiteral("BufferNaa")), Stations.machine);

    // Automatic again: SAP hears of the start the outage kept from it, and the cycle that
    // never ended sends the pallet out marked aborted.
    const qsizetype starts = m_cell.calls.filter(QStringLiteral("ReportOperationStatus 0 12")).size();
    m_cell.automatic = true;
    Tick();
    EXPECT_EQ(m_cell.calls.filter(QStringLiteral("ReportOperationStatus 0 12")).size(), starts + 1);
    EXPECT_TRUE(m_cell.calls.filter(QStringLiteral("ReportOperationStatus 1 12")).isEmpty());
    EXPECT_EQ(PalletInt(QStringLiteral("Status")), 4);  // aborted
}

// With resumeAfterOutage set, the sequencer is rebuilt with the setting. Two ticks without the
// database make two reconnect attempts and move no pallet. The first tick after the return
// switches automatic running back on and starts the transport from mounting to machine.
TEST_P(SequencerTest, LostDatabaseMovesNoPalletAndUnattendedRunResumesWhenItIsBack)
{
    m_settings.resumeAfterOutage = true;
    m_sequencer = std::make_unique<PalletSequencer>(m_cell, *m_query, m_settings);
    AddPallet(Pallet, Stations.mounting, 1, 5);
    m_cell.positions = {0, 0, Pallet, 0};
    m_cell.databaseConnected = false;
    Tick();
    Tick();
    EXPECT_EQ(m_sequencer->Step(), StepIdle);
    EXPECT_TRUE(m_cell.calls.filter(QStringLiteral("StartTransport")).isEmpty());
    EXPECT_EQ(m_cell.StopTexts(), QStringList{QStringLiteral("Mangler databaseforbindelse - restart")});
    EXPECT_FALSE(m_cell.automatic);
    EXPECT_EQ(m_cell.reconnects, 2);

    m_cell.databaseConnected = true;
    Tick();
    EXPECT_TRUE(m_cell.automatic);
    EXPECT_TRUE(m_cell.log.contains(QStringLiteral("Automatisk kjøring slås på igjen etter brudd i databaseforbindelsen")));
    EXPECT_EQ(m_cell.calls.filter(QStringLiteral("StartTransport")),
              QStringList{QStringLiteral("StartTransport %1 %2 %3").arg(Pallet).arg(Stations.mounting).arg(Stations.machine)});
}

// Stations that cannot be read at the finished step are not taken as free. The run stops with the
// database error, no unloading program starts and no production row is written.
TEST_P(SequencerTest, UnreadStationsAreNotTakenForFreePlaces)
{
    DriveTo(StepFinished);
    Run(QStringLiteral("Alter Table Palett Rename To PalettBorte"));
    Tick();
    EXPECT_EQ(m_sequencer->Step(), StepIdle);
    EXPECT_TRUE(m_cell.calls.filter(QStringLiteral("PALETTUT")).isEmpty());
    ASSERT_EQ(m_cell.StopTexts().size(), 1);
    EXPECT_TRUE(m_cell.StopTexts().first().startsWith(QStringLiteral("Feil i automatisk kjøring (stepp 10): Palett: ")));
    Run(QStringLiteral("Alter Table PalettBorte Rename To Palett"));
    EXPECT_EQ(Int(QStringLiteral("Select Count(*) From Produsert")), 0);
}

ZELT_INSTANTIATE_ENGINES(SequencerTest);

// The finish SAP is told of at the end of step 3 reads the pallet's row: a database gone on
// the way keeps both the end of the machining and the report owed.
TEST_P(SequencerTest, AFinishLostWithTheDatabaseIsKeptAndToldToSapOnceItIsBack)
{
    // The finish report takes the database away. Advance runs until the pallet leaves machining,
    // four tries at most. The next tick finds the database gone and holds the production row as
    // pending.
    DriveTo(StepMachining);
    m_cell.onReport = [this](bool finished) {
        if (!finished)
            return;
        Run(QStringLiteral("Alter Table Palett Rename To PalettBorte"));
        m_cell.databaseConnected = false;
    };
    for (int guard = 0; m_sequencer->Step() == StepMachining && guard < 4; ++guard)
        Advance();
    m_cell.onReport = nullptr;
    ASSERT_EQ(m_sequencer->Step(), StepFinished);
    Tick();  // finds the database gone
    EXPECT_EQ(m_sequencer->Step(), StepIdle);
    EXPECT_TRUE(m_cell.log.contains(QStringLiteral("Produsert for palett 12 lagres når databaseforbindelsen er tilbake")));
    EXPECT_EQ(Db().PendingRecords(), 1);

    Run(QStringLiteral("Alter Table PalettBorte Rename To Palett"));
    m_cell.databaseConnected = true;
    // On return the pending row is written: the pallet is finished, with one production row and
    // one finish report so far.
    Tick();
    EXPECT_EQ(Db().PendingRecords(), 0);
    EXPECT_EQ(PalletInt(QStringLiteral("Status")), 3);
    EXPECT_EQ(Int(QStringLiteral("Select Count(*) From Produsert")), 1);
    EXPECT_EQ(m_cell.calls.filter(QStringLiteral("ReportOperationStatus 1 12")).size(), 1);

    // Automatic again: SAP hears of the finish, and the pallet goes out as finished.
    m_cell.automatic = true;
    // Switching automatic running on again repeats the finish report, and the pallet continues as
    // finished without a second production row.
    Tick();
    EXPECT_EQ(m_cell.calls.filter(QStringLiteral("ReportOperationStatus 1 12")).size(), 2);
    EXPECT_EQ(m_sequencer->Step(), StepFinished);
    EXPECT_EQ(Int(QStringLiteral("Select Count(*) From Produsert")), 1);
    EXPECT_EQ(PalletInt(QStringLiteral("Status")), 3);
}

// A connection that comes back refused because another supervisor took the machine's lock
// meanwhile stops automatic running for good: no resume once the database answers.
TEST_P(SequencerTest, AMachineTakenOverByAnotherSupervisorIsNotResumed)
{
    // While the connection is refused by the lock guard, the refusal text becomes a second stop,
    // logged once as a log line and once as an operating message over two ticks. After a normal
    // reconnect the sequencer still does not switch automatic running on, even though
    // resumeAfterOutage is set.
    m_settings.resumeAfterOutage = true;
    m_sequencer = std::make_unique<PalletSequencer>(m_cell, *m_query, m_settings);
    DriveTo(StepMachining);
    m_cell.databaseConnected = false;
    Tick();
    EXPECT_EQ(m_cell.StopTexts(), QStringList{DatabaseMissingText()});

    const QString taken = QStringLiteral("Maskin 5266 styres av en annen ZELT (prosess 4321 på cellpc2) - automatisk "
                                         "kjøring stoppet");
    SetCellDatabaseGuard([taken](QString &refusal) {
        refusal = taken;
        return false;
    });
    EXPECT_FALSE(Db().ConnectCellDatabase());
    EXPECT_EQ(Db().LockRefusal(), taken);
    Tick();
    Tick();
    EXPECT_EQ(m_cell.StopTexts(), (QStringList{DatabaseMissingText(), taken}));
    EXPECT_EQ(m_cell.log.count(taken), 2);  // the log line and the operating message, once

    SetCellDatabaseGuard(nullptr);
    ASSERT_TRUE(Db().ConnectCellDatabase());
    m_cell.databaseConnected = true;
    Tick();
    EXPECT_FALSE(m_cell.calls.contains(QStringLiteral("SwitchToAutomatic")));
    EXPECT_FALSE(m_cell.automatic);
}

// Nobody is at the PC of an unattended cell: one that stands still in automatic running is
// alarmed after the set minutes, again every repeat interval, until it moves.
TEST_P(SequencerTest, AnUnattendedCellThatStandsStillIsAlarmed)
{
    // With an alarm after 15 minutes, repeated every 60, a cell standing in the manual step is
    // alarmed at minute 15 and again at minute 75. The text names the machine, the step, the
    // pallet and the current warnings. Once the machine runs again no alarm follows for two hours.
    m_settings.resumeAfterOutage = true;
    m_settings.waitAlarm = WaitAlarmSettings{15, 60};
    m_sequencer = std::make_unique<PalletSequencer>(m_cell, *m_query, m_settings);
    DriveTo(StepMachining);
    m_cell.machineState = 0;  // the operator took the machine out of unmanned running
    Tick();
    ASSERT_EQ(m_sequencer->Step(), StepManual);
    const auto minutes = [this](int count) {
        for (int minute = 0; minute < count; ++minute) {
            m_clock.Advance(60000);
            Tick();
        }
    };
    minutes(14);
    EXPECT_TRUE(m_cell.alarms.isEmpty());
    minutes(1);
    ASSERT_EQ(m_cell.alarms.size(), 1);
    EXPECT_EQ(m_cell.alarms.first(),
              QStringLiteral("M5266: Cellen har stått stille i 15 min i automatisk kjøring - venter i stepp 7 på at "
                             "maskineringen av palett 12 skal fortsette ubemannet - Advarsler: Maskin ikke i ubemannet modus"));
    EXPECT_TRUE(m_cell.log.contains(QStringLiteral("Ventealarm: ") + m_cell.alarms.first()));
    minutes(59);
    EXPECT_EQ(m_cell.alarms.size(), 1);
    minutes(1);
    EXPECT_EQ(m_cell.alarms.size(), 2);
    // The machine runs again: the cell moved, and no alarm follows.
    m_cell.machineState = 3;
    minutes(120);
    EXPECT_EQ(m_sequencer->Step(), StepMachining);
    EXPECT_EQ(m_cell.alarms.size(), 2);
}

// Neither resumeAfterOutage nor a wait alarm is set here, so two hours standing in the manual step
// raise no alarm.
TEST_P(SequencerTest, ACellWithAPersonAtThePcIsNotAlarmed)
{
    DriveTo(StepMachining);
    m_cell.machineState = 0;
    for (int minute = 0; minute < 120; ++minute) {
        m_clock.Advance(60000);
        Tick();
    }
    EXPECT_EQ(m_sequencer->Step(), StepManual);
    EXPECT_TRUE(m_cell.alarms.isEmpty());
}

} // namespace
