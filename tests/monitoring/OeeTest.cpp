#include "Oee.h"
#include "OeeSettings.h"

#include "DBUtil.h"
#include "IniFile.h"
#include "LocalZone.h"
#include "TestDatabase.h"

#include <gmock/gmock.h>

namespace zelt::test {
namespace {

constexpr int Machine = 7;
const QDate Day(2026, 3, 2);
const QStringList StopCauses = {"Manuell kjøring", "Automatisk kjøring", "Manuell -> Automatisk",
                                "Automatisk -> Manuell", "Fabrikkstandard / Operatør vedlikehold",
                                "Planlagt vedlikehold", "Innstilling eller stikkprøve", "Akutt maskinstopp"};

// "2026-03-02 06:00" and the day after by hour past 24 ("26:00" is 02:00 the next day).
QDateTime At(int hour, int minute = 0)
{
    return QDateTime(Day.addDays(hour / 24), QTime(hour % 24, minute));
}

// A fixture of one production day of machine 7 whose figures are worked out by hand in
// the comments below; rows of another machine and of the day before must not count.
class OeeTest : public CellDatabaseTest
{
protected:
    Connection &Conn() { return Db().InternBase; }

    QString Lit(const QDateTime &t) { return Conn().Dialect().DateTime(t); }

    void Stop(int machine, const QDateTime &start, const QDateTime &end, const QString &beskrivelse)
    {
        Run(QStringLiteral("Insert Into MaskinTid (MaskNo, Start, Slutt, Driftsstatus, Beskrivelse, Spesifikasjon) "
                           "Values (%1, %2, %3, 'Stopp', %4, %4)")
                .arg(machine)
                .arg(Lit(start), end.isValid() ? Lit(end) : QStringLiteral("Null"), SqlQuote(beskrivelse)));
    }
    void State(int machine, const QDateTime &start, const QDateTime &end, int status)
    {
        Run(QStringLiteral("Insert Into MaskinTilstand (MaskNo, Modus, Status, Start, Slutt) Values (%1, 1, %2, %3, %4)")
                .arg(machine)
                .arg(status)
                .arg(Lit(start), end.isValid() ? Lit(end) : QStringLiteral("Null")));
    }
    void Part(int machine, const QDateTime &end, const QString &material, const QString &operasjon, int seconds,
              int stopp = 0)
    {
        Run(QStringLiteral("Insert Into Produsert (MaskNo, MaskineringSlutt, MaskineringStart, Maskineringstid, Material, "
                           "Operasjon, Stopp) Values (%1, %2, %3, %4, %5, %6, %7)")
                .arg(machine)
                .arg(Lit(end), Lit(end.addSecs(-seconds)))
                .arg(seconds / 86400.0, 0, 'g', 17)
                .arg(SqlQuote(material), SqlQuote(operasjon))
                .arg(stopp));
    }

    void Fixture()
    {
        // Day shift 06-14: 8 h, of which 06-07 a planned stop: 25 200 s planned. An
        // unplanned stop 12:00-12:30 counts against availability only.
        Stop(Machine, At(6), At(7), "Planlagt vedlikehold");
        Stop(Machine, At(12), At(12, 30), "Akutt maskinstopp");
        // Run 07-11 and 12:30-13:30: 18 000 s; the fault period in between is no run.
        State(Machine, At(7), At(11), 2);
        State(Machine, At(11), At(12, 30), 3);
        State(Machine, At(12, 30), At(13, 30), 2);
        // M1/0010: four completed and one aborted part. Its ideal cycle is the 2 400 s
        // machining of January (inside 90 days), not the 1 200 s of October (outside)
        // nor the aborted 600 s. M2/0020 has 600 s set by hand. Ideal time 5 x 2 400 +
        // 600 = 12 600 s; 6 parts, 5 good.
        Part(Machine, QDateTime(QDate(2025, 10, 1), QTime(10, 0)), "M1", "0010", 1200);
        Part(Machine, QDateTime(QDate(2026, 1, 15), QTime(10, 0)), "M1", "0010", 2400);
        for (int hour : {8, 9, 10})
            Part(Machine, At(hour), "M1", "0010", 3600);
        Part(Machine, At(11), "M1", "0010", 3000);
        Part(Machine, At(11, 10), "M1", "0010", 600, 1);
        Part(Machine, At(13, 30), "M2", "0020", 3600);
        // Evening 14-22: run 21:00-02:00 gives 3 600 s here, 14 400 s in the night; one part.
        State(Machine, At(21), At(26), 2);
        Part(Machine, At(21, 50), "M1", "0010", 3000);
        // Night 22-06, under way at 05:30 the next morning, with a planned stop still open
        // since 05:00: 27 000 s of shift, 1 800 s planned stop.
        Stop(Machine, At(29), QDateTime(), "Planlagt vedlikehold");
        // Another machine and the day before count for nothing.
        State(8, At(7), At(13), 2);
        Part(8, At(9), "M1", "0010", 60);
        State(Machine, At(-10), At(-8), 2);
        Part(Machine, At(-9), "M1", "0010", 3600);
    }

    OeeSettings Settings()
    {
        IniFile ini(QStringLiteral("[OEE]\r\nPlanlagteStans=5\r\nIdealSyklus_M2_0020=600\r\n"));
        return ReadOeeSettings(ini, StopCauses);
    }
};

TEST_P(OeeTest, HandWorkedShiftsAndDay)
{
    Fixture();
    OeeReport report;
    QString error;
    ASSERT_TRUE(ComputeOee(Conn(), Settings(), Machine, Day, Day, At(29, 30), report, error)) << error.toStdString();
    ASSERT_EQ(report.shifts.size(), 3u);

    struct Expected
    {
        const char *label;
        double shift, plannedStop, run, ideal;
        int parts, good;
        double a, p, q, oee;
    };
    const Expected expected[] = {
        {"Dag", 28800, 3600, 18000, 12600, 6, 5, 18000.0 / 25200, 0.7, 5.0 / 6, 5.0 / 12},
        {"Kveld", 28800, 0, 3600, 2400, 1, 1, 0.125, 2.0 / 3, 1.0, 2400.0 / 28800},
        {"Natt", 27000, 1800, 14400, 0, 0, 0, 14400.0 / 25200, 0.0, -1, 0.0},
    };
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i].label);
        const OeeFigures &f = report.shifts[i];
        EXPECT_EQ(f.label, expected[i].label);
        EXPECT_DOUBLE_EQ(f.shiftSeconds, expected[i].shift);
        EXPECT_DOUBLE_EQ(f.plannedStopSeconds, expected[i].plannedStop);
        EXPECT_DOUBLE_EQ(f.runSeconds, expected[i].run);
        EXPECT_NEAR(f.idealSeconds, expected[i].ideal, 0.01);
        EXPECT_EQ(f.parts, expected[i].parts);
        EXPECT_EQ(f.goodParts, expected[i].good);
        EXPECT_NEAR(f.Availability().value(), expected[i].a, 1e-6);
        EXPECT_NEAR(f.Performance().value(), expected[i].p, 1e-6);
        if (expected[i].q < 0)
            EXPECT_FALSE(f.Quality().has_value());
        else
            EXPECT_NEAR(f.Quality().value(), expected[i].q, 1e-6);
        EXPECT_NEAR(f.Oee().value(), expected[i].oee, 1e-6);
    }

    // The day: 84 600 s of shifts, 5 400 s planned stops, 36 000 s run, 15 000 s ideal,
    // 7 parts of which 6 good: A = 36 000 / 79 200, P = 15 000 / 36 000, Q = 6/7.
    ASSERT_EQ(report.days.size(), 1u);
    const OeeFigures &day = report.days[0];
    EXPECT_EQ(day.label, DayLabel);
    EXPECT_EQ(day.from, At(6));
    EXPECT_EQ(day.until, At(29, 30));
    EXPECT_NEAR(day.Availability().value(), 36000.0 / 79200, 1e-6);
    EXPECT_NEAR(day.Performance().value(), 15000.0 / 36000, 1e-6);
    EXPECT_NEAR(day.Quality().value(), 6.0 / 7, 1e-6);
    EXPECT_NEAR(day.Oee().value(), 15000.0 / 79200 * 6 / 7, 1e-6);
}

TEST_P(OeeTest, AllMachinesAddTheirTimes)
{
    Fixture();
    Run("Insert Into Maskiner (MaskNo, WorkCenter, Modus, ToolsOK, SnartFerdig, Status) Values (7, 1, 0, 0, 0, 2)");
    Run("Insert Into Maskiner (MaskNo, WorkCenter, Modus, ToolsOK, SnartFerdig, Status) Values (8, 1, 0, 0, 0, 2)");
    Run("Insert Into Maskiner (MaskNo, WorkCenter, Modus, ToolsOK, SnartFerdig, Status) Values (9500, 1, 0, 0, 0, 2)");
    OeeReport report;
    QString error;
    ASSERT_TRUE(ComputeOee(Conn(), Settings(), 0, Day, Day, At(29, 30), report, error)) << error.toStdString();
    ASSERT_EQ(report.shifts.size(), 3u);
    // The day shift of two machines: 2 x 28 800 s; machine 8 ran 07-13 and made one part
    // of M1/0010, whose ideal on machine 8 is its own 60 s.
    EXPECT_DOUBLE_EQ(report.shifts[0].shiftSeconds, 57600);
    EXPECT_DOUBLE_EQ(report.shifts[0].runSeconds, 18000 + 21600);
    EXPECT_EQ(report.shifts[0].parts, 7);
    EXPECT_NEAR(report.shifts[0].idealSeconds, 12600 + 60, 0.01);
}

TEST_P(OeeTest, ShiftsNotYetBegunAreLeftOut)
{
    Fixture();
    OeeReport report;
    QString error;
    ASSERT_TRUE(ComputeOee(Conn(), Settings(), Machine, Day, Day.addDays(1), At(10), report, error));
    ASSERT_EQ(report.shifts.size(), 1u);
    EXPECT_DOUBLE_EQ(report.shifts[0].shiftSeconds, 4 * 3600);
    EXPECT_DOUBLE_EQ(report.shifts[0].runSeconds, 3 * 3600);
    EXPECT_EQ(report.days.size(), 1u);
}

TEST_P(OeeTest, EmptyPeriodHasNoFiguresButOeeZero)
{
    OeeReport report;
    QString error;
    ASSERT_TRUE(ComputeOee(Conn(), Settings(), Machine, Day, Day, At(30), report, error));
    ASSERT_EQ(report.days.size(), 1u);
    const OeeFigures &day = report.days[0];
    EXPECT_DOUBLE_EQ(day.Availability().value(), 0.0);
    EXPECT_FALSE(day.Performance().has_value());
    EXPECT_FALSE(day.Quality().has_value());
    EXPECT_DOUBLE_EQ(day.Oee().value(), 0.0);
}

TEST_P(OeeTest, APeriodCountsInEveryShiftItSpans)
{
    // A run of two days from Monday 10:00, a short one inside it that is a row of its own,
    // and one still open at the end: each shift gets what lies inside it, also when the
    // period began shifts before it.
    State(Machine, At(10), At(58), 2);
    State(Machine, At(39), At(40), 2);
    State(Machine, At(68), QDateTime(), 2);
    OeeReport report;
    QString error;
    ASSERT_TRUE(ComputeOee(Conn(), Settings(), Machine, Day, Day.addDays(2), At(78), report, error))
        << error.toStdString();
    const double hours[] = {4, 8, 8, 8, 9, 8, 4, 2, 8};
    ASSERT_EQ(report.shifts.size(), std::size(hours));
    for (size_t i = 0; i < std::size(hours); ++i) {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(report.shifts[i].runSeconds, hours[i] * 3600);
    }
}

TEST_P(OeeTest, ANightAcrossSummerTimeCountsTheTimeThatPassed)
{
    // Norway's clocks go forward at 02:00 on the last Sunday of March and back at 03:00 on
    // the last Sunday of October: a run from 01:00 to 04:00 lasts two hours in the one
    // night and four in the other, whatever the readings say.
    const LocalZone zone("Europe/Oslo");
    IniFile ini(QStringLiteral("[Skift]\r\nNatt=22:00-06:00\r\n"));
    const OeeSettings settings = ReadOeeSettings(ini, StopCauses);
    struct Case
    {
        QDate evening;
        double runHours;
    };
    for (const Case &c : {Case{QDate(2026, 3, 28), 2}, Case{QDate(2026, 10, 24), 4}, Case{QDate(2026, 6, 6), 3}}) {
        SCOPED_TRACE(c.evening.toString(Qt::ISODate).toStdString());
        Run("Delete From MaskinTilstand");
        const QDate morning = c.evening.addDays(1);
        State(Machine, QDateTime(morning, QTime(1, 0)), QDateTime(morning, QTime(4, 0)), 2);
        OeeReport report;
        QString error;
        ASSERT_TRUE(ComputeOee(Conn(), settings, Machine, c.evening, c.evening, QDateTime(morning.addDays(2), QTime(12, 0)),
                               report, error))
            << error.toStdString();
        ASSERT_EQ(report.shifts.size(), 1u);
        EXPECT_DOUBLE_EQ(report.shifts[0].runSeconds, c.runHours * 3600);
    }
}

ZELT_INSTANTIATE_ENGINES(OeeTest);

TEST(OeeSettingsTest, ShiftsStopCodesAndIdealCycles)
{
    struct Case
    {
        const char *ini;
        std::vector<std::string> shifts;   // "name start-end"
        QStringList planned;
        int problems;
    };
    const Case cases[] = {
        {"", {"Dag 06:00-14:00", "Kveld 14:00-22:00", "Natt 22:00-06:00"}, {}, 0},
        {"[Skift]\r\nTidlig=5:30-17:30\r\nSen= 17:30 - 5:30 \r\n", {"Tidlig 05:30-17:30", "Sen 17:30-05:30"}, {}, 0},
        {"[Skift]\r\nA=06-14\r\nB=14:00-22:00\r\n", {"B 14:00-22:00"}, {}, 1},
        {"[Skift]\r\nA=nonsense\r\n", {"Dag 06:00-14:00", "Kveld 14:00-22:00", "Natt 22:00-06:00"}, {}, 1},
        {"[OEE]\r\nPlanlagteStans=5, 4 99 x\r\n", {"Dag 06:00-14:00", "Kveld 14:00-22:00", "Natt 22:00-06:00"},
         {"Planlagt vedlikehold", "Fabrikkstandard / Operatør vedlikehold"}, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ini);
        const OeeSettings settings = ReadOeeSettings(IniFile(QString::fromUtf8(c.ini)), StopCauses);
        std::vector<std::string> shifts;
        for (const ShiftTimes &s : settings.shifts)
            shifts.push_back(QStringLiteral("%1 %2-%3").arg(s.name, s.start.toString("HH:mm"), s.end.toString("HH:mm")).toStdString());
        EXPECT_EQ(shifts, c.shifts);
        EXPECT_EQ(settings.plannedStops, c.planned);
        EXPECT_EQ(settings.problems.size(), c.problems) << settings.problems.join('\n').toStdString();
    }

    const OeeSettings ideal = ReadOeeSettings(IniFile("[OEE]\r\nIdealSyklus_M1_0010=90,5\r\nIdealSyklus_M2_0020=0\r\n"), StopCauses);
    EXPECT_DOUBLE_EQ(ideal.idealCycleSeconds.value("M1_0010"), 90.5);
    EXPECT_FALSE(ideal.idealCycleSeconds.contains("M2_0020"));
    EXPECT_EQ(ideal.problems.size(), 1);
    EXPECT_EQ(ShiftTimes({"Natt", QTime(22, 0), QTime(6, 0)}).Seconds(), 8 * 3600);
    EXPECT_EQ(ShiftTimes({"Hele", QTime(6, 0), QTime(6, 0)}).Seconds(), 24 * 3600);
}

} // namespace
} // namespace zelt::test
