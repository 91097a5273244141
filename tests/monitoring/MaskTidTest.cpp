/*
 * Tests the machine-time logging functions against a test database, once for each parameter the
 * fixture is instantiated with. A fake clock is installed in SetUp and removed in TearDown, so
 * "now" stays at T0 and moves only when a test advances it. This lets start and end times be
 * compared exactly. Each test writes through the functions under test and reads the rows back
 * through Periods or ActiveMessages, which filter by machine number. Rows for machine 8 check that
 * the functions touch only the machine they are given.
 */
#include "MaskTid.h"

#include "DBUtil.h"
#include "FakeClock.h"
#include "TestDatabase.h"

#include <QDateTime>

namespace zelt::test {
namespace {

constexpr int Machine = 7;

// T0 falls on a whole minute, so the truncation to whole seconds checked below gives predictable
// times.
const QDateTime T0(QDate(2026, 3, 2), QTime(10, 0));

// One row of a period table as read back.
struct Period
{
    QDateTime start;
    QDateTime slutt;
    // Tid is a fraction of a day: the tests compare 90 s with 90 / 86400.
    double tid = 0;
    QString driftsstatus;
    QString beskrivelse;
    QString spesifikasjon;
    // Modus and Status are read only from tables that have no Driftsstatus column, so they stay 0
    // for MaskinTid rows.
    int modus = 0;
    int status = 0;
};

class MaskTidTest : public CellDatabaseTest
{
protected:
    void SetUp() override
    {
        CellDatabaseTest::SetUp();
        // TearDown clears the clock before the base teardown, so no clock pointer outlives
        // m_clock, which is destroyed with the fixture.
        SetAppClock(&m_clock);
    }
    void TearDown() override
    {
        SetAppClock(nullptr);
        CellDatabaseTest::TearDown();
    }

    Connection &Conn() { return Db().InternBase; }

    std::vector<Period> Periods(const QString &table, int machine = Machine)
    {
        std::vector<Period> periods;
        // Ordering by Start makes index 0 the earliest period and back() the one still open.
        auto query = NewQuery(Conn(), QStringLiteral("Select * From %1 Where MaskNo = %2 Order By Start").arg(table).arg(machine));
        EXPECT_TRUE(query->Open()) << query->LastError().toStdString();
        for (; !query->Eof(); query->Next()) {
            Period p;
            p.start = query->FieldDateTime("Start");
            // A null Slutt becomes an invalid QDateTime, so tests can test for an open period with
            // isValid.
            p.slutt = query->IsNull("Slutt") ? QDateTime() : query->FieldDateTime("Slutt");
            p.tid = query->FieldDouble("Tid");
            // The presence of Driftsstatus decides which column set is read, so one helper serves
            // both MaskinTid and MaskinTilstand.
            if (query->HasField("Driftsstatus")) {
                p.driftsstatus = query->FieldText("Driftsstatus");
                p.beskrivelse = query->FieldText("Beskrivelse");
                p.spesifikasjon = query->FieldText("Spesifikasjon");
            } else {
                p.modus = query->FieldInt("Modus");
                p.status = query->FieldInt("Status");
            }
            periods.push_back(p);
        }
        return periods;
    }

    std::map<QString, QDateTime> ActiveMessages(int machine = Machine)
    {
        std::map<QString, QDateTime> messages;
        auto query = NewQuery(Conn(), QStringLiteral("Select * From AktiveMeldinger Where MaskNo = %1").arg(machine));
        EXPECT_TRUE(query->Open());
        for (; !query->Eof(); query->Next())
            messages[query->FieldText("Melding")] = query->FieldDateTime("Dato");
        return messages;
    }

    FakeClock m_clock{T0};
};

TEST_P(MaskTidTest, SuccessivePeriodsJoinWithoutGap)
{
    ASSERT_TRUE(LogOperatingState(Conn(), Machine, "I drift", "Automatisk kjøring", "Venter på truck"));
    // 90 000 ms is 90 s, so the first period closes at T0+90 s with Tid 90 / 86400 ≈ 0.00104.
    m_clock.Advance(90'000);
    ASSERT_TRUE(LogOperatingState(Conn(), Machine, "Stopp", "Planlagt vedlikehold", QString()));

    const auto periods = Periods("MaskinTid");
    ASSERT_EQ(periods.size(), 2u);
    EXPECT_EQ(periods[0].start, T0);
    EXPECT_EQ(periods[0].slutt, periods[1].start);
    EXPECT_NEAR(periods[0].tid, 90.0 / 86400.0, 1e-9);
    EXPECT_EQ(periods[0].spesifikasjon, "Venter på truck");
    EXPECT_FALSE(periods[1].slutt.isValid());
    EXPECT_EQ(periods[1].driftsstatus, "Stopp");
    // Without a Spesifikasjon the description stands in for it.
    EXPECT_EQ(periods[1].spesifikasjon, "Planlagt vedlikehold");
}

TEST_P(MaskTidTest, PeriodsStartOnWholeSeconds)
{
    // At 1.7 s the start is stored as T0+1, and at 2.3 s as T0+2. Starts are therefore cut down to
    // the whole second, not rounded up.
    m_clock.Advance(1'700);
    ASSERT_TRUE(LogOperatingState(Conn(), Machine, "I drift", "Testing", QString()));
    m_clock.Advance(600);
    ASSERT_TRUE(LogOperatingState(Conn(), Machine, "I drift", "Testing", QString()));
    const auto periods = Periods("MaskinTid");
    ASSERT_EQ(periods.size(), 2u);
    EXPECT_EQ(periods[0].start, T0.addSecs(1));
    EXPECT_EQ(periods[0].slutt, T0.addSecs(2));
    EXPECT_EQ(periods[1].start, T0.addSecs(2));
}

TEST_P(MaskTidTest, AllOpenPeriodsAreClosedAndOtherMachinesLeftAlone)
{
    // These rows have no Slutt, so machine 7 starts with two open periods, 600 s and 300 s old.
    Run("Insert Into MaskinTid (MaskNo, Start, Driftsstatus, Beskrivelse, Spesifikasjon) Values (7, "
        + Db().Dialect().DateTime(T0.addSecs(-600)) + ", 'I drift', 'Testing', 'a')");
    Run("Insert Into MaskinTid (MaskNo, Start, Driftsstatus, Beskrivelse, Spesifikasjon) Values (7, "
        + Db().Dialect().DateTime(T0.addSecs(-300)) + ", 'I drift', 'Testing', 'b')");
    Run("Insert Into MaskinTid (MaskNo, Start, Driftsstatus, Beskrivelse, Spesifikasjon) Values (8, "
        + Db().Dialect().DateTime(T0.addSecs(-300)) + ", 'I drift', 'Testing', 'c')");

    // Logging closes both open periods of machine 7 at T0, with Tid 600 / 86400 and 300 / 86400,
    // and leaves machine 8's period open.
    ASSERT_TRUE(LogOperatingState(Conn(), Machine, "Ukjent", ZeltStartet, QString()));

    const auto periods = Periods("MaskinTid");
    ASSERT_EQ(periods.size(), 3u);
    EXPECT_EQ(periods[0].slutt, T0);
    EXPECT_NEAR(periods[0].tid, 600.0 / 86400.0, 1e-9);
    EXPECT_EQ(periods[1].slutt, T0);
    EXPECT_NEAR(periods[1].tid, 300.0 / 86400.0, 1e-9);
    EXPECT_FALSE(periods[2].slutt.isValid());
    EXPECT_EQ(periods[2].beskrivelse, "ZELT startet");
    const auto other = Periods("MaskinTid", 8);
    ASSERT_EQ(other.size(), 1u);
    EXPECT_FALSE(other[0].slutt.isValid());
}

TEST_P(MaskTidTest, ControlStateChanges)
{
    struct Step
    {
        qint64 advanceMs;
        int modus;
        int status;
        size_t expectedRows;
        int openModus;
        int openStatus;
        const char *why;
    };
    // Advances add up: reports come at 0, 5, 6, 6.4, 6.9 and 7.9 s. The change at 6 s opens a
    // period. Changes at 6.4 and 6.9 s lie within one second of that start and overwrite it. The
    // change at 7.9 s opens a third period.
    const Step steps[] = {
        {0, 1, 2, 1, 1, 2, "first report opens a period"},
        {5'000, 1, 2, 1, 1, 2, "unchanged report writes nothing"},
        {1'000, 2, 2, 2, 2, 2, "change after more than a second opens a new period"},
        {400, 3, 0, 2, 3, 0, "change within a second overwrites the open period"},
        {500, 3, 1, 2, 3, 1, "still within the second of the period's start"},
        {1'000, 0, 0, 3, 0, 0, "a full second later a new period opens"},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.why);
        m_clock.Advance(step.advanceMs);
        ASSERT_TRUE(LogControlState(Conn(), Machine, step.modus, step.status));
        const auto periods = Periods("MaskinTilstand");
        ASSERT_EQ(periods.size(), step.expectedRows);
        EXPECT_EQ(periods.back().modus, step.openModus);
        EXPECT_EQ(periods.back().status, step.openStatus);
        EXPECT_FALSE(periods.back().slutt.isValid());
        // Every closed period must end exactly where the next one starts, leaving no gaps.
        for (size_t i = 0; i + 1 < periods.size(); ++i)
            EXPECT_EQ(periods[i].slutt, periods[i + 1].start);
    }
    // The first period runs from T0 until the change at 6 s, so its Tid is 6 / 86400.
    const auto periods = Periods("MaskinTilstand");
    EXPECT_EQ(periods[0].start, T0);
    EXPECT_NEAR(periods[0].tid, 6.0 / 86400.0, 1e-9);
}

TEST_P(MaskTidTest, UnchangedControlStateKeepsTheOpenPeriodUntouched)
{
    ASSERT_TRUE(LogControlState(Conn(), Machine, 1, 2));
    // Even an hour later, an unchanged report leaves the single row and its start as they were.
    m_clock.Advance(3'600'000);
    ASSERT_TRUE(LogControlState(Conn(), Machine, 1, 2));
    const auto periods = Periods("MaskinTilstand");
    ASSERT_EQ(periods.size(), 1u);
    EXPECT_EQ(periods[0].start, T0);
}

TEST_P(MaskTidTest, ActiveMessagesFollowTheListAndKeepTheirFirstDate)
{
    // Machine 8 also holds C, so removing C from machine 7 can be checked not to touch machine 8.
    ASSERT_TRUE(SyncActiveMessages(Conn(), Machine, false, {"B", "C"}));
    ASSERT_TRUE(SyncActiveMessages(Conn(), 8, false, {"C"}));
    m_clock.Advance(120'000);
    // At T0+120 s, C is dropped, A is added with the new time and B keeps its first date T0.
    ASSERT_TRUE(SyncActiveMessages(Conn(), Machine, false, {"A", "B"}));

    const auto messages = ActiveMessages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages.at("A"), T0.addSecs(120));
    EXPECT_EQ(messages.at("B"), T0);
    EXPECT_EQ(ActiveMessages(8).size(), 1u);
}

TEST_P(MaskTidTest, ActiveMessagesClearedByFlagOrEmptyList)
{
    // Each pass first stores two messages. A true flag clears them even with a non-empty list, and
    // a false flag clears them with an empty list.
    for (bool clearAll : {true, false}) {
        SCOPED_TRACE(clearAll);
        ASSERT_TRUE(SyncActiveMessages(Conn(), Machine, false, {"A", "Palett 3 mangler verktøy"}));
        ASSERT_EQ(ActiveMessages().size(), 2u);
        const QStringList list = clearAll ? QStringList{"A"} : QStringList{};
        ASSERT_TRUE(SyncActiveMessages(Conn(), Machine, clearAll, list));
        EXPECT_TRUE(ActiveMessages().empty());
    }
}

TEST_P(MaskTidTest, MessageWithQuoteIsStored)
{
    ASSERT_TRUE(SyncActiveMessages(Conn(), Machine, false, {"Operatør's melding"}));
    // Syncing the same quoted text twice leaves one entry.
    ASSERT_TRUE(SyncActiveMessages(Conn(), Machine, false, {"Operatør's melding"}));
    EXPECT_EQ(ActiveMessages().size(), 1u);
}

TEST_P(MaskTidTest, TransportStatusOfTheMachineRow)
{
    // Without a Maskiner row the status reads as an empty string, and another machine's row is
    // never read.
    EXPECT_EQ(ReadTransportStatus(Conn(), Machine), "");
    Run("Insert Into Maskiner (MaskNo, WorkCenter, Modus, ToolsOK, SnartFerdig, Status, TransportStatus) "
        "Values (7, 1234, 0, 0, 0, 2, 'Venter på truck')");
    EXPECT_EQ(ReadTransportStatus(Conn(), Machine), "Venter på truck");
    EXPECT_EQ(ReadTransportStatus(Conn(), 8), "");
}

TEST_P(MaskTidTest, SpecificationOfTheOpenPeriodOnly)
{
    // The second call closes the first period. The specification is then written to the open
    // period only, and the closed one keeps "Testing".
    ASSERT_TRUE(LogOperatingState(Conn(), Machine, "Stopp", "Testing", QString()));
    m_clock.Advance(10'000);
    ASSERT_TRUE(LogOperatingState(Conn(), Machine, "Stopp", "Annen venting", QString()));
    // A quote in the operator's comment is kept as typed instead of breaking the statement.
    ASSERT_TRUE(SetOperatingSpecification(Db().Command, Machine, "Venter på Ola's fikstur"));
    const auto periods = Periods("MaskinTid");
    ASSERT_EQ(periods.size(), 2u);
    EXPECT_EQ(periods[0].spesifikasjon, "Testing");
    EXPECT_EQ(periods[1].spesifikasjon, "Venter på Ola's fikstur");
}

TEST_P(MaskTidTest, StopAndRestartOfTheSupervisorMeasureTheTimeAway)
{
    // The Maskiner row gives the stop a Status to set to -1.
    Run("Insert Into Maskiner (MaskNo, WorkCenter, Modus, ToolsOK, SnartFerdig, Status) Values (7, 1234, 1, 1, 0, 0)");
    ASSERT_TRUE(LogSupervisorStarted(Conn(), Machine));
    ASSERT_TRUE(LogControlState(Conn(), Machine, 1, 2));
    ASSERT_TRUE(SyncActiveMessages(Conn(), Machine, false, {"A"}));
    m_clock.Advance(60'000);
    // Stopping opens an "Ukjent" / "ZELT stoppet" operating period and a -1 / -1 control period,
    // and clears the active messages.
    ASSERT_TRUE(LogSupervisorStopped(Conn(), Machine));

    EXPECT_EQ(Db().SelectInt("Select Status From Maskiner Where MaskNo = 7"), -1);
    EXPECT_TRUE(ActiveMessages().empty());
    auto time = Periods("MaskinTid");
    ASSERT_EQ(time.size(), 2u);
    EXPECT_EQ(time[1].driftsstatus, "Ukjent");
    EXPECT_EQ(time[1].beskrivelse, "ZELT stoppet");
    EXPECT_FALSE(time[1].slutt.isValid());
    auto state = Periods("MaskinTilstand");
    ASSERT_EQ(state.size(), 2u);
    EXPECT_EQ(state[1].modus, -1);
    EXPECT_EQ(state[1].status, -1);
    EXPECT_FALSE(state[1].slutt.isValid());

    // The restart an hour later closes both periods that opened at the stop. Each is 3600 s long,
    // which is 1 / 24 of a day.
    m_clock.Advance(3'600'000);
    ASSERT_TRUE(LogSupervisorStarted(Conn(), Machine));
    ASSERT_TRUE(LogControlState(Conn(), Machine, 1, 2));
    time = Periods("MaskinTid");
    ASSERT_EQ(time.size(), 3u);
    EXPECT_NEAR(time[1].tid, 1.0 / 24.0, 1e-9);
    EXPECT_EQ(time[2].beskrivelse, "ZELT startet");
    state = Periods("MaskinTilstand");
    ASSERT_EQ(state.size(), 3u);
    EXPECT_NEAR(state[1].tid, 1.0 / 24.0, 1e-9);
}

TEST_P(MaskTidTest, MissingTableIsReportedAsFailure)
{
    // With the table gone, both functions must report failure by returning false.
    Run("Drop Table MaskinTid");
    EXPECT_FALSE(LogOperatingState(Conn(), Machine, "I drift", "Testing", QString()));
    EXPECT_FALSE(SetOperatingSpecification(Db().Command, Machine, "x"));
}

// Instantiates every TEST_P above for the parameters this macro supplies.
ZELT_INSTANTIATE_ENGINES(MaskTidTest);

} // namespace
} // namespace zelt::test
