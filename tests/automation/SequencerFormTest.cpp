// The sequencer on the automation form against a real cncsim, on each engine, with the
// ticks driven by the test on the fake clock: one whole cycle of a pallet, and the points
// where a cycle fails.

#include "AutomationFixture.h"

#include "CIMBUS_TLB.h"
#include "CellAutomation.h"
#include "CimbusU4.h"
#include "MachineAutomation.h"
#include "MachineLink.h"
#include "DBUtil.h"
#include "FullDisk.h"
#include "PgCluster.h"
#include "RunMode.h"
#include "Sequencer.h"
#include "StepScheduler.h"
#include "SupvMask.h"
#include "Telegram.h"
#include "MailUnit.h"
#include "ServerProcess.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <array>

using namespace zelt;
using namespace zelt::test;

namespace {

constexpr int Pallet = 5;

class SequencerFormTest : public AutomationTest
{
protected:
    void SetUp() override
    {
        AutomationTest::SetUp();
        if (HasFatalFailure())
            return;
        Run(QStringLiteral("Insert Into Maskiner (MaskNo, WorkCenter, Modus, ToolsOK, SnartFerdig, Status) Values (5266, 4712, 1, 1, 1, 2)"));
        Run(QStringLiteral("Delete From Palett"));
        Run(QStringLiteral("Insert Into Palett (Palett, BufferNaa, BufferTil, Status, Fikstur, Individ, MaskNo, Ordre, Operasjon, "
                           "SerieNr, FilNavn, Fil, Stopp, Innlagt) Values (5, 2, 2, 1, 12, 3, 5266, '1000001', '0020', 'SN1', "
                           "'P5.DNC', '%_N_KAPPE_MPF\nN10 G0 X0\nM30\n', 0, ")
            + Db().Dialect().DateTime(m_clock.Now()) + ')');
        Machine().SetPalletsSynchronized(true);
        Mode().SetMachineNumber(5266);
        Mode().SwitchToAutomatic();
        m_simLogStart = m_sim.Log().size();
    }

    // One tick, then the time until the next one passes on the fake clock while the
    // simulator answers.
    void TickAndWait()
    {
        Cell().SteppTimerTimer();
        m_steps << Cell().Step();
        WaitFor([] { return false; }, 2500);
    }

    // Ticks until the step comes (true) or the ticks run out.
    bool TickUntil(int step, int ticks = 60)
    {
        for (int tick = 0; tick < ticks; ++tick) {
            TickAndWait();
            if (Cell().Step() == step)
                return true;
        }
        return false;
    }

    // Ticks until the pallet's run has ended (true) or the ticks run out. Event-driven, a
    // step may come and go between two ticks; the run's end is in the log.
    bool TickUntilPalletFinished(int ticks = 120)
    {
        const QString finished = QStringLiteral("Kjøring av palett 5 ferdig");
        for (int tick = 0; tick < ticks && !Logged(finished); ++tick)
            TickAndWait();
        return Logged(finished);
    }

    bool EventDriven() const override { return m_eventDriven; }

    // A fresh cell stepping on the tick alone or event-driven.
    void Restart(bool eventDriven)
    {
        TearDown();
        m_steps.clear();
        m_eventDriven = eventDriven;
        SetUp();
    }

    // One cycle of pallet 5 in the log, the database and the control's log.
    void ExpectOneWholeCycle();
    // The control's log since this cell was set up.
    QString SimLog() const { return m_sim.Log().mid(m_simLogStart); }

    QList<int> m_steps;
    bool m_eventDriven = true;
    qsizetype m_simLogStart = 0;
};

TEST_P(SequencerFormTest, OneWholeCycleOfAPallet)
{
    qsizetype ticksAlone = 0;
    for (const bool eventDriven : {false, true}) {
        SCOPED_TRACE(eventDriven ? "event-driven" : "on ticks");
        Restart(eventDriven);
        TickUntilPalletFinished();
        // The path as the ticks saw it, without the repeated ticks of a step; event-driven,
        // steps pass between two ticks.
        QList<int> path{0};
        for (int step : std::as_const(m_steps)) {
            if (step != path.last())
                path << step;
        }
        const QList<int> whole{0, 8, 1, 5, 2, 3, 10, 9, 4, 0};
        if (eventDriven) {
            qsizetype at = 0;
            for (int step : std::as_const(path)) {
                while (at < whole.size() && whole[at] != step)
                    ++at;
                EXPECT_LT(at++, whole.size()) << "step " << step << " out of order";
            }
            EXPECT_LT(m_steps.size(), ticksAlone);
        } else {
            EXPECT_EQ(path, whole);
            ticksAlone = m_steps.size();
        }
        ExpectOneWholeCycle();
    }
}

void SequencerFormTest::ExpectOneWholeCycle()
{
    EXPECT_TRUE(InOrder({QStringLiteral("Maskinering, palett 5 kjøres fra innlastestasjon til spindel"),
                         QStringLiteral("Starter program for PalettInn"), QStringLiteral("Palett 5 fremme ved spindel"),
                         QStringLiteral("Alle programmer slettes på styringen"), QStringLiteral("Alle programmer slettet"),
                         QStringLiteral("Sender program P5.DNC til styringen"), QStringLiteral("Maskinering, palett 5 maskineres"),
                         QStringLiteral("Maskinering, palett 5 er ferdig og kjøres ut"),
                         QStringLiteral("Palett 5 satt til ferdig, starter program PalettUt"),
                         QStringLiteral("Maskinering, PalettUt er ferdig kjørt"),
                         QStringLiteral("Maskinering, palett 5 er ferdig og kjørt ut"),
                         QStringLiteral("Kjøring av palett 5 ferdig")}));
    // The cell database: finished, produced once, in the buffer.
    EXPECT_EQ(SelectInt(QStringLiteral("Select Status From Palett Where Palett = 5")), 3);
    EXPECT_EQ(SelectInt(QStringLiteral("Select BufferNaa From Palett Where Palett = 5")), 3);
    EXPECT_EQ(SelectInt(QStringLiteral("Select Count(*) From Produsert Where Ordre = '1000001' And SerieNr = 'SN1'")), 1);
    EXPECT_EQ(SelectInt(QStringLiteral("Select Count(*) From DriftsMelding Where MaskNo = 5266")), 2);
    // The control's log tells the same story.
    const QString simLog = SimLog();
    for (const char *event : {"event: transport arrived pallet=5 from=2 to=100",
                              "event: cycle start program=\\WKS.DIR\\PALETT.WPD\\PALETTINN.MPF pallet=0",
                              "event: order data order=1000001", "event: cycle start program=\\MPF.DIR\\KAPPE.MPF pallet=5",
                              "event: cycle end program=\\MPF.DIR\\KAPPE.MPF pallet=5",
                              "event: transport arrived pallet=5 from=1 to=3"})
        EXPECT_EQ(simLog.count(QString::fromLatin1(event)), 1) << event;
    EXPECT_TRUE(Mode().IsAutomaticMode(false));
}

TEST_P(SequencerFormTest, FailurePointsStopTheRun)
{
    struct Case
    {
        const char *name;
        const char *fault;  // raised before the pallet's first step: each telegram's first send fails
        const char *stop;
    };
    const Case cases[] = {
        {"transport refused", "fail PALTRANS -700", "Palettransport feilet (palett til spindel)"},
        {"pallet-in start refused", "fail DNCREM1:START -805", "Cycle Start feilet (palett til spindel)"},
        {"program transfer refused", "fail R_DATA_M -400", "Cycle Start feilet (hovedprogram)"},
    };
    for (const bool eventDriven : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (eventDriven ? ", event-driven" : ", on ticks"));
            Restart(eventDriven);
            EXPECT_EQ(Sim(QString::fromLatin1(c.fault)), QStringLiteral("ok"));
            ASSERT_TRUE(WaitFor([&] {
                TickAndWait();
                return Logged(QString::fromUtf8(c.stop));
            }, 600000));
            EXPECT_EQ(Cell().Step(), StepIdle);
            EXPECT_FALSE(Mode().IsAutomaticMode(true));  // manual mode
            EXPECT_EQ(CountLogged(QString::fromUtf8(c.stop)), 1);
            EXPECT_EQ(SelectInt(QStringLiteral("Select Count(*) From Palett Where Palett = 5 And Ordre = '1000001'")), 1);
        }
    }
}

// A stop's alarm and its question for the cause wait on a mail server and a person: they
// run once the run of the step that stopped automatic running has returned, and once,
// whether the tick or the control's report brought the stop.
TEST_P(SequencerFormTest, AStopsQuestionComesAfterTheRunHasReturned)
{
    for (const bool eventDriven : {false, true}) {
        SCOPED_TRACE(eventDriven ? "event-driven" : "on ticks");
        Restart(eventDriven);
        QList<bool> askedInRun;
        Status().SetStopCauseRegistration([&](int, const QString &, const QDateTime &) {
            askedInRun << Cell().Scheduler().Running();
        });
        EXPECT_EQ(Sim(QStringLiteral("fail PALTRANS -700")), QStringLiteral("ok"));
        const QString stop = QStringLiteral("Palettransport feilet (palett til spindel)");
        qint64 sleptInTick = 0;
        ASSERT_TRUE(WaitFor([&] {
            const qint64 before = m_clock.SleptMs();
            Cell().SteppTimerTimer();
            sleptInTick = std::max(sleptInTick, m_clock.SleptMs() - before);
            return Logged(stop);
        }, 600000));
        EXPECT_FALSE(Mode().IsAutomaticMode(true));  // the switch to manual stays in the run
        EXPECT_TRUE(Status().OperatingMessages().contains(QStringLiteral("Maskin satt til manuell modus")));
        EXPECT_EQ(sleptInTick, 0) << "a tick waited";
        WaitFor([&] { return !askedInRun.isEmpty(); }, 1000);
        WaitFor([] { return false; }, 1000);
        EXPECT_EQ(askedInRun, QList<bool>{false});
        EXPECT_EQ(CountLogged(stop), 1);
        Status().SetStopCauseRegistration(nullptr);
    }
}

// The link to the control is lost during event-driven stepping. While the main program
// runs: the end of the cycle, reported once the link is back, moves the pallet on, and
// nothing is sent twice. While the pallet travels in: the arrival goes unheard, no event
// comes, and the tick still catches the transport's time limit, once.
TEST_P(SequencerFormTest, ALinkLostDuringEventDrivenSteppingStartsNothingTwice)
{
    const auto loseTheLink = [this] {
        bool lost = false;
        const QMetaObject::Connection watch = QObject::connect(Link().CNC(), &TMachine::ConnectedChanged, &Cell(),
                                                               [&lost](bool connected) { lost |= !connected; });
        Sim(QStringLiteral("disconnect"));
        const bool back = WaitFor([&] { return lost && Link().CNC()->Connected(); }, 60000);
        QObject::disconnect(watch);
        return back;
    };
    Sim(QStringLiteral("cycle-ms 8000"));  // long enough for the link to come back within it
    ASSERT_TRUE(TickUntil(StepMachining));
    ASSERT_TRUE(loseTheLink());
    TickUntilPalletFinished();
    ExpectOneWholeCycle();

    Restart(true);
    Cell().SteppTimerTimer();
    ASSERT_EQ(Cell().Step(), StepTransportIn);
    ASSERT_TRUE(loseTheLink());
    m_clock.Advance(TransportLimitSeconds * 1000 + 1000);
    TickAndWait();
    const QString timeout = QStringLiteral("Palettransport timeout (palett til spindel)");
    EXPECT_EQ(CountLogged(timeout), 1);
    EXPECT_EQ(Cell().Step(), StepIdle);
    EXPECT_EQ(SimLog().count(QStringLiteral("event: transport arrived")), 1);
    EXPECT_FALSE(SimLog().contains(QStringLiteral("event: cycle start")));
}

TEST_P(SequencerFormTest, TransportThatNeverArrivesTimesOut)
{
    EXPECT_EQ(Sim(QStringLiteral("stuck-transport 1")), QStringLiteral("ok"));
    TickAndWait();
    ASSERT_EQ(Cell().Step(), StepTransportIn);
    m_clock.Advance(181000);
    TickAndWait();
    EXPECT_TRUE(Logged(QStringLiteral("Palettransport timeout (palett til spindel)")));
    EXPECT_EQ(Cell().Step(), StepIdle);
    EXPECT_FALSE(Cell().TransportInProgress());  // the next transport may start
}

TEST_P(SequencerFormTest, MachiningAbortedGoesToManualInterventionAndMarksThePallet)
{
    // The main program's cycle is made long as its start sequence begins: on ticks alone
    // the sequence waits for the test there.
    Restart(false);
    ASSERT_TRUE(TickUntil(StepMainProgramStart));
    Sim(QStringLiteral("cycle-ms 600000"));  // the main program runs until it is aborted
    ASSERT_TRUE(TickUntil(StepMachining));
    WaitFor([&] { return Machine().MachineState() == 3; });
    EXPECT_EQ(Sim(QStringLiteral("abort")), QStringLiteral("ok"));
    ASSERT_TRUE(TickUntil(StepManual, 12));
    EXPECT_EQ(SelectInt(QStringLiteral("Select Stopp From Palett Where Palett = 5")), 1);
    EXPECT_TRUE(Logged(QStringLiteral("Ut av ubemannet modus for korrigeringer (hovedprogram)")));
}

INSTANTIATE_TEST_SUITE_P(Engines, SequencerFormTest, ::testing::ValuesIn(TestEngines()), EngineName);

// The same cell run as an unattended shift, its warnings followed.
class UnattendedShiftTest : public SequencerFormTest
{
protected:
    void SetUp() override
    {
        RunOptions unattended;
        unattended.unattended = true;
        SetStartOptions(unattended);
        SequencerFormTest::SetUp();
        if (HasFatalFailure())
            return;
        QObject::connect(&Cell(), &CellAutomation::WarningsChanged, &Cell(),
                         [this](const QStringList &lines, bool visible) { m_warnings = visible ? lines : QStringList(); });
    }
    void TearDown() override
    {
        SequencerFormTest::TearDown();
        SetStartOptions(RunOptions());
    }

    // Pallet 5 in the machine, its main program running for the given time.
    void StartMachining(int cycleMs)
    {
        ASSERT_TRUE(TickUntil(StepMainProgramStart));
        Sim(QStringLiteral("cycle-ms %1").arg(cycleMs));
        ASSERT_TRUE(TickUntil(StepMachining));
        ASSERT_TRUE(WaitFor([&] { return Machine().MachineState() == 3; }));
    }

    // The machining ends while the database is lost: the finished pallet stays on the
    // spindle through later ticks, and the warning is logged once.
    void ExpectTheEndWaitsForTheDatabase(qsizetype simLogAtLoss)
    {
        ASSERT_TRUE(WaitFor([&] { return m_sim.Log().contains(QStringLiteral("event: cycle end program=\\MPF.DIR\\KAPPE.MPF pallet=5")); }));
        for (int tick = 0; tick < 4; ++tick)
            TickAndWait();
        EXPECT_EQ(Cell().Step(), StepIdle);
        EXPECT_EQ(CountLogged(Missing()), 1);
        EXPECT_EQ(m_warnings, QStringList{Missing()});
        EXPECT_FALSE(Mode().IsAutomaticMode(true));
        EXPECT_FALSE(m_sim.Log().mid(simLogAtLoss).contains(QStringLiteral("event: transport")));
        EXPECT_FALSE(m_sim.Log().mid(simLogAtLoss).contains(QStringLiteral("PALETTUT")));
    }

    static QString Missing() { return QStringLiteral("Mangler databaseforbindelse - restart"); }

    QStringList m_warnings;
};

// On a PostgreSQL server of the test's own: the test stops the server in the middle of a
// machining and starts it again, a real outage of the cell database.
class DatabaseOutageTest : public UnattendedShiftTest
{
protected:
    void SetUp() override
    {
        if (!PgCluster::Available())
            GTEST_SKIP() << "the PostgreSQL server programs are not installed";
        QString error;
        ASSERT_TRUE(m_cluster.Create(error)) << error.toStdString();
        UnattendedShiftTest::SetUp();
    }
    QString ConnectionString() const override { return m_cluster.ConnectionString(); }

    PgCluster m_cluster;
};

TEST_P(DatabaseOutageTest, ServerStoppedWhileMachiningStopsTheRunSafelyAndTheShiftGoesOnWhenItIsBack)
{
    const QString missing = Missing();
    ASSERT_NO_FATAL_FAILURE(StartMachining(4000));

    m_cluster.StopServer();
    const qsizetype simLogAtStop = m_sim.Log().size();
    TickAndWait();
    EXPECT_EQ(Cell().Step(), StepIdle);
    EXPECT_TRUE(Logged(missing));
    EXPECT_FALSE(Mode().IsAutomaticMode(true));  // manual mode
    EXPECT_EQ(m_warnings, QStringList{missing});
    ASSERT_NO_FATAL_FAILURE(ExpectTheEndWaitsForTheDatabase(simLogAtStop));

    // Back: the connection is opened again on a later tick, the unattended run switches
    // automatic running on, and the finished pallet is produced once and carried out.
    m_cluster.StartServer();
    m_clock.Advance(TDBModule::ReconnectIntervalMs);
    ASSERT_TRUE(TickUntilPalletFinished());
    EXPECT_EQ(Cell().Step(), StepIdle);
    // The program end came while the server was away: its record waited for it.
    EXPECT_TRUE(InOrder({missing, QStringLiteral("Produsert for palett 5 lagres når databaseforbindelsen er tilbake"),
                         QStringLiteral("Databaseforbindelse gjenopprettet"),
                         QStringLiteral("Produsert for palett 5 lagret etter brudd i databaseforbindelsen"),
                         QStringLiteral("Automatisk kjøring slås på igjen etter brudd i databaseforbindelsen"),
                         QStringLiteral("Palett 5 satt til ferdig, starter program PalettUt"),
                         QStringLiteral("Kjøring av palett 5 ferdig")}));
    EXPECT_TRUE(Mode().IsAutomaticMode(false));
    EXPECT_TRUE(m_warnings.isEmpty());
    EXPECT_TRUE(Texts().filter(QStringLiteral("satt til avbrutt")).isEmpty());
    // SAP hears of the end that came while the server was away.
    EXPECT_EQ(Texts().filter(QStringLiteral("SetOperationStatus")).size(), 2);
    // SAP hears of the end that came while the server was away.
    EXPECT_EQ(Texts().filter(QStringLiteral("SetOperationStatus")).size(), 2);
    // The control's state changes during the outage reached MaskinTilstand with their times.
    EXPECT_FALSE(Texts().filter(QRegularExpression(QStringLiteral("^Maskintilstand .* lagret etter brudd i databaseforbindelsen$"))).isEmpty());
    EXPECT_TRUE(Texts().filter(QStringLiteral("ble ikke lagret")).isEmpty());
    EXPECT_EQ(SelectInt(QStringLiteral("Select Count(*) From Produsert Where Ordre = '1000001' And SerieNr = 'SN1'")), 1);
    EXPECT_EQ(SelectInt(QStringLiteral("Select Status From Palett Where Palett = 5")), 3);
    EXPECT_EQ(SelectInt(QStringLiteral("Select BufferNaa From Palett Where Palett = 5")), 3);
    EXPECT_TRUE(m_sim.Log().contains(QStringLiteral("event: transport arrived pallet=5 from=1 to=3")));
}

// On SQLite the disk fills (no file of the supervisor takes a byte) while a pallet is
// machined: the write of its end fails, and the cell does what it does when a server goes
// away: it stops without moving a pallet, keeps the record, and goes on by itself once
// the file takes writes again.
using FullDiskTest = UnattendedShiftTest;

TEST_P(FullDiskTest, AFullDiskWhileMachiningStopsTheRunSafelyAndTheShiftGoesOnWhenThereIsRoomAgain)
{
    const QString missing = Missing();
    ASSERT_NO_FATAL_FAILURE(StartMachining(3000));
    {
        const FullDisk full(0);
        ASSERT_NO_FATAL_FAILURE(ExpectTheEndWaitsForTheDatabase(m_sim.Log().size()));
    }
    m_clock.Advance(TDBModule::ReconnectIntervalMs);
    ASSERT_TRUE(TickUntilPalletFinished());
    // The end may come before the tick that finds the disk full or after it: the record
    // is kept either way, and written before the run goes on.
    EXPECT_TRUE(Logged(QStringLiteral("Produsert for palett 5 lagres når databaseforbindelsen er tilbake")));
    EXPECT_TRUE(InOrder({missing, QStringLiteral("Databaseforbindelse gjenopprettet"),
                         QStringLiteral("Produsert for palett 5 lagret etter brudd i databaseforbindelsen"),
                         QStringLiteral("Automatisk kjøring slås på igjen etter brudd i databaseforbindelsen"),
                         QStringLiteral("Kjøring av palett 5 ferdig")}));
    EXPECT_TRUE(Mode().IsAutomaticMode(false));
    EXPECT_TRUE(Texts().filter(QStringLiteral("satt til avbrutt")).isEmpty());
    EXPECT_TRUE(Texts().filter(QStringLiteral("ble ikke lagret")).isEmpty());
    EXPECT_EQ(SelectInt(QStringLiteral("Select Count(*) From Produsert Where Ordre = '1000001' And SerieNr = 'SN1'")), 1);
    EXPECT_EQ(SelectInt(QStringLiteral("Select Status From Palett Where Palett = 5")), 3);
    EXPECT_TRUE(m_sim.Log().contains(QStringLiteral("event: transport arrived pallet=5 from=1 to=3")));
}

INSTANTIATE_TEST_SUITE_P(Sqlite, FullDiskTest, ::testing::Values(SqlEngine::Sqlite), EngineName);

// The wait alarm of an unattended cell goes out the way a stop's alarm does: here by
// e-mail to a real SMTP server on loopback, after the set minutes on the fake clock.
TEST_P(SequencerFormTest, AnUnattendedCellThatWaitsForAPalletIsAlarmedByMail)
{
    QTemporaryDir mailFolder;
    const int port = FreeLoopbackPort();
    ServerProcess sink(NotifyScriptPath("smtp_sink.py"), {QString::number(port), mailFolder.path()});
    ASSERT_EQ(sink.FirstLine(), QStringLiteral("READY"));
    const QList<std::array<QString, 2>> mail = {{"EMail", "True"},
                                                {"Vertsmaskin", "127.0.0.1"},
                                                {"SmtpPort", QString::number(port)},
                                                {"ReturAdresse", "zelt@example.test"},
                                                {"Mottaker", "ops@example.test"},
                                                {"VentAlarmMinutter", "20"}};
    for (const auto &[key, value] : mail)
        SetSetting(QStringLiteral("Program"), key, value);
    const RunOptions before = StartOptions();
    RunOptions unattended = before;
    unattended.unattended = true;
    SetStartOptions(unattended);
    NewEngines();  // the sequencer reads its settings when it is made
    SetStartOptions(before);
    TMailForm alarms;
    Status().SetMailForm(&alarms);
    QObject::connect(&Status(), &TMaskinStatusForm::StatusLogLine, &Link(), &MachineLink::AppendLogLine);
    Machine().SetPalletsSynchronized(true);
    Mode().SetMachineNumber(5266);
    Mode().SwitchToAutomatic();
    // No pallet is ready for machining: the cell waits for one.
    Run(QStringLiteral("Update Palett Set Status = 0"));

    const auto messages = [&mailFolder] { return QDir(mailFolder.path()).entryList({QStringLiteral("message-*.json")}); };
    TickAndWait();
    m_clock.Advance(19 * 60000);
    TickAndWait();
    EXPECT_TRUE(messages().isEmpty());
    m_clock.Advance(60000);
    TickAndWait();
    ASSERT_TRUE(WaitFor([&] { return !messages().isEmpty(); }, 10000));
    QFile file(QDir(mailFolder.path()).filePath(messages().first()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString subject = QJsonDocument::fromJson(file.readAll()).object()[QStringLiteral("subject")].toString();
    EXPECT_EQ(subject, QStringLiteral("M5266: Cellen har stått stille i 20 min i automatisk kjøring - venter på en "
                                      "maskineringsklar palett (stepp 0)"));
    EXPECT_TRUE(Logged(QStringLiteral("Ventealarm: ") + subject));
    EXPECT_TRUE(Logged(QStringLiteral("Alarm sendt: ") + subject));
    EXPECT_EQ(Cell().Step(), StepIdle);
    Status().SetMailForm(nullptr);
}

// The outage needs a server that can be stopped; SQLite has none to lose.
INSTANTIATE_TEST_SUITE_P(PostgreSql, DatabaseOutageTest, ::testing::Values(SqlEngine::PostgreSql), EngineName);

} // namespace
