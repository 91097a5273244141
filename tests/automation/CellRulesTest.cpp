// The cell's rules over database rows that the main window's timers and start ran: the
// return of a finished pallet from the buffer, the decision to fetch tool data, the
// cell's rows on a first start and what the start-up checks in the settings.
#include "CellRules.h"
#include "CellStart.h"

#include "BufferDB.h"
#include "CellSettings.h"
#include "DBUtil.h"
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
    CellStations Places() const { return m_cell.Stations(); }

    CellSettings m_cell;
    std::unique_ptr<Query> m_stations;
    std::unique_ptr<Query> m_pallets;
    std::unique_ptr<Query> m_queue;
};

TEST_P(CellRulesTest, AFinishedPartInTheBufferGoesBackToAnEmptyMountingStation)
{
    const BufferReturnState running{true, true, true};
    const struct
    {
        const char *why;
        BufferReturnState state;
        bool mountingActive;
        int mountingPallet;  // 0: none
        bool bufferActive;
        int bufferFixture;
        int bufferStatus;
        int returned;
    } cases[] = {
        {"finished part, mounting station empty", running, true, 0, true, 15, PalletFinished, 2},
        {"the part is not finished", running, true, 0, true, 15, PalletReady, 0},
        {"aborted is no finished part", running, true, 0, true, 15, PalletAborted, 0},
        {"a pallet without fixture", running, true, 0, true, 0, PalletFinished, 0},
        {"the mounting station is taken", running, true, 4, true, 15, PalletFinished, 0},
        {"a switched-off mounting station shows no pallet", running, false, 4, true, 15, PalletFinished, 2},
        {"a switched-off buffer shows nothing", running, true, 0, false, 15, PalletFinished, 0},
        {"manual running", {false, true, true}, true, 0, true, 15, PalletFinished, 0},
        {"pallets not synchronised", {true, false, true}, true, 0, true, 15, PalletFinished, 0},
        {"the pallet system is busy", {true, true, false}, true, 0, true, 15, PalletFinished, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        Run(QStringLiteral("Delete From Palett"));
        Run(QStringLiteral("Delete From Buffer"));
        Station(2, c.mountingActive);
        Station(3, c.bufferActive);
        if (c.mountingPallet)
            Pallet(c.mountingPallet, 2, 11, PalletReady);
        Pallet(2, 3, c.bufferFixture, c.bufferStatus);
        EXPECT_EQ(BufferPalletToReturn(*m_stations, *m_pallets, Places(), c.state), c.returned);
    }
}

TEST_P(CellRulesTest, AStationWithoutItsRowShowsNoPalletToReturn)
{
    Pallet(2, 3, 15, PalletFinished);
    EXPECT_EQ(BufferPalletToReturn(*m_stations, *m_pallets, Places(), {true, true, true}), 0);
}

TEST_P(CellRulesTest, ToolDataAreFetchedOnlyWithRoomForThePallets)
{
    const ControlPlaces allEmpty{true, true, true};
    const struct
    {
        const char *why;
        ControlPlaces control;
        int palletTag;       // a pallet standing at this place (0: none)
        int headingTag;      // a pallet at the changer heading for this place (0: none)
        int offTag;          // this place switched off (0: none)
        int toolsOk;
        ToolFetchDecision decision;
    } cases[] = {
        {"all free", allEmpty, 0, 0, 0, 0, ToolFetchDecision::Fetch},
        {"tool data loaded", allEmpty, 0, 0, 0, 1, ToolFetchDecision::AlreadyLoaded},
        {"control reports the mounting station taken", {false, true, true}, 0, 0, 0, 0, ToolFetchDecision::MountingNotFree},
        {"a pallet at the mounting station", allEmpty, 2, 0, 0, 0, ToolFetchDecision::MountingNotFree},
        {"a pallet heading for the mounting station", allEmpty, 0, 2, 0, 0, ToolFetchDecision::MountingNotFree},
        {"the mounting station switched off", allEmpty, 0, 0, 2, 0, ToolFetchDecision::MountingNotFree},
        {"buffer taken, spindle free", allEmpty, 3, 0, 0, 0, ToolFetchDecision::Fetch},
        {"spindle taken, buffer free", allEmpty, 1, 0, 0, 0, ToolFetchDecision::Fetch},
        {"buffer and spindle taken", {true, false, false}, 0, 0, 0, 0, ToolFetchDecision::NoRoom},
        {"buffer reported taken, spindle heading", {true, false, true}, 0, 1, 0, 0, ToolFetchDecision::NoRoom},
        {"another cell's stations do not count", allEmpty, -1, 0, 0, 0, ToolFetchDecision::Fetch},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        Run(QStringLiteral("Delete From Palett"));
        Run(QStringLiteral("Delete From Buffer"));
        Run(QStringLiteral("Delete From Maskiner"));
        Run(MachineRowInsertSql(Machine, QStringLiteral("232501")));
        Run(QStringLiteral("Update Maskiner Set ToolsOK = %1").arg(c.toolsOk));
        for (int tag = 1; tag <= 4; ++tag)
            Station(tag, tag != c.offTag);
        if (c.palletTag > 0)
            Pallet(5, c.palletTag, 11, PalletReady);
        if (c.palletTag < 0)
            Run(QStringLiteral("Insert Into Palett (Palett, BufferNaa, BufferTil, Status) Values (6, 2, 2, 1)"));
        if (c.headingTag)
            Pallet(8, 4, 11, PalletReady, c.headingTag);
        EXPECT_EQ(DecideToolFetch(*m_queue, Db(), Machine, Places(), c.control), c.decision);
    }
}

TEST(ToolFetchTexts, EachDecisionHasItsCaption)
{
    EXPECT_EQ(ToolFetchText(ToolFetchDecision::MountingNotFree), "Innlastbuffer ikke ledig, kan ikke laste verktøydata enda");
    EXPECT_EQ(ToolFetchText(ToolFetchDecision::NoRoom), "Ikke plass til flere paletter, kan ikke laste verktøydata enda");
    EXPECT_EQ(ToolFetchText(ToolFetchDecision::AlreadyLoaded), "Verktøydata er lastet, venter på neste lasting");
    EXPECT_EQ(ToolFetchText(ToolFetchDecision::Fetch), "Nedlasting av verktøydata startet");
}

TEST_P(CellRulesTest, AFirstStartCreatesTheStationAndTheMachineRowsOnce)
{
    m_cell.workCenter = QStringLiteral("4711");
    ASSERT_TRUE(EnsureCellRows(*m_stations, Db(), m_cell, Offset + 3));
    EXPECT_EQ(Db().SelectText(QStringLiteral("Select Navn From Buffer Where Buffer = %1").arg(Offset + 3)), "M7: Buffer");
    EXPECT_EQ(Db().SelectInt(QStringLiteral("Select Aktiv From Buffer Where Buffer = %1").arg(Offset + 3)), 1);
    EXPECT_EQ(Db().SelectInt(QStringLiteral("Select WorkCenter From Maskiner Where MaskNo = 7")), 4711);
    EXPECT_EQ(Db().SelectInt(QStringLiteral("Select Status From Maskiner Where MaskNo = 7")), 2);

    Run(QStringLiteral("Update Buffer Set Aktiv = 0"));
    Run(QStringLiteral("Update Maskiner Set Modus = 1"));
    ASSERT_TRUE(EnsureCellRows(*m_stations, Db(), m_cell, Offset + 3));
    EXPECT_EQ(Db().SelectInt(QStringLiteral("Select Count(*) From Buffer")), 1);
    EXPECT_EQ(Db().SelectInt(QStringLiteral("Select Aktiv From Buffer")), 0) << "an existing row stays as it is";
    EXPECT_EQ(Db().SelectInt(QStringLiteral("Select Count(*) From Maskiner")), 1);
    EXPECT_EQ(Db().SelectInt(QStringLiteral("Select Modus From Maskiner")), 1);
}

TEST_P(CellRulesTest, WithoutAMachineNumberOnlyTheStationRowIsCreated)
{
    m_cell.machineNumber = 0;
    m_cell.machineText = QStringLiteral("X");
    ASSERT_TRUE(EnsureCellRows(*m_stations, Db(), m_cell, Offset + 1));
    EXPECT_EQ(Db().SelectInt(QStringLiteral("Select Count(*) From Buffer")), 1);
    EXPECT_EQ(Db().SelectInt(QStringLiteral("Select Count(*) From Maskiner")), 0);
}

TEST_P(CellRulesTest, TheStartCancelsThePendingMovesOfItsOwnFourStations)
{
    Pallet(1, 1, 11, PalletReady, 3);
    Pallet(2, 4, 11, PalletReady, 2);
    Pallet(3, 0, 11, PalletReady, 2);   // the offset itself: another cell's changer
    Pallet(4, 5, 11, PalletReady, 1);   // the next cell's machine
    Pallet(120, 2, 11, PalletReady, 3); // a stored part's number
    Run(CancelPendingMovesSql(Offset));
    const auto target = [this](int pallet) {
        return Db().SelectInt(QStringLiteral("Select BufferTil - %1 From Palett Where Palett = %2").arg(Offset).arg(pallet));
    };
    EXPECT_EQ(target(1), 1);
    EXPECT_EQ(target(2), 4);
    EXPECT_EQ(target(3), 2);
    EXPECT_EQ(target(4), 1);
    EXPECT_EQ(target(120), 3);
}

ZELT_INSTANTIATE_ENGINES(CellRulesTest);

TEST(CellStartRules, TheSettingsACellCannotRunWithout)
{
    const struct
    {
        QString workCenter;
        int machine;
        QStringList missing;
    } cases[] = {
        {"232501", 7, {}},
        {"", 7, {"WorkCenter er ikke angitt"}},
        {"232501", 0, {"MaskNo er ikke angitt"}},
        {"", -1, {"WorkCenter er ikke angitt", "MaskNo er ikke angitt"}},
    };
    for (const auto &c : cases) {
        CellSettings cell;
        cell.workCenter = c.workCenter;
        cell.machineNumber = c.machine;
        EXPECT_EQ(MissingCellSettings(cell), c.missing) << c.machine;
    }
}

} // namespace
} // namespace zelt::test
