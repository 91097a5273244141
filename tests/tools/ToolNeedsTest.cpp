/*
 * Tests the tool need calculation for machine 7. MaskinTools rows serve as stock and PalettTools
 * rows as needs per pallet. Results come back through ShortfallSql, StockSql and NeedsSql, read by
 * ReadToolCounts as "TNo:Antall" texts. SetUp adds machine-8 rows that every result must ignore.
 * ShortfallTest deletes machine 7's rows before each case, so its cases run in order in one
 * database without affecting each other. The last two tests check the printed shortfall layout and
 * the day shift bounds without a database.
 */
#include "ToolNeeds.h"

#include "CellSchema.h"
#include "DBUtil.h"
#include "TestDatabase.h"
#include "ToolFixtures.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace zelt {
namespace {

// A row of MaskinTools as the inventory holds it: a magazine row (DuploNo above 0), a
// need-deduction row (DuploNo -1) or a need-holder row (DuploNo 0).
struct StockRow
{
    int tno;
    int duplo;
    // The row's Vekslinger, which is negative in a need-deduction row.
    int changes;
};

struct NeedRow
{
    int pallet;
    int tno;
    int changes;
};

struct ShortfallCase
{
    const char *name;
    std::vector<StockRow> stock;
    std::vector<NeedRow> needs;
    QList<int> pallets;
    QStringList shortfall;   // "TNo:Antall" in tool order
};

const ShortfallCase ShortfallCases[] = {
    {"TwoMagazineRowsFallShortByTen", {{12, 1, 30}, {12, 2, 20}}, {{1, 12, 60}}, {1}, {"12:10"}},
    {"TwoMagazineRowsCoverTheNeed", {{12, 1, 30}, {12, 2, 20}}, {{1, 12, 50}}, {1}, {}},
    {"ToolNotInTheMagazineLacksItsWholeNeed", {{12, 1, 30}}, {{1, 7, 4}}, {1}, {"7:4"}},
    {"NeedDeductionLeavesNoStock", {{3, 1, 5}, {3, -1, -5}}, {{1, 3, 2}}, {1}, {"3:2"}},
    // Identical rows of a tool must not each receive the need.
    {"IdenticalMagazineRowsCountTheNeedOnce", {{12, 1, 5}, {12, 1, 5}}, {{1, 12, 12}}, {1}, {"12:2"}},
    {"IdenticalDeductionRowsCountTheNeedOnce", {{3, 1, 10}, {3, -1, -2}, {3, -1, -2}}, {{1, 3, 7}}, {1}, {"3:1"}},
    {"NeedsOfSeveralPalletsAddUp", {{5, 1, 10}}, {{1, 5, 6}, {2, 5, 6}, {2, 9, 1}}, {1, 2}, {"5:2", "9:1"}},
    {"UnlistedPalletsAreLeftOut", {{5, 1, 10}}, {{1, 5, 6}, {2, 5, 6}}, {2}, {}},
    {"APalletListedTwiceCountsOnce", {{5, 1, 10}}, {{1, 5, 6}}, {1, 1}, {}},
};

class ToolNeedsTest : public test::CellDatabaseTest
{
protected:
    static constexpr int Machine = 7;

    void SetUp() override
    {
        CellDatabaseTest::SetUp();
        // Another machine's inventory and program rows must play no part.
        Run("Insert Into MaskinTools (MaskNo, TNo, DuploNo, Vekslinger, Tid) Values (8, 12, 1, 1000, 0)");
        Run("Insert Into PalettTools (Palett, Side, Nummer, MaskNo, TNo, Vekslinger, Tid) Values (1, 1, 0, 8, 7, 99, 0)");
    }

    void Stock(const StockRow &row)
    {
        // InterntTNo reuses %2, so it equals the tool number.
        Run(QStringLiteral("Insert Into MaskinTools (MaskNo, TNo, DuploNo, Vekslinger, Tid, InterntTNo) "
                           "Values (%1, %2, %3, %4, 0, %2)")
                .arg(Machine)
                .arg(row.tno)
                .arg(row.duplo)
                .arg(row.changes));
    }

    void Need(const NeedRow &row)
    {
        // Every need row has a time of 0.5, which the need-holder row's BehovTid shows later.
        Run(QStringLiteral("Insert Into PalettTools (Palett, Side, Nummer, MaskNo, TNo, Vekslinger, Tid) "
                           "Values (%1, 1, 0, %2, %3, %4, 0.5)")
                .arg(row.pallet)
                .arg(Machine)
                .arg(row.tno)
                .arg(row.changes));
    }

    QStringList List(const QString &sql)
    {
        // An empty ToolDescriptions is passed, since only numbers and counts are compared.
        ToolDescriptions none;
        std::vector<ToolCount> rows;
        QString error;
        EXPECT_TRUE(ReadToolCounts(Db().InternBase, sql, none, rows, error)) << error.toStdString();
        QStringList texts;
        for (const ToolCount &row : rows)
            texts << QStringLiteral("%1:%2").arg(row.TNo).arg(row.Antall);
        return texts;
    }

    void Calculate(const QList<int> &pallets)
    {
        QString error;
        ASSERT_TRUE(CalculateToolNeeds(Db().InternBase, Machine, pallets, error)) << error.toStdString();
    }
};

class ShortfallTest : public ToolNeedsTest
{
};

TEST_P(ShortfallTest, Cases)
{
    for (const ShortfallCase &c : ShortfallCases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no rows for machine 7, while machine 8's rows from SetUp stay in
        // place.
        Run("Delete From MaskinTools Where MaskNo = 7");
        Run("Delete From PalettTools Where MaskNo = 7");
        for (const StockRow &row : c.stock)
            Stock(row);
        for (const NeedRow &row : c.needs)
            Need(row);
        Calculate(c.pallets);
        EXPECT_EQ(List(ShortfallSql(Machine)), c.shortfall);
    }
}

TEST_P(ToolNeedsTest, RecalculatingReplacesTheNeedsOfTheLastCalculation)
{
    Stock({12, 1, 30});
    Need({1, 12, 60});
    Need({2, 4, 3});
    Calculate({1, 2});
    // Calculating twice must not double the needs: 60 against 30 still leaves 12:30, and tool 4,
    // with no stock, lacks all 3.
    Calculate({1, 2});
    EXPECT_EQ(List(ShortfallSql(Machine)), (QStringList{"4:3", "12:30"}));
    // Leaving out pallet 2 drops tool 4's need, so each calculation replaces the previous one
    // rather than adding to it.
    Calculate({1});
    EXPECT_EQ(List(ShortfallSql(Machine)), QStringList{"12:30"});
    // One need-holder row a needed tool, whatever the number of calculations.
    EXPECT_EQ(Db().SelectInt("Select Count(*) From MaskinTools Where MaskNo = 7 And DuploNo = 0"), 1);
    // Only the latest calculation's need of 60 is held for tool 12, across all of its rows.
    EXPECT_EQ(Db().SelectInt("Select Sum(BehovVekslinger) From MaskinTools Where MaskNo = 7 And TNo = 12"), 60);
    Query holder(Db().InternBase, "Select BehovTid From MaskinTools Where MaskNo = 7 And DuploNo = 0");
    ASSERT_TRUE(holder.Open()) << holder.LastError().toStdString();
    // The holder row's time is the 0.5 that Need wrote for pallet 1's row.
    EXPECT_DOUBLE_EQ(holder.FieldDouble("BehovTid"), 0.5);
    // Machine 8 gets no shortfall, and its single inventory row remains.
    EXPECT_EQ(List(ShortfallSql(8)), QStringList{});
    EXPECT_EQ(Db().SelectInt("Select Count(*) From MaskinTools Where MaskNo = 8"), 1);
}

TEST_P(ToolNeedsTest, StockAndNeedsLists)
{
    Stock({3, 1, 5});
    Stock({3, -1, -5});
    Stock({12, 1, 30});
    Stock({12, 2, 20});
    Need({1, 12, 60});
    Need({1, 3, 1});
    Need({2, 3, 2});
    // Tool 3 is left out because its deduction brings it to 0, and tool 12's two rows add up to
    // 50.
    EXPECT_EQ(List(StockSql(Machine)), QStringList{"12:50"});
    // Needs add up across the listed pallets: tool 3 needs 1 on pallet 1 and 2 on pallet 2.
    EXPECT_EQ(List(NeedsSql({1, 2}, Machine)), (QStringList{"3:3", "12:60"}));
    Calculate({1, 2});
    // The calculation adds needs, never stock.
    EXPECT_EQ(List(StockSql(Machine)), QStringList{"12:50"});
}

TEST_P(ToolNeedsTest, AFailedCalculationKeepsTheLastNeeds)
{
    Stock({12, 1, 30});
    Need({1, 12, 60});
    Calculate({1});
    // With the needs table gone, the next calculation fails, yet the shortfall from the earlier
    // run can still be read.
    Run("Drop Table PalettTools");
    QString error;
    EXPECT_FALSE(CalculateToolNeeds(Db().InternBase, Machine, {1}, error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(List(ShortfallSql(Machine)), QStringList{"12:30"});
    // An empty pallet list makes the calculation fail as well.
    EXPECT_FALSE(CalculateToolNeeds(Db().InternBase, Machine, {}, error));
}

TEST_P(ToolNeedsTest, DescriptionsComeFromTheLibraryOfTheMachine)
{
    QString error;
    ASSERT_TRUE(CreateSchema(Db().InternBase, SchemaKind::Tools, &error)) << error.toStdString();
    Run("Insert Into NomTotData (MaskNo, TNo, Description) Values (3, 12, 'Grovdreier 80')");
    Run("Insert Into NomTotData (MaskNo, TNo, Description) Values (4, 7, 'Annen maskin')");
    // Sql(3) selects only machine 3's library, so tool 7, which belongs to machine 4, gets the
    // fallback text.
    Query library(Db().InternBase, ToolDescriptions::Sql(3));
    ToolDescriptions descriptions;
    ASSERT_TRUE(descriptions.Load(library, error)) << error.toStdString();
    EXPECT_EQ(descriptions.Of(12), QStringLiteral("Grovdreier 80"));
    EXPECT_EQ(descriptions.Of(7), QStringLiteral("Verktøy ikke definert"));

    Query broken(Db().InternBase, "Select TNo, Description From NoSuchTable");
    // A failing query makes Load return false and sets an error.
    EXPECT_FALSE(descriptions.Load(broken, error));
    EXPECT_FALSE(error.isEmpty());
}

ZELT_INSTANTIATE_ENGINES(ToolNeedsTest);
ZELT_INSTANTIATE_ENGINES(ShortfallTest);

TEST(ShortfallPrint, FixedLineLayout)
{
    const QDateTime printed(QDate(2026, 3, 2), QTime(14, 5, 9));
    // As the expected lines show, tool numbers are right-aligned to end at column 16, counts end
    // at column 28, and descriptions start at column 34.
    const QStringList lines =
        ShortfallPrintLines(7, printed, {{12, 10, QStringLiteral("Grovdreier 80")}, {1234567, 5, QStringLiteral("Bor ø8")}});
    EXPECT_EQ(lines, (QStringList{
                         "        M7, manglende verktøy - 02.03.2026 14:05:09",
                         "",
                         "             TNo      Antall     Beskrivelse",
                         "        -------------------------------------------------------------",
                         "              12          10     Grovdreier 80",
                         "         1234567           5     Bor ø8",
                     }));
}

TEST(PriorityShift, DayRunsFromSixUpToThree)
{
    const struct
    {
        QTime time;
        bool day;
    } cases[] = {
        {QTime(0, 0), false}, {QTime(5, 59, 59), false}, {QTime(6, 0), true},
        {QTime(14, 59, 59), true}, {QTime(15, 0), false}, {QTime(23, 59), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsDayShift(c.time), c.day) << c.time.toString().toStdString();
}

} // namespace
} // namespace zelt
