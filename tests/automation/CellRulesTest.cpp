// The cell's rules beside the sequencer: the return of a finished pallet from the buffer,
// the decision to fetch tool data and the cell's rows, as tables of database rows; and the
// manual machining start against a real cncsim.

#include "CellRules.h"

#include "AutomationFixture.h"
#include "BufferDB.h"
#include "CellAutomation.h"
#include "CellSettings.h"
#include "DBUtil.h"
#include "MachineAutomation.h"
#include "OperatingMode.h"
#include "PalettDB.h"
#include "PalettQ.h"
#include "TestDatabase.h"

#include <gtest/gtest.h>

#include <memory>

namespace zelt::test {
namespace {

constexpr int Machine = 7;
constexpr int Offset = 20;

class CellRulesTest : public CellDatabaseTest
{
protected:
    void SetUp() override
    {
        CellDatabaseTest::SetUp();
        if (HasFatalFailure())
            return;
        m_cell.machineNumber = Machine;
        m_cell.machineText = QStringLiteral("7");
        m_cell.stationOffset = Offset;
        m_stations = OpenBufferQuery(Db().InternBase, false);
        m_pallets = OpenPalletQuery(false, Db().InternBase);
        m_queue = OpenQueueQuery(Db().InternBase);
    }
    void TearDown() override
    {
        m_queue.reset();
        m_pallets.reset();
        m_stations.reset();
        CellDatabaseTest::TearDown();
    }
    void Station(int tag, bool active)
    {
        Run(QStringLiteral("Insert Into Buffer (Buffer, Aktiv, Status, Navn, MaskNo) Values (%1, %2, 0, 'S', %3)")
                .arg(Offset + tag)
                .arg(active ? 1 : 0)
                .arg(Machine));
    }
    void Pallet(int pallet, int tag, int fixture, int status, int toTag = 0)
    {
        Run(QStringLiteral("Insert Into Palett (Palett, BufferNaa, BufferTil, Fikstur, Individ, Status, MaskNo) "
                           "Values (%1, %2, %3, %4, 1, %5, %6)")
                .arg(pallet)
                .arg(Offset + tag)
                .arg(Offset + (toTag ? toTag : tag))
                .arg(fixture)
                .arg(status)
                .arg(Machine));
    }
    void Clear()
    {
        Run(QStringLiteral("Delete From Palett"));
        Run(QStringLiteral("Delete From Buffer"));
        Run(QStringLiteral("Delete From Maskiner"));
    }
    CellStations Places() const { return m_cell.Stations(); }

    CellSettings m_cell;
    std::unique_ptr<Query> m_stations;
    std::unique_ptr<Query> m_pallets;
    std::unique_ptr<Query> m_queue;
};

// Buffer station tag 3 holds pallet 2, the candidate, and mounting station tag 2 is where it would
// go. The rule returns the number of the pallet to send back, or 0 for none, so the expected 2 in
// the table is pallet 2's own number.
TEST_P(CellRulesTest, AFinishedPartInTheBufferGoesBackToAnEmptyMountingStation)
{
    // The three flags are automatic running, pallets synchronised and pallet system free, in the
    // order the last three cases turn them off one at a time; any one of them false gives 0.
    const BufferReturnState running{true, true, true};
    const struct
    {
        const char *why;
        BufferReturnState state;
        int mountingRow;     // 1 switched on, 0 switched off, -1 no row
        int mountingPallet;  // 0: none
        int bufferRow;
        int bufferFixture;
        int bufferStatus;
        int returned;
    } cases[] = {
        {"finished part, mounting station empty", running, 1, 0, 1, 15, PalletFinished, 2},
        {"the part is not finished", running, 1, 0, 1, 15, PalletReady, 0},
        {"aborted is no finished part", running, 1, 0, 1, 15, PalletAborted, 0},
        {"a pallet without fixture", running, 1, 0, 1, 0, PalletFinished, 0},
        {"the mounting station is taken", running, 1, 4, 1, 15, PalletFinished, 0},
        {"a switched-off mounting station shows no pallet", running, 0, 4, 1, 15, PalletFinished, 2},
        {"a mounting station without its row shows no pallet", running, -1, 4, 1, 15, PalletFinished, 2},
        {"a switched-off buffer shows nothing", running, 1, 0, 0, 15, PalletFinished, 0},
        {"a buffer without its row shows nothing", running, 1, 0, -1, 15, PalletFinished, 0},
        {"manual running", {false, true, true}, 1, 0, 1, 15, PalletFinished, 0},
        {"pallets not synchronised", {true, false, true}, 1, 0, 1, 15, PalletFinished, 0},
        {"the pallet system is busy", {true, true, false}, 1, 0, 1, 15, PalletFinished, 0},
    };
    // Each case is rebuilt from empty tables, so no row from an earlier case can block or free a
    // station in the next one.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        Clear();
        // With mountingRow -1 the mounting station gets no Buffer row at all. The cases show that
        // a missing or switched-off mounting station counts as empty, so pallet 4 standing there
        // does not stop the return.
        if (c.mountingRow >= 0)
            Station(2, c.mountingRow == 1);
        if (c.bufferRow >= 0)
            Station(3, c.bufferRow == 1);
        // The pallet that takes the mounting station is number 4, with fixture 11 and status
        // ready.
        if (c.mountingPallet)
            Pallet(c.mountingPallet, 2, 11, PalletReady);
        // The candidate is always pallet 2 at tag 3 (Buffer 23). Only its fixture and status vary:
        // fixture 0, ready or aborted each give no return.
        Pallet(2, 3, c.bufferFixture, c.bufferStatus);
        EXPECT_EQ(BufferPalletToReturn(*m_stations, *m_pallets, Places(), c.state), c.returned);
    }
}

// Places are tag 1 the spindle, tag 2 the mounting station, tag 3 the buffer and tag 4 the
// changer, as the case names show. The mounting station must be free, but only one of buffer and
// spindle needs room.
TEST_P(CellRulesTest, ToolDataAreFetchedOnlyWithRoomForThePallets)
{
    // The control's report is read in the order mounting station, buffer, spindle, as the cases
    // that set single fields to false show.
    const ControlPlaces allEmpty{true, true, true};
    const struct
    {
        const char *why;
        ControlPlaces control;
        int palletTag;   // a pallet standing at this place (0: none, -1: at another cell's station)
        int headingTag;  // a pallet at the changer heading for this place (0: none)
        int offTag;      // this place switched off (0: none)
        int toolsOk;
        ToolFetchDecision decision;
    } cases[] = {
        {"all free", allEmpty, 0, 0, 0, 0, ToolFetchDecision::Fetch},
        {"tool data loaded", allEmpty, 0, 0, 0, 1, ToolFetchDecision::AlreadyLoaded},
        {"the control reports the mounting station taken", {false, true, true}, 0, 0, 0, 0, ToolFetchDecision::MountingNotFree},
        {"a pallet at the mounting station", allEmpty, 2, 0, 0, 0, ToolFetchDecision::MountingNotFree},
        {"a pallet heading for the mounting station", allEmpty, 0, 2, 0, 0, ToolFetchDecision::MountingNotFree},
        {"the mounting station switched off", allEmpty, 0, 0, 2, 0, ToolFetchDecision::MountingNotFree},
        {"buffer taken, spindle free", allEmpty, 3, 0, 0, 0, ToolFetchDecision::Fetch},
        {"spindle taken, buffer free", allEmpty, 1, 0, 0, 0, ToolFetchDecision::Fetch},
        {"buffer and spindle reported taken", {true, false, false}, 0, 0, 0, 0, ToolFetchDecision::NoRoom},
        {"buffer reported taken, a pallet heading for the spindle", {true, false, true}, 0, 1, 0, 0, ToolFetchDecision::NoRoom},
        {"another cell's stations do not count", allEmpty, -1, 0, 0, 0, ToolFetchDecision::Fetch},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        Clear();
        // Every case gets a fresh Maskiner row for the machine, and its ToolsOK is then set from
        // the case. ToolsOK 1 with every place free gives AlreadyLoaded instead of Fetch.
        Run(MachineRowInsertSql(Machine, QStringLiteral("232501")));
        Run(QStringLiteral("Update Maskiner Set ToolsOK = %1").arg(c.toolsOk));
        // All four stations get rows, and only offTag is switched off; offTag 2 switches the
        // mounting station off and gives MountingNotFree.
        for (int tag = 1; tag <= 4; ++tag)
            Station(tag, tag != c.offTag);
        if (c.palletTag > 0)
            Pallet(5, c.palletTag, 11, PalletReady);
        // Pallet 6 stands at raw Buffer 2 with no offset and no MaskNo, so it lies outside this
        // cell's Buffer 21 to 24 and still gives Fetch.
        if (c.palletTag < 0)
            Run(QStringLiteral("Insert Into Palett (Palett, BufferNaa, BufferTil, Status) Values (6, 2, 2, 1)"));
        // Pallet 8 stands at the changer (tag 4) with BufferTil set to the heading tag. A pallet
        // heading for a place blocks it just as one standing there.
        if (c.headingTag)
            Pallet(8, 4, 11, PalletReady, c.headingTag);
        EXPECT_EQ(DecideToolFetch(*m_queue, Db(), Machine, Places(), c.control), c.decision);
    }
}

// EnsureCellRows is given station Buffer 23. It names the row from machineText ("M7: Buffer") and
// switches it on, and it creates the Maskiner row with WorkCenter from the settings and Status 2.
TEST_P(CellRulesTest, AFirstStartCreatesTheStationAndTheMachineRowsOnce)
{
    m_cell.workCenter = QStringLiteral("4711");
    ASSERT_TRUE(EnsureCellRows(*m_stations, Db(), m_cell, Offset + 3));
    EXPECT_EQ(Db().SelectText(QStringLiteral("Select Navn From Buffer Where Buffer = %1").arg(Offset + 3)), "M7: Buffer");
    EXPECT_EQ(Db().SelectInt(QStringLiteral("Select Aktiv From Buffer Where Buffer = %1").arg(Offset + 3)), 1);
    EXPECT_EQ(Db().SelectInt(QStringLiteral("Select WorkCenter From Maskiner Where MaskNo = 7")), 4711);
    EXPECT_EQ(Db().SelectInt(QStringLiteral("Select Status From Maskiner Where MaskNo = 7")), 2);

    // The rows are changed by hand before the second call. The counts stay at 1 and the changed
    // values survive, so a second start inserts nothing and overwrites nothing.
    Run(QStringLiteral("Update Buffer Set Aktiv = 0"));
    Run(QStringLiteral("Update Maskiner Set Modus = 1"));
    ASSERT_TRUE(EnsureCellRows(*m_stations, Db(), m_cell, Offset + 3));
    EXPECT_EQ(Db().SelectInt(QStringLiteral("Select Count(*) From Buffer")), 1);
    EXPECT_EQ(Db().SelectInt(QStringLiteral("Select Aktiv From Buffer")), 0) << "an existing row stays as it is";
    EXPECT_EQ(Db().SelectInt(QStringLiteral("Select Count(*) From Maskiner")), 1);
    EXPECT_EQ(Db().SelectInt(QStringLiteral("Select Modus From Maskiner")), 1);
}

// With machine number 0 only the Buffer row is written and Maskiner stays empty; the call still
// reports success.
TEST_P(CellRulesTest, WithoutAMachineNumberOnlyTheStationRowIsCreated)
{
    m_cell.machineNumber = 0;
    m_cell.machineText = QStringLiteral("X");
    ASSERT_TRUE(EnsureCellRows(*m_stations, Db(), m_cell, Offset + 1));
    EXPECT_EQ(Db().SelectInt(QStringLiteral("Select Count(*) From Buffer")), 1);
    EXPECT_EQ(Db().SelectInt(QStringLiteral("Select Count(*) From Maskiner")), 0);
}

// Runs every TEST_P of the database fixture once for each engine the macro instantiates.
ZELT_INSTANTIATE_ENGINES(CellRulesTest);

// A plain mapping of each of the four decisions to its fixed status text, with no database.
TEST(ToolFetchTexts, EachDecisionHasItsStatusText)
{
    EXPECT_EQ(ToolFetchText(ToolFetchDecision::MountingNotFree), "Innlastbuffer ikke ledig, kan ikke laste verktøydata enda");
    EXPECT_EQ(ToolFetchText(ToolFetchDecision::NoRoom), "Ikke plass til flere paletter, kan ikke laste verktøydata enda");
    EXPECT_EQ(ToolFetchText(ToolFetchDecision::AlreadyLoaded), "Verktøydata er lastet, venter på neste lasting");
    EXPECT_EQ(ToolFetchText(ToolFetchDecision::Fetch), "Nedlasting av verktøydata startet");
}

// The rules over the engines of a cell against a real cncsim: the machine of the fixture
// (5266) on stations 1 to 4, with pallet 7 in the spindle (one the control does not know,
// so that no report of its positions moves it).
class CellRulesEngineTest : public AutomationTest
{
protected:
    void SetUp() override
    {
        AutomationTest::SetUp();
        if (HasFatalFailure())
            return;
        // The rules are built over the fixture's cell, operating mode and database, and they
        // create the cell's rows at once. TheFirstStartMakesTheCellsRows checks exactly the rows
        // this call leaves.
        m_rules = std::make_unique<CellRules>(Cell(), Mode(), Db());
        m_rules->EnsureCellRows();
    }
    void TearDown() override
    {
        // The rules are released before the base teardown, which takes down the cell, mode and
        // database they were built over.
        m_rules.reset();
        AutomationTest::TearDown();
    }
    int Status(int pallet)
    {
        return SelectInt(QStringLiteral("Select Status From Palett Where Palett = %1").arg(pallet));
    }
    // The control reports its machine status; true once the report was handled.
    bool Report(int status)
    {
        // The line count is taken before the command, so only lines logged after it are searched;
        // an earlier report with the same status does not count.
        const qsizetype lines = LineCount();
        Sim(QStringLiteral("machine-status %1").arg(status));
        return WaitFor([&] {
            for (const QString &line : TextsFrom(lines)) {
                // The match includes the comma after the number, so waiting for MS=1 is not
                // satisfied by a line with MS=12.
                if (line.startsWith(QStringLiteral("Mottatt R_MACHINE_H:")) && line.contains(QStringLiteral(", MS=%1,").arg(status)))
                    return true;
            }
            return false;
        });
    }

    std::unique_ptr<CellRules> m_rules;
};

TEST_P(CellRulesEngineTest, TheFirstStartMakesTheCellsRows)
{
    // Stations 1 to 4 all exist and are switched on after the SetUp call. WorkCenter 4712 comes
    // from the fixture's settings.
    EXPECT_EQ(SelectInt(QStringLiteral("Select Count(*) From Buffer Where Buffer Between 1 And 4 And Aktiv = 1")), 4);
    EXPECT_EQ(Db().SelectText(QStringLiteral("Select Navn From Buffer Where Buffer = 4")), "M5266: Palettveksler");
    EXPECT_EQ(SelectInt(QStringLiteral("Select WorkCenter From Maskiner Where MaskNo = 5266")), 4712);
}

// In manual running no sequencer marks the start of machining: the rules mark the pallet in
// the spindle when the machine begins to run, and only then.
TEST_P(CellRulesEngineTest, AStartInManualRunningMarksTheSpindlesPalletAsMachining)
{
    const struct
    {
        const char *why;
        bool started;     // the rules run (after the start-up)
        bool automatic;
        int palletStatus;
        int statusAfter;
    } cases[] = {
        {"manual running, a ready part", true, false, PalletReady, PalletMachining},
        {"a finished part does not start again", true, false, PalletFinished, PalletFinished},
        {"automatic running leaves it to the sequencer", true, true, PalletReady, PalletReady},
        {"before the start-up has ended", false, false, PalletReady, PalletReady},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        // The idle report (1) comes first, so the running report (2) below is a start to run in
        // every case; the rules react only to that change.
        ASSERT_TRUE(Report(1));
        // Pallet 7 is placed at station 1, the spindle, with the status of the case, after the
        // idle report has been handled.
        Run(QStringLiteral("Delete From Palett"));
        Run(QStringLiteral("Insert Into Palett (Palett, BufferNaa, BufferTil, Fikstur, Individ, Status, MaskNo) "
                           "Values (7, 1, 1, 12, 3, %1, 5266)")
                .arg(c.palletStatus));
        if (c.automatic)
            Mode().SwitchToAutomatic();
        // Without Start the rules watch no reports, so even a ready part in manual running stays
        // ready.
        if (c.started)
            m_rules->Start();
        ASSERT_TRUE(Report(2));
        EXPECT_EQ(Status(7), c.statusAfter);
        // Besides the status, the marking writes the machining start time.
        if (c.statusAfter == PalletMachining)
            EXPECT_EQ(SelectInt(QStringLiteral("Select Count(*) From Palett Where Palett = 7 And MaskineringStart Is Not Null")), 1);
        // Stopping and going back to manual leaves each case with the same rules and mode as the
        // first.
        m_rules->Stop();
        Mode().SwitchToManual();
    }
}

TEST_P(CellRulesEngineTest, AMachineThatGoesOnRunningIsMarkedOnce)
{
    // Status 1 is the same value as PalletReady, as the check after the manual update shows.
    Run(QStringLiteral("Insert Into Palett (Palett, BufferNaa, BufferTil, Fikstur, Individ, Status, MaskNo) "
                       "Values (7, 1, 1, 12, 3, 1, 5266)"));
    m_rules->Start();
    ASSERT_TRUE(Report(2));
    ASSERT_EQ(Status(7), PalletMachining);
    // The operator sets the part ready again by hand while the machine still runs.
    Run(QStringLiteral("Update Palett Set Status = 1 Where Palett = 7"));
    // A second running report with no idle report in between is no new start, so the status set by
    // hand stays.
    ASSERT_TRUE(Report(2));
    EXPECT_EQ(Status(7), PalletReady) << "only a start to run counts";
    // An idle report followed by a running one is a new start, so the pallet is marked again.
    ASSERT_TRUE(Report(1));
    ASSERT_TRUE(Report(2));
    EXPECT_EQ(Status(7), PalletMachining);
}

ZELT_INSTANTIATE_ENGINES(CellRulesEngineTest);

} // namespace
} // namespace zelt::test
