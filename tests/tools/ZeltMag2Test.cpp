/*
 * Tests the machine inventory functions against a cell database, once per SQL engine. The fixture
 * seeds two pallets and tool rows for machines 1 and 2. The helpers read back counts, per-tool
 * stock sums, a pallet's ToolManko and each machine's rows as strings. Most tests check that only
 * the named machine's rows change. The tests cover rebuilding from a magazine file (including
 * failure and test mode), deducting pallet needs, loading and unloading a single tool, registering
 * a program's tool needs, and the tool-change log text.
 */
#include "ZeltMag2.h"

#include "DBUtil.h"
#include "FakeClock.h"
#include "TestDatabase.h"
#include "ToolFixtures.h"
#include "ToolScan.h"
#include "Util.h"

#include <QFile>

#include <gtest/gtest.h>

namespace zelt {
namespace {

class ZeltMag2Test : public test::CellDatabaseTest
{
protected:
    void SetUp() override
    {
        CellDatabaseTest::SetUp();
        // Test mode is a shared setting. It is turned off in both SetUp and TearDown so that a
        // test which turns it on cannot leak into the next one.
        SetTestMode(false);
        // Pallet 1 carries a part for machine 1, pallet 2 one for machine 2.
        Run("Insert Into Palett (Palett, ToolManko, MaskNo) Values (1, 0, 1)");
        // Pallet 2 starts with ToolManko 3, so any change to it shows that work on machine 1
        // reached another machine's pallet.
        Run("Insert Into Palett (Palett, ToolManko, MaskNo) Values (2, 3, 2)");
        // Machine 1 holds a magazine row, a need-deduction row and a need-holder row;
        // machine 2's rows must survive everything done to machine 1.
        Run("Insert Into MaskinTools (MaskNo, TNo, DuploNo, Vekslinger, Tid, InterntTNo) Values (1, 40, 1, 9, 9, 40)");
        Run("Insert Into MaskinTools (MaskNo, TNo, DuploNo, Vekslinger) Values (1, 3, -1, -5)");
        Run("Insert Into MaskinTools (MaskNo, TNo, DuploNo, Vekslinger, Tid) Values (1, 8, 0, 0, 0)");
        Run("Insert Into MaskinTools (MaskNo, TNo, DuploNo, Vekslinger, Tid, InterntTNo) Values (2, 12, 1, 7, 7, 1)");
    }
    void TearDown() override
    {
        SetTestMode(false);
        CellDatabaseTest::TearDown();
    }

    int Count(const QString &where) { return Db().SelectInt("Select Count(*) From MaskinTools Where " + where); }
    // Sums Vekslinger over every DuploNo row of the tool. Negative deduction rows therefore offset
    // the stock: a row of 5 plus a row of -5 reads 0.
    int Stock(int maskNo, int tno)
    {
        return Db().SelectInt(QStringLiteral("Select Sum(Vekslinger) From MaskinTools Where MaskNo = %1 And TNo = %2")
                                  .arg(maskNo).arg(tno));
    }
    int Manko(int palett)
    {
        return Db().SelectInt(QStringLiteral("Select ToolManko From Palett Where Palett = %1").arg(palett));
    }
    // The rows of a machine as "TNo/DuploNo/Vekslinger/Tid/InterntTNo", ordered by TNo.
    QStringList Rows(int maskNo)
    {
        // Ordering by TNo and then DuploNo makes the list comparable with a fixed expectation,
        // whatever order the engine stores rows in.
        auto query = NewQuery(Db().InternBase,
                              QStringLiteral("Select * From MaskinTools Where MaskNo = %1 Order By TNo, DuploNo").arg(maskNo));
        QStringList rows;
        // EXPECT rather than ASSERT, because the helper must return a value. A failed open yields
        // an empty list, and the caller's comparison then fails as well.
        EXPECT_TRUE(query->Open()) << query->LastError().toStdString();
        for (query->First(); !query->Eof(); query->Next()) {
            rows << QStringLiteral("%1/%2/%3/%4/%5")
                        .arg(query->FieldInt("TNo"))
                        .arg(query->FieldInt("DuploNo"))
                        .arg(query->FieldInt("Vekslinger"))
                        .arg(query->FieldInt("Tid"))
                        .arg(query->FieldInt("InterntTNo"));
        }
        return rows;
    }

    // Sleeps are recorded here rather than waited out, which lets a test check that the rebuild
    // paused 1000 ms.
    test::FakeClock m_clock;
};

TEST_P(ZeltMag2Test, RebuildReplacesAllRowsOfTheMachine)
{
    const QString file = test::CopyToolFixture("magazine.txt", Folder());
    QString error;
    // The fixture replaces all three SetUp rows of machine 1. Machine 2's row and pallet 2's
    // ToolManko stay as they were, pallet 1's ToolManko becomes -1, and the magazine file is
    // removed afterwards.
    ASSERT_TRUE(RebuildMachineInventory(Db(), 1, file, error)) << error.toStdString();
    EXPECT_EQ(Rows(1), (QStringList{"5/1/0/30/5", "12/1/250/455/1"}));
    EXPECT_EQ(Rows(2), QStringList{"12/1/7/7/1"});
    EXPECT_EQ(Manko(1), -1);
    EXPECT_EQ(Manko(2), 3);
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(m_clock.SleptMs(), 1000);
}

TEST_P(ZeltMag2Test, UnreadableMagazineFileLeavesTheInventoryAsItWas)
{
    const QStringList before = Rows(1);
    QString error;
    // A missing file fails before anything is written: the error text is set, and both the rows
    // and every ToolManko keep their SetUp values.
    EXPECT_FALSE(RebuildMachineInventory(Db(), 1, Folder() + "/missing.txt", error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(Rows(1), before);
    EXPECT_EQ(Manko(1), 0);
    EXPECT_EQ(Manko(2), 3);
}

TEST_P(ZeltMag2Test, FailedRowWriteRollsTheWholeRebuildBack)
{
    // The database refuses tool 5, the second writable tool of the fixture.
    if (Engine() == SqlEngine::Sqlite)
        Run("Create Trigger RefuseTool5 Before Insert On MaskinTools When NEW.TNo = 5 "
            "Begin Select Raise(Abort, 'tool 5 refused'); End");
    else
        Run("Alter Table MaskinTools Add Constraint RefuseTool5 Check (TNo <> 5)");
    const QStringList before = Rows(1);
    QString error;
    EXPECT_FALSE(RebuildMachineInventory(Db(), 1, test::CopyToolFixture("magazine.txt", Folder()), error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(Rows(1), before);
    EXPECT_EQ(Manko(1), 0);
    // The connection goes on working after the rollback.
    Run("Insert Into MaskinTools (MaskNo, TNo, DuploNo, Vekslinger) Values (1, 77, 1, 1)");
    EXPECT_EQ(Count("MaskNo = 1 And TNo = 77"), 1);
}

TEST_P(ZeltMag2Test, TestModeOnlyClearsTheMachine)
{
    SetTestMode(true);
    QString error;
    // In test mode the rebuild succeeds even though the file is missing. It only deletes machine
    // 1's rows and leaves every ToolManko alone.
    ASSERT_TRUE(RebuildMachineInventory(Db(), 1, Folder() + "/missing.txt", error)) << error.toStdString();
    EXPECT_TRUE(Rows(1).isEmpty());
    EXPECT_EQ(Rows(2).size(), 1);
    EXPECT_EQ(Manko(1), 0);
    EXPECT_EQ(Manko(2), 3);
}

TEST_P(ZeltMag2Test, NeedDeductionOfThePalletInTheMachine)
{
    const QStringList program{"T3 M6", "T3 M6", "T3 M6", "T3 M6", "T3 M6", "T9 M6"};
    // Registered for machine 1, this program needs five changes of tool 3 and one of tool 9. The
    // single T3 change on the next line is registered with 2 as the last argument and must not be
    // deducted from machine 1.
    ASSERT_TRUE(RegisterProgramTools(Db(), program, 4, 1, 0, 1));
    ASSERT_TRUE(RegisterProgramTools(Db(), {"T3 M6"}, 4, 1, 0, 2));
    Run("Delete From MaskinTools Where MaskNo = 1");
    // A fresh stock of 5 of tool 3 replaces the SetUp rows. Deducting five changes gives 5 - 5 =
    // 0, and tool 9, held nowhere, ends at 0 - 1 = -1. That leaves two DuploNo -1 rows, one per
    // tool.
    Run("Insert Into MaskinTools (MaskNo, TNo, DuploNo, Vekslinger, Tid, InterntTNo) Values (1, 3, 1, 5, 0, 11)");
    ASSERT_TRUE(SubtractPalletNeeds(Db(), 1, 4, 0));
    EXPECT_EQ(Stock(1, 3), 0);
    EXPECT_EQ(Stock(1, 9), -1);
    EXPECT_EQ(Count("MaskNo = 1 And DuploNo = -1"), 2);
    EXPECT_EQ(Rows(2), QStringList{"12/1/7/7/1"});
}

TEST_P(ZeltMag2Test, SingleToolLoadReplacesItsRow)
{
    Run("Insert Into MaskinTools (MaskNo, TNo, DuploNo, Vekslinger, Tid, InterntTNo) Values (1, 44, 1, 3, 3, 7)");
    Run("Insert Into MaskinTools (MaskNo, TNo, DuploNo, Vekslinger, Tid, InterntTNo) Values (1, 44, 2, 3, 3, 8)");
    // Two duplicates of tool 44 exist. Only the DuploNo 1 row takes the fixture's Vekslinger 80
    // and Tid 125, keeping its InterntTNo 7; the DuploNo 2 row stays, so the count remains 2.
    const ToolChangeResult result = ApplyToolChange(Db(), 1, test::CopyToolFixture("tool_load.txt", Folder()));
    EXPECT_TRUE(result.valid);
    EXPECT_TRUE(result.usable);
    EXPECT_TRUE(result.errorText.isEmpty());
    EXPECT_EQ(Count("MaskNo = 1 And TNo = 44"), 2);
    EXPECT_EQ(Count("MaskNo = 1 And TNo = 44 And DuploNo = 1 And Vekslinger = 80 And Tid = 125 And InterntTNo = 7"), 1);
}

TEST_P(ZeltMag2Test, SingleToolUnloadRemovesItsRowAndItsInternalNumber)
{
    Run("Insert Into MaskinTools (MaskNo, TNo, DuploNo, Vekslinger, Tid, InterntTNo) Values (1, 44, 1, 3, 3, 20)");
    Run("Insert Into MaskinTools (MaskNo, TNo, DuploNo, Vekslinger, Tid, InterntTNo) Values (1, 45, 1, 3, 3, 7)");
    Run("Insert Into MaskinTools (MaskNo, TNo, DuploNo, Vekslinger, Tid, InterntTNo) Values (2, 46, 1, 3, 3, 7)");
    // Both tool 44 and tool 45 go from machine 1, while machine 2's row with InterntTNo 7
    // survives, so the removal is bounded by MaskNo. The three SetUp rows of machine 1 remain.
    const ToolChangeResult result = ApplyToolChange(Db(), 1, test::CopyToolFixture("tool_unload.txt", Folder()));
    EXPECT_TRUE(result.valid);
    EXPECT_FALSE(result.usable);
    EXPECT_EQ(Count("MaskNo = 1 And TNo In (44, 45)"), 0);
    EXPECT_EQ(Count("MaskNo = 2 And TNo = 46"), 1);
    EXPECT_EQ(Count("MaskNo = 1"), 3);
}

TEST_P(ZeltMag2Test, InvalidOrUnreadableSingleToolFileChangesNothing)
{
    const QStringList before = Rows(1);
    // A file that reads but does not parse gives valid false with no error text. An unreadable
    // file gives valid false with an error text, and neither writes any rows.
    ToolChangeResult result = ApplyToolChange(Db(), 1, test::CopyToolFixture("tool_invalid.txt", Folder()));
    EXPECT_FALSE(result.valid);
    EXPECT_TRUE(result.errorText.isEmpty());
    result = ApplyToolChange(Db(), 1, Folder() + "/missing.txt");
    EXPECT_FALSE(result.valid);
    EXPECT_FALSE(result.errorText.isEmpty());
    EXPECT_EQ(Rows(1), before);
}

TEST_P(ZeltMag2Test, RegisteringAProgramReplacesThePalletToolRows)
{
    // Tool 5 is changed twice: by M6 on its own line, and by L6 while it is still the current
    // tool. Tool 7 is changed once, by M06 after T7. Two rounds give the same rows, so registering
    // replaces rather than adds.
    const QStringList program{"N10 T5 M6", "N20 L6", "N30 T7", "N40 M06"};
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(RegisterProgramTools(Db(), program, 4, 1, 0, 1));
        EXPECT_EQ(Db().SelectInt("Select Count(*) From PalettTools Where Palett = 4 And MaskNo = 1"), 2);
        EXPECT_EQ(Db().SelectInt("Select Vekslinger From PalettTools Where Palett = 4 And TNo = 5"), 2);
        EXPECT_EQ(Db().SelectInt("Select Vekslinger From PalettTools Where Palett = 4 And TNo = 7"), 1);
        EXPECT_EQ(Db().SelectInt("Select Count(*) From PalettTools Where Palett = 4 And Tid = 0"), 2);
    }
    // Registering with 2 in place of 1 fills Side 2 and leaves Side 1 alone. Registering a program
    // with no changes for Side 1 then empties Side 1.
    ASSERT_TRUE(RegisterProgramTools(Db(), program, 4, 2, 0, 1));
    ASSERT_TRUE(RegisterProgramTools(Db(), {"G0 X0", "M30"}, 4, 1, 0, 1));
    EXPECT_EQ(Db().SelectInt("Select Count(*) From PalettTools Where Palett = 4 And Side = 1"), 0);
    EXPECT_EQ(Db().SelectInt("Select Count(*) From PalettTools Where Palett = 4 And Side = 2"), 2);
}

// Runs every TEST_P of this fixture once per supported SQL engine.
ZELT_INSTANTIATE_ENGINES(ZeltMag2Test);

TEST(ToolChangeLog, NamesTheOutcomeAndTheControlsFile)
{
    struct Case { bool valid; bool usable; const char *error; const char *expected; };
    // An error text replaces the file name; without one, valid and usable choose among loaded,
    // unloaded and failed.
    const Case cases[] = {
        {true, true, "", "Lastet inn verktøy: T44.TOA"},
        {true, false, "", "Lastet ut verktøy: T44.TOA"},
        {false, true, "", "Verktøyveksling feilet: T44.TOA"},
        {false, false, "Kan ikke lese /tmp/x", "Verktøyveksling: Kan ikke lese /tmp/x"},
    };
    for (const Case &c : cases) {
        const ToolChangeResult result{c.valid, c.usable, QString::fromUtf8(c.error)};
        EXPECT_EQ(ToolChangeLogText(result, "T44.TOA"), QString::fromUtf8(c.expected));
    }
}

} // namespace
} // namespace zelt
