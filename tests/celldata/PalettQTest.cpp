/*
 * Tests the pallet queue on the database engines. It covers which stations are occupied or
 * unavailable, the queue query check in test mode, and how priorities follow the shift and the
 * latest start. It also covers the SQL text kept for SQL Server, and the run order of ready
 * pallets with their estimated start and end. Each test adds rows through the CellStoreTest
 * helpers and opens one queue query on the internal database. That query is handed to the code
 * under test, which runs its own SQL through it and leaves that SQL behind for inspection.
 */
#include "CellTestFixture.h"

#include "DBUtil.h"
#include "FakeClock.h"
#include "PalettQ.h"
#include "ScriptedOperator.h"
#include "Util.h"

using namespace zelt;
using namespace zelt::test;

namespace {

class PalettQTest : public CellStoreTest
{
protected:
    std::unique_ptr<Query> Queue() { return OpenQueueQuery(Db().InternBase); }
    int Priority(int palett)
    {
        return Count(QStringLiteral("Select Prioritet From Palett Where Palett = ") + QString::number(palett));
    }
    // A pallet ready for the machine: at rest at station 2 (BufferNaa equal to BufferTil), status
    // 1, machine 7. Its serial and program names come from the pallet number, so pallet 5 gets S5
    // and PRG5.
    void AddReady(int palett, int priority, const QVariant &latestStart, double machiningDays)
    {
        AddPallet(palett, {{"BufferNaa", 2}, {"BufferTil", 2}, {"Status", 1}, {"Prioritet", priority},
                           {"SenesteStart", latestStart}, {"Maskineringstid", machiningDays},
                           {"SerieNr", QStringLiteral("S%1").arg(palett)}, {"FilNavn", QStringLiteral("PRG%1").arg(palett)},
                           {"MaskNo", 7}});
    }
    // Walks the run order from FirstReadyPallet through NextReadyPallet until an entry is not
    // found, keeping the pallet numbers in the order given.
    std::vector<int> RunOrderPallets(RunOrder &order, int machineStation)
    {
        std::vector<int> pallets;
        for (RunOrderEntry entry = order.FirstReadyPallet(machineStation); entry.found; entry = order.NextReadyPallet())
            pallets.push_back(entry.palett);
        return pallets;
    }
};

TEST_P(PalettQTest, OccupiedStationsCountPlacesAndDestinationsOfAllMachines)
{
    // Both BufferNaa and BufferTil of pallets with BufferNaa above 0 count, whatever MaskNo holds,
    // so pallet 2 occupies 22 and 23. Pallet 120 has BufferNaa 0, so its destination 24 is not
    // counted. Station 300 is dropped as being above 255.
    AddPallet(1, {{"BufferNaa", 21}, {"BufferTil", 21}, {"MaskNo", 7}});
    AddPallet(2, {{"BufferNaa", 22}, {"BufferTil", 23}, {"MaskNo", 7}});
    AddPallet(3, {{"BufferNaa", 31}, {"BufferTil", 31}, {"MaskNo", 8}});
    AddPallet(120, {{"BufferNaa", 0}, {"BufferTil", 24}});
    AddPallet(4, {{"BufferNaa", 300}, {"BufferTil", 300}});
    AddRow("Buffer", {{"Buffer", 24}, {"Aktiv", 0}, {"Status", 0}});
    AddRow("Buffer", {{"Buffer", 25}, {"Aktiv", 1}, {"Status", 1}});
    AddRow("Buffer", {{"Buffer", 26}, {"Aktiv", 1}, {"Status", 0}});
    auto queue = Queue();
    const OccupiedResult used = OccupiedStations(*queue, false);
    ASSERT_TRUE(used.ok);
    for (int station : {21, 22, 23, 31})
        EXPECT_TRUE(used.stations.Contains(station)) << station;
    for (int station : {0, 24, 25, 26, 300})
        EXPECT_FALSE(used.stations.Contains(station)) << station;
    EXPECT_EQ(used.stations.Count(), 4) << "stations above 255 are left out";
    EXPECT_EQ(queue->Sql(), QStringLiteral("Select * From Palett Where BufferNaa > 0"));

    // With the second argument true, the set is built from Buffer rows that are inactive or have a
    // status above 0. Here 24 is inactive and 25 has status 1, while 26 is active with status 0.
    const OccupiedResult unavailable = OccupiedStations(*queue, true);
    ASSERT_TRUE(unavailable.ok);
    EXPECT_TRUE(unavailable.stations.Contains(24));
    EXPECT_TRUE(unavailable.stations.Contains(25));
    EXPECT_FALSE(unavailable.stations.Contains(26));
    EXPECT_EQ(queue->Sql(), QStringLiteral("Select * From Buffer Where Aktiv = 0 OR Status > 0"));
}

// Without the Buffer table the pallet-only call still succeeds. The unavailable call reports
// failure but keeps the stations it had gathered from the pallets before the Buffer read failed.
TEST_P(PalettQTest, OccupiedStationsFailWhenATableCannotBeRead)
{
    AddPallet(1, {{"BufferNaa", 21}, {"BufferTil", 21}});
    Run("Drop Table Buffer");
    auto queue = Queue();
    EXPECT_TRUE(OccupiedStations(*queue, false).ok);
    const OccupiedResult partial = OccupiedStations(*queue, true);
    EXPECT_FALSE(partial.ok);
    EXPECT_TRUE(partial.stations.Contains(21)) << "the set as far as it was built";
}

// In test mode opening the queue query also checks it. A good table leaves the query open, while a
// dropped Palett table raises exactly one message to the scripted operator, with the caption
// checked below.
TEST_P(PalettQTest, QueueQueryCheckInTestMode)
{
    ScriptedOperator answers;
    SetTestMode(true);
    auto healthy = Queue();
    EXPECT_TRUE(healthy->IsOpen()) << "the check leaves the queue query open";
    Run("Drop Table Palett");
    auto broken = Queue();
    ASSERT_EQ(answers.Count(), 1);
    EXPECT_EQ(answers.Last().caption, QStringLiteral("PalettQ, åpne PalettQQuery"));
}

TEST_P(PalettQTest, PrioritiesFollowTheShiftAndTheLatestStart)
{
    // With the clock at 22:00, the cutoff these statements use is 06:00 the next morning.
    Clock().Set(QDateTime(QDate(2026, 3, 2), QTime(22, 0)));
    const QDateTime nextWeek = Now().addDays(7);
    AddPallet(1, {{"Maskineringstid", 0.2}, {"SenesteStart", nextWeek}});
    AddPallet(2, {{"Maskineringstid", 0.05}, {"SenesteStart", nextWeek}});
    AddPallet(3, {{"Maskineringstid", 0.2}, {"SenesteStart", QDateTime(QDate(2026, 3, 2), QTime(8, 0))}});
    AddPallet(4, {{"Maskineringstid", 0.05}, {"SenesteStart", QDateTime(QDate(2026, 3, 3), QTime(5, 59, 59))}});
    AddPallet(5, {{"Maskineringstid", 0.05}, {"SenesteStart", QDateTime(QDate(2026, 3, 3), QTime(6, 0))}});
    AddPallet(6, {{"Maskineringstid", 0.1}});
    // At night every pallet starts at 2, and a machining time over 0.1 days drops it to 1; by day
    // the values are 1 and 2 the other way round. A latest start before 06:00 the next morning
    // then overrides both with 0. Pallet 3 (08:00 that day) and pallet 4 (05:59:59) get 0, but
    // pallet 5 at exactly 06:00 does not. Pallet 6, at 0.1 days and without a latest start, keeps
    // the base value.
    const struct { bool day; int expected[6]; } shifts[] = {
        {false, {1, 2, 0, 0, 2, 2}},
        {true, {2, 1, 0, 0, 1, 1}},
    };
    for (const auto &shift : shifts) {
        ASSERT_TRUE(UpdatePriorities(Db().Command, shift.day));
        for (int palett = 1; palett <= 6; ++palett)
            EXPECT_EQ(Priority(palett), shift.expected[palett - 1]) << "pallet " << palett << " day " << shift.day;
    }
}

TEST(PriorityStatements, SqlServerTextIsTheClassicText)
{
    const QDateTime now(QDate(2026, 12, 31), QTime(15, 30));
    // At 15:30 on the last day of a year the 06:00 cutoff rolls into the next year, and it is
    // written day first.
    const QStringList day = PriorityStatements(SqlDialect(SqlEngine::SqlServer), true, now);
    EXPECT_EQ(day, (QStringList{"Update Palett Set Prioritet = 1", "Update Palett Set Prioritet = 2 Where Maskineringstid > 0.1",
                                "Update Palett Set Prioritet = 0 Where SenesteStart < '01.01.2027 06:00:00'"}));
    const QStringList night = PriorityStatements(SqlDialect(SqlEngine::SqlServer), false, now);
    EXPECT_EQ(night[0], "Update Palett Set Prioritet = 2");
    EXPECT_EQ(night[1], "Update Palett Set Prioritet = 1 Where Maskineringstid > 0.1");
    // The ready query keeps pallets with status 1 at rest at a station and sorts by priority, then
    // latest start, then pallet number.
    EXPECT_EQ(ReadyPalletsSql(SqlDialect(SqlEngine::SqlServer)),
              "Select * From Palett Where Status = 1 AND BufferNaa > 0 AND BufferNaa = BufferTil AND BufferNaa > 0 "
              "Order By Prioritet, SenesteStart, Palett");
}

// With no pallet in the machine the first ready pallet starts now. Its 0.125 days is 3 hours, so
// it ends 3 hours on. The next pallet starts at that end and runs 0.5 days, ending 15 hours from
// now. The text pads the pallet number to two digits and gives the duration as 03:00:00. After the
// last entry the query is closed.
TEST_P(PalettQTest, RunOrderOfAnEmptyMachineStartsNow)
{
    AddReady(5, 1, Now().addDays(1), 0.125);
    AddReady(6, 1, Now().addDays(2), 0.5);
    auto queue = Queue();
    RunOrder order(*queue);
    const RunOrderEntry first = order.FirstReadyPallet(1);
    ASSERT_TRUE(first.found);
    EXPECT_EQ(first.palett, 5);
    EXPECT_EQ(first.maskNo, 7);
    EXPECT_EQ(first.estimatedStart, Now());
    EXPECT_EQ(first.estimatedEnd, Now().addSecs(3 * 3600));
    EXPECT_EQ(first.text, "P05/SNr S5/Start 02.03.2026 10:00:00/Tid 03:00:00/Prg PRG5");
    const RunOrderEntry second = order.NextReadyPallet();
    ASSERT_TRUE(second.found);
    EXPECT_EQ(second.palett, 6);
    EXPECT_EQ(second.estimatedStart, first.estimatedEnd);
    EXPECT_EQ(second.estimatedEnd, Now().addSecs(15 * 3600));
    EXPECT_FALSE(order.NextReadyPallet().found);
    EXPECT_FALSE(queue->IsOpen());
}

// The pallet in the machine (status 2 at station 1) started an hour ago and runs 0.125 days, 3
// hours, so it ends in 2 hours. The ready pallet starts then, and its 0.25 days (6 hours) ends it
// 8 hours from now.
TEST_P(PalettQTest, RunOrderStartsAfterThePalletInTheMachine)
{
    AddPallet(1, {{"BufferNaa", 1}, {"BufferTil", 1}, {"Status", 2}, {"MaskineringStart", Now().addSecs(-3600)},
                  {"Maskineringstid", 0.125}});
    AddReady(5, 1, QVariant(), 0.25);
    auto queue = Queue();
    RunOrder order(*queue);
    const RunOrderEntry first = order.FirstReadyPallet(1);
    ASSERT_TRUE(first.found);
    EXPECT_EQ(first.estimatedStart, Now().addSecs(2 * 3600));
    EXPECT_EQ(first.estimatedEnd, Now().addSecs(8 * 3600));
}

// A machine pallet that started 5 hours ago with a 3-hour run should have ended 2 hours ago, yet
// the estimate is held at now. A machine pallet without MaskineringStart also gives now. Calling
// FirstReadyPallet again reads the table afresh, so the changed rows are seen.
TEST_P(PalettQTest, RunOrderNeverStartsInThePast)
{
    AddPallet(1, {{"BufferNaa", 1}, {"BufferTil", 1}, {"Status", 2}, {"MaskineringStart", Now().addSecs(-5 * 3600)},
                  {"Maskineringstid", 0.125}});
    AddPallet(100, {{"BufferNaa", 0}, {"BufferTil", 0}, {"Status", 1}});
    AddReady(5, 1, QVariant(), 0.25);
    auto queue = Queue();
    RunOrder order(*queue);
    EXPECT_EQ(order.FirstReadyPallet(1).estimatedStart, Now()) << "an overdue machine pallet";
    AddPallet(2, {{"BufferNaa", 1}, {"BufferTil", 1}, {"Status", 2}});
    Run("Delete From Palett Where Palett = 1");
    EXPECT_EQ(order.FirstReadyPallet(1).estimatedStart, Now()) << "a machine pallet without a start";
}

TEST_P(PalettQTest, RunOrderIsPriorityLatestStartPallet)
{
    const QDateTime soon = Now().addSecs(3600);
    const QDateTime later = Now().addDays(3);
    AddReady(9, 1, later, 0.1);
    AddReady(4, 1, soon, 0.1);
    AddReady(3, 1, later, 0.1);
    AddReady(8, 0, later, 0.1);
    AddReady(2, 2, soon, 0.1);
    AddReady(7, 1, QVariant(), 0.1);
    // Not ready or not at rest: never in the run order.
    AddPallet(11, {{"BufferNaa", 2}, {"BufferTil", 2}, {"Status", 2}, {"Prioritet", 0}});
    AddPallet(12, {{"BufferNaa", 3}, {"BufferTil", 1}, {"Status", 1}, {"Prioritet", 0}});
    AddPallet(13, {{"BufferNaa", 0}, {"BufferTil", 0}, {"Status", 1}, {"Prioritet", 0}});
    auto queue = Queue();
    RunOrder order(*queue);
    EXPECT_EQ(RunOrderPallets(order, 1), (std::vector<int>{8, 7, 4, 3, 9, 2}))
        << "a pallet without a latest start sorts first within its priority on every engine";
}

TEST_P(PalettQTest, RunOrderOnAFailedQueryFindsNothing)
{
    // The query is opened before the table is dropped, so the failure comes when the run order
    // reads, and then nothing may be found.
    auto queue = Queue();
    Run("Drop Table Palett");
    RunOrder order(*queue);
    EXPECT_FALSE(order.FirstReadyPallet(1).found);
}

ZELT_INSTANTIATE_ENGINES(PalettQTest);

} // namespace
