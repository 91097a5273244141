// The sequencer on the automation form against a real cncsim, on each engine, with the
// ticks driven by the test on the fake clock: one whole cycle of a pallet, and the points
// where a cycle fails.

#include "AutomationFixture.h"

#include "CellAutomation.h"
#include "CimbusU4.h"
#include "MachineAutomation.h"
#include "MachineLink.h"
#include "DBUtil.h"
#include "PgCluster.h"
#include "RunMode.h"
#include "Sequencer.h"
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

    QList<int> m_steps;
};

TEST_P(SequencerFormTest, OneWholeCycleOfAPallet)
{
    ASSERT_TRUE(TickUntil(StepMachining));
    ASSERT_TRUE(TickUntil(StepIdle));
    // The path, without the repeated ticks of a step.
    QList<int> path{0};
    for (int step : std::as_const(m_steps)) {
        if (step != path.last())
            path << step;
    }
    EXPECT_EQ(path, (QList<int>{0, 8, 1, 5, 2, 3, 10, 9, 4, 0}));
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
    const QString simLog = m_sim.Log();
    for (const char *event : {"event: transport arrived pallet=5 from=2 to=100",
                              "event: cycle start program=\\WKS.DIR\\PALETT.WPD\\PALETTINN.MPF pallet=0",
                              "event: order data order=1000001", "event: cycle start program=\\MPF.DIR\\KAPPE.MPF pallet=5",
                              "event: cycle end program=\\MPF.DIR\\KAPPE.MPF pallet=5",
                              "event: transport arrived pallet=5 from=1 to=3"})
        EXPECT_TRUE(simLog.contains(QString::fromLatin1(event))) << event;
    EXPECT_TRUE(Mode().IsAutomaticMode(false));
}

TEST_P(SequencerFormTest, FailurePointsStopTheRun)
{
    struct Case
    {
        const char *name;
        const char *fault;
        int stepBefore;
        const char *stop;
    };
    const Case cases[] = {
        {"transport refused", "fail PALTRANS -700", StepIdle, "Palettransport feilet (palett til spindel)"},
        {"pallet-in start refused", "fail DNCREM1:START -805", StepTransportIn, "Cycle Start feilet (palett til spindel)"},
        {"program transfer refused", "fail R_DATA_M -400", StepProgramFolder, "Cycle Start feilet (hovedprogram)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        m_steps.clear();
        SetUp();
        if (c.stepBefore != StepIdle) {
            ASSERT_TRUE(TickUntil(c.stepBefore));
        }
        EXPECT_EQ(Sim(QString::fromLatin1(c.fault)), QStringLiteral("ok"));
        ASSERT_TRUE(WaitFor([&] {
            TickAndWait();
            return Logged(QString::fromUtf8(c.stop));
        }, 600000));
        EXPECT_EQ(Cell().Step(), StepIdle);
        EXPECT_FALSE(Mode().IsAutomaticMode(true));  // manual mode
        EXPECT_EQ(SelectInt(QStringLiteral("Select Count(*) From Palett Where Palett = 5 And Ordre = '1000001'")), 1);
    }
}

// A stop's alarm and its question for the cause wait on a mail server and a person: they
// run once the tick that stopped the run has returned, and once.
TEST_P(SequencerFormTest, AStopsQuestionComesAfterTheTickHasReturned)
{
    bool inTick = false;
    QList<bool> askedInTick;
    Status().SetStopCauseRegistration([&](int, const QString &, const QDateTime &) { askedInTick << inTick; });
    EXPECT_EQ(Sim(QStringLiteral("fail PALTRANS -700")), QStringLiteral("ok"));
    const QString stop = QStringLiteral("Palettransport feilet (palett til spindel)");
    qint64 sleptInTick = 0;
    ASSERT_TRUE(WaitFor([&] {
        inTick = true;
        const qint64 before = m_clock.SleptMs();
        Cell().SteppTimerTimer();
        sleptInTick = m_clock.SleptMs() - before;
        inTick = false;
        return Logged(stop);
    }, 600000));
    EXPECT_TRUE(askedInTick.isEmpty());
    EXPECT_FALSE(Mode().IsAutomaticMode(true));  // the switch to manual stays in the tick
    EXPECT_TRUE(Status().OperatingMessages().contains(QStringLiteral("Maskin satt til manuell modus")));
    EXPECT_EQ(sleptInTick, 0) << "the stopping tick waited";
    WaitFor([&] { return !askedInTick.isEmpty(); }, 1000);
    WaitFor([] { return false; }, 1000);
    EXPECT_EQ(askedInTick, QList<bool>{false});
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

// The same cell on a PostgreSQL server of the test's own, run as an unattended shift: the
// test stops the server in the middle of a machining and starts it again, a real outage
// of the cell database.
class DatabaseOutageTest : public SequencerFormTest
{
protected:
    void SetUp() override
    {
        if (!PgCluster::Available())
            GTEST_SKIP() << "the PostgreSQL server programs are not installed";
        QString error;
        ASSERT_TRUE(m_cluster.Create(error)) << error.toStdString();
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
    QString ConnectionString() const override { return m_cluster.ConnectionString(); }


    PgCluster m_cluster;
    QStringList m_warnings;
};

TEST_P(DatabaseOutageTest, ServerStoppedWhileMachiningStopsTheRunSafelyAndTheShiftGoesOnWhenItIsBack)
{
    const QString missing = QStringLiteral("Mangler databaseforbindelse - restart");
    ASSERT_TRUE(TickUntil(StepMainProgramStart));
    Sim(QStringLiteral("cycle-ms 4000"));
    ASSERT_TRUE(TickUntil(StepMachining));
    ASSERT_TRUE(WaitFor([&] { return Machine().MachineState() == 3; }));

    m_cluster.StopServer();
    const qsizetype simLogAtStop = m_sim.Log().size();
    TickAndWait();
    EXPECT_EQ(Cell().Step(), StepIdle);
    EXPECT_TRUE(Logged(missing));
    EXPECT_FALSE(Mode().IsAutomaticMode(true));  // manual mode
    EXPECT_EQ(m_warnings, QStringList{missing});

    // The machining ends while the server is away: the finished pallet stays on the
    // spindle, and the warning is logged once.
    ASSERT_TRUE(WaitFor([&] { return m_sim.Log().contains(QStringLiteral("event: cycle end program=\\MPF.DIR\\KAPPE.MPF pallet=5")); }));
    for (int tick = 0; tick < 4; ++tick)
        TickAndWait();
    EXPECT_EQ(Cell().Step(), StepIdle);
    EXPECT_EQ(CountLogged(missing), 1);
    EXPECT_EQ(m_warnings, QStringList{missing});
    EXPECT_FALSE(m_sim.Log().mid(simLogAtStop).contains(QStringLiteral("event: transport")));
    EXPECT_FALSE(m_sim.Log().mid(simLogAtStop).contains(QStringLiteral("PALETTUT")));

    // Back: the connection is opened again on a later tick, the unattended run switches
    // automatic running on, and the finished pallet is produced once and carried out.
    m_cluster.StartServer();
    m_clock.Advance(TDBModule::ReconnectIntervalMs);
    ASSERT_TRUE(TickUntil(StepPalletOut));
    ASSERT_TRUE(TickUntil(StepIdle));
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
