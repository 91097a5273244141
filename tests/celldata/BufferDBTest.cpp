/*
 * Tests the Buffer table helpers on each engine: opening the station query with or without a
 * failure report, creating station rows only where they are missing, reading a station's active
 * flag and status, and writing one of the two. Each test keeps one query object across calls, and
 * the close flag passed to ReadBuffer decides whether the query is still open afterwards.
 */
#include "CellTestFixture.h"

#include "BufferDB.h"
#include "DBUtil.h"
#include "ScriptedOperator.h"
#include "Util.h"

using namespace zelt;
using namespace zelt::test;

namespace {

class BufferDBTest : public CellStoreTest
{
protected:
    // true asks OpenBufferQuery to report a failed opening; the test-mode test below shows what
    // this flag changes.
    std::unique_ptr<Query> Stations() { return OpenBufferQuery(Db().InternBase, true); }
};

TEST_P(BufferDBTest, EnsureBufferCreatesMissingRowsOnly)
{
    auto query = Stations();
    ASSERT_TRUE(EnsureBuffer(*query, 21, 7, "M7: Maskinspindel", true));
    ASSERT_TRUE(EnsureBuffer(*query, 22, 0, "M7: Monteringsstasjon", false));
    // Station 21 already exists, so this call changes neither its name, its machine nor its active
    // flag.
    ASSERT_TRUE(EnsureBuffer(*query, 21, 8, "other", false));
    EXPECT_EQ(Count("Select Count(*) From Buffer"), 2);
    EXPECT_EQ(Value("Select Navn From Buffer Where Buffer = 21").toString(), "M7: Maskinspindel");
    EXPECT_EQ(Count("Select Aktiv From Buffer Where Buffer = 21"), 1);
    EXPECT_EQ(Count("Select MaskNo From Buffer Where Buffer = 21"), 7);
    EXPECT_EQ(Count("Select Aktiv From Buffer Where Buffer = 22"), 0);
    // Machine number 0 is stored as null, not as 0.
    EXPECT_TRUE(Value("Select MaskNo From Buffer Where Buffer = 22").isNull());
}

TEST_P(BufferDBTest, StationIsActiveOnlyWithAktivOne)
{
    AddRow("Buffer", {{"Buffer", 1}, {"Aktiv", 1}, {"Status", 0}});
    AddRow("Buffer", {{"Buffer", 2}, {"Aktiv", 2}, {"Status", 3}});
    AddRow("Buffer", {{"Buffer", 3}});
    auto query = Stations();
    // Only Aktiv 1 counts as active. Aktiv 2 and a row with no Aktiv are both inactive, and a
    // station with no row reads found false with status 0.
    const struct { int station; bool found; bool active; int status; } cases[] = {
        {1, true, true, 0}, {2, true, false, 3}, {3, true, false, 0}, {4, false, false, 0},
    };
    for (const auto &c : cases) {
        BufferState state;
        ASSERT_TRUE(ReadBuffer(*query, false, c.station, state));
        EXPECT_EQ(state.found, c.found) << c.station;
        EXPECT_EQ(state.active, c.active) << c.station;
        EXPECT_EQ(state.status, c.status) << c.station;
    }
    EXPECT_TRUE(query->IsOpen());
    BufferState state;
    // true closes the query after the read.
    ASSERT_TRUE(ReadBuffer(*query, true, 1, state));
    EXPECT_FALSE(query->IsOpen());
}

TEST_P(BufferDBTest, SetBufferStateChangesEitherAktivOrStatus)
{
    AddRow("Buffer", {{"Buffer", 3}, {"Aktiv", 1}, {"Status", 0}});
    auto query = Stations();
    // A status of -1 writes only Aktiv. Once a status is given, only Status is written, and the
    // active argument is ignored.
    ASSERT_TRUE(SetBufferState(*query, 3, false, -1));
    EXPECT_EQ(Count("Select Aktiv From Buffer Where Buffer = 3"), 0);
    EXPECT_EQ(Count("Select Status From Buffer Where Buffer = 3"), 0);
    ASSERT_TRUE(SetBufferState(*query, 3, true, 2));
    EXPECT_EQ(Count("Select Aktiv From Buffer Where Buffer = 3"), 0) << "a status change leaves Aktiv alone";
    EXPECT_EQ(Count("Select Status From Buffer Where Buffer = 3"), 2);
    EXPECT_FALSE(SetBufferState(*query, 4, true, -1)) << "no row, nothing written";
    EXPECT_EQ(Count("Select Count(*) From Buffer"), 1);
}

TEST_P(BufferDBTest, CheckOpeningInTestModeReportsFailure)
{
    ScriptedOperator answers;
    SetTestMode(true);
    auto healthy = Stations();
    EXPECT_EQ(answers.Count(), 0);
    Run("Drop Table Buffer");
    // false shows nothing when the opening fails, even in test mode.
    auto quiet = OpenBufferQuery(Db().InternBase, false);
    EXPECT_EQ(answers.Count(), 0) << "without the report flag nothing is shown";
    auto broken = Stations();
    ASSERT_EQ(answers.Count(), 1);
    EXPECT_EQ(answers.Last().caption, QStringLiteral("BufferDB, åpne BufferQuery"));
    BufferState state;
    // On the broken query both reading and creating report false, and neither touches the table.
    EXPECT_FALSE(ReadBuffer(*broken, true, 1, state));
    EXPECT_FALSE(EnsureBuffer(*broken, 1, 7, "x", true));
}

ZELT_INSTANTIATE_ENGINES(BufferDBTest);

} // namespace
