/*
 * Tests the production updates on a pallet row: starting machining, restarting its clock, marking
 * a stop, finishing machining and logging the finished run into Produsert. Each update is guarded
 * by the pallet's Status. A call on a pallet in the wrong state still returns true but changes
 * nothing. Times written by the server are compared with the server's own clock, read just before
 * the statement, and durations are in days.
 */
#include "CellTestFixture.h"

#include "DBUtil.h"
#include "ProdDB.h"

using namespace zelt;
using namespace zelt::test;

namespace {

// GetDate() is the server's clock on PostgreSQL: times it writes are compared with the
// server's own "now" read around the statement, within a few seconds.
constexpr double ToleranceDays = 5.0 / 86400.0;
// The same five seconds as ToleranceDays, used by ExpectNear for date-times.
constexpr qint64 ToleranceSeconds = 5;

class ProdDBTest : public CellStoreTest
{
protected:
    QVariant Column(int palett, const QString &column)
    {
        return Value(QStringLiteral("Select ") + column + QStringLiteral(" From Palett Where Palett = ")
                     + QString::number(palett));
    }

    // Fails at once on an invalid time, then allows up to ToleranceSeconds either way. The ISO
    // texts of both times go into the failure message.
    void ExpectNear(const QDateTime &actual, const QDateTime &expected)
    {
        ASSERT_TRUE(actual.isValid());
        EXPECT_LE(qAbs(actual.secsTo(expected)), ToleranceSeconds)
            << actual.toString(Qt::ISODate).toStdString() << " vs " << expected.toString(Qt::ISODate).toStdString();
    }

    // A pallet in the machine with a complete order, machining for two hours so far.
    void AddMachiningPallet(int palett, int status, const QVariant &maskNo, const QVariant &ordre)
    {
        // Times are based on the server's clock, so the two hours of machining so far match what
        // GetDate() on the server sees.
        const QDateTime serverNow = ServerNow();
        AddPallet(palett, {{"BufferNaa", 1}, {"BufferTil", 1}, {"Status", status}, {"MaskNo", maskNo}, {"Ordre", ordre},
                           {"Operasjon", "0010"}, {"Material", "MAT"}, {"SerieNr", "SN1"}, {"Stopp", 0},
                           {"MaskineringStart", serverNow.addSecs(-2 * 3600)}, {"MaskineringSlutt", serverNow.addSecs(3600)},
                           {"Maskineringstid", 0.125}, {"PlanlagtMaskineringstid", 0.125}, {"Liggetid", 0.5},
                           {"Innlagt", serverNow.addDays(-1)}, {"Maskintid", 1.0}, {"Spindeltid", 0.5}, {"Aksetid", 0.25}});
    }
};

TEST(ProdStatements, SqlServerTextIsTheClassicText)
{
    const SqlDialect sqlServer(SqlEngine::SqlServer);
    // Start sets status 2 and the start time, and stores Liggetid as now minus Innlagt, but only
    // from status 1. Restart does the same without touching the status. Finish sets status 3, the
    // end and the run time, but only from status 2.
    EXPECT_EQ(StartMachiningStatement(sqlServer, 12),
              "Update Palett Set Status = 2, MaskineringStart = GetDate(), Liggetid = GetDate() - Innlagt "
              "Where Palett = 12 And Status = 1");
    EXPECT_EQ(RestartMachiningClockStatement(sqlServer, 12),
              "Update Palett Set MaskineringStart = GetDate(), Liggetid = GetDate() - Innlagt Where Palett = 12 And Status = 1");
    EXPECT_EQ(FinishMachiningStatement(sqlServer, 12),
              "Update Palett Set Status = 3, MaskineringSlutt = GetDate(), Maskineringstid = GetDate() - MaskineringStart "
              "Where Palett = 12 And Status = 2");
}

TEST_P(ProdDBTest, StartMachiningOnlyFromReady)
{
    // Pallet 1 was put in 2 hours ago, so Liggetid is 2/24 of a day. Pallet 2 is in status 0: the
    // call returns true but leaves it untouched.
    const QDateTime serverNow = ServerNow();
    AddPallet(1, {{"Status", 1}, {"Innlagt", serverNow.addSecs(-2 * 3600)}});
    AddPallet(2, {{"Status", 0}, {"Innlagt", serverNow.addSecs(-2 * 3600)}});
    ASSERT_TRUE(StartMachining(1));
    ASSERT_TRUE(StartMachining(2));
    EXPECT_EQ(Column(1, "Status").toInt(), 2);
    ExpectNear(ToDateTime(Column(1, "MaskineringStart")), serverNow);
    EXPECT_NEAR(Column(1, "Liggetid").toDouble(), 2.0 / 24, ToleranceDays);
    EXPECT_EQ(Column(2, "Status").toInt(), 0);
    EXPECT_TRUE(Column(2, "MaskineringStart").isNull());
}

TEST_P(ProdDBTest, RestartMachiningClockKeepsTheStatus)
{
    const QDateTime serverNow = ServerNow();
    // Six hours since Innlagt is 0.25 days. Pallet 2, in status 2, does not match the guard and is
    // not restarted.
    AddPallet(1, {{"Status", 1}, {"Innlagt", serverNow.addSecs(-6 * 3600)}});
    AddPallet(2, {{"Status", 2}, {"Innlagt", serverNow.addSecs(-6 * 3600)}});
    ASSERT_TRUE(RestartMachiningClock(1));
    ASSERT_TRUE(RestartMachiningClock(2));
    EXPECT_EQ(Column(1, "Status").toInt(), 1);
    ExpectNear(ToDateTime(Column(1, "MaskineringStart")), serverNow);
    EXPECT_NEAR(Column(1, "Liggetid").toDouble(), 0.25, ToleranceDays);
    EXPECT_TRUE(Column(2, "MaskineringStart").isNull()) << "only a ready pallet restarts its clock";
}

TEST_P(ProdDBTest, MarkStoppedSetsStopp)
{
    AddPallet(1, {{"Stopp", 0}});
    AddPallet(2, {{"Stopp", 0}});
    ASSERT_TRUE(MarkStopped(1));
    EXPECT_EQ(Column(1, "Stopp").toInt(), 1);
    EXPECT_EQ(Column(2, "Stopp").toInt(), 0);
}

TEST_P(ProdDBTest, FinishMachiningEndsTheRunAndLogsItOnce)
{
    // Pallet 4 started two hours ago, so finishing it gives Maskineringstid 2/24 days. The run is
    // then logged, and after that MaskineringStart is moved onto the end time.
    AddMachiningPallet(4, 2, 7, "100200");
    const QDateTime serverNow = ServerNow();
    ASSERT_TRUE(FinishMachining(4));
    EXPECT_EQ(Column(4, "Status").toInt(), 3);
    const QDateTime end = ToDateTime(Column(4, "MaskineringSlutt"));
    ExpectNear(end, serverNow);
    EXPECT_NEAR(Column(4, "Maskineringstid").toDouble(), 2.0 / 24, ToleranceDays);
    EXPECT_EQ(ToDateTime(Column(4, "MaskineringStart")), end) << "the start moves onto the end once logged";

    // The log row copies the order fields and the figures from the pallet. Its MaskineringStart is
    // the value from before the start was moved.
    ASSERT_EQ(Count("Select Count(*) From Produsert"), 1);
    Query logged(Db().InternBase, "Select * From Produsert");
    ASSERT_TRUE(logged.Open());
    EXPECT_EQ(logged.FieldInt("MaskNo"), 7);
    EXPECT_EQ(logged.FieldText("Ordre"), "100200");
    EXPECT_EQ(logged.FieldText("Operasjon"), "0010");
    EXPECT_EQ(logged.FieldText("Material"), "MAT");
    EXPECT_EQ(logged.FieldText("SerieNr"), "SN1");
    EXPECT_EQ(logged.FieldDateTime("MaskineringSlutt"), end);
    ExpectNear(logged.FieldDateTime("MaskineringStart"), serverNow.addSecs(-2 * 3600));
    EXPECT_NEAR(logged.FieldDouble("Maskineringstid"), 2.0 / 24, ToleranceDays);
    EXPECT_DOUBLE_EQ(logged.FieldDouble("PlanlagtMaskineringstid"), 0.125);
    EXPECT_DOUBLE_EQ(logged.FieldDouble("Liggetid"), 0.5);
    EXPECT_DOUBLE_EQ(logged.FieldDouble("Maskintid"), 1.0);
    EXPECT_DOUBLE_EQ(logged.FieldDouble("Spindeltid"), 0.5);
    EXPECT_DOUBLE_EQ(logged.FieldDouble("Aksetid"), 0.25);
    EXPECT_EQ(logged.FieldInt("Stopp"), 0);

    // A second call finds status 3, so the guarded update matches nothing and no second log row is
    // written.
    ASSERT_TRUE(FinishMachining(4));
    EXPECT_EQ(Count("Select Count(*) From Produsert"), 1) << "a finished pallet is not logged twice";
}

TEST_P(ProdDBTest, FinishMachiningLeavesOtherStatusesUntouched)
{
    // Pallets 9 to 14 take every status from -1 to 4 except 2. Finishing any of them changes
    // neither status, end nor run time, and logs nothing.
    for (int status : {-1, 0, 1, 3, 4})
        AddMachiningPallet(10 + status, status, 7, "100200");
    for (int status : {-1, 0, 1, 3, 4}) {
        const int palett = 10 + status;
        const QVariant endBefore = Column(palett, "MaskineringSlutt");
        ASSERT_TRUE(FinishMachining(palett));
        EXPECT_EQ(Column(palett, "Status").toInt(), status);
        EXPECT_EQ(ToDateTime(Column(palett, "MaskineringSlutt")), ToDateTime(endBefore)) << status;
        EXPECT_DOUBLE_EQ(Column(palett, "Maskineringstid").toDouble(), 0.125) << status;
    }
    EXPECT_EQ(Count("Select Count(*) From Produsert"), 0);
    ASSERT_TRUE(FinishMachining(99)) << "an unknown pallet does nothing";
    EXPECT_EQ(Count("Select Count(*) From Produsert"), 0);
}

TEST_P(ProdDBTest, OnlyPlannedOrdersAreLogged)
{
    // Machine 0, a missing order or a missing machine each keep the run out of the log, though the
    // finish itself still sets status 3.
    AddMachiningPallet(1, 2, 0, "100200");
    AddMachiningPallet(2, 2, 7, QVariant());
    AddMachiningPallet(3, 2, QVariant(), "100200");
    for (int palett : {1, 2, 3}) {
        ASSERT_TRUE(FinishMachining(palett));
        EXPECT_EQ(Column(palett, "Status").toInt(), 3) << palett;
    }
    EXPECT_EQ(Count("Select Count(*) From Produsert"), 0);
}

TEST_P(ProdDBTest, LogProducedCopiesTheRowAndMovesTheStart)
{
    // LogProduced works on a pallet already in status 3: it copies the row and moves
    // MaskineringStart onto MaskineringSlutt.
    AddMachiningPallet(5, 3, 7, "1");
    const QDateTime end = ToDateTime(Column(5, "MaskineringSlutt"));
    ASSERT_TRUE(LogProduced(5));
    EXPECT_EQ(Count("Select Count(*) From Produsert Where Ordre = '1'"), 1);
    EXPECT_EQ(ToDateTime(Column(5, "MaskineringStart")), end);
}

TEST_P(ProdDBTest, FailedLogInsertKeepsTheStart)
{
    AddMachiningPallet(5, 3, 7, "1");
    const QDateTime start = ToDateTime(Column(5, "MaskineringStart"));
    // With Produsert gone the insert fails, LogProduced returns false and the start is not moved,
    // so moving the start depends on the insert succeeding.
    Run("Drop Table Produsert");
    EXPECT_FALSE(LogProduced(5));
    EXPECT_EQ(ToDateTime(Column(5, "MaskineringStart")), start);
}

ZELT_INSTANTIATE_ENGINES(ProdDBTest);

} // namespace
