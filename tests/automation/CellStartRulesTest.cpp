// What the cell's start-up decides over the settings and the database rows: the settings a
// cell cannot run without and the pending moves a restart voids. The comparison with the
// control runs against the real control simulator in the start-up tests of the windows and
// of the supervisor without windows.
#include "CellStart.h"

#include "DBUtil.h"
#include "Telegram.h"
#include "TestDatabase.h"

#include <gtest/gtest.h>

namespace zelt::test {
namespace {

constexpr int Offset = 20;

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

TEST(CellStartRules, AChipCountsAsReadWithAFixtureAndAnIndividualBelowTheUnreadValue)
{
    EXPECT_TRUE(ChipRead(12, 1));
    EXPECT_FALSE(ChipRead(0, 1));
    EXPECT_FALSE(ChipRead(12, 0));
    EXPECT_FALSE(ChipRead(99999999, 1)) << "the value of a chip that was not read";
}

using CellStartRowsTest = CellDatabaseTest;

TEST_P(CellStartRowsTest, TheStartCancelsThePendingMovesOfItsOwnFourStations)
{
    const auto pallet = [this](int number, int tag, int toTag) {
        Run(QStringLiteral("Insert Into Palett (Palett, BufferNaa, BufferTil, Fikstur, Individ, Status, MaskNo) "
                           "Values (%1, %2, %3, 11, 1, 1, 7)")
                .arg(number)
                .arg(Offset + tag)
                .arg(Offset + toTag));
    };
    pallet(1, 1, 3);
    pallet(2, 4, 2);
    pallet(3, 0, 2);   // the offset itself: another cell's changer
    pallet(4, 5, 1);   // the next cell's machine
    pallet(120, 2, 3); // a stored part's number
    Run(CancelPendingMovesSql(Offset));
    const auto target = [this](int number) {
        return Db().SelectInt(QStringLiteral("Select BufferTil - %1 From Palett Where Palett = %2").arg(Offset).arg(number));
    };
    EXPECT_EQ(target(1), 1);
    EXPECT_EQ(target(2), 4);
    EXPECT_EQ(target(3), 2);
    EXPECT_EQ(target(4), 1);
    EXPECT_EQ(target(120), 3);
}

ZELT_INSTANTIATE_ENGINES(CellStartRowsTest);

} // namespace
} // namespace zelt::test
