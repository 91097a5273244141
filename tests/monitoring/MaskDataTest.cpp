/*
 * Tests the machine-data statistics. It covers mode and status names, the SQL text per engine, the
 * pie sums and filter lists built from MachineData, the TMaskDataForm window with its six charts,
 * two filters and OEE table, the .xlsx export read back by an external Python script, and the
 * program's --export-machine-data command run as a child process. MaskDataTest extends
 * test::CellDatabaseTest and is parameterised through ZELT_INSTANTIATE_ENGINES. Its helpers insert
 * rows into MaskinTid and MaskinTilstand with Tid in days, while the fake clock stands at 15:00 on
 * Day. The window is created lazily by Form() and destroyed before the database. Prompts and file
 * dialogs go to a ScriptedOperator, which records them and hands out queued answers.
 */
#include "MaskData.h"

#include "DBUtil.h"
#include "FakeClock.h"
#include "Grab.h"
#include "MaskDataQ.h"
#include "MaskExcel.h"
#include "ScriptedOperator.h"
#include "TestDatabase.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPieSeries>
#include <QPieSlice>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <ostream>

namespace zelt {

// gtest finds PrintTo by argument-dependent lookup in PieSlice's namespace. It therefore sits in
// zelt and not in the anonymous namespace, so failing pie comparisons print label and hours.
inline void PrintTo(const PieSlice &slice, std::ostream *out)
{
    *out << '"' << slice.label.toStdString() << "\" " << slice.hours;
}

namespace {

constexpr int Machine = 7;
const QDate Day(2026, 3, 2);

// The period row with the hours it lasted; Tid is kept in days.
QString HoursAsDays(double hours)
{
    // Hours become days by dividing by 24, written with 17 significant digits so the double
    // survives the SQL text: 6 hours is 0.25.
    return QString::number(hours / 24, 'g', 17);
}

TEST(MachineDataNames, ModesAndStatuses)
{
    const struct
    {
        int modus;
        const char *name;
    } modes[] = {
        {101, "Dnc ubemannet-Auto"}, {302, "Manuell-MDA"}, {100, "Dnc ubemannet"}, {0, "Avslått"}, {-1, "Avslått"},
        {204, "Dnc bemannet-JOG"}, {408, "Spesialmodus-Teach in"}, {103, "Dnc ubemannet"},
        {501, "Bit 6=1 i RPC grensesnitt-Auto"}, {600, "Bit 7=1 i RPC grensesnitt"}, {700, "Avslått"},
        {799, "Avslått"}, {-101, "Avslått"},
    };
    // The hundreds digit picks the mode and the rest its sub-mode: 101 is "Dnc ubemannet-Auto",
    // while 100 and 103 carry no suffix. 0, negative values and 700 or more read "Avslått".
    for (const auto &mode : modes)
        EXPECT_EQ(ModusName(mode.modus), QString::fromUtf8(mode.name)) << mode.modus;
    const char *statuses[] = {"Nystartet", "Maskin ikke aktiv", "Maskin aktiv", "Maskin feil",
                              "Maskinkomponenter utkoplet"};
    // Statuses 0 to 4 have names, and -1 and 5 read "Avslått"; ModusStatusName joins mode and
    // status with "/".
    for (int status = 0; status < 5; ++status)
        EXPECT_EQ(StatusName(status), QString::fromUtf8(statuses[status]));
    EXPECT_EQ(StatusName(-1), QStringLiteral("Avslått"));
    EXPECT_EQ(StatusName(5), QStringLiteral("Avslått"));
    EXPECT_EQ(ModusStatusName(101, 2), QStringLiteral("Dnc ubemannet-Auto/Maskin aktiv"));
}

TEST(MachineDataSql, TextOfEachEngine)
{
    const StatsPeriod day{7, Day, Day};
    // The period is Fra to Til inclusive: Start from Fra at 00:00 and before the day after Til.
    // "(MaskNo = n) OR (n = 0)" makes 0 select every machine, and -1 is written as 0. SQL Server
    // gets dd.mm.yyyy text and rounds operating sums to 5 decimals.
    EXPECT_EQ(OperatingSumsSql(SqlDialect(SqlEngine::SqlServer), day),
              "Select DriftsStatus, Beskrivelse, Spesifikasjon, Round(Sum(Tid)*24,5) as SumTid From MaskinTid "
              "Where ((MaskNo = 7) OR (7 = 0)) And (Start >= '02.03.2026 00:00:00') "
              "And (Start < '03.03.2026 00:00:00') Group By DriftsStatus, Beskrivelse, Spesifikasjon");
    // A week starting at Day therefore ends before Day plus 7.
    EXPECT_EQ(ControlStateSumsSql(SqlDialect(SqlEngine::SqlServer), {-1, Day, Day.addDays(6)}),
              "Select Modus, Status, Sum(Tid)*24 as SumTid From MaskinTilstand "
              "Where ((MaskNo = 0) OR (0 = 0)) And (Start >= '02.03.2026 00:00:00') "
              "And (Start < '09.03.2026 00:00:00') Group By Modus, Status");
    // PostgreSQL gets ISO date text.
    EXPECT_TRUE(ControlStateSumsSql(SqlDialect(SqlEngine::PostgreSql), day)
                    .contains("And (Start >= '2026-03-02 00:00:00') And (Start < '2026-03-03 00:00:00')"));
    // SQLite compares the stored text without first trying it as a number.
    EXPECT_TRUE(OperatingSumsSql(SqlDialect(SqlEngine::Sqlite), day)
                    .contains("And (+Start >= '2026-03-02 00:00:00') And (+Start < '2026-03-03 00:00:00')"));
}

// Rows of a period as the two statistics queries give them.
MachineData SampleData()
{
    MachineData data;
    data.operating = {
        {"I drift", "Automatisk kjøring", "OK", 10},
        {"I drift", "Automatisk kjøring", "Venter på palett", 2},
        {"I drift", "Manuell kjøring", "Manuell kjøring", 3},
        {"Stopp", "Service", "Service", 4},
        {"Stopp", "Akutt maskinstopp", "Verktøybrudd", 1},
    };
    // State rows are mode, status and hours.
    data.states = {{101, 2, 5}, {101, 1, 1}, {302, 2, 2}, {-1, -1, 3}};
    return data;
}

TEST(MachineDataFilters, NarrowTheDescriptionAndSpecificationCharts)
{
    const MachineData data = SampleData();
    EXPECT_EQ(DriftsmodusPie(data), (Pie{{"I drift", 15}, {"Stopp", 5}}));
    EXPECT_EQ(Filter1Items(data), (QStringList{"Vis alle", "I drift", "Stopp"}));
    const struct
    {
        StatsFilter filter;
        Pie beskrivelse;
        QStringList filter2;
        Pie spesifikasjon;
    } cases[] = {
        {{},
         {{"Akutt maskinstopp", 1}, {"Automatisk kjøring", 12}, {"Manuell kjøring", 3}, {"Service", 4}},
         {"Vis alle", "Akutt maskinstopp", "Automatisk kjøring", "Manuell kjøring", "Service"},
         {{"Manuell kjøring", 3}, {"OK", 10}, {"Service", 4}, {"Venter på palett", 2}, {"Verktøybrudd", 1}}},
        {{"Stopp", "Vis alle"},
         {{"Akutt maskinstopp", 1}, {"Service", 4}},
         {"Vis alle", "Akutt maskinstopp", "Service"},
         {{"Service", 4}, {"Verktøybrudd", 1}}},
        {{"Stopp", "Service"}, {{"Akutt maskinstopp", 1}, {"Service", 4}}, {"Vis alle", "Akutt maskinstopp", "Service"},
         {{"Service", 4}}},
        {{"I drift", "Automatisk kjøring"},
         {{"Automatisk kjøring", 12}, {"Manuell kjøring", 3}},
         {"Vis alle", "Automatisk kjøring", "Manuell kjøring"},
         {{"OK", 10}, {"Venter på palett", 2}}},
        // A description chosen under another state shows nothing.
        {{"I drift", "Service"}, {{"Automatisk kjøring", 12}, {"Manuell kjøring", 3}},
         {"Vis alle", "Automatisk kjøring", "Manuell kjøring"}, {}},
    };
    // Description and specification pies come in label order. A state filter narrows descriptions,
    // the second filter's list and specifications, while the chosen description narrows only the
    // specification pie. With no filter, "Automatisk kjøring" sums 10 + 2 = 12 across states.
    for (const auto &c : cases) {
        SCOPED_TRACE((c.filter.driftsstatus + " / " + c.filter.beskrivelse).toStdString());
        EXPECT_EQ(BeskrivelsePie(data, c.filter), c.beskrivelse);
        EXPECT_EQ(Filter2Items(data, c.filter), c.filter2);
        EXPECT_EQ(SpesifikasjonPie(data, c.filter), c.spesifikasjon);
    }
}

TEST(MachineDataCharts, ModeAndStatusSums)
{
    const MachineData data = SampleData();
    // Mode and status pies come in number order, not label order. Mode 101 sums 5 + 1 = 6 and
    // status 2 sums 5 + 2 = 7, while -1 gives "Avslått" both ways.
    EXPECT_EQ(MaskinmodusPie(data), (Pie{{"Avslått", 3}, {"Dnc ubemannet-Auto", 6}, {"Manuell-MDA", 2}}));
    EXPECT_EQ(MaskinstatusPie(data), (Pie{{"Avslått", 3}, {"Maskin ikke aktiv", 1}, {"Maskin aktiv", 7}}));
    EXPECT_EQ(ModusStatusPie(data), (Pie{{"Avslått/Avslått", 3},
                                         {"Dnc ubemannet-Auto/Maskin ikke aktiv", 1},
                                         {"Dnc ubemannet-Auto/Maskin aktiv", 5},
                                         {"Manuell-MDA/Maskin aktiv", 2}}));
}

// The workbook as an independent reader (openpyxl) sees it.
QJsonObject ReadWorkbook(const QString &file)
{
    QProcess python;
    python.start("/usr/bin/python3",
                 {qEnvironmentVariable("ZELT_SOURCE_DIR") + "/tests/monitoring/read_xlsx.py", file});
    EXPECT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

QStringList Row(const QJsonObject &book, const char *sheet, int row)
{
    QStringList cells;
    for (const QJsonValue &cell : book[sheet].toObject()["values"].toArray()[row].toArray())
        cells << (cell.isDouble() ? QString::number(cell.toDouble(), 'f', 5) : cell.toString());
    return cells;
}

class MaskDataTest : public test::CellDatabaseTest
{
protected:
    void SetUp() override
    {
        CellDatabaseTest::SetUp();
        // Default period, OEE shifts and open periods all depend on this time.
        m_clock.Set(QDateTime(Day, QTime(15, 0)));
    }
    void TearDown() override
    {
        // The form holds the database given by SetDatabase, so it must go before the base class
        // tears the database down.
        m_form.reset();
        CellDatabaseTest::TearDown();
    }

    void Tid(int machine, const QDateTime &start, double hours, const QString &driftsstatus = "I drift",
             const QString &beskrivelse = "Automatisk kjøring", const QString &spesifikasjon = "OK")
    {
        // Date-time text comes from the engine's dialect and strings from SqlQuote, so the same
        // helper serves every engine.
        Run("Insert Into MaskinTid (MaskNo, Start, Tid, Driftsstatus, Beskrivelse, Spesifikasjon) Values ("
            + QString::number(machine) + ", " + Db().Dialect().DateTime(start) + ", " + HoursAsDays(hours) + ", "
            + SqlQuote(driftsstatus) + ", " + SqlQuote(beskrivelse) + ", " + SqlQuote(spesifikasjon) + ")");
    }
    void Tilstand(int machine, const QDateTime &start, double hours, int modus = 101, int status = 2)
    {
        Run("Insert Into MaskinTilstand (MaskNo, Start, Tid, Modus, Status) Values (" + QString::number(machine) + ", "
            + Db().Dialect().DateTime(start) + ", " + HoursAsDays(hours) + ", " + QString::number(modus) + ", "
            + QString::number(status) + ")");
    }
    void Both(int machine, const QDateTime &start, double hours)
    {
        Tid(machine, start, hours);
        Tilstand(machine, start, hours);
    }

    MachineData Read(const StatsPeriod &period)
    {
        MachineData data;
        QString error;
        // A failed read is a test failure carrying the error text, but the data is still returned
        // as ReadMachineData left it.
        EXPECT_TRUE(ReadMachineData(Db().InternBase, period, data, error)) << error.toStdString();
        return data;
    }

    // A period log of the kind the supervisor writes: two states, four descriptions,
    // and the control's modes and statuses.
    void SampleLog()
    {
        const QDateTime morning(Day, QTime(6, 0));
        Tid(Machine, morning, 1.5, "I drift", "Automatisk kjøring", "OK");
        Tid(Machine, morning.addSecs(3600), 0.25, "I drift", "Automatisk kjøring", "Venter på palett");
        Tid(Machine, morning.addSecs(7200), 2, "Stopp", "Service", "Bytte av spindel, æøå");
        Tid(Machine, morning.addSecs(9000), 1.0 / 3, "Stopp", "Akutt maskinstopp", "Verktøybrudd");
        Tilstand(Machine, morning, 12, 101, 2);
        Tilstand(Machine, morning.addSecs(3600), 6, 302, 1);
        Tilstand(Machine, morning.addSecs(7200), 2, -1, -1);
    }

    TMaskDataForm &Form()
    {
        // Built on first use, so tests that never touch the window do not create it; SetDatabase
        // comes before any ShowMachineData.
        if (!m_form) {
            m_form = std::make_unique<TMaskDataForm>();
            m_form->SetDatabase(&Db());
        }
        return *m_form;
    }
    template <class T> T *Find(const char *name) { return Form().findChild<T *>(QString::fromLatin1(name)); }

    QStringList Slices(const char *chart)
    {
        QStringList labels;
        const auto series = Find<QChartView>(chart)->chart()->series();
        // A chart without a series, as after a failed refresh, gives no labels.
        if (series.isEmpty())
            return labels;
        for (const QPieSlice *slice : static_cast<QPieSeries *>(series.first())->slices())
            labels << slice->label();
        return labels;
    }

    QStringList Items(const char *box)
    {
        QStringList items;
        for (int i = 0; i < Find<QComboBox>(box)->count(); ++i)
            items << Find<QComboBox>(box)->itemText(i);
        return items;
    }

    void Choose(const char *box, const QString &text)
    {
        QComboBox *combo = Find<QComboBox>(box);
        combo->setCurrentIndex(combo->findText(text));
        // setCurrentIndex does not emit activated, which Qt sends only for a user's choice, so it
        // is emitted by hand to run the form's filter handlers.
        emit combo->activated(combo->currentIndex());
    }

    test::FakeClock m_clock;
    test::ScriptedOperator m_operator;
    std::unique_ptr<TMaskDataForm> m_form;
};

TEST_P(MaskDataTest, PeriodAndMachineRules)
{
    const QDateTime dayStart(Day, QTime(0, 0));
    // Starts at 00:00:00 and at 23:59:59 both count for Day: 1 + 2 = 3 h. The row started the day
    // before does not count, though it ends inside Day.
    Both(Machine, dayStart, 1);                           // the first second of the day
    Both(Machine, dayStart.addSecs(86399), 2);            // the last second of the day
    Both(Machine, dayStart.addDays(1), 4);                // the next day
    Both(Machine, dayStart.addSecs(-3600), 8);            // started the day before, ended inside
    Both(8, dayStart.addSecs(12 * 3600), 16);             // another machine
    const struct
    {
        int machine;
        QDate fra;
        QDate til;
        double hours;
    } cases[] = {
        {Machine, Day, Day, 3},
        {Machine, Day.addDays(-1), Day, 11},
        {Machine, Day, Day.addDays(1), 7},
        {0, Day, Day, 19},
        {8, Day, Day, 16},
        {-1, Day, Day, 19},
        {Machine, Day.addDays(1), Day, 0},
        {Machine, Day.addDays(5), Day.addDays(9), 0},
    };
    // Day before to Day gives 8 + 1 + 2 = 11, Day to next day 1 + 2 + 4 = 7, and machine 0 or -1
    // adds machine 8 for 19. A reversed period and a period without rows give 0.
    for (const auto &c : cases) {
        SCOPED_TRACE(QString("machine %1, %2 - %3").arg(c.machine).arg(c.fra.toString(), c.til.toString()).toStdString());
        const MachineData data = Read({c.machine, c.fra, c.til});
        double operating = 0;
        for (const PieSlice &slice : DriftsmodusPie(data))
            operating += slice.hours;
        double states = 0;
        for (const PieSlice &slice : MaskinmodusPie(data))
            states += slice.hours;
        // Operating sums are compared to 1e-4, the state sums more closely, since the SQL Server
        // operating query rounds to five decimals.
        EXPECT_NEAR(operating, c.hours, 1e-4);
        EXPECT_NEAR(states, c.hours, 1e-6);
    }
}

TEST_P(MaskDataTest, AFailedQueryIsAnErrorNotAnEmptyPeriod)
{
    Run("Drop Table MaskinTilstand");
    MachineData data;
    QString error;
    // With a table gone the query fails; the result is false with an error, not empty data that
    // would read as a quiet period.
    EXPECT_FALSE(ReadMachineData(Db().InternBase, {Machine, Day, Day}, data, error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_P(MaskDataTest, WindowShowsTheSixChartsAndFilters)
{
    SampleLog();
    Form().ShowMachineData(Machine);
    EXPECT_EQ(Form().windowTitle(), QStringLiteral("Maskin 7"));
    // The default period runs from 14 days back through the clock's day.
    EXPECT_EQ(Find<QDateEdit>("Fra")->date(), Day.addDays(-14));
    EXPECT_EQ(Find<QDateEdit>("Til")->date(), Day);
    // Slice labels show hours with two decimals and a comma: 1.75 h is "1,75 t" and 7/3 h is "2,33
    // t".
    EXPECT_EQ(Slices("DriftsmodusChart"), (QStringList{"I drift (1,75 t)", "Stopp (2,33 t)"}));
    EXPECT_EQ(Slices("MaskinmodusChart"),
              (QStringList{"Avslått (2,00 t)", "Dnc ubemannet-Auto (12,00 t)", "Manuell-MDA (6,00 t)"}));
    EXPECT_EQ(Slices("MaskinstatusChart"),
              (QStringList{"Avslått (2,00 t)", "Maskin ikke aktiv (6,00 t)", "Maskin aktiv (12,00 t)"}));
    EXPECT_EQ(Slices("ModusStatusChart").size(), 3);
    EXPECT_EQ(Items("Filter1"), (QStringList{"Vis alle", "I drift", "Stopp"}));
    EXPECT_EQ(Slices("BeskrivelseChart").size(), 3);
    // OEE, the latest day first: at 15:00 the control has been active since 06:00 and no
    // part is made.
    const auto *oee = Find<QTableWidget>("OeeTabell");
    // Today has three rows before the previous day's date appears and every earlier day four, so
    // 15 days give 3 + 14 × 4 = 59.
    ASSERT_EQ(oee->rowCount(), 15 * 4 - 1);
    QStringList today;
    for (int column = 0; column < oee->columnCount(); ++column)
        today << oee->item(0, column)->text();
    // With no parts, the fourth of the percentage columns shows a dash instead of a number.
    EXPECT_EQ(today, (QStringList{"02.03.2026", "Døgn", "0", "0", "100,0 %", "0,0 %", "–", "0,0 %"}));
    EXPECT_EQ(oee->item(1, 1)->text(), QStringLiteral("Dag"));
    EXPECT_EQ(oee->item(2, 1)->text(), QStringLiteral("Kveld"));
    EXPECT_EQ(oee->item(3, 0)->text(), QStringLiteral("01.03.2026"));
    test::GrabWindow(Form(), "MaskDataForm");

    // Choosing "Stopp" leaves only its descriptions, which sum 1/3 h and 2 h.
    Choose("Filter1", "Stopp");
    EXPECT_EQ(Items("Filter2"), (QStringList{"Vis alle", "Akutt maskinstopp", "Service"}));
    EXPECT_EQ(Slices("BeskrivelseChart"), (QStringList{"Akutt maskinstopp (0,33 t)", "Service (2,00 t)"}));
    Choose("Filter2", "Service");
    EXPECT_EQ(Slices("SpesifikasjonChart"), QStringList{"Bytte av spindel, æøå (2,00 t)"});
    // "Vis alle" in the first filter resets the second and shows every description.
    Choose("Filter1", "Vis alle");
    EXPECT_EQ(Find<QComboBox>("Filter2")->currentText(), QStringLiteral("Vis alle"));
    EXPECT_EQ(Slices("BeskrivelseChart").size(), 3);
    EXPECT_EQ(Slices("SpesifikasjonChart").size(), 4);

    Form().ShowMachineData(0);
    // Machine 0 is titled for the whole cell.
    EXPECT_EQ(Form().windowTitle(), QStringLiteral("Alle maskiner i cellen"));
    Find<QPushButton>("Avslutt")->click();
    EXPECT_FALSE(Form().isVisible());
}

TEST_P(MaskDataTest, AFailedRefreshIsReportedAndShowsNoCharts)
{
    SampleLog();
    Form().ShowMachineData(Machine);
    Run("Drop Table MaskinTid");
    // After a failed refresh, one message titled "Oppdater" is shown and the charts are emptied,
    // not left with earlier sums.
    Find<QPushButton>("Oppdater")->click();
    ASSERT_EQ(m_operator.Count(), 1);
    EXPECT_EQ(m_operator.Last().caption, QStringLiteral("Oppdater"));
    EXPECT_TRUE(m_operator.Last().text.startsWith("Kan ikke lese maskindata:"));
    EXPECT_TRUE(Slices("DriftsmodusChart").isEmpty());
    EXPECT_TRUE(Slices("MaskinmodusChart").isEmpty());
}

TEST_P(MaskDataTest, TheWorkbookReadsBackWithFiveDecimalsAndPieCharts)
{
    SampleLog();
    // One second is 1/3600 h, which reads 0.00028 with five decimals.
    Tid(Machine, QDateTime(Day, QTime(20, 0)), 1.0 / 3600, "Ukjent", "ZELT stoppet", "ZELT stoppet");
    const QString file = Folder() + "/maskindata.xlsx";
    QString error;
    ASSERT_TRUE(ExportMachineData(Db().InternBase, {Machine, Day, Day}, OeeSettings{DefaultShifts(), {}, {}, {}}, file, error))
        << error.toStdString();
    const QJsonObject book = ReadWorkbook(file);
    EXPECT_EQ(book["sheets"].toArray().toVariantList(), (QVariantList{"Maskintid", "Maskintilstand", "OEE"}));
    const QJsonObject operating = book["Maskintid"].toObject();
    // Header plus five groups; the groups are sorted before comparing because the query order is
    // not fixed.
    ASSERT_EQ(operating["values"].toArray().size(), 6);
    EXPECT_EQ(Row(book, "Maskintid", 0), (QStringList{"DriftsStatus", "Beskrivelse", "Spesifikasjon", "SumTid"}));
    QStringList rows;
    for (int row = 1; row < 6; ++row)
        rows << Row(book, "Maskintid", row).join('|');
    rows.sort();
    EXPECT_EQ(rows, (QStringList{"I drift|Automatisk kjøring|OK|1.50000",
                                 "I drift|Automatisk kjøring|Venter på palett|0.25000",
                                 "Stopp|Akutt maskinstopp|Verktøybrudd|0.33333",
                                 "Stopp|Service|Bytte av spindel, æøå|2.00000",
                                 "Ukjent|ZELT stoppet|ZELT stoppet|0.00028"}));
    for (int row = 1; row < 6; ++row)
        EXPECT_EQ(operating["formats"].toArray()[row].toArray()[3].toString(), QStringLiteral("0.00000"));

    const QJsonObject states = book["Maskintilstand"].toObject();
    EXPECT_EQ(Row(book, "Maskintilstand", 0), (QStringList{"Maskinmodus", "SumTid", "", "Maskinstatus", "SumTid"}));
    // Modes fill columns A and B and statuses D and E, each in number order: the second data row
    // holds mode 101 with 12 h and status 1 with 6 h.
    EXPECT_EQ(Row(book, "Maskintilstand", 2), (QStringList{"Dnc ubemannet-Auto", "12.00000", "", "Maskin ikke aktiv", "6.00000"}));
    const QJsonArray charts = states["charts"].toArray();
    ASSERT_EQ(charts.size(), 2);
    EXPECT_EQ(charts[0].toObject()["kind"].toString(), QStringLiteral("PieChart"));
    EXPECT_EQ(charts[0].toObject()["title"].toString(), QStringLiteral("Maskinmodus"));
    EXPECT_EQ(charts[0].toObject()["series"].toArray()[0].toArray().toVariantList(),
              (QVariantList{"Maskintilstand!$A$2:$A$4", "Maskintilstand!$B$2:$B$4"}));
    EXPECT_EQ(charts[1].toObject()["title"].toString(), QStringLiteral("Maskinstatus"));
    EXPECT_EQ(charts[1].toObject()["series"].toArray()[0].toArray().toVariantList(),
              (QVariantList{"Maskintilstand!$D$2:$D$4", "Maskintilstand!$E$2:$E$4"}));

    // At 15:00 the day shift is over and the evening shift an hour old; the control has
    // been active (open period of status 2) since 06:00 and no part is made.
    EXPECT_EQ(Row(book, "OEE", 0), (QStringList{"Dag", "Skift", "Fra", "Til", "Skifttid", "PlanlagtStans", "PlanlagtTid",
                                                "Driftstid", "IdeellTid", "Deler", "GodeDeler", "Tilgjengelighet", "Ytelse",
                                                "Kvalitet", "OEE"}));
    // The day shift runs 06:00 to 14:00, 8 h, all of it active, so availability is 1 and
    // performance 0; quality is empty with no parts.
    EXPECT_EQ(Row(book, "OEE", 1), (QStringList{"2026-03-02", "Dag", "2026-03-02 06:00", "2026-03-02 14:00", "8.00000",
                                                "0.00000", "8.00000", "8.00000", "0.00000", "0.00000", "0.00000", "1.00000",
                                                "0.00000", "", "0.00000"}));
    EXPECT_EQ(Row(book, "OEE", 2)[1], QStringLiteral("Kveld"));
    // At 15:00 the evening shift is one hour old, and the whole day's row adds up to 8 + 1 = 9 h.
    EXPECT_EQ(Row(book, "OEE", 2)[4], QStringLiteral("1.00000"));
    EXPECT_EQ(Row(book, "OEE", 3)[1], QStringLiteral("Døgn"));
    EXPECT_EQ(Row(book, "OEE", 3)[4], QStringLiteral("9.00000"));
    // The availability column carries the percent format 0.0%.
    EXPECT_EQ(book["OEE"].toObject()["formats"].toArray()[1].toArray()[11].toString(), QStringLiteral("0.0%"));
}

TEST_P(MaskDataTest, AFailedExportLeavesNoFileBehind)
{
    SampleLog();
    const QString file = Folder() + "/maskindata.xlsx";
    QFile older(file);
    ASSERT_TRUE(older.open(QIODevice::WriteOnly));
    older.write("an earlier export");
    older.close();
    Run("Drop Table MaskinTilstand");
    QString error;
    EXPECT_FALSE(ExportMachineData(Db().InternBase, {Machine, Day, Day}, OeeSettings{DefaultShifts(), {}, {}, {}}, file, error));
    EXPECT_FALSE(error.isEmpty());
    ASSERT_TRUE(older.open(QIODevice::ReadOnly));
    EXPECT_EQ(older.readAll(), QByteArray("an earlier export"));
    // A failed export must keep the earlier file as it was and leave no other file matching
    // *xlsx*, hidden ones included.
    EXPECT_EQ(QDir(Folder()).entryList({"*xlsx*"}, QDir::Files | QDir::Hidden), QStringList{"maskindata.xlsx"});

    // Writing even an empty workbook into a folder that does not exist fails with "cannot be
    // written".
    EXPECT_FALSE(WriteMachineDataWorkbook({}, Folder() + "/no/such/folder/x.xlsx", error));
    EXPECT_TRUE(error.contains("cannot be written")) << error.toStdString();
}

// Records the documents the desktop was asked to open.
class OpenedDocuments : public QObject
{
    Q_OBJECT

public:
    // Registers as handler for file URLs, so QDesktopServices::openUrl calls Open by name instead
    // of starting an application; Q_INVOKABLE makes Open callable that way, and the destructor
    // removes the handler.
    OpenedDocuments() { QDesktopServices::setUrlHandler("file", this, "Open"); }
    ~OpenedDocuments() override { QDesktopServices::unsetUrlHandler("file"); }
    Q_INVOKABLE void Open(const QUrl &url) { files << url.toLocalFile(); }
    QStringList files;
};

TEST_P(MaskDataTest, TilExcelWritesTheChosenFileAndOpensIt)
{
    SampleLog();
    OpenedDocuments desktop;
    Form().ShowMachineData(Machine);
    // The queued text answers the save dialog, and ".xlsx" is added to "uke10". The proposed name
    // carries the machine and the period's Fra and Til.
    m_operator.QueueText(Folder() + "/uke10");
    Find<QPushButton>("TilExcel")->click();
    ASSERT_GE(m_operator.Count(), 1);
    EXPECT_EQ(m_operator.Shown()[0].kind, PromptKind::SaveFile);
    EXPECT_EQ(m_operator.Shown()[0].defaultText, Form().ProposedExportFile());
    EXPECT_TRUE(Form().ProposedExportFile().endsWith("Maskindata M7 2026-02-16 - 2026-03-02.xlsx"));
    // On success only the save dialog is shown, and then the file is handed to the desktop to
    // open.
    EXPECT_EQ(m_operator.Count(), 1) << m_operator.Last().text.toStdString();
    EXPECT_EQ(desktop.files, QStringList{Folder() + "/uke10.xlsx"});
    EXPECT_EQ(Row(ReadWorkbook(Folder() + "/uke10.xlsx"), "Maskintid", 0).first(), QStringLiteral("DriftsStatus"));

    // A failed export is reported and never opened.
    m_operator.Clear();
    m_operator.QueueText(Folder() + "/no/such/folder/uke10.xlsx");
    Find<QPushButton>("TilExcel")->click();
    // The save dialog plus one error titled "Til Excel" make two prompts, and the failed file is
    // not opened.
    ASSERT_EQ(m_operator.Count(), 2);
    EXPECT_EQ(m_operator.Last().caption, QStringLiteral("Til Excel"));
    EXPECT_TRUE(m_operator.Last().text.startsWith("Eksporten feilet:"));
    EXPECT_EQ(desktop.files.size(), 1);
}

ZELT_INSTANTIATE_ENGINES(MaskDataTest);

struct CommandResult
{
    int exitCode = -1;
    QString output;
};

// Runs the built zelt binary with HOME and BRYA_ROOT inside the test folder.
CommandResult RunZelt(const QStringList &arguments, const QString &home)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home);
    environment.insert("BRYA_ROOT", home + "/root");
    // BRYA_INI, DISPLAY and QT_QPA_PLATFORM are taken out of the inherited environment, so the
    // command runs with no display.
    environment.remove("BRYA_INI");
    environment.remove("DISPLAY");
    environment.remove("QT_QPA_PLATFORM");
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(qEnvironmentVariable("ZELT_BINARY_DIR") + "/src/app/zelt", arguments);
    process.waitForFinished(60000);
    // A crash gives -1 instead of an exit code. Standard output and error are merged so messages
    // can be searched in one text.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAll())};
}

// The same fixture under a second name, so these child-process tests get their own instantiation
// below.
class MachineDataCommandTest : public MaskDataTest
{
};

TEST_P(MachineDataCommandTest, ExportsWithoutAWindow)
{
    SampleLog();
    Tid(8, QDateTime(Day, QTime(9, 0)), 5, "I drift", "Manuell kjøring", "Manuell kjøring");
    const QString file = Folder() + "/rapport.xlsx";
    // Both date forms are accepted, ISO and day.month.year; machine 8 gives the header and its one
    // row.
    CommandResult result = RunZelt({SettingsFile(), "--export-machine-data", "2026-03-02", "02.03.2026", file,
                                    "--machine", "8"},
                                   Folder());
    ASSERT_EQ(result.exitCode, 0) << result.output.toStdString();
    QJsonObject book = ReadWorkbook(file);
    EXPECT_EQ(book["Maskintid"].toObject()["values"].toArray().size(), 2);
    EXPECT_EQ(Row(book, "Maskintid", 1), (QStringList{"I drift", "Manuell kjøring", "Manuell kjøring", "5.00000"}));

    // Without a machine, or with machine 0: every machine.
    for (const QStringList &machine : {QStringList{}, QStringList{"--machine", "0"}}) {
        result = RunZelt(QStringList{SettingsFile(), "--export-machine-data", "2026-03-01", "2026-03-02", file} + machine,
                         Folder());
        ASSERT_EQ(result.exitCode, 0) << result.output.toStdString();
        // Without --machine, or with 0, every machine counts: the four sample groups, machine 8's
        // row and the header make 6.
        EXPECT_EQ(ReadWorkbook(file)["Maskintid"].toObject()["values"].toArray().size(), 6);
    }
}

TEST_P(MachineDataCommandTest, BadArgumentsOrAFailedQueryLeaveNoFile)
{
    const QString file = Folder() + "/rapport.xlsx";
    const struct
    {
        QStringList arguments;
        const char *message;
    } cases[] = {
        {{"2026-03-02", file}, "needs FRA, TIL and FILE.xlsx"},
        {{"2026-03-02", "2026-02-30", file}, "yyyy-mm-dd or dd.mm.yyyy"},
        {{"03/02/2026", "2026-03-02", file}, "yyyy-mm-dd or dd.mm.yyyy"},
        {{"2026-03-03", "2026-03-02", file}, "lies after"},
        {{"2026-03-02", "2026-03-02", file, "--machine", "sju"}, "--machine takes a machine number"},
        {{"2026-03-02", "2026-03-02", file, "--machine"}, "--machine"},
        {{"2026-03-02", "2026-03-02", file, "--machine", "-3"}, "--machine takes a machine number"},
        {{"2026-03-02", "2026-03-02", Folder() + "/no/such/folder/rapport.xlsx"}, "cannot be written"},
    };
    for (const auto &c : cases) {
        const CommandResult result = RunZelt(QStringList{SettingsFile(), "--export-machine-data"} + c.arguments, Folder());
        EXPECT_NE(result.exitCode, 0) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(result.output.contains(c.message)) << result.output.toStdString();
    }
    Run("Drop Table MaskinTid");
    // A failed query also ends non-zero, and no file matching *xlsx* is left in the folder.
    const CommandResult result =
        RunZelt({SettingsFile(), "--export-machine-data", "2026-03-02", "2026-03-02", file}, Folder());
    EXPECT_NE(result.exitCode, 0);
    EXPECT_TRUE(result.output.contains("exporting the machine data failed")) << result.output.toStdString();
    EXPECT_TRUE(QDir(Folder()).entryList({"*xlsx*"}, QDir::Files | QDir::Hidden).isEmpty());
}

ZELT_INSTANTIATE_ENGINES(MachineDataCommandTest);

} // namespace
} // namespace zelt

#include "MaskDataTest.moc"
