// Moving pallets in the cell picture and the cell's rules on their timers (the buffer's
// return and the tool data fetch, whose status the main window shows), over a real
// control simulator, with the clock under the test's control.
#include "CellTestbed.h"

#include "CIMBUS_TLB.h"
#include "CellAutomation.h"
#include "CellEngine.h"
#include "CellRules.h"
#include "MachineAutomation.h"
#include "MachineLink.h"
#include "Oppstart.h"
#include "PalettNr.h"
#include "SupvMask.h"
#include "TestDatabase.h"
#include "TornellU.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QStatusBar>
#include <QTimer>

#include <gtest/gtest.h>

namespace zelt::test {
namespace {

// The simulator starts with pallet 5 on the machine and pallet 2 in the buffer, the same places
// SetUp gives them in the database, so the cell counts its pallets as synchronized. The two tool
// lines become the two MaskinTools rows a tool data fetch stores.
const QString Cell = QStringLiteral(
    "machine M5266\n"
    "transport-ms 200\n"
    "cycle-ms 300\n"
    "folder \\MPF.DIR\n"
    "file \\WKS.DIR\\PALETT.WPD\\PALETTINN.MPF = ; pallet in\\nM30\\n\n"
    "file \\WKS.DIR\\PALETT.WPD\\PALETTUT.MPF = ; pallet out\\nM30\\n\n"
    "tool 1 101 duplo 1 count 50 time 120\n"
    "tool 2 102 duplo 1 count 10 time 30\n"
    "pallet 5 at machine fixture 12 individual 1\n"
    "pallet 2 at buffer fixture 15 individual 1\n");

// Station 1 is the spindle, 2 the mounting station, 3 the buffer and 4 the pallet changer. SetUp
// leaves the mounting station and the changer empty.
class PalletMoveTest : public ::testing::TestWithParam<SqlEngine>
{
protected:
    void SetUp() override
    {
        CellTestbed::Options options;
        options.simState = Cell;
        m_bed = std::make_unique<CellTestbed>(GetParam(), options);
        m_bed->AddCellRows();
        // Pallet 5 is on the spindle with status 2; pallet 2 is in the buffer with status 3, which
        // the picture shows as a finished part.
        Pallet(5, 1, 12, 1, 2);
        Pallet(2, 3, 15, 1, 3);
        m_bed->Show();
        ASSERT_TRUE(Auto().Machine().PalletsSynchronized());
        m_bed->Op().Clear();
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
    TTornellForm &Main() { return m_bed->Windows().Main(); }
    CellAutomation &Auto() { return m_bed->Windows().Engine().Cell(); }
    CellRules &Rules() { return m_bed->Windows().Engine().Rules(); }
    TMaskinStatusForm &Status() { return m_bed->Windows().StatusWindow(); }
    OperatingMode &Mode() { return m_bed->Windows().Mode(); }
    // The tests read 0 as no pallet on the station.
    int At(int station) { return m_bed->Int(QStringLiteral("Select Palett From Palett Where BufferNaa = %1").arg(station)); }
    void Automatic()
    {
        // Choosing automatic mode is asserted and its messages cleared, so a test starts from a
        // quiet automatic cell.
        Status().ChooseMode(ModeAutomatic);
        ASSERT_TRUE(Mode().IsAutomaticMode(false));
        m_bed->Op().Clear();
    }
    // Looks through the machine link's log lines; the tests use it to tell whether a pallet
    // transport was sent to the control.
    bool Logged(const QString &text) const
    {
        for (const QString &line : m_bed->Windows().Engine().Link().LogLines()) {
            if (line.contains(text))
                return true;
        }
        return false;
    }
    bool WaitFor(const std::function<bool()> &done) { return AppClock().WaitFor(done, 60000, 100); }
    // An operator takes the buffer's pallet away by hand; the picture shows it gone.
    void EmptyBuffer()
    {
        Auto().Link().CNC()->SendSimCommand(QStringLiteral("hand-take buffer"));
        // The cell state and the database are waited for first and the picture after them, since
        // the picture may follow later.
        ASSERT_TRUE(WaitFor([this] { return Auto().BufferEmpty() && At(3) == 0; }));
        ASSERT_TRUE(WaitFor([this] { return Main().Picture()->Station(3)->ShownState() == DisplayNoPallet; }));
    }

    std::unique_ptr<CellTestbed> m_bed;
};

TEST_P(PalletMoveTest, WhatCanBeDraggedAndWhereItMayBeDropped)
{
    struct Case
    {
        bool automatic;
        int source;
        bool draggable;
    };
    // The cases run in order and automatic mode, once chosen, stays, so both automatic cases come
    // last. An empty mounting station (2) gives nothing to drag, and in automatic running the
    // spindle's pallet cannot be dragged but the buffer's can.
    for (const Case &c : {Case{false, 1, true}, Case{false, 3, true}, Case{false, 2, false}, Case{true, 1, false}, Case{true, 3, true}}) {
        if (c.automatic)
            Automatic();
        EXPECT_EQ(Main().StationMouseDown(c.source, false), c.draggable) << c.automatic << " " << c.source;
    }
    // The drop checks below start in manual mode; automatic mode is chosen again only for the last
    // two.
    Status().ChooseMode(ModeManual);
    EXPECT_TRUE(Main().StationAcceptsDrop(1, 4)) << "the empty changer takes the spindle's pallet";
    EXPECT_TRUE(Main().StationAcceptsDrop(1, 2));
    EXPECT_FALSE(Main().StationAcceptsDrop(1, 3)) << "the buffer is taken";
    // The changer is switched off in the database only.
    m_bed->Run("Update Buffer Set Aktiv = 0 Where Buffer = 4");
    EXPECT_FALSE(Main().StationAcceptsDrop(1, 4)) << "a station switched off takes nothing";
    Automatic();
    EXPECT_FALSE(Main().StationAcceptsDrop(3, 1)) << "in automatic running only the mounting station and the buffer";
    EXPECT_TRUE(Main().StationAcceptsDrop(3, 2));
}

TEST_P(PalletMoveTest, ThePressAfterADoubleClickStartsADrag)
{
    for (int tag : {3, 1}) {
        // The operator closes the pallet dialog the double-click opened.
        QTimer::singleShot(200, [] {
            if (QWidget *dialog = QApplication::activeModalWidget())
                dialog->close();
        });
        Main().StationDoubleClick(tag);
        // The press after the closed dialog must still start a drag on the same station.
        EXPECT_TRUE(Main().StationMouseDown(tag, false)) << tag;
    }
    Main().MachineDoubleClick();
    EXPECT_TRUE(Main().StationMouseDown(3, false));
}

// The picture says at once when the control can no longer be reached, whatever the mode.
TEST_P(PalletMoveTest, ALostLinkShowsOnTheMainWindowAtOnce)
{
    QString shownAtLoss;
    QString captionAtLoss;
    // The text and the title are read inside the link's signal, so only what the window has
    // already put up by then counts.
    QObject::connect(Auto().Link().CNC(), &TMachine::ConnectedChanged, [&](bool connected) {
        if (!connected && shownAtLoss.isEmpty()) {
            shownAtLoss = Main().Picture()->MachineStatusReason()->text();
            captionAtLoss = Main().windowTitle();
        }
    });
    EXPECT_NE(Main().Picture()->MachineStatusReason()->text(), QStringLiteral("Ingen forbindelse med styringen"));
    Auto().Link().CNC()->SendSimCommand(QStringLiteral("disconnect"));
    // The first signal that reports the link lost fills the captured text, which ends the wait.
    ASSERT_TRUE(WaitFor([&] { return !shownAtLoss.isEmpty(); }));
    EXPECT_EQ(shownAtLoss, QStringLiteral("Ingen forbindelse med styringen"));
    EXPECT_TRUE(captionAtLoss.startsWith(QStringLiteral("Ingen forbindelse med styringen - "))) << captionAtLoss.toStdString();
}

TEST_P(PalletMoveTest, AStationImageRefusesADragOverATakenStation)
{
    StationImage *buffer = Main().Picture()->Station(3);
    QMimeData mime;
    // The drag carries station 1 as its source in the station image's own MIME type.
    mime.setData(StationImage::MimeType(), "1");
    QDragEnterEvent over(QPoint(10, 10), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(buffer, &over);
    // The buffer already holds pallet 2, so it refuses the drag; the empty changer takes it.
    EXPECT_FALSE(over.isAccepted());
    StationImage *changer = Main().Picture()->Station(4);
    QDragEnterEvent free(QPoint(10, 10), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(changer, &free);
    EXPECT_TRUE(free.isAccepted());
}

TEST_P(PalletMoveTest, ACtrlDragMovesThePalletInTheDatabaseOnly)
{
    // The second argument true is the Ctrl press: the move goes to the database only.
    ASSERT_TRUE(Main().StationMouseDown(3, true));
    Main().StationDrop(3, 2);
    EXPECT_EQ(At(2), 2);
    EXPECT_EQ(m_bed->Int("Select BufferTil From Palett Where Palett = 2"), 2);
    EXPECT_EQ(Main().Picture()->Station(2)->ShownState(), DisplayPartFinished);
    EXPECT_EQ(Main().Picture()->Station(3)->ShownState(), DisplayNoPallet);
    EXPECT_FALSE(Logged(QStringLiteral("PALTRANS"))) << "the control is not told";
    // The cell still sees pallet 2 in the buffer, since the control was never told of the move.
    EXPECT_EQ(Auto().BufferPallet(), 2);
}

TEST_P(PalletMoveTest, ADropMovesThePalletThroughTheControl)
{
    // A plain press and drop send the move to the control, and the database follows once the
    // control has carried it out.
    ASSERT_TRUE(Main().StationMouseDown(3, false));
    Main().StationDrop(3, 2);
    EXPECT_EQ(m_bed->Op().Count(), 0) << "a move that worked shows nothing";
    EXPECT_TRUE(WaitFor([this] { return At(2) == 2; }));
    EXPECT_EQ(Auto().MountingPallet(), 2);
    EXPECT_TRUE(Logged(QStringLiteral("PALTRANS")));
}

// A move waits for the control while the window keeps running: a second drop, a click,
// a picture tick and a run of the buffer's return that arrive meanwhile must not start
// another move inside it.
TEST_P(PalletMoveTest, NothingStartsAnotherMoveWhileOneWaits)
{
    // The slow transport keeps the move waiting long enough for the 100 ms timer to fire inside
    // it.
    Auto().Link().CNC()->SendSimCommand(QStringLiteral("transport-ms 1500"));
    bool inside = false;
    QTimer::singleShot(100, [this, &inside] {
        inside = true;
        Main().StationDrop(1, 4);
        Main().BildeTimerTimer();
        // The return rule is run with all its conditions true, so only the waiting move can hold
        // it back.
        Rules().ReturnFinishedPallet({true, true, true});
        Main().OppdaterPaletterClick();
        EXPECT_FALSE(Main().StationMouseDown(1, false)) << "no drag starts during a move";
    });
    ASSERT_TRUE(Main().StationMouseDown(3, false));
    Main().StationDrop(3, 2);
    EXPECT_TRUE(inside) << "the move waited with the event loop running";
    // Counts the transports actually sent to the control; more than one would mean the drop made
    // inside the wait started its own move.
    int transports = 0;
    for (const QString &line : Auto().Link().LogLines())
        transports += line.contains(QStringLiteral("Sendt R_VAR_M")) && line.contains(QStringLiteral("PALTRANS")) ? 1 : 0;
    EXPECT_EQ(transports, 1);
    EXPECT_TRUE(WaitFor([this] { return At(2) == 2; }));
    // The spindle's pallet stayed on station 1, so the second drop, from 1 to 4, never ran.
    EXPECT_EQ(At(1), 5) << "the spindle's pallet stayed";
    EXPECT_FALSE(m_bed->Op().WasShown(QStringLiteral("Oppdatere paletter")));
}

TEST_P(PalletMoveTest, ARefusedMoveIsShownWithItsReason)
{
    // Once the fixture system counts as connected, a manual move is refused with the reason, and
    // the pallet stays in the buffer.
    Auto().Link().CNC()->SendSimCommand(QStringLiteral("fixture-connected 1"));
    ASSERT_TRUE(WaitFor([this] { return !Auto().FixtureSystemDisconnected(); }));
    ASSERT_TRUE(Main().StationMouseDown(3, false));
    Main().StationDrop(3, 2);
    EXPECT_TRUE(m_bed->Op().WasShown(QStringLiteral("Palettransport"),
                                     QStringLiteral("Manuell palettflytting kan ikke utføres da fikstursystemet er tilkoplet")));
    EXPECT_EQ(At(3), 2);
}

// "Testdel montert" moves the pallet to the spindle only through the same checks as a
// dragged move: a machine that is not ready for a pallet change gets no transport.
TEST_P(PalletMoveTest, TestPartMountedMovesOnlyThroughTheManualMovesChecks)
{
    // Pallet 2 goes to the mounting station in the database only, and pallet 5 is sent to storage
    // there.
    ASSERT_TRUE(Main().StationMouseDown(3, true));
    Main().StationDrop(3, 2);
    m_bed->Run("Update Palett Set BufferNaa = 0, BufferTil = 0 Where Palett = 5");
    // The simulator is brought to the same places by hand, and then the change area's safety is
    // left unacknowledged, so the machine is not ready for a pallet change.
    Auto().Link().CNC()->SendSimCommand(QStringLiteral("hand-take machine"));
    Auto().Link().CNC()->SendSimCommand(QStringLiteral("hand-take buffer"));
    Auto().Link().CNC()->SendSimCommand(QStringLiteral("hand-put mounting 2"));
    Auto().Link().CNC()->SendSimCommand(QStringLiteral("safety-acknowledged 0"));
    ASSERT_TRUE(WaitFor([this] { return !Auto().ChangeAreaSafe() && Auto().MountingPallet() == 2; }));
    ASSERT_EQ(Auto().Machine().MachineState(), MachineUnmannedIdle);
    m_bed->Op().Clear();
    m_bed->Op().QueueButton(IdYes);
    // The queued Yes answers the question whether to run the pallet to the spindle. The pallet
    // still becomes ready (status 1), but the transport is refused with a message and nothing is
    // sent to the control.
    Main().TestdelMontertClick();
    EXPECT_EQ(m_bed->Int("Select Status From Palett Where Palett = 2"), 1);
    EXPECT_TRUE(m_bed->Op().WasShown(QStringLiteral("Manuell maskinering av palett"), QStringLiteral("Kjøre paletten til spindelen?")));
    EXPECT_TRUE(m_bed->Op().WasShown(QStringLiteral("Palettransport")));
    EXPECT_FALSE(Logged(QStringLiteral("PALTRANS")));
    EXPECT_EQ(At(2), 2);
}

TEST_P(PalletMoveTest, TheReturnRuleBringsAFinishedPalletBackFromTheBuffer)
{
    Automatic();
    // The rule is given the real automatic mode and pallet synchronization; pallet 2 has status 3,
    // so it is moved back to the mounting station.
    Rules().ReturnFinishedPallet({Mode().IsAutomaticMode(false), Auto().Machine().PalletsSynchronized(), true});
    EXPECT_TRUE(Logged(QStringLiteral("Flytter ferdig palett fra buffer til riggestasjon")));
    EXPECT_TRUE(WaitFor([this] { return At(2) == 2; }));
}

TEST_P(PalletMoveTest, TheReturnRuleLeavesAReadyPalletInTheBuffer)
{
    // Status 1 marks the buffer's pallet as ready, not finished, so the return rule leaves it
    // where it is.
    m_bed->Run("Update Palett Set Status = 1 Where Palett = 2");
    Automatic();
    Rules().ReturnFinishedPallet({Mode().IsAutomaticMode(false), Auto().Machine().PalletsSynchronized(), true});
    EXPECT_FALSE(Logged(QStringLiteral("Flytter ferdig palett fra buffer til riggestasjon")));
    EXPECT_EQ(At(3), 2);
}

TEST_P(PalletMoveTest, ToolDataAreNotFetchedWhileTheyAreLoaded)
{
    Automatic();
    EmptyBuffer();
    // ToolsOK = 1 counts as tool data already loaded, so the timer only says it waits for the next
    // loading and starts no job.
    m_bed->Run("Update Maskiner Set ToolsOK = 1 Where MaskNo = 7");
    Rules().ToolTimerTimer();
    EXPECT_EQ(Main().CaptionStatus(), QStringLiteral("Verktøydata er lastet, venter på neste lasting"));
    EXPECT_EQ(Auto().Link().JobState(MachineLink::Job::ToolData), JobInactive);
}

TEST_P(PalletMoveTest, ToolDataAreFetchedWhenTheCellHasRoom)
{
    Automatic();
    // With the buffer still taken the cell has no room for another pallet, so no fetch starts.
    Rules().ToolTimerTimer();
    EXPECT_EQ(Main().CaptionStatus(), QStringLiteral("Ikke plass til flere paletter, kan ikke laste verktøydata enda"));

    EmptyBuffer();
    Rules().ToolTimerTimer();
    EXPECT_EQ(Main().CaptionStatus(), QStringLiteral("Nedlasting av verktøydata startet"));
    // While a fetch runs the timer ticks every 6000 ms; after a loaded fetch it goes back to 30000
    // ms.
    EXPECT_EQ(Rules().ToolTimer()->interval(), 6000);
    ASSERT_TRUE(WaitFor([this] { return Auto().Link().JobState(MachineLink::Job::ToolData) == JobDone; }));
    Rules().ToolTimerTimer();
    EXPECT_EQ(Main().CaptionStatus(), QStringLiteral("Verktøydata lastet"));
    EXPECT_EQ(Rules().ToolTimer()->interval(), 30000);
    EXPECT_EQ(m_bed->Int("Select ToolsOK From Maskiner Where MaskNo = 7"), 1);
    // The simulator's two tool lines give two rows.
    EXPECT_EQ(m_bed->Int("Select Count(*) From MaskinTools Where MaskNo = 7"), 2);
    // A passing text goes to the status line; the caption keeps the cell's state.
    EXPECT_EQ(Main().statusBar()->currentMessage(), QStringLiteral("Verktøydata lastet"));
    EXPECT_FALSE(Main().windowTitle().contains(QStringLiteral("Verktøydata")));
}

// Tool data that could not be put into the inventory are no loaded tool data.
TEST_P(PalletMoveTest, AFailedInventoryIsNoLoadedToolData)
{
    Automatic();
    EmptyBuffer();
    Rules().ToolTimerTimer();
    ASSERT_TRUE(WaitFor([this] { return Auto().Link().JobState(MachineLink::Job::ToolData) == JobDone; }));
    // Dropping MaskinTools after the fetch is done makes storing the tool data fail on the next
    // tick.
    m_bed->Run("Drop Table MaskinTools");
    Rules().ToolTimerTimer();
    // The failure leaves ToolsOK at 0, logs no loaded data and switches the cell to manual
    // running.
    EXPECT_TRUE(Main().CaptionStatus().startsWith(QStringLiteral("Verktøylasting feilet, fil: ")));
    EXPECT_EQ(m_bed->Int("Select ToolsOK From Maskiner Where MaskNo = 7"), 0);
    EXPECT_FALSE(Logged(QStringLiteral("Verktøydata lastet")));
    EXPECT_EQ(Mode().Mode(), ModeManual) << "the error stops automatic running";
}

TEST_P(PalletMoveTest, AToolDataAnswerThatNeverComesTimesOutAndStopsAutomaticRunning)
{
    Automatic();
    EmptyBuffer();
    // The simulator never answers the tool data request, so the job stays waiting.
    Auto().Link().CNC()->SendSimCommand(QStringLiteral("silence T_DATA_M"));
    Rules().ToolTimerTimer();
    ASSERT_EQ(Auto().Link().JobState(MachineLink::Job::ToolData), JobWaiting);
    // 30000 ms on the test clock is not yet a timeout; at 61000 ms in all it is, which clears the
    // job and stops automatic running.
    m_bed->Clock().Advance(30000);
    Rules().ToolTimerTimer();
    EXPECT_EQ(Main().CaptionStatus(), QStringLiteral("Venter tilbakemelding på nedlasting av verktøydata"));
    EXPECT_TRUE(Mode().IsAutomaticMode(false));
    m_bed->Clock().Advance(31000);
    Rules().ToolTimerTimer();
    EXPECT_EQ(Main().CaptionStatus(), QStringLiteral("Laste verktøydata timeout"));
    EXPECT_EQ(Auto().Link().JobState(MachineLink::Job::ToolData), JobInactive);
    EXPECT_EQ(Mode().Mode(), ModeManual);
}

ZELT_INSTANTIATE_ENGINES(PalletMoveTest);

} // namespace
} // namespace zelt::test
