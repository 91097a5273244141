// The supervisor without windows over a real control simulator: its start-up lines the
// pallets up with the control and switches automatic running on as the windowed one does,
// without creating a widget; an error in automatic running stops it and asks for the
// cause and alarms the operators; the system's end closes the periods at the signal's time.
#include "CellTestbed.h"

#include "CellAutomation.h"
#include "Clock.h"
#include "CellEngine.h"
#include "HeadlessCell.h"
#include "MachineAutomation.h"
#include "MachineLink.h"
#include "MaskTid.h"
#include "OperatingMode.h"
#include "StopCause.h"
#include "TempKat.h"
#include "ServerProcess.h"
#include "TestDatabase.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zelt::test {
namespace {

const QString InLine = QStringLiteral("pallet 5 at machine fixture 12 individual 1\n");

class HeadlessCellTest : public ::testing::TestWithParam<SqlEngine>
{
protected:
    CellTestbed &Bed(const QString &places, int balluff = 0)
    {
        m_bed = StartUpTestbed(GetParam(), places, balluff);
        return *m_bed;
    }
    void Pallet(int pallet, int station, int fixture, int individual, int status)
    {
        m_bed->Run(QStringLiteral("Insert Into Palett (Palett, BufferNaa, BufferTil, Fikstur, Individ, Status, MaskNo) "
                                  "Values (%1, %2, %2, %3, %4, %5, 7)")
                       .arg(pallet)
                       .arg(station)
                       .arg(fixture)
                       .arg(individual)
                       .arg(status));
    }
    int At(int station) { return m_bed->Int(QStringLiteral("Select Palett From Palett Where BufferNaa = %1").arg(station)); }
    int Periods(const QString &description)
    {
        return m_bed->Int(QStringLiteral("Select Count(*) From MaskinTid Where MaskNo = 7 And Beskrivelse = %1")
                              .arg(SqlQuote(description)));
    }
    // A cell in line with the control, started for automatic running.
    HeadlessCell &RunningCell()
    {
        Bed(InLine);
        Pallet(5, 1, 12, 1, 1);
        HeadlessCell &cell = m_bed->StartHeadless(true);
        EXPECT_EQ(cell.Engine().Mode().Mode(), ModeAutomatic);
        return cell;
    }

    std::unique_ptr<CellTestbed> m_bed;
};

TEST_P(HeadlessCellTest, TheStartTakesTheControlsPalletsAndRunsAutomaticallyWithoutAWidget)
{
    Bed(QStringLiteral("pallet 5 at machine fixture 12 individual 1\npallet 1 at mounting fixture 14 individual 2\n"), 2);
    m_bed->Op().AnswerCaption(QStringLiteral("DB/Maskin uoverenstemmelse"), IdYes);
    const qsizetype widgets = QApplication::allWidgets().size();

    HeadlessCell &cell = m_bed->StartHeadless(true);

    EXPECT_EQ(QApplication::allWidgets().size(), widgets) << "no widget is created";
    EXPECT_TRUE(m_bed->Op().WasShown(QStringLiteral("DB/Maskin uoverenstemmelse")));
    EXPECT_EQ(At(1), 5);
    EXPECT_EQ(At(2), 1);
    EXPECT_EQ(m_bed->Int("Select Fikstur From Palett Where Palett = 5"), 12);
    EXPECT_TRUE(cell.Engine().Machine().PalletsSynchronized());
    EXPECT_EQ(cell.Engine().Link().MachineStation(), 1);
    EXPECT_EQ(cell.Engine().Mode().Mode(), ModeAutomatic);
    EXPECT_EQ(m_bed->Int("Select Modus From Maskiner Where MaskNo = 7"), 1);
    EXPECT_EQ(Periods(QStringLiteral("Automatisk kjøring")), 1) << "automatic running opens its period";
}

TEST_P(HeadlessCellTest, WithoutAgreementOrWithoutTheOptionTheCellStaysInManualRunning)
{
    const struct
    {
        const char *why;
        int answer;
        bool automatic;
        bool synchronised;
    } cases[] = {
        {"the database is kept as it is", IdNo, true, false},
        {"automatic running was not asked for", IdYes, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        Bed(InLine);
        m_bed->Op().AnswerCaption(QStringLiteral("DB/Maskin uoverenstemmelse"), c.answer);
        HeadlessCell &cell = m_bed->StartHeadless(c.automatic);
        EXPECT_EQ(cell.Engine().Machine().PalletsSynchronized(), c.synchronised);
        EXPECT_EQ(cell.Engine().Mode().Mode(), ModeManual);
        EXPECT_EQ(Periods(QStringLiteral("Automatisk kjøring")), 0);
        m_bed.reset();
    }
}

// As the operator's choice of automatic running: a pallet in the machine that is not
// ready for machining may be driven out, so the choice is asked about first.
TEST_P(HeadlessCellTest, APalletInTheMachineThatIsNotReadyIsAskedAbout)
{
    for (const int answer : {IdYes, IdNo}) {
        SCOPED_TRACE(answer == IdYes ? "yes" : "no");
        Bed(InLine);
        Pallet(5, 1, 12, 1, 3);
        m_bed->Op().AnswerCaption(QStringLiteral("Oppstart"), answer);
        HeadlessCell &cell = m_bed->StartHeadless(true);
        EXPECT_TRUE(m_bed->Op().WasShown(QStringLiteral("Oppstart"),
                                         QStringLiteral("Paletten som står i maskinen er ikke maskineringsklar og kan bli "
                                                        "kjørt ut.\nKorriger status på paletten hvis dette er feil.\n"
                                                        "Fortsette med å sette systemet i Automatisk modus?")));
        EXPECT_EQ(cell.Engine().Mode().Mode(), answer == IdYes ? ModeAutomatic : ModeManual);
        m_bed.reset();
    }
}

// The stop of the windowed supervisor's machine status window: manual running at once,
// the message kept, a period of manual running, and the question for the cause once the
// event loop turns again, its answer kept as the stop's cause file.
TEST_P(HeadlessCellTest, AnErrorInAutomaticRunningStopsItAndAsksForTheCause)
{
    HeadlessCell &cell = RunningCell();
    const QString text = QStringLiteral("Cycle Start timeout (hovedprogram)");
    m_bed->Op().Clear();

    cell.AddOperatingMessage(true, text);

    EXPECT_EQ(cell.Engine().Mode().Mode(), ModeManual);
    EXPECT_EQ(cell.OperatingMessages(), (QStringList{text, QStringLiteral("Maskin satt til manuell modus")}));
    EXPECT_EQ(m_bed->Int(QStringLiteral("Select Count(*) From DriftsMelding Where MaskNo = 7 And Feil <> 0 And Melding = %1")
                             .arg(SqlQuote(text))),
              1);
    EXPECT_EQ(Periods(QStringLiteral("Manuell kjøring")), 1) << "the stop opens a period of manual running";
    EXPECT_EQ(m_bed->Op().Count(), 0) << "nothing is asked inside the handler that stopped the run";

    const QDateTime stopped = AppClock().Now();
    m_bed->Op().QueueText(QStringLiteral("Spon i arbeidsrommet"));
    QCoreApplication::processEvents();

    ASSERT_TRUE(m_bed->Op().WasShown(StopCauseCaption));
    const QString file = TempFolder() + StopCauseFileName(stopped);
    ASSERT_TRUE(QFileInfo::exists(file));
    QFile kept(file);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(kept.readAll()).contains(QStringLiteral("Spon i arbeidsrommet")));
}

// The alarm of a stop goes out as the windowed supervisor's mail window sends it, from
// the alarm settings read at the start: here by e-mail to a real SMTP server on loopback.
TEST_P(HeadlessCellTest, AStopIsAlarmedByMailWithoutTheMailWindow)
{
    QTemporaryDir mailFolder;
    const int port = FreeLoopbackPort();
    ServerProcess sink(NotifyScriptPath("smtp_sink.py"), {QString::number(port), mailFolder.path()});
    ASSERT_EQ(sink.FirstLine(), QStringLiteral("READY"));
    Bed(InLine);
    Pallet(5, 1, 12, 1, 1);
    const QList<std::array<QString, 2>> mail = {{"EMail", "True"},
                                                {"Vertsmaskin", "127.0.0.1"},
                                                {"SmtpPort", QString::number(port)},
                                                {"ReturAdresse", "zelt@example.test"},
                                                {"Mottaker", "ops@example.test"}};
    for (const auto &[key, value] : mail)
        m_bed->SetSetting(QStringLiteral("Program"), key, value);
    HeadlessCell &cell = m_bed->StartHeadless(true);
    ASSERT_EQ(cell.Engine().Mode().Mode(), ModeAutomatic);

    cell.AddOperatingMessage(true, QStringLiteral("Cycle Start timeout (hovedprogram)"));
    QCoreApplication::processEvents();

    const auto messages = [&mailFolder] { return QDir(mailFolder.path()).entryList({QStringLiteral("message-*.json")}); };
    QElapsedTimer waited;
    waited.start();
    while (messages().isEmpty() && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    ASSERT_FALSE(messages().isEmpty());
    QFile file(QDir(mailFolder.path()).filePath(messages().first()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString subject = QJsonDocument::fromJson(file.readAll()).object()[QStringLiteral("subject")].toString();
    EXPECT_EQ(subject, QStringLiteral("M7: Cycle Start timeout (hovedprogram)"));
    EXPECT_TRUE(cell.Engine().Link().LogLines().filter(QStringLiteral("Alarm sendt: ") + subject).size() == 1);
}

// The system's end (an end signal that came a while before the cell was free to end):
// the run's stop recorded under the system's cause, nobody asked, every period closed at
// the signal's time and none opened after it.
TEST_P(HeadlessCellTest, AnEndSignalStopsTheRunAndClosesThePeriodsAtTheSignalsTime)
{
    HeadlessCell &cell = RunningCell();
    m_bed->Clock().Advance(90000);
    const QDateTime signalled = PeriodTime();
    m_bed->Clock().Advance(30000);
    m_bed->Op().Clear();

    cell.EndBySystem(QStringLiteral("SIGTERM"), signalled);
    QCoreApplication::processEvents();

    EXPECT_EQ(m_bed->Op().Count(), 0) << "nobody is asked";
    EXPECT_EQ(cell.Engine().Mode().Mode(), ModeManual);
    EXPECT_TRUE(cell.Engine().Closed());
    const QString at = SqlDialect(GetParam()).DateTime(signalled);
    EXPECT_EQ(m_bed->Int(QStringLiteral("Select Count(*) From DriftsMelding Where MaskNo = 7 And Feil <> 0 And Dato = %1 "
                                        "And Melding = %2")
                             .arg(at, SqlQuote(QStringLiteral("Programmet avsluttet av systemet (SIGTERM)")))),
              1);
    EXPECT_EQ(m_bed->Int(QStringLiteral("Select Count(*) From MaskinTid Where MaskNo = 7 And Start > %1").arg(at)), 0)
        << "no period of manual running after the signal";
    EXPECT_EQ(m_bed->Int(QStringLiteral("Select Count(*) From MaskinTid Where MaskNo = 7 And Beskrivelse = "
                                        "'Automatisk kjøring' And Slutt = %1")
                             .arg(at)),
              1);
    EXPECT_EQ(m_bed->Int(QStringLiteral("Select Count(*) From MaskinTid Where MaskNo = 7 And Beskrivelse = 'ZELT stoppet' "
                                        "And Start = %1")
                             .arg(at)),
              1);
    EXPECT_TRUE(QFileInfo::exists(TempFolder() + StopCauseFileName(signalled))) << "the stop's record under its cause";
}

ZELT_INSTANTIATE_ENGINES(HeadlessCellTest);

} // namespace
} // namespace zelt::test
