/*
 * Tests the Palett table helpers on each engine: opening the pallet query over all rows or over
 * placed pallets only, placing a pallet at a station with its status, individual and fixture,
 * reading a station or a pallet back, finding a free storage number, and renumbering a stored
 * pallet onto a station's pallet. Placing with status 2 starts the machining times and status 3
 * ends them; both use the fixture's fake clock and the machine counters set by SetMachineTimes.
 * Several tests drop a table after the query exists, to check how each helper reports the failure.
 */
#include "CellTestFixture.h"

#include "DBUtil.h"
#include "FakeClock.h"
#include "PalettDB.h"
#include "ScriptedOperator.h"
#include "Util.h"

using namespace zelt;
using namespace zelt::test;

namespace {

class PalettDBTest : public CellStoreTest
{
protected:
    // true covers every pallet row. false keeps only pallets at a station, so a pallet at
    // BufferNaa 0 is left out, as pallet 120 shows in the first test.
    std::unique_ptr<Query> AllRows() { return OpenPalletQuery(true, Db().InternBase); }
    std::unique_ptr<Query> StationRows() { return OpenPalletQuery(false, Db().InternBase); }

    // Reads one column of one pallet's row, and gives null when the pallet has no row.
    QVariant Column(int palett, const QString &column)
    {
        return Value(QStringLiteral("Select ") + column + QStringLiteral(" From Palett Where Palett = ")
                     + QString::number(palett));
    }
    QDateTime DateColumn(int palett, const QString &column) { return ToDateTime(Column(palett, column)); }
};

TEST_P(PalettDBTest, PalletQueryCoversAllRowsOrOnlyStations)
{
    AddPallet(5, {{"BufferNaa", 2}, {"BufferTil", 2}});
    AddPallet(3, {{"BufferNaa", 1}, {"BufferTil", 1}});
    AddPallet(120, {{"BufferNaa", 0}, {"BufferTil", 0}});
    auto all = AllRows();
    auto stations = StationRows();
    // OpenPalletQuery hands the query back unopened; the caller opens it.
    EXPECT_FALSE(all->IsOpen());
    ASSERT_TRUE(all->Open());
    ASSERT_TRUE(stations->Open());
    EXPECT_EQ(all->RecordCount(), 3);
    // Pallet 5 was added before pallet 3, yet the first row is pallet 3.
    EXPECT_EQ(all->FieldInt("Palett"), 3) << "ordered by pallet";
    EXPECT_EQ(stations->RecordCount(), 2);
}

TEST_P(PalettDBTest, PalletQueryCheckInTestModeReportsFailure)
{
    ScriptedOperator answers;
    SetTestMode(true);
    auto healthy = AllRows();
    EXPECT_EQ(answers.Count(), 0);
    // Even in test mode the healthy query comes back unopened; only the broken one leads to a
    // report.
    EXPECT_FALSE(healthy->IsOpen());
    Run("Drop Table Palett");
    auto broken = StationRows();
    ASSERT_EQ(answers.Count(), 1);
    EXPECT_EQ(answers.Last().caption, QStringLiteral("PalettDB, åpne PalettQuery"));
    EXPECT_FALSE(answers.Last().text.isEmpty());
}

TEST_P(PalettDBTest, EmptyingAnEmptyStationChangesNothing)
{
    AddPallet(4, {{"BufferNaa", 2}, {"BufferTil", 2}, {"Status", 1}});
    auto query = StationRows();
    // Arguments are station, pallet, status, individual and fixture. Pallet 0 at station 3 empties
    // a station that holds nothing, which succeeds without writing anything and leaves the query
    // closed.
    EXPECT_TRUE(PlacePallet(*query, 3, 0, 1, 1, 1));
    EXPECT_EQ(Count("Select Count(*) From Palett"), 1);
    EXPECT_EQ(Column(4, "BufferNaa").toInt(), 2);
    EXPECT_FALSE(query->IsOpen());
}

TEST_P(PalettDBTest, PalletZeroSendsTheStationsPalletToStorage)
{
    AddPallet(4, {{"BufferNaa", 2}, {"BufferTil", 3}, {"Fikstur", 7}, {"Status", 1}});
    auto query = StationRows();
    // Pallet 0 means "empty the station": the pallet at station 2 gets BufferNaa 0, and no other
    // column is written.
    ASSERT_TRUE(PlacePallet(*query, 2, 0, -1, -1, -1));
    EXPECT_EQ(Column(4, "BufferNaa").toInt(), 0);
    EXPECT_EQ(Column(4, "BufferTil").toInt(), 3) << "the destination is left as it was";
    EXPECT_EQ(Column(4, "Fikstur").toInt(), 7);
    EXPECT_EQ(Column(4, "Status").toInt(), 1);
}

TEST_P(PalettDBTest, PlacingAnUnknownPalletCreatesItsRow)
{
    auto query = StationRows();
    // Pallet 8 had no row, so one is created with both BufferNaa and BufferTil set to station 22.
    ASSERT_TRUE(PlacePallet(*query, 22, 8, 0, 2, 14));
    EXPECT_EQ(Column(8, "BufferNaa").toInt(), 22);
    EXPECT_EQ(Column(8, "BufferTil").toInt(), 22);
    EXPECT_EQ(Column(8, "Status").toInt(), 0);
    EXPECT_EQ(Column(8, "Individ").toInt(), 2);
    EXPECT_EQ(Column(8, "Fikstur").toInt(), 14);
}

TEST_P(PalettDBTest, NegativeValuesLeaveFieldsUnchanged)
{
    AddPallet(6, {{"BufferNaa", 3}, {"BufferTil", 1}, {"Fikstur", 9}, {"Individ", 2}, {"Status", 4}});
    // The cases run in order on the same row, so each expected value carries what earlier cases
    // wrote. For example, the third case expects status 0 because the second case set it. A value
    // of -1 keeps the row's value.
    const struct { int status; int individual; int fixture; int expectStatus; int expectIndividual; int expectFixture; } cases[] = {
        {-1, -1, -1, 4, 2, 9},
        {0, -1, -1, 0, 2, 9},
        {-1, 0, -1, 0, 0, 9},
        {-1, -1, 0, 0, 0, 0},
        {1, 5, 11, 1, 5, 11},
    };
    auto query = AllRows();
    for (const auto &c : cases) {
        // Placing at station 2 also moves BufferTil from 1 to 2, which is why both columns are
        // expected to be 2.
        ASSERT_TRUE(PlacePallet(*query, 2, 6, c.status, c.individual, c.fixture));
        EXPECT_EQ(Column(6, "Status").toInt(), c.expectStatus);
        EXPECT_EQ(Column(6, "Individ").toInt(), c.expectIndividual);
        EXPECT_EQ(Column(6, "Fikstur").toInt(), c.expectFixture);
        EXPECT_EQ(Column(6, "BufferNaa").toInt(), 2);
        EXPECT_EQ(Column(6, "BufferTil").toInt(), 2);
    }
}

TEST_P(PalettDBTest, PalletInStorageIsMovedNotDuplicatedThroughTheStationQuery)
{
    AddPallet(9, {{"BufferNaa", 0}, {"BufferTil", 0}, {"Fikstur", 3}, {"Status", 1}});
    auto query = StationRows();
    ASSERT_TRUE(PlacePallet(*query, 2, 9, -1, -1, -1));
    EXPECT_EQ(Count("Select Count(*) From Palett Where Palett = 9"), 1);
    EXPECT_EQ(Column(9, "BufferNaa").toInt(), 2);
    EXPECT_EQ(Column(9, "Fikstur").toInt(), 3);
}

TEST_P(PalettDBTest, MachiningStartSetsTimesWaitAndPlannedTime)
{
    // The pallet was laid in 3 hours before the start, so its waiting time is 3 / 24 = 0.125 days.
    const QDateTime laidIn = Now().addSecs(-3 * 3600);
    AddPallet(2, {{"BufferNaa", 2}, {"BufferTil", 2}, {"Status", 1}, {"Maskineringstid", 0.05},
                  {"Innlagt", laidIn}, {"Stopp", 1}, {"Maskintid", 5.0}});
    auto query = AllRows();
    // Status 2 starts machining: the start time is now, the end time is the start plus the planned
    // Maskineringstid, that plan is copied to PlanlagtMaskineringstid, and Stopp is cleared.
    ASSERT_TRUE(PlacePallet(*query, 1, 2, 2, -1, -1));
    EXPECT_EQ(Column(2, "Status").toInt(), 2);
    EXPECT_EQ(DateColumn(2, "MaskineringStart"), Now());
    EXPECT_EQ(DateColumn(2, "MaskineringSlutt"), Now().addSecs(72 * 60)) << "0.05 days is 1 hour 12 minutes";
    EXPECT_NEAR(Column(2, "Liggetid").toDouble(), 0.125, 1e-9);
    EXPECT_EQ(Column(2, "Stopp").toInt(), 0);
    EXPECT_DOUBLE_EQ(Column(2, "PlanlagtMaskineringstid").toDouble(), 0.05);
    EXPECT_DOUBLE_EQ(Column(2, "Maskintid").toDouble(), 5.0) << "no counters reported yet: the row keeps its value";
}

TEST_P(PalettDBTest, MachiningStartAndEndRecordTheCounters)
{
    AddPallet(2, {{"BufferNaa", 2}, {"BufferTil", 2}, {"Status", 1}, {"Maskineringstid", 0.2}, {"Innlagt", Now()}});
    auto query = AllRows();
    // At the start of machining the counters are stored as they stand.
    SetMachineTimes(100.0, 40.0, 20.0);
    ASSERT_TRUE(PlacePallet(*query, 1, 2, 2, -1, -1));
    EXPECT_DOUBLE_EQ(Column(2, "Maskintid").toDouble(), 100.0);
    EXPECT_DOUBLE_EQ(Column(2, "Spindeltid").toDouble(), 40.0);
    EXPECT_DOUBLE_EQ(Column(2, "Aksetid").toDouble(), 20.0);

    // After 90 minutes the counters have grown by 0.5, 0.25 and 0.125. Status 3 stores these
    // differences, and Maskineringstid becomes 90 minutes, which is 1.5 / 24 days.
    Clock().Advance(90 * 60 * 1000);
    SetMachineTimes(100.5, 40.25, 20.125);
    ASSERT_TRUE(PlacePallet(*query, 2, 2, 3, -1, -1));
    EXPECT_EQ(Column(2, "Status").toInt(), 3);
    EXPECT_EQ(DateColumn(2, "MaskineringSlutt"), Now());
    EXPECT_EQ(DateColumn(2, "Innlagt"), Now()) << "waiting counts again from the end";
    EXPECT_NEAR(Column(2, "Maskineringstid").toDouble(), 1.5 / 24, 1e-9) << "the actual time replaces the planned";
    EXPECT_DOUBLE_EQ(Column(2, "PlanlagtMaskineringstid").toDouble(), 0.2);
    EXPECT_DOUBLE_EQ(Column(2, "Maskintid").toDouble(), 0.5);
    EXPECT_DOUBLE_EQ(Column(2, "Spindeltid").toDouble(), 0.25);
    EXPECT_DOUBLE_EQ(Column(2, "Aksetid").toDouble(), 0.125);
}

TEST_P(PalettDBTest, OtherStatusesLeaveTimesAndCountersAlone)
{
    const QDateTime earlier = Now().addDays(-1);
    SetMachineTimes(100.0, 40.0, 20.0);
    auto query = AllRows();
    // Statuses 0, 1 and 4 use pallets 10, 11 and 14, each starting from machining status 2, so
    // only the status column changes.
    for (int status : {0, 1, 4}) {
        AddPallet(10 + status, {{"Status", 2}, {"MaskineringStart", earlier}, {"MaskineringSlutt", earlier.addSecs(60)},
                                {"Innlagt", earlier}, {"Maskineringstid", 0.3}, {"Liggetid", 0.2}, {"Stopp", 1},
                                {"Maskintid", 7.0}, {"Spindeltid", 6.0}, {"Aksetid", 5.0}});
        const int palett = 10 + status;
        ASSERT_TRUE(PlacePallet(*query, 2, palett, status, -1, -1));
        EXPECT_EQ(Column(palett, "Status").toInt(), status);
        EXPECT_EQ(DateColumn(palett, "MaskineringStart"), earlier) << status;
        EXPECT_EQ(DateColumn(palett, "MaskineringSlutt"), earlier.addSecs(60)) << status;
        EXPECT_EQ(DateColumn(palett, "Innlagt"), earlier) << status;
        EXPECT_DOUBLE_EQ(Column(palett, "Maskineringstid").toDouble(), 0.3) << status;
        EXPECT_DOUBLE_EQ(Column(palett, "Liggetid").toDouble(), 0.2) << status;
        EXPECT_EQ(Column(palett, "Stopp").toInt(), 1) << status;
        EXPECT_DOUBLE_EQ(Column(palett, "Maskintid").toDouble(), 7.0) << status;
        EXPECT_DOUBLE_EQ(Column(palett, "Aksetid").toDouble(), 5.0) << status;
    }
}

TEST_P(PalettDBTest, MachiningStartWithoutLayingInTimeLeavesTheWaitUnknown)
{
    AddPallet(2, {{"BufferNaa", 2}, {"BufferTil", 2}, {"Status", 1}});
    auto query = AllRows();
    ASSERT_TRUE(PlacePallet(*query, 1, 2, 2, -1, -1));
    // Without an Innlagt time no wait can be worked out, so Liggetid stays null instead of being
    // set to 0.
    EXPECT_TRUE(Column(2, "Liggetid").isNull());
    EXPECT_EQ(DateColumn(2, "MaskineringSlutt"), Now()) << "no planned time: the end is the start";
}

TEST_P(PalettDBTest, FailedPostReportsFalse)
{
    // The query is built with the station filter directly, then its table is dropped. Placing a
    // real pallet and emptying a station both return false.
    auto query = NewQuery(Db().InternBase, "Select * From Palett Where BufferNaa > 0");
    Run("Drop Table Palett");
    EXPECT_FALSE(PlacePallet(*query, 1, 2, 2, -1, -1));
    EXPECT_FALSE(PlacePallet(*query, 1, 0, -1, -1, -1));
}

TEST_P(PalettDBTest, ReadStationFindsThePalletAtTheStation)
{
    AddPallet(3, {{"BufferNaa", 21}, {"BufferTil", 23}, {"Fikstur", 4}, {"Individ", 2}, {"Status", 1}});
    auto query = StationRows();
    StationContent content;
    // false leaves the query open for the next read.
    ASSERT_TRUE(ReadStation(*query, false, 21, content));
    EXPECT_TRUE(content.found);
    EXPECT_EQ(content.palett, 3);
    EXPECT_EQ(content.bufferTil, 23);
    EXPECT_EQ(content.fikstur, 4);
    EXPECT_EQ(content.individ, 2);
    EXPECT_EQ(content.status, 1);
    EXPECT_TRUE(query->IsOpen()) << "left open unless asked to close";

    ASSERT_TRUE(ReadStation(*query, true, 22, content));
    EXPECT_FALSE(content.found);
    // A station with no pallet resets the fields to 0, although the same content object still held
    // pallet 3's values.
    EXPECT_EQ(content.palett, 0);
    EXPECT_EQ(content.bufferTil, 0);
    EXPECT_FALSE(query->IsOpen());
}

TEST_P(PalettDBTest, ReadStationReportsAFailedQuery)
{
    auto query = StationRows();
    Run("Drop Table Palett");
    StationContent content;
    EXPECT_FALSE(ReadStation(*query, true, 1, content));
    EXPECT_FALSE(content.found);
    StationDetails details;
    // ReadStationDetails fails on the dropped table just as ReadStation does.
    EXPECT_FALSE(ReadStationDetails(*query, true, 1, details));
}

TEST_P(PalettDBTest, StationDetailsCarryOrderDataOrDefaultTimes)
{
    const QDateTime start = Now().addSecs(-600);
    AddPallet(3, {{"BufferNaa", 1}, {"BufferTil", 1}, {"MaskNo", 7}, {"Ordre", "1234"}, {"Operasjon", "0020"},
                  {"Material", "M-1"}, {"MaskineringStart", start}, {"MaskineringSlutt", start.addSecs(3600)},
                  {"Status", 2}, {"Fikstur", 4}});
    auto query = StationRows();
    StationDetails details;
    ASSERT_TRUE(ReadStationDetails(*query, true, 1, details));
    EXPECT_TRUE(details.found);
    EXPECT_EQ(details.palett, 3);
    EXPECT_EQ(details.maskNo, 7);
    EXPECT_EQ(details.ordre, "1234");
    EXPECT_EQ(details.operasjon, "0020");
    EXPECT_EQ(details.material, "M-1");
    EXPECT_EQ(details.maskineringStart, start);
    EXPECT_EQ(details.maskineringSlutt, start.addSecs(3600));
    EXPECT_FALSE(query->IsOpen());

    ASSERT_TRUE(ReadStationDetails(*query, false, 2, details));
    EXPECT_FALSE(details.found);
    EXPECT_EQ(details.maskNo, 0);
    EXPECT_EQ(details.individ, 0);
    EXPECT_TRUE(details.ordre.isEmpty());
    // With no pallet found, the start defaults to the fixture's now and the end to one hour after
    // it.
    EXPECT_EQ(details.maskineringStart, Now());
    EXPECT_EQ(details.maskineringSlutt, Now().addSecs(3600));
    EXPECT_TRUE(query->IsOpen());
}

TEST_P(PalettDBTest, ReadPalletAndItsProgramSeeFreshRows)
{
    QString program;
    // Twenty thousand lines, each with a non-ASCII character, check that a long Fil text is stored
    // and read back unchanged on every engine.
    for (int line = 0; line < 20000; ++line)
        program += QStringLiteral("N%1 G01 X%2 'Ø'\n").arg(line).arg(line * 0.5);
    auto query = AllRows();
    // The query is opened before the row exists. ReadPallet must still find it and closes the
    // query afterwards.
    ASSERT_TRUE(query->Open());
    AddPallet(11, {{"BufferNaa", 3}, {"BufferTil", 2}, {"Fikstur", 5}, {"Individ", 1}, {"Status", 3},
                   {"FilNavn", "PRG11"}, {"Fil", program}, {"SerieNr", "SN-9"}});
    const PalletPlace place = ReadPallet(*query, 11);
    EXPECT_TRUE(place.found) << "the query is reopened, so rows added meanwhile are seen";
    EXPECT_EQ(place.bufferNaa, 3);
    EXPECT_EQ(place.bufferTil, 2);
    EXPECT_EQ(place.fikstur, 5);
    EXPECT_EQ(place.individ, 1);
    EXPECT_EQ(place.status, 3);
    EXPECT_FALSE(query->IsOpen());
    const PalletProgram stored = ReadPalletProgram(*query, 11);
    EXPECT_TRUE(stored.found);
    EXPECT_EQ(stored.filNavn, "PRG11");
    EXPECT_EQ(stored.fil, program);
    EXPECT_EQ(stored.serieNr, "SN-9");
    // A pallet with no row gives found false from both readers.
    EXPECT_FALSE(ReadPallet(*query, 12).found);
    EXPECT_FALSE(ReadPalletProgram(*query, 12).found);
}

TEST_P(PalettDBTest, NextStorageNumberIsTheLowestFreeFrom100)
{
    auto query = AllRows();
    EXPECT_EQ(NextStorageNumber(*query), 100);
    // Pallet 5 lies below 100 and is ignored. With 100, 101 and 103 taken, the lowest free number
    // is 102.
    for (int number : {5, 100, 101, 103})
        AddPallet(number, {{"BufferNaa", 0}});
    EXPECT_EQ(NextStorageNumber(*query), 102);
    EXPECT_FALSE(query->IsOpen());
}

TEST_P(PalettDBTest, NextStorageNumberIsZeroWhenAllAreTaken)
{
    // A helper table of 100 to 255 fills every storage number with one insert-select; freeing 255
    // shows it is the highest number handed out.
    Run("Create Table Numbers (N Integer)");
    for (int number = 100; number <= 255; ++number)
        Run(QStringLiteral("Insert Into Numbers (N) Values (%1)").arg(number));
    Run("Insert Into Palett (Palett, BufferNaa, BufferTil) Select N, 0, 0 From Numbers");
    auto query = AllRows();
    EXPECT_EQ(NextStorageNumber(*query), 0);
    Run("Delete From Palett Where Palett = 255");
    EXPECT_EQ(NextStorageNumber(*query), 255);
    Run("Drop Table Palett");
    // A failed query gives 0, the same answer as a full store, so callers cannot tell the two
    // apart by the result.
    EXPECT_EQ(NextStorageNumber(*query), 0) << "a failed query gives 0";
}

TEST_P(PalettDBTest, RenumberMovesStoredRowAndRoutingOntoThePallet)
{
    // Pallet 3 sits at station 22 and pallet 140 is in storage. Pallet 7 has routing only, to
    // check that other pallets stay as they are.
    AddPallet(3, {{"BufferNaa", 22}, {"BufferTil", 22}, {"Fikstur", 1}, {"Ordre", "OLD"}});
    AddPallet(140, {{"BufferNaa", 0}, {"BufferTil", 0}, {"Fikstur", 8}, {"Ordre", "NEW"}, {"Status", 1}});
    AddRow("PalettOperasjoner", {{"Palett", 7}, {"Side", 1}, {"Nummer", 1}, {"Operasjon", 7}});
    AddRow("AlternativeMaskiner", {{"Palett", 7}, {"Side", 1}, {"Nummer", 1}, {"MaskNo", 7}});
    for (int palett : {3, 140}) {
        AddRow("PalettOperasjoner", {{"Palett", palett}, {"Side", 1}, {"Nummer", 1}, {"Operasjon", palett}});
        AddRow("AlternativeMaskiner", {{"Palett", palett}, {"Side", 1}, {"Nummer", 1}, {"MaskNo", 7}});
        AddRow("PalettTools", {{"Palett", palett}, {"Side", 1}, {"Nummer", 1}, {"TNo", palett}});
    }
    // Arguments are the station's pallet, the stored pallet and the station. Pallet 140's row and
    // routing move onto pallet 3 at station 22, pallet 3's old routing is replaced, and
    // PalettTools rows are not moved.
    ASSERT_TRUE(RenumberPallet(3, 140, 22));
    EXPECT_EQ(Count("Select Count(*) From Palett"), 1);
    EXPECT_EQ(Value("Select Ordre From Palett Where Palett = 3").toString(), "NEW");
    EXPECT_EQ(Count("Select Fikstur From Palett Where Palett = 3"), 8);
    EXPECT_EQ(Count("Select BufferNaa From Palett Where Palett = 3"), 22);
    EXPECT_EQ(Count("Select BufferTil From Palett Where Palett = 3"), 22);
    EXPECT_EQ(Count("Select Count(*) From PalettOperasjoner Where Palett = 3"), 1);
    EXPECT_EQ(Count("Select Operasjon From PalettOperasjoner Where Palett = 3"), 140);
    EXPECT_EQ(Count("Select Count(*) From PalettOperasjoner Where Palett = 140"), 0);
    EXPECT_EQ(Count("Select Count(*) From AlternativeMaskiner Where Palett = 3"), 1);
    EXPECT_EQ(Count("Select Count(*) From AlternativeMaskiner Where Palett = 140"), 0);
    EXPECT_EQ(Count("Select Count(*) From PalettTools Where Palett = 140"), 1) << "tool rows stay where they were";
    EXPECT_EQ(Count("Select Count(*) From PalettTools Where Palett = 3"), 1);
    EXPECT_EQ(Count("Select Count(*) From PalettOperasjoner Where Palett = 7"), 1) << "other pallets' routing stays";
    EXPECT_EQ(Count("Select Count(*) From AlternativeMaskiner Where Palett = 7"), 1);
}

TEST_P(PalettDBTest, RenumberReportsAFailedStatement)
{
    AddPallet(140, {{"BufferNaa", 0}, {"Ordre", "NEW"}});
    AddRow("PalettOperasjoner", {{"Palett", 140}, {"Side", 1}, {"Nummer", 1}});
    // With AlternativeMaskiner gone, RenumberPallet returns false, yet the pallet row and its
    // operations are still moved.
    Run("Drop Table AlternativeMaskiner");
    EXPECT_FALSE(RenumberPallet(3, 140, 22)) << "the first delete failed";
    EXPECT_EQ(Count("Select Count(*) From Palett Where Palett = 3"), 1) << "the later statements still ran";
    EXPECT_EQ(Count("Select Count(*) From PalettOperasjoner Where Palett = 3"), 1);
}

ZELT_INSTANTIATE_ENGINES(PalettDBTest);

} // namespace
