// The automation layer against a real cncsim: the machine state, program end and pallet
// change readiness, the report slots, reset, activation and cycle start, the start
// sequence of a main program with a fault at each step, and the contact watchdog.

#include "AutomationFixture.h"

#include "CIMBUS_TLB.h"
#include "CellAutomation.h"
#include "CimbusU4.h"
#include "MachineAutomation.h"
#include "MachineLink.h"
#include "DBUtil.h"
#include "SupvMask.h"
#include "Telegram.h"
#include "Util.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTimer>

namespace zelt {
namespace {

using test::AutomationTest;
using test::Nul;
using Job = MachineLink::Job;

// In modes 101 and 201, status 1 gives unmanned idle, 2 unmanned running, 3 failed and 4 manual.
// Any other mode, here 100 and 0, gives manual whatever the status.
TEST(MachineStateRules, ModeAndStatusGiveTheState)
{
    const struct
    {
        int mode, status, state;
    } cases[] = {
        {101, 1, MachineUnmannedIdle}, {101, 2, MachineUnmannedRunning}, {101, 3, MachineFailed},
        {101, 4, MachineManual},       {201, 1, MachineUnmannedIdle},    {201, 3, MachineFailed},
        {100, 1, MachineManual},       {100, 2, MachineManual},          {0, 3, MachineManual},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MachineStateOf(c.mode, c.status), c.state) << c.mode << "/" << c.status;
}

// The header keeps the first line and then the comment lines (starting with ';') and the blank
// line that follow it. Any other line after the first, such as "M30" in the first case, ends the
// header, and an empty program gives an empty header.
TEST(ProgramHeaderRules, TheFirstLineAndTheCommentLinesAfterIt)
{
    const struct
    {
        const char *program, *header;
    } cases[] = {
        {"G0 X1\r\nM30\r\n", "G0 X1\r\n"},
        {"%_N_A_MPF\r\n;PP 4711\r\n;REV B\r\n\r\nG0\r\nM30\r\n", "%_N_A_MPF\r\n;PP 4711\r\n;REV B\r\n\r\n"},
        {";ONLY\r\n;COMMENTS\r\n", ";ONLY\r\n;COMMENTS\r"},
        {"M30", "M3"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ProgramHeader(QString::fromLatin1(c.program)), QString::fromLatin1(c.header)) << c.program;
}

// An empty program gives "1". A program without "PP" gives its text with each CRLF turned into
// ";;", and one with "PP" gives the text from it to the end of that line.
TEST(ProgramMarkRules, FromTheFirstPpToTheEndOfItsLine)
{
    EXPECT_EQ(ProgramMark(QString()), QStringLiteral("1"));
    EXPECT_EQ(ProgramMark(QStringLiteral("G0\r\nM30\r\n")), QStringLiteral("G0;;M30;;"));
    EXPECT_EQ(ProgramMark(QStringLiteral("%_N_A\r\n;PP 4711 REV B\r\nG0\r\n")), QStringLiteral("PP 4711 REV B"));
    // Only the first 250 characters are looked at.
    EXPECT_EQ(ProgramMark(QString(248, 'x') + QStringLiteral("PPQ")), QStringLiteral("PP"));
}

class MaskinAutoFormTest : public AutomationTest
{
protected:
    // The log lines of the automation layer, without the raw telegrams.
    QStringList OwnLines(qsizetype from) const
    {
        // Lines starting "Mottatt " (received telegrams) and "Palettransportsystemstatus" are
        // dropped, so each step's expected list holds only the messages the automation writes
        // itself.
        QStringList lines;
        for (const QString &line : TextsFrom(from)) {
            if (!line.startsWith(QStringLiteral("Mottatt ")) && !line.startsWith(QStringLiteral("Palettransportsystemstatus")))
                lines.append(line);
        }
        return lines;
    }

    void SendPalletStatus(int bits)
    {
        // The expected receipt line includes the active program's name. It is counted before
        // sending, so the wait ends only on a new receipt even when the same bits were sent
        // before.
        const QString line = QStringLiteral("Mottatt R_VAR_H: %1, PSTATUS/%2").arg(Link().ActiveProgramName()).arg(bits);
        const qsizetype before = CountLogged(line);
        Sim(QStringLiteral("send-var PSTATUS %1").arg(bits));
        // A failed wait returns from this helper only; the calling test goes on to its own checks.
        ASSERT_TRUE(WaitFor([&] { return CountLogged(line) > before; }));
    }

    void InsertPallet(int pallet, int station, int status, const QString &extra = QString(),
                      const QString &values = QString())
    {
        // The extra columns are appended after MaskNo and the extra values after 5266, so each
        // must begin with a comma. The station fills both BufferNaa and BufferTil.
        Run(QStringLiteral("Insert Into Palett (Palett, BufferNaa, BufferTil, Status, MaskNo%1) Values (%2, %3, %3, %4, 5266%5)")
                .arg(extra)
                .arg(pallet)
                .arg(station)
                .arg(status)
                .arg(values));
    }
};

TEST_P(MaskinAutoFormTest, MachineModeAndStatusGiveTheMachineStateAndItsStatusValue)
{
    // A Maskiner row for the machine is needed so that the status value the automation writes can
    // be read back below.
    Run(QStringLiteral("Insert Into Maskiner (MaskNo, WorkCenter, Modus, ToolsOK, SnartFerdig, Status) Values (5266, 4712, 0, 0, 0, 2)"));
    QSignalSpy changed(&Cell(), &CellAutomation::CellChanged);
    const struct
    {
        int mode, status, state, statusValue;
        const char *caption;
    } cases[] = {
        {101, 3, MachineFailed, 1, "Maskinstatus: Feilet"},
        {101, 1, MachineUnmannedIdle, 2, "Maskinstatus: Ubemannet og ledig"},
        {201, 2, MachineUnmannedRunning, 0, "Maskinstatus: Maskinerer ubemannet"},
        {100, 2, MachineManual, 0, "Maskinstatus: Manuell modus"},
        {101, 4, MachineManual, 2, "Maskinstatus: Manuell modus"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << "/" << c.status);
        // The mode is set first and the status report comes afterwards, so each receipt carries
        // the case's mode and status with the state text in parentheses.
        Sim(QStringLiteral("mode %1").arg(c.mode));
        const QString received = QStringLiteral("Mottatt R_MACHINE_H: MM=%1, MS=%2, CCS=1, WPC1=\"5\", WPC2=\"0\", "
                                                "WPC3=\"0\", DPS=1,0,0, WPCS=0,0,0 (%3)")
                                     .arg(c.mode)
                                     .arg(c.status)
                                     .arg(MachineStateText(c.state));
        const qsizetype notified = changed.size();
        Sim(QStringLiteral("machine-status %1").arg(c.status));
        ASSERT_TRUE(WaitLogged(received));
        EXPECT_EQ(Machine().MachineState(), c.state);
        // The table shows the value follows the status and not the state: 2 gives 0, 3 gives 1,
        // and 1 or 4 give 2. Manual mode 100 with status 2 therefore writes 0.
        EXPECT_EQ(Machine().MachineStatusValue(), c.statusValue);
        // Machining now means status 2, whatever the mode.
        EXPECT_EQ(Machine().MachiningNow(), c.status == 2);
        EXPECT_EQ(Form().windowTitle(), QString::fromUtf8(c.caption));
        EXPECT_EQ(SelectInt(QStringLiteral("Select Status From Maskiner Where MaskNo = 5266")), c.statusValue);
        ASSERT_GT(changed.size(), notified);
        EXPECT_EQ(changed.last(), (QList<QVariant>{false, true, false}));
    }
    // The status-2 reports in the table have set the machining-seen flag by the end.
    EXPECT_TRUE(Machine().MachiningSeen());
    // Every report opened a control state period of the machine.
    EXPECT_GE(SelectInt(QStringLiteral("Select Count(*) From MaskinTilstand Where MaskNo = 5266")), 1);

    // An active program is named in the caption.
    Sim(QStringLiteral("mode 101"));
    Sim(QStringLiteral("machine-status 1"));
    // Back in idle unmanned state, an activated program's name is appended to the caption in
    // brackets once the activation has gone through.
    ASSERT_TRUE(Machine().ActivateForRun(false, 3, QStringLiteral("\\MPF.DIR\\MAIN.MPF")));
    ASSERT_TRUE(WaitFor([&] { return Form().windowTitle().endsWith(QStringLiteral("[\\MPF.DIR\\MAIN.MPF]")); }));
    EXPECT_EQ(Form().windowTitle(), QStringLiteral("Maskinstatus: Ubemannet og ledig [\\MPF.DIR\\MAIN.MPF]"));
}

TEST_P(MaskinAutoFormTest, PalletStatusSequencesSetProgramEndAndReadiness)
{
    // The greeting's PSTATUS: axes in safe position, no M30.
    ASSERT_TRUE(Machine().ReadyForPalletChange());
    ASSERT_FALSE(Machine().ProgramEnded());
    // Bit 12 means axes in safe position (ready for a pallet change) and bit 13 means M30. The
    // 0xC1 bits go with both in most steps, but the last step shows they are not needed.
    const int ready = 1 << 12;
    const int m30 = 1 << 13;
    const int system = 0xC1;
    const struct
    {
        int bits;
        bool ended, readyNow;
        QStringList lines;
    } steps[] = {
        {system | ready, false, true, {}},
        {system | m30, false, false,
         {"Ugyldig M30 mottatt, ingen palettveksling utføres før akser er i sikker posisjon",
          "Maskin ikke klar for palettveksling"}},
        {system | m30 | ready, true, true, {"Program er ferdig kjørt - M30", "Maskin klar for palettveksling"}},
        {system | m30 | ready, true, true, {}},
        {system | ready, true, true, {}},
        {system, false, false,
         {"Maskin ikke klar for palettveksling",
          "Program er ferdig kjørt - M30 - deaktivert da akser ikke er i sikker posisjon lenger"}},
        {m30 | ready, true, true, {"Program er ferdig kjørt - M30", "Maskin klar for palettveksling"}},
    };
    // An M30 without ready is refused with its messages. M30 with ready ends the program, and
    // repeating the same bits logs nothing. Ready alone keeps the end, while losing ready clears
    // it with its own message.
    for (const auto &step : steps) {
        SCOPED_TRACE(step.bits);
        const qsizetype lines = LineCount();
        SendPalletStatus(step.bits);
        EXPECT_EQ(Machine().ProgramEnded(), step.ended);
        EXPECT_EQ(Machine().ReadyForPalletChange(), step.readyNow);
        EXPECT_EQ(OwnLines(lines), step.lines);
    }
    // Data that is no number counts as no bit set.
    const qsizetype lines = LineCount();
    // The receipt shows an empty program name here, and the non-number is treated as 0, so both
    // flags fall and the same two messages as for lost readiness are logged.
    Sim(QStringLiteral("send-var PSTATUS x"));
    ASSERT_TRUE(WaitLogged(QStringLiteral("Mottatt R_VAR_H: , PSTATUS/x")));
    EXPECT_FALSE(Machine().ReadyForPalletChange());
    EXPECT_FALSE(Machine().ProgramEnded());
    EXPECT_EQ(OwnLines(lines), (QStringList{QStringLiteral("Maskin ikke klar for palettveksling"),
                                            QStringLiteral("Program er ferdig kjørt - M30 - deaktivert da akser ikke er i sikker posisjon lenger")}));
}

TEST_P(MaskinAutoFormTest, AProgramEndInManualProductionFinishesTheMachinePallet)
{
    // Pallet 6 stands at station 1 with status 2, an order, an operation and a machining start of
    // now. These are the fields the Produsert row is made from.
    InsertPallet(6, 1, 2, QStringLiteral(", Ordre, Operasjon, MaskineringStart"),
                 QStringLiteral(", '100200', '0010', ") + Db().Dialect().Now());
    Sim(QStringLiteral("hand-put machine 6"));
    // The hand-put report from the simulator must first make pallet 6 the cell's machine pallet;
    // only then can an M30 finish it.
    ASSERT_TRUE(WaitFor([&] { return Cell().MachinePallet() == 6; }));
    const int done = (1 << 12) | (1 << 13);
    SendPalletStatus(done);
    EXPECT_TRUE(Logged(QStringLiteral("Produsert forsøkt oppdatert i manuell, palett 6")));
    // Status 3 is what the finishing writes; it is set back to 2 below to test the cases that must
    // not finish it.
    EXPECT_EQ(SelectInt(QStringLiteral("Select Status From Palett Where Palett = 6")), 3);
    EXPECT_EQ(SelectInt(QStringLiteral("Select Count(*) From Produsert Where Ordre = '100200'")), 1);
    // Each such report tries again; the machining is logged once.
    SendPalletStatus(done);
    EXPECT_EQ(CountLogged(QStringLiteral("Produsert forsøkt oppdatert i manuell, palett 6")), 2);
    EXPECT_EQ(SelectInt(QStringLiteral("Select Count(*) From Produsert Where Ordre = '100200'")), 1);

    // Not in automatic running, and not for the pallet programs.
    Run(QStringLiteral("Update Palett Set Status = 2 Where Palett = 6"));
    // In automatic running the report makes no attempt, so the log count below stays at 2.
    Status().ChooseMode(ModeAutomatic);
    SendPalletStatus(done);
    Status().ChooseMode(ModeManual);
    // The pallet-out program's name contains "PALETT", and an M30 while it is active makes no
    // attempt either.
    ASSERT_TRUE(Machine().ActivateForRun(false, 5, Cell().PalletOutProgram()));
    ASSERT_TRUE(WaitFor([&] { return Link().ActiveProgramName().contains(QStringLiteral("PALETT")); }));
    SendPalletStatus(done);
    EXPECT_EQ(CountLogged(QStringLiteral("Produsert forsøkt oppdatert i manuell, palett 6")), 2);
    EXPECT_EQ(SelectInt(QStringLiteral("Select Status From Palett Where Palett = 6")), 2);
}

TEST_P(MaskinAutoFormTest, ReportsMoveTheSlotOfTheirOrderNumber)
{
    // Reports delivered straight to the link's handler, as the link would deliver them,
    // reach the automation's handlers after it.
    MachineLink link;
    // Stand-alone link, machine and cell objects: the automation layers hook into this link's
    // report handler, and no simulator is involved.
    MachineAutomation machine(link);
    CellAutomation cell(machine);
    MachineLink *probe = &link;
    const struct
    {
        int typ, orderNum;
        Job slot;
        int state;
    } cases[] = {
        {5, 12, Job::Reset, JobDone},           {4, 12, Job::Reset, JobFailed},
        {5, 2, Job::CycleStart, JobDone},       {4, 2, Job::CycleStart, JobFailed},
        {5, 4, Job::PalletData, JobDone},       {4, 4, Job::PalletData, JobFailed},
        {4, 13, Job::Transport, JobFailed},     {5, 13, Job::Transport, JobWaiting},
        {4, 14, Job::StationRead, JobFailed},   {5, 14, Job::StationRead, JobWaiting},
        {6, 12, Job::Reset, JobWaiting},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.typ << "/" << c.orderNum);
        // The slot is set waiting and its change time kept, then the clock moves a second. Since
        // the time stays unchanged after the report, the report moves the state without stamping a
        // new change time.
        probe->SetJobState(c.slot, JobWaiting);
        const QDateTime changed = probe->LastStateChange(c.slot);
        m_clock.Advance(1000);
        ReportEvent report;
        report.orderNum = c.orderNum;
        report.typ = c.typ;
        // From the table, Typ 5 completes reset, cycle start and pallet data, and Typ 4 fails
        // them. Transport and station read fail on Typ 4 but stay waiting on Typ 5, and Typ 6
        // leaves a reset waiting.
        probe->CNC_R_REPORT_H(report);
        EXPECT_EQ(probe->JobState(c.slot), c.state);
        EXPECT_EQ(probe->LastStateChange(c.slot), changed);
    }
}

TEST_P(MaskinAutoFormTest, ResetActivationAndCycleStartRunAProgramToItsEnd)
{
    // The control starts no main program on an empty spindle.
    Sim(QStringLiteral("hand-put machine 6"));
    const qsizetype lines = LineCount();
    // After this reset the cell's SteppTimer is running.
    ASSERT_TRUE(Cell().ResetAndWait(true));
    EXPECT_TRUE(Cell().findChild<QTimer *>(QStringLiteral("SteppTimer"))->isActive());
    ASSERT_TRUE(Machine().ActivateForRun(false, 3, QStringLiteral("\\MPF.DIR\\MAIN.MPF")));
    ASSERT_TRUE(WaitFor([&] { return Link().JobState(Job::Program) == JobDone; }));
    Machine().DriveCycleStart();
    ASSERT_TRUE(WaitFor([&] { return Link().JobState(Job::CycleStart) == JobDone; }));
    ASSERT_TRUE(WaitFor([&] { return Machine().ProgramEnded(); }));
    EXPECT_TRUE(Machine().MachiningSeen());
    // The order numbers tie each command to its slot: reset 12 with value 1, activation 3 and
    // cycle start 2 with value 4. The program's M30 ends the run.
    EXPECT_TRUE(InOrder({QStringLiteral("Sendt R_VAR_M: 12, 0, DNCREM1, ") + Nul() + QStringLiteral(", 1 (Reset)"),
                         QStringLiteral("Mottatt R_REPORT_H: OrderNum=12, Typ=5, Number(.0.)=0"),
                         QStringLiteral("Sendt C_ORDER_M: 3, 3, \\MPF.DIR\\MAIN.MPF, ") + Nul() + ", " + Nul() + ", "
                             + Nul() + QStringLiteral(", 0, 1, 0, 0, (AktiverProgram)"),
                         QStringLiteral("Sendt R_VAR_M: 2, 0, DNCREM1, ") + Nul() + QStringLiteral(", 4 (CycleStart)"),
                         QStringLiteral("Program er ferdig kjørt - M30")}));
    EXPECT_TRUE(TextsFrom(lines).filter(QStringLiteral("Reset feilet")).isEmpty());

    // Machine 5081 takes "|0" after both commands; a refused reset is logged with its state.
    SetSetting(QStringLiteral("Program"), QStringLiteral("MaskNo"), QStringLiteral("5081"));
    NewEngines();
    // The simulator answers the reset with -805, so ResetAndWait returns false and the failure is
    // logged with the slot's state text.
    Sim(QStringLiteral("fail DNCREM1:RESET -805"));
    EXPECT_FALSE(Machine().ResetAndWait());
    EXPECT_TRUE(InOrder({QStringLiteral("Sendt R_VAR_M: 12, 0, DNCREM1, ") + Nul() + QStringLiteral(", 1|0 (Reset)"),
                         QStringLiteral("Reset feilet: Feil")}));
    Machine().SendCycleStart();
    EXPECT_TRUE(Logged(QStringLiteral("Sendt R_VAR_M: 2, 0, DNCREM1, ") + Nul() + QStringLiteral(", 4|0 (CycleStart)")));

    // A reset that is never answered gives up after five seconds.
    Sim(QStringLiteral("silence DNCREM1:RESET"));
    // SleptMs counts the fixture clock's sleeps, so the five-second give-up is checked without
    // real waiting.
    const qint64 before = m_clock.SleptMs();
    EXPECT_FALSE(Machine().ResetAndWait());
    EXPECT_GE(m_clock.SleptMs() - before, 5000);
    EXPECT_TRUE(Logged(QStringLiteral("Reset feilet: Venter")));
}

TEST_P(MaskinAutoFormTest, AStaleProgramEndIsClearedAtActivationAndCycleStart)
{
    Sim(QStringLiteral("hand-put machine 6"));
    const int ended = (1 << 12) | (1 << 13);
    SendPalletStatus(ended);
    ASSERT_TRUE(Machine().ProgramEnded());
    // The M30 of the program before arrives while the reset waits.
    bool sent = false;
    // The handler sends a second M30 status the first time a reset command is logged, so it
    // arrives while the activation is still waiting on its reset. The sent flag keeps it to once.
    QObject::connect(&Link(), &MachineLink::LogLineAdded, [&](const QString &line) {
        if (!sent && line.contains(QStringLiteral("(Reset)"))) {
            sent = true;
            Link().CNC()->SendSimCommand(QStringLiteral("send-var PSTATUS %1").arg(ended));
        }
    });
    ASSERT_TRUE(Machine().ActivateForRun(true, 3, QStringLiteral("\\MPF.DIR\\MAIN.MPF")));
    EXPECT_TRUE(sent);
    // The activation cleared the end flag after its reset, so the M30 that arrived during the
    // reset did not survive.
    EXPECT_FALSE(Machine().ProgramEnded());
    ASSERT_TRUE(WaitFor([&] { return Link().JobState(Job::Program) == JobDone; }));

    // An M30 between activation and cycle start belongs to no program of this run either.
    Sim(QStringLiteral("cycle-ms 60000"));
    SendPalletStatus(ended);
    ASSERT_TRUE(Machine().ProgramEnded());
    Machine().DriveCycleStart();
    // The cycle start clears the flag at once, and it is still clear after the cycle start has
    // completed.
    EXPECT_FALSE(Machine().ProgramEnded());
    ASSERT_TRUE(WaitFor([&] { return Link().JobState(Job::CycleStart) == JobDone; }));
    EXPECT_FALSE(Machine().ProgramEnded());
}

TEST_P(MaskinAutoFormTest, CycleStartFollowsTheActivation)
{
    const struct
    {
        // From the table, a program slot waiting 59 s leaves the cycle start inactive, while 61 s
        // fails it. A failed activation fails it, and an inactive one leaves it inactive.
        int programState;
        qint64 waitedMs;
        int cycleStartState;
    } cases[] = {
        {JobWaiting, 59000, JobInactive},
        {JobWaiting, 61000, JobFailed},
        {JobFailed, 0, JobFailed},
        {JobInactive, 0, JobInactive},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.programState);
        // The cycle start is set back to inactive before each case, so the driver decides afresh
        // from the program slot's state alone.
        Link().SetJobState(Job::CycleStart, JobInactive);
        Link().SetJobState(Job::Program, c.programState);
        m_clock.Advance(c.waitedMs);
        Machine().DriveCycleStart();
        EXPECT_EQ(Link().JobState(Job::CycleStart), c.cycleStartState);
    }
    // Once it has run, the driver leaves the cycle start alone.
    Link().SetJobState(Job::CycleStart, JobDone);
    Link().SetJobState(Job::Program, JobFailed);
    Machine().DriveCycleStart();
    EXPECT_EQ(Link().JobState(Job::CycleStart), JobDone);
}

class StartSequenceTest : public MaskinAutoFormTest
{
protected:
    void SetUp() override
    {
        MaskinAutoFormTest::SetUp();
        if (HasFatalFailure())
            return;
        // Pallet 8 carries the order fields the order-data step sends. It is hand-put into the
        // machine so the cell treats it as the spindle's pallet.
        InsertPallet(8, 0, 1, QStringLiteral(", Ordre, Operasjon, Material, Batch, SerieNr, Fikstur, Individ"),
                     QStringLiteral(", '100200', '0010', 'MAT1', 'B7', 'SN9', 12, 3"));
        Sim(QStringLiteral("hand-put machine 8"));
    }

    // Transfers the program, prepares the sequence and drives it until the cycle start
    // is decided or the time runs out; the step it ended in.
    int RunSequence(qint64 limitMs = 120000)
    {
        // The program transfer starts first because the sequence begins with it.
        // DriveStartSequence for pallet 8 is then called every 2.5 s of fixture clock until the
        // cycle start is done or failed.
        Link().StartProgramTransfer(QStringLiteral("MAIN"), QStringLiteral("G0 X0\r\nM30\r\n"));
        Machine().BeginStartSequence(true, true, QStringLiteral("\\MPF.DIR\\MAIN.MPF"));
        // With the default 120000 ms limit the loop runs at most 48 rounds. If the limit passes
        // first, the step reached is still returned.
        const qint64 until = m_clock.SleptMs() + limitMs;
        while (m_clock.SleptMs() < until) {
            Machine().DriveStartSequence(8);
            const int state = Link().JobState(Job::CycleStart);
            if (state == JobDone || state == JobFailed)
                break;
            m_clock.Sleep(2500);
        }
        return Machine().StartStep();
    }
};

TEST_P(StartSequenceTest, AMainProgramStartsAfterTransferOrderDataResetAndActivation)
{
    // Step 4 is the cycle start. The fault table numbers the earlier steps: 0 program data, 1
    // order data, 2 reset and 3 activation.
    EXPECT_EQ(RunSequence(), 4);
    EXPECT_EQ(Link().JobState(Job::CycleStart), JobDone);
    EXPECT_TRUE(InOrder({QStringLiteral("Mottatt R_REPORT_H: OrderNum=1, Typ=5, Number(.0.)=1"),
                         QStringLiteral("Sendt R_VAR_M: 17, 0, PALDATA, ") + Nul() + QStringLiteral(", -1|-1|-1|-1|1203|0|0|0"),
                         QStringLiteral("Mottatt R_REPORT_H: OrderNum=4, Typ=5, Number(.0.)=0"),
                         QStringLiteral("Sendt R_VAR_M: 12, 0, DNCREM1, ") + Nul() + QStringLiteral(", 1 (Reset)"),
                         QStringLiteral("Mottatt R_REPORT_H: OrderNum=3, Typ=6, Number(.0.)=0"),
                         QStringLiteral("Sendt R_VAR_M: 2, 0, DNCREM1, ") + Nul() + QStringLiteral(", 4 (CycleStart)")}));
    // The order data the simulator holds begins with the pallet's order, coded as EncodeCodedText
    // codes it.
    EXPECT_TRUE(Sim(QStringLiteral("orderdata")).startsWith(EncodeCodedText(QStringLiteral("100200"), 12)));
    EXPECT_EQ(Sim(QStringLiteral("active")), QStringLiteral("\\MPF.DIR\\MAIN.MPF"));
}

TEST_P(StartSequenceTest, AFaultAtEachStepFailsTheCycleStartThere)
{
    // A refused and an unanswered command both end at the same step with the cycle start failed.
    // The cycle start itself is only ever refused here.
    const struct
    {
        const char *fault;
        int step;
    } cases[] = {
        {"fail R_DATA_M -400", 0},
        {"fail ORDREVAR -805", 1},
        {"fail DNCREM1:RESET -805", 2},
        {"fail C_ORDER_M -263", 3},
        {"fail DNCREM1:START -805", 4},
        {"silence R_DATA_M", 0},
        {"silence ORDREVAR", 1},
        {"silence DNCREM1:RESET", 2},
        {"silence C_ORDER_M", 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fault);
        // Clearing the simulator's faults and reporting idle gives each case the same start, with
        // only its one fault set.
        Sim(QStringLiteral("clear"));
        Sim(QStringLiteral("machine-status 1"));
        Sim(QString::fromLatin1(c.fault));
        EXPECT_EQ(RunSequence(), c.step);
        EXPECT_EQ(Link().JobState(Job::CycleStart), JobFailed);
    }
    // A pallet that is not in the database sends no order data.
    Sim(QStringLiteral("clear"));
    // Pallet 42 has no row, so the sequence cannot send order data and stops at step 1 with the
    // order-data slot failed.
    Link().StartProgramTransfer(QStringLiteral("MAIN"), QStringLiteral("M30\r\n"));
    Machine().BeginStartSequence(true, true, QStringLiteral("\\MPF.DIR\\MAIN.MPF"));
    ASSERT_TRUE(WaitFor([&] {
        Machine().DriveStartSequence(42);
        return Link().JobState(Job::CycleStart) == JobFailed;
    }));
    EXPECT_EQ(Machine().StartStep(), 1);
    EXPECT_EQ(Link().JobState(Job::OrderData), JobFailed);
}

TEST_P(StartSequenceTest, WithoutAxesInSafePositionNothingStarts)
{
    Status().ChooseMode(ModeAutomatic);
    // The status has none of the ready bit, so beginning the sequence fails the reset, the
    // activation and the cycle start at once. It also drops the mode from automatic to manual and
    // reports the reason in both the log and the status window.
    SendPalletStatus(0xC1);
    ASSERT_FALSE(Machine().ReadyForPalletChange());
    Machine().BeginStartSequence(true, true, QStringLiteral("\\MPF.DIR\\MAIN.MPF"));
    for (Job job : {Job::Reset, Job::Program, Job::CycleStart})
        EXPECT_EQ(Link().JobState(job), JobFailed);
    EXPECT_TRUE(Logged(QStringLiteral("Starte program avbrutt, akser er ikke i sikker posisjon")));
    EXPECT_TRUE(Status().OperatingMessages().contains(QStringLiteral("Starte program avbrutt, akser er ikke i sikker posisjon")));
    EXPECT_EQ(Mode().Mode(), ModeManual);
}

TEST_P(MaskinAutoFormTest, TheWatchdogProbesASilentControlAndRestartsTheLink)
{
    // A control that sent something within the minute is left alone.
    Machine().KontaktTimerTimer();
    EXPECT_TRUE(Texts().filter(QStringLiteral("Sjekker kontakten")).isEmpty());

    // One that answers the probe before the next tick is never restarted.
    m_clock.Advance(61000);
    // After 61 s without a telegram the tick sends a probe. The wait of up to 6000 ms ends when a
    // telegram arrives within a second of now, before the next tick.
    Machine().KontaktTimerTimer();
    EXPECT_TRUE(Logged(QStringLiteral("Sendt T_MACHINE_M: 0 (Sjekker kontakten med maskinen)")));
    ASSERT_TRUE(WaitFor([&] { return Link().LastTelegramTime() >= m_clock.Now().addSecs(-1); }, 6000));
    Machine().KontaktTimerTimer();
    EXPECT_TRUE(Texts().filter(QStringLiteral("Kontaktproblemer")).isEmpty());

    // A silent one gets probe, restart, probe, restart.
    Sim(QStringLiteral("silence all"));
    m_clock.Advance(61000);
    const qsizetype lines = LineCount();
    // With everything silenced, four ticks six seconds apart log the probe and restart sequence
    // twice over, with HostEnabled set false and then true each time.
    for (int tick = 0; tick < 4; ++tick) {
        Machine().KontaktTimerTimer();
        m_clock.Advance(6000);
    }
    const QStringList expected = {QStringLiteral("Sendt T_MACHINE_M: 0 (Sjekker kontakten med maskinen)"),
                                  QStringLiteral("Kontaktproblemer, setter HostEnabled=False"),
                                  QStringLiteral("Kontaktproblemer, setter HostEnabled=True")};
    // The probe after a restart may find the link still connecting.
    QStringList added;
    // Only probe and restart lines are kept. Any probe line of the expected form is mapped onto
    // the expected probe text, so the lists compare whatever the link logged for it while
    // reconnecting.
    for (const QString &line : TextsFrom(lines).filter(QRegularExpression(QStringLiteral("Sjekker|Kontaktproblemer"))))
        added.append(line.startsWith(QStringLiteral("Sendt T_MACHINE_M")) && line.endsWith(QStringLiteral(": 0 (Sjekker kontakten med maskinen)"))
                         ? expected.first()
                         : line);
    EXPECT_EQ(added, expected + expected);
    EXPECT_TRUE(Link().CNC()->HostEnabled());
}

TEST_P(MaskinAutoFormTest, StatusTextIsLoggedOncePerChangeAndOperatingMessagesReachTheStatusWindow)
{
    Machine().ShowStatusText(QStringLiteral("Venter"));
    Machine().ShowStatusText(QStringLiteral("Venter"));
    Machine().ShowStatusText(QStringLiteral("Annet"));
    Machine().ShowStatusText(QStringLiteral("Venter"));
    // A text is logged only when it differs from the one before: Venter, Venter, Annet, Venter
    // logs Venter twice.
    EXPECT_EQ(CountLogged(QStringLiteral("Venter")), 2);

    Status().ChooseMode(ModeAutomatic);
    // A message flagged false leaves automatic running alone, while one flagged true switches to
    // manual; both reach the log in order.
    Machine().ReportOperatingMessage(false, QStringLiteral("Kjøring av palett 5 ferdig"));
    EXPECT_EQ(Mode().Mode(), ModeAutomatic);
    Machine().ReportOperatingMessage(true, QStringLiteral("Palettransport feilet (palett til spindel)"));
    EXPECT_EQ(Mode().Mode(), ModeManual);
    EXPECT_TRUE(InOrder({QStringLiteral("Kjøring av palett 5 ferdig"), QStringLiteral("Palettransport feilet (palett til spindel)")}));

    auto *heading = Form().findChild<QLabel *>(QStringLiteral("MemoHeading"));
    // An alarm puts its text in the heading on red, and clearing it restores the heading text
    // "Meldingsstatus".
    Machine().ShowHeadingAlarm(true, QStringLiteral("Palettene er ikke synkronisert"));
    EXPECT_EQ(heading->text(), QStringLiteral("Palettene er ikke synkronisert"));
    EXPECT_EQ(heading->palette().color(QPalette::Window), QColor(Qt::red));
    Machine().ShowHeadingAlarm(false, QStringLiteral("Palettene er ikke synkronisert"));
    EXPECT_EQ(heading->text(), QStringLiteral("Meldingsstatus"));
}

TEST_P(MaskinAutoFormTest, ToolDataArriveInTheTemporaryFolder)
{
    // The slot is waiting right after the request and done once the file has arrived in the link's
    // temporary folder.
    ASSERT_TRUE(Machine().RequestToolData());
    EXPECT_EQ(Link().JobState(Job::ToolData), JobWaiting);
    ASSERT_TRUE(WaitFor([&] { return Link().JobState(Job::ToolData) == JobDone; }));
    EXPECT_TRUE(InOrder({QStringLiteral("Verktøydata lastes fra styringen"),
                         QStringLiteral("Sendt T_DATA_M: 20, 20, ") + Nul() + ", " + Link().Parameters().tempFolder
                             + QStringLiteral("Tool.Txt")}));
    EXPECT_EQ(Machine().ToolDataFile(), Link().Parameters().tempFolder + QStringLiteral("Tool.Txt"));
    EXPECT_TRUE(QFile::exists(Machine().ToolDataFile()));

    // A refused request leaves the slot waiting for its time-out, which the tool data
    // timer of the main window watches.
    Sim(QStringLiteral("fail T_DATA_M -300"));
    // A -300 report leaves the slot waiting. JobTimedOut with 60 s turns true only after the clock
    // has moved 61 s.
    ASSERT_TRUE(Machine().RequestToolData());
    ASSERT_TRUE(WaitLogged(QStringLiteral("Mottatt R_REPORT_H: OrderNum=20, Typ=4, Number(.0.)=") + ResultText(-300)));
    EXPECT_EQ(Link().JobState(Job::ToolData), JobWaiting);
    EXPECT_FALSE(Link().JobTimedOut(Job::ToolData, 60));
    m_clock.Advance(61000);
    EXPECT_TRUE(Link().JobTimedOut(Job::ToolData, 60));

    // Refused at once by the link: failed.
    Sim(QStringLiteral("refuse T_DATA_M 1722 1"));
    // A request the link refuses at once returns false and marks the slot failed, instead of
    // leaving it waiting.
    EXPECT_FALSE(Machine().RequestToolData());
    EXPECT_EQ(Link().JobState(Job::ToolData), JobFailed);
}

TEST_P(MaskinAutoFormTest, AToolChangedAtTheMagazineCorrectsTheInventory)
{
    // The Cimbus machine number 12 is what the tool rows are written under, and NewEngines makes
    // it take effect.
    SetSetting(QStringLiteral("Cimbus"), QStringLiteral("MaskNo"), QStringLiteral("12"));
    NewEngines();
    Sim(QStringLiteral("tool-load 4 104 duplo 2 count 20 time 60"));
    ASSERT_TRUE(WaitLogged(QStringLiteral("Lastet inn verktøy: 104")));
    EXPECT_EQ(SelectInt(QStringLiteral("Select Count(*) From MaskinTools Where MaskNo = 12 And TNo = 104 And DuploNo = 2")), 1);
    Sim(QStringLiteral("tool-unload 4"));
    ASSERT_TRUE(WaitLogged(QStringLiteral("Lastet ut verktøy: 104")));
    EXPECT_EQ(SelectInt(QStringLiteral("Select Count(*) From MaskinTools Where MaskNo = 12")), 0);
}

TEST_P(MaskinAutoFormTest, TestModeSimulatesTheControlsAnswers)
{
    SetTestMode(true);
    // The scope guard switches test mode off again even when an assertion below ends the test
    // early.
    const auto restore = qScopeGuard([] { SetTestMode(false); });
    NewEngines();
    EXPECT_TRUE(Machine().PalletsSynchronized());
    EXPECT_TRUE(Machine().ProgramEnded());
    EXPECT_TRUE(Machine().ReadyForPalletChange());
    EXPECT_TRUE(Cell().MountingEmpty());
    const qsizetype lines = LineCount();
    Machine().RequestToolData();
    Machine().SendReset();
    Cell().StartTransport(5, 2, 1);
    // One simulated step completes the tool data, reset and transport slots and reports the
    // machine running unmanned with value 0. No telegram is sent for any of them.
    Machine().SimulateTestStep(1);
    for (Job job : {Job::ToolData, Job::Reset, Job::Transport})
        EXPECT_EQ(Link().JobState(job), JobDone);
    EXPECT_EQ(Machine().MachineState(), MachineUnmannedRunning);
    EXPECT_EQ(Machine().MachineStatusValue(), 0);
    EXPECT_TRUE(TextsFrom(lines).filter(QStringLiteral("Sendt")).isEmpty());
    Link().SetJobState(Job::CycleStart, JobDone);
    // With the cycle start done, the next simulated step reports the machine idle with value 2.
    Machine().SimulateTestStep(0);
    EXPECT_EQ(Machine().MachineState(), MachineUnmannedIdle);
    EXPECT_EQ(Machine().MachineStatusValue(), 2);

    // Machine 5355 simulates no transport.
    SetSetting(QStringLiteral("Program"), QStringLiteral("MaskNo"), QStringLiteral("5355"));
    NewEngines();
    Cell().StartTransport(5, 2, 1);
    Machine().SimulateTestStep(8);
    // Under machine number 5355 the simulated step leaves the transport waiting.
    EXPECT_EQ(Link().JobState(Job::Transport), JobWaiting);
}

TEST_P(MaskinAutoFormTest, TheWindowAddsItsButtonAndTimers)
{
    auto *button = Form().findChild<QPushButton *>(QStringLiteral("OppdaterPaletter"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("Oppdater paletter"));
    // The button is at least as wide as its text, so the text is not cut.
    EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(button->text()));
    Form().show();
    EXPECT_TRUE(button->isVisible());
    EXPECT_FALSE(Form().findChild<QPushButton *>(QStringLiteral("Feilkoder"))->isVisible());
    auto *stepp = Cell().findChild<QTimer *>(QStringLiteral("SteppTimer"));
    auto *kontakt = Machine().findChild<QTimer *>(QStringLiteral("KontaktTimer"));
    // SteppTimer ticks every 15 s and runs from the start. KontaktTimer ticks every 6 s but is off
    // unless KontaktSjekk asks for it.
    EXPECT_EQ(stepp->interval(), 15000);
    EXPECT_TRUE(stepp->isActive());
    EXPECT_EQ(kontakt->interval(), 6000);
    EXPECT_FALSE(kontakt->isActive());

    // A new form is captioned for its job until the control reports; the watchdog runs
    // only when asked for.
    SetSetting(QStringLiteral("Cimbus"), QStringLiteral("KontaktSjekk"), QStringLiteral("1"));
    // New objects built after KontaktSjekk is set to 1 start the watchdog. The new form keeps its
    // fixed caption until the control reports.
    MachineLink link;
    MachineAutomation machine(link);
    CellAutomation cell(machine);
    TTornellAutoForm fresh(cell);
    EXPECT_EQ(fresh.windowTitle(), QStringLiteral("Maskinkommunikasjon, kommandoer og meldinger"));
    EXPECT_TRUE(machine.findChild<QTimer *>(QStringLiteral("KontaktTimer"))->isActive());
}

// Both fixtures run once for each engine, and the start-sequence tests inherit the pallet helpers
// of the main fixture.
ZELT_INSTANTIATE_ENGINES(MaskinAutoFormTest);
ZELT_INSTANTIATE_ENGINES(StartSequenceTest);

} // namespace
} // namespace zelt
