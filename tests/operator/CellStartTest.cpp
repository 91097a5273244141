// The supervisor's start against a real control simulator: the comparison of the
// database's pallets with the control's, the question and what each answer does, and
// the close that records the stop.
#include "CellTestbed.h"

#include "CellAutomation.h"
#include "CellEngine.h"
#include "CellRules.h"
#include "MachineAutomation.h"
#include "MachineLink.h"
#include "FakeDesktop.h"
#include "MaskFeil.h"
#include "MaskTid.h"
#include "TempKat.h"
#include "CIMBUS_TLB.h"
#include "Meldinger.h"
#include "Oppstart.h"
#include "SupvMask.h"
#include "TestDatabase.h"
#include "TornellU.h"

#include <QFileInfo>
#include <QTimer>

#include <gtest/gtest.h>

namespace zelt::test {
namespace {

// Caption of the mismatch question. QuestionShown looks for a prompt by this caption.
const QString Question = QStringLiteral("DB/Maskin uoverenstemmelse");

// Each test runs once per SQL engine given to ZELT_INSTANTIATE_ENGINES.
class CellStartTest : public ::testing::TestWithParam<SqlEngine>
{
protected:
    // Builds the bed through StartUpTestbed, which appends the places text to a shared control
    // script. Here a balluff level of 2 makes fixtures part of the comparison and 0 leaves them
    // out.
    CellTestbed &Bed(const QString &places, int balluff = 0)
    {
        m_bed = StartUpTestbed(GetParam(), places, balluff);
        return *m_bed;
    }
    // A pallet row at a station (0: storage).
    void Pallet(int pallet, int station, int fixture, int individual, int status = 1)
    {
        m_bed->Run(QStringLiteral("Insert Into Palett (Palett, BufferNaa, BufferTil, Fikstur, Individ, Status, MaskNo) "
                                  "Values (%1, %2, %2, %3, %4, %5, 7)")
                       .arg(pallet)
                       .arg(station)
                       .arg(fixture)
                       .arg(individual)
                       .arg(status));
    }
    // Returns 0 when no pallet is at the station, because Int reads an empty result as 0.
    int At(int station) { return m_bed->Int(QStringLiteral("Select Palett From Palett Where BufferNaa = %1").arg(station)); }
    int CountAt(int station) { return m_bed->Int(QStringLiteral("Select Count(*) From Palett Where BufferNaa = %1").arg(station)); }
    // The returned pointer points into the operator's list of shown prompts and must not be used
    // after that list is cleared.
    const Prompt *QuestionShown() const
    {
        for (const Prompt &prompt : m_bed->Op().Shown()) {
            if (prompt.caption == Question)
                return &prompt;
        }
        return nullptr;
    }
    // Only valid after Bed has built the testbed and Show has created the windows.
    CellAutomation &Auto() { return m_bed->Windows().Engine().Cell(); }

    std::unique_ptr<CellTestbed> m_bed;
};

TEST_P(CellStartTest, ACellInLineWithTheControlStartsWithoutAQuestion)
{
    Bed(QStringLiteral("pallet 5 at machine fixture 12 individual 1\npallet 1 at mounting fixture 14 individual 2\n"));
    // The database matches the control exactly, with the same pallet, fixture and individual at
    // spindle and mounting, so no question is asked.
    Pallet(5, 1, 12, 1, 2);
    Pallet(1, 2, 14, 2);
    m_bed->Show();
    EXPECT_EQ(QuestionShown(), nullptr);
    EXPECT_FALSE(m_bed->Op().WasShown(QStringLiteral("Oppstart"), QStringLiteral("Kan ikke lese palettdata fra styringen!")));
    EXPECT_TRUE(Auto().Machine().PalletsSynchronized());
    EXPECT_EQ(Auto().Link().MachineStation(), 1) << "the spindle station is handed to the automation form";
}

TEST_P(CellStartTest, AnEmptyDatabaseTakesTheControlsPalletsOnYes)
{
    Bed(QStringLiteral("pallet 5 at machine fixture 12 individual 1\npallet 1 at mounting fixture 14 individual 2\n"), 2);
    // The answer is queued before Show because the question is asked during the show.
    m_bed->Op().AnswerCaption(Question, IdYes);
    m_bed->Show();
    const Prompt *question = QuestionShown();
    ASSERT_NE(question, nullptr);
    // Each mismatch gives a row with the station, the database value and the control value, and an
    // empty database reads 0. Fixture rows appear because the balluff level is 2.
    EXPECT_EQ(question->text, QStringLiteral("Følgende palettavvik eksisterer mellom database og maskin:\n"
                                             "Maskinspindel, palett: DB=0, Maskin=5\n"
                                             "Maskinspindel, fikstur: DB=0, Maskin=12\n"
                                             "Monteringsstasjon, palett: DB=0, Maskin=1\n"
                                             "Monteringsstasjon, fikstur: DB=0, Maskin=14\n"
                                             "Sette databasen til maskinens verdier?"));
    EXPECT_EQ(At(1), 5);
    EXPECT_EQ(At(2), 1);
    EXPECT_EQ(m_bed->Int("Select Fikstur From Palett Where Palett = 5"), 12);
    EXPECT_EQ(m_bed->Int("Select Individ From Palett Where Palett = 1"), 2);
    EXPECT_TRUE(Auto().Machine().PalletsSynchronized());
    EXPECT_EQ(m_bed->Windows().Main().Picture()->PalletNumber(1)->text(), QStringLiteral("5"));
}

// The old occupant of a station the control reports another pallet at goes to storage:
// a station never holds two pallets.
TEST_P(CellStartTest, YesMovesTheOldOccupantToStorage)
{
    Bed(QStringLiteral("pallet 5 at machine fixture 12 individual 1\n"), 2);
    // The database has pallet 9 at the spindle and pallet 5 in storage. It also has pallet 2 at
    // station 3, where the control reports nothing.
    Pallet(9, 1, 20, 4, 3);
    Pallet(5, 0, 12, 1);
    Pallet(2, 3, 15, 1, 3);
    m_bed->Op().AnswerCaption(Question, IdYes);
    m_bed->Show();
    const Prompt *question = QuestionShown();
    ASSERT_NE(question, nullptr);
    EXPECT_TRUE(question->text.contains(QStringLiteral("\nMaskinspindel, palett: DB=9, Maskin=5\n")));
    EXPECT_TRUE(question->text.contains(QStringLiteral("\nBuffer, palett: DB=2, Maskin=0\n")));
    // After Yes the spindle holds only pallet 5: pallet 9 went to storage (0) and station 3 was
    // emptied.
    EXPECT_EQ(CountAt(1), 1);
    EXPECT_EQ(At(1), 5);
    EXPECT_EQ(m_bed->Int("Select BufferNaa From Palett Where Palett = 9"), 0);
    EXPECT_EQ(CountAt(3), 0);
    EXPECT_EQ(m_bed->Int("Select Fikstur From Palett Where Palett = 9"), 20) << "the stored pallet keeps its fixture";
}

TEST_P(CellStartTest, NoLeavesTheDatabaseAndThePalletsUnsynchronised)
{
    Bed(QStringLiteral("pallet 5 at machine fixture 12 individual 1\n"));
    Pallet(9, 1, 20, 4, 3);
    // No leaves the database as it was, so pallet 9 stays at the spindle.
    m_bed->Op().AnswerCaption(Question, IdNo);
    m_bed->Show();
    ASSERT_NE(QuestionShown(), nullptr);
    EXPECT_EQ(At(1), 9);
    EXPECT_FALSE(Auto().Machine().PalletsSynchronized());
    // The prompts are cleared so WasShown sees only what the double click raises. The machine
    // refuses it while the pallets are unsynchronised.
    m_bed->Op().Clear();
    m_bed->Windows().Main().MachineDoubleClick();
    EXPECT_TRUE(m_bed->Op().WasShown(QStringLiteral("Maskinstatus"), QStringLiteral("Synkroniser palettene først (Cimbus-knappen)!")));
}

// Without the chip check the control's fixtures are taken to be the database's, and a
// pallet placed by the answer keeps its own fixture.
TEST_P(CellStartTest, WithoutTheChipCheckFixturesAreNeitherComparedNorOverwritten)
{
    // The control reports other fixtures and individuals than the database, but level 0 leaves
    // fixtures out of the comparison.
    Bed(QStringLiteral("pallet 5 at machine fixture 77 individual 7\npallet 1 at mounting fixture 99 individual 9\n"), 0);
    Pallet(1, 2, 14, 2);
    Pallet(5, 0, 12, 3);
    m_bed->Op().AnswerCaption(Question, IdYes);
    m_bed->Show();
    const Prompt *question = QuestionShown();
    ASSERT_NE(question, nullptr);
    EXPECT_FALSE(question->text.contains(QStringLiteral("fikstur")));
    // Pallet 1 is at mounting in both, and with fixtures ignored the mounting station matches and
    // gets no row.
    EXPECT_FALSE(question->text.contains(QStringLiteral("Monteringsstasjon")));
    EXPECT_EQ(At(1), 5);
    // Pallet 5, placed at the spindle from storage, keeps fixture 12 and individual 3 rather than
    // the control's 77 and 7.
    EXPECT_EQ(m_bed->Int("Select Fikstur From Palett Where Palett = 5"), 12);
    EXPECT_EQ(m_bed->Int("Select Individ From Palett Where Palett = 5"), 3);
    EXPECT_EQ(m_bed->Int("Select Fikstur From Palett Where Palett = 1"), 14);
}

// A chip that could not be read says nothing about the fixture: the database keeps it.
TEST_P(CellStartTest, AnUnreadChipKeepsTheDatabasesFixture)
{
    Bed(QStringLiteral("pallet 5 at machine\nchip 5 0 0\n"), 2);
    Pallet(5, 0, 12, 3);
    m_bed->Op().AnswerCaption(Question, IdYes);
    m_bed->Show();
    ASSERT_NE(QuestionShown(), nullptr);
    EXPECT_EQ(At(1), 5);
    EXPECT_EQ(m_bed->Int("Select Fikstur From Palett Where Palett = 5"), 12);
    EXPECT_EQ(m_bed->Int("Select Individ From Palett Where Palett = 5"), 3);
}

TEST_P(CellStartTest, ACellWhoseSpindleCannotBeReadIsLeftUnsynchronised)
{
    // The added fault line makes reading the spindle fail, so the start reports the error and asks
    // no question.
    Bed(QStringLiteral("pallet 5 at machine fixture 12 individual 1\nfault fail PSTLESE -700 1\n"));
    m_bed->Show();
    EXPECT_TRUE(m_bed->Op().WasShown(QStringLiteral("Oppstart"), QStringLiteral("Kan ikke lese palettdata fra styringen!")));
    EXPECT_EQ(QuestionShown(), nullptr);
    EXPECT_FALSE(Auto().Machine().PalletsSynchronized());
    // Nothing is placed at the spindle when its read fails.
    EXPECT_EQ(CountAt(1), 0);
}

TEST_P(CellStartTest, TheShowHandsTheCellToTheOtherWindowsAndStartsTheTimers)
{
    // The control script still starts a simulator, but with no pallets placed.
    Bed(QString());
    TTornellForm &main = m_bed->Show().Main();
    EXPECT_TRUE(main.PictureTimer()->isActive());
    EXPECT_EQ(main.PictureTimer()->interval(), 60000);
    // The cell's rules run from the end of the start-up.
    QTimer *tools = m_bed->Windows().Engine().Rules().ToolTimer();
    EXPECT_TRUE(tools->isActive());
    EXPECT_EQ(tools->interval(), 15000);
    EXPECT_TRUE(m_bed->Windows().Engine().Rules().ReturnTimer()->isActive());
    EXPECT_EQ(m_bed->Windows().Engine().Rules().ReturnTimer()->interval(), 60000);
    // Machine 7 is the MaskNo used in every row and query of these tests.
    EXPECT_EQ(m_bed->Windows().StatusWindow().MachineNumber(), 7);
    EXPECT_EQ(m_bed->Windows().StatusWindow().SpindleStation(), 1);
    EXPECT_EQ(main.CaptionStatus(), QStringLiteral("Ikke aktivert enda"));
    // The caption carries the cell's state, as the text under the machine status says it.
    EXPECT_EQ(main.windowTitle(), QStringLiteral("Ledig, automatisk kjøring er ikke valgt - Tornell maskinsupervisor - M7"));
    EXPECT_EQ(main.Picture()->MachineStatusReason()->text(), QStringLiteral("Ledig, automatisk kjøring er ikke valgt"));
    // A message the communication form raises reaches the important-messages window.
    emit Auto().Link().ImportantMessage(QStringLiteral("Nedlasting feilet"));
    EXPECT_EQ(m_bed->Windows().Messages().LastMessage(), QStringLiteral("Nedlasting feilet"));
}

TEST_P(CellStartTest, ClosingRecordsTheStopAndStopsEveryTimer)
{
    // FakeDesktop runs a private session bus and records the screen saver calls made on it. The
    // test needs dbus-daemon to be installed.
    FakeDesktop desktop;
    ASSERT_TRUE(desktop.Started()) << "dbus-daemon is missing";
    desktop.BecomeSessionBus();
    Bed(QString());
    TTornellForm &main = m_bed->Show().Main();
    ASSERT_EQ(desktop.ScreenSaverCalls().size(), 1);
    EXPECT_TRUE(desktop.ScreenSaverCalls().at(0).startsWith(QStringLiteral("Inhibit "))) << "the cell picture stays on the screen";
    // An active message for machine 7 that the confirmed close must delete.
    m_bed->Run("Insert Into AktiveMeldinger (MaskNo, Melding, Dato, Slett) Values (7, 'Palettene er ikke synkronisert', '2026-03-02 09:00:00', 0)");
    // Automatic mode is set before closing so the close has to switch back to manual.
    m_bed->Windows().StatusWindow().ChooseMode(ModeAutomatic);
    m_bed->Op().Clear();
    // The first close is answered No, and the second, below, Yes.
    m_bed->Op().QueueButton(IdNo);
    main.close();
    EXPECT_TRUE(m_bed->Op().WasShown(QStringLiteral("Avslutte programmet"),
                                     QStringLiteral("Hvis programmet avsluttes så vil ikke palettposisjonene bli oppdatert.\n"
                                                    "Er du sikker på at du vil avslutte programmet?")));
    EXPECT_TRUE(main.isVisible()) << "No keeps the supervisor running";
    EXPECT_TRUE(main.PictureTimer()->isActive());

    m_bed->Op().QueueButton(IdYes);
    main.close();
    EXPECT_FALSE(main.isVisible());
    EXPECT_FALSE(main.PictureTimer()->isActive());
    EXPECT_FALSE(m_bed->Windows().Engine().Rules().ToolTimer()->isActive());
    EXPECT_FALSE(m_bed->Windows().Engine().Rules().ReturnTimer()->isActive());
    // The Yes close switches to manual, sets Maskiner.Status to -1, and writes a 'ZELT stoppet'
    // period and a MaskinTilstand row with Modus and Status -1.
    EXPECT_EQ(m_bed->Windows().Mode().Mode(), ModeManual);
    EXPECT_EQ(m_bed->Int("Select Status From Maskiner Where MaskNo = 7"), -1);
    EXPECT_EQ(m_bed->Int("Select Count(*) From MaskinTid Where MaskNo = 7 And Beskrivelse = 'ZELT stoppet'"), 1);
    EXPECT_EQ(m_bed->Int("Select Count(*) From MaskinTilstand Where MaskNo = 7 And Modus = -1 And Status = -1"), 1);
    EXPECT_EQ(m_bed->Int("Select Count(*) From AktiveMeldinger Where MaskNo = 7"), 0);
    // The second recorded call releases the inhibit taken at the show.
    EXPECT_EQ(desktop.ScreenSaverCalls().value(1), QStringLiteral("UnInhibit 41"));
}

// The system's end (an end signal that came a while before the cell was free to end): as
// "Avslutt" answered yes, without the question, with the run's stop recorded under the
// system's cause and every period closed at the signal's time, not at the end's.
TEST_P(CellStartTest, AnEndSignalStopsTheRunWithoutAQuestionAndClosesThePeriodsAtTheSignalsTime)
{
    Bed(QString());
    TTornellForm &main = m_bed->Show().Main();
    m_bed->Windows().StatusWindow().ChooseMode(ModeAutomatic);
    // Ninety seconds of automatic running come before the signal and thirty after. The signal's
    // time therefore differs from the end's, and the queries below can tell which one each record
    // uses.
    m_bed->Clock().Advance(90000);
    const QDateTime signalled = PeriodTime();
    m_bed->Clock().Advance(30000);
    m_bed->Op().Clear();

    // Ends as the system would, with the signal's name and the time it arrived.
    main.EndBySystem(QStringLiteral("SIGTERM"), signalled);

    EXPECT_EQ(m_bed->Op().Count(), 0) << "nobody is asked";
    EXPECT_FALSE(main.isVisible());
    EXPECT_EQ(m_bed->Windows().Mode().Mode(), ModeManual);
    EXPECT_FALSE(m_bed->Windows().Engine().Link().CNC()->HostEnabled());
    // Formats the signal time as the engine's SQL date literal, so the queries compare with that
    // exact time.
    const SqlDialect dialect(GetParam());
    const QString at = dialect.DateTime(signalled);
    const QString cause = QStringLiteral("Programmet avsluttet av systemet (SIGTERM)");
    // The stop is logged as a fault message at the signal's time, with the system cause naming the
    // signal.
    EXPECT_EQ(m_bed->Int(QStringLiteral("Select Count(*) From DriftsMelding Where MaskNo = 7 And Feil <> 0 And Dato = %1 "
                                        "And Melding = %2")
                             .arg(at, SqlQuote(cause))),
              1);
    EXPECT_EQ(m_bed->Int(QStringLiteral("Select Count(*) From MaskinTid Where MaskNo = 7 And Beskrivelse = 'ZELT stoppet' "
                                        "And Start = %1 And Slutt Is Null")
                             .arg(at)),
              1);
    EXPECT_EQ(m_bed->Int(QStringLiteral("Select Count(*) From MaskinTid Where MaskNo = 7 And Start > %1").arg(at)), 0)
        << "no period of manual running after the signal";
    EXPECT_EQ(m_bed->Int(QStringLiteral("Select Count(*) From MaskinTid Where MaskNo = 7 And Beskrivelse = "
                                        "'Automatisk kjøring' And Slutt = %1")
                             .arg(at)),
              1);
    EXPECT_EQ(m_bed->Int(QStringLiteral("Select Count(*) From MaskinTilstand Where MaskNo = 7 And Modus = -1 And "
                                        "Status = -1 And Start = %1")
                             .arg(at)),
              1);
    EXPECT_EQ(m_bed->Int("Select Status From Maskiner Where MaskNo = 7"), -1);
    // The stop cause file is named from the signal time and lies in the temp folder.
    EXPECT_TRUE(QFileInfo::exists(TempFolder() + StopCauseFileName(signalled))) << "the stop's record under its cause";
}

TEST_P(CellStartTest, InTestModeClosingAsksNothing)
{
    // This bed is built directly rather than through StartUpTestbed. With no simState it starts no
    // simulator and adds no cell rows.
    CellTestbed::Options options;
    options.testMode = true;
    m_bed = std::make_unique<CellTestbed>(GetParam(), options);
    TTornellForm &main = m_bed->Show().Main();
    m_bed->Op().Clear();
    main.close();
    // In test mode no prompt is raised, yet the stop status -1 is still recorded.
    EXPECT_EQ(m_bed->Op().Count(), 0);
    EXPECT_FALSE(main.isVisible());
    EXPECT_EQ(m_bed->Int("Select Status From Maskiner Where MaskNo = 7"), -1);
}

ZELT_INSTANTIATE_ENGINES(CellStartTest);

} // namespace
} // namespace zelt::test
