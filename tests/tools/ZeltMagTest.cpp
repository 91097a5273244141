/*
 * Drives the tool-need window TToolMagForm through its widgets, found by object name, against a
 * cell database and a tools database in the same test folder. A scripted tool-data source stands
 * in for the automation layer's magazine-read request. A scripted operator records and answers the
 * dialogs, and a fake clock fixes the time for timeouts, priorities and printout headers. The
 * tests cover the pallet queue and its ticks, the shortfall calculation, the magazine-read polling
 * and its timeout and failure paths, the hourly priority timer, and the printout, which is written
 * as a PDF and read back with pdftotext.
 */
#include "ZeltMag.h"

#include "CellSchema.h"
#include "DBUtil.h"
#include "FakeClock.h"
#include "Grab.h"
#include "LinePrint.h"
#include "ScriptedOperator.h"
#include "Telegram.h"
#include "TempKat.h"
#include "TestDatabase.h"
#include "ToolFixtures.h"
#include "Util.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QProcess>
#include <QPrinter>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace zelt {
namespace {

// Machine 7's descriptions come from NomTotData rows with MaskNo 3, the number Form() passes next
// to Machine. This is why tool 12 shows as "Grovdreier 80".
constexpr int Machine = 7;
constexpr int MachineStation = 11;   // BufferOfs 10: the spindle
constexpr int MountingStation = 12;
constexpr int BufferStation = 13;

// The automation layer's tool data request as the window sees it, scripted.
class ScriptedToolData : public ToolDataSource
{
public:
    // Each poll made while the form reports a read running is counted, standing in for the main
    // window's tool timer. After the scripted number of polls, the state jumps to the scripted
    // answer.
    int ToolDataState() const override
    {
        if (m_form && m_form->MagazineReadRunning())
            ++m_pollsWhileRunning;
        if (m_answerAfterPolls > 0 && ++m_polls >= m_answerAfterPolls)
            m_state = m_answer;
        return m_state;
    }
    // Returns false only for JobFailed, which lets a test script a request that fails at once.
    bool RequestToolData() override
    {
        ++requests;
        m_state = m_stateAfterRequest;
        return m_state != JobFailed;
    }
    QString ToolDataFile() const override { return file; }
    // The form calls this when a read ends, so the tests check State() for JobInactive afterwards.
    void SetToolDataIdle() override { m_state = JobInactive; }

    void SetState(int state) { m_state = state; }
    void AfterRequest(int state) { m_stateAfterRequest = state; }
    // A polls value of 0 turns the scripted answer off, leaving the state wherever the request put
    // it.
    void AnswerAfterPolls(int polls, int state)
    {
        m_answerAfterPolls = polls;
        m_answer = state;
    }
    // Without this the source cannot see whether a read is running, and PollsWhileRunning stays 0.
    void Watch(TToolMagForm *form) { m_form = form; }
    int PollsWhileRunning() const { return m_pollsWhileRunning; }
    int State() const { return m_state; }

    int requests = 0;
    QString file;

private:
    // Mutable so that the const ToolDataState can advance the script as it is polled.
    mutable int m_state = JobInactive;
    int m_stateAfterRequest = JobWaiting;
    int m_answerAfterPolls = 0;
    int m_answer = JobDone;
    mutable int m_polls = 0;
    mutable int m_pollsWhileRunning = 0;
    TToolMagForm *m_form = nullptr;
};

class ZeltMagTest : public test::CellDatabaseTest
{
protected:
    void SetUp() override
    {
        CellDatabaseTest::SetUp();
        SetTestMode(false);
        // The printout PDF goes to this folder, and one test points it at a folder that does not
        // exist.
        SetTempFolder(Folder() + '/');
        SetSetting("Tools", "Kilde", "CONNECTIONBUILDER");
        // The tools database uses the same engine and folder as the cell database; its schema is
        // created next.
        SetSetting("Tools", "DataBase", test::TestConnectionString(Engine(), Folder()));
        QString error;
        ASSERT_TRUE(CreateSchema(Db().InternBase, SchemaKind::Tools, &error)) << error.toStdString();
        Run("Insert Into NomTotData (MaskNo, TNo, Description) Values (3, 12, 'Grovdreier 80')");
        // Fixed so that timeouts can be measured exactly and the printout header reads "02.03.2026
        // 10:00:00".
        m_clock.Set(QDateTime(QDate(2026, 3, 2), QTime(10, 0)));
    }
    void TearDown() override
    {
        // The form holds pointers to Db() and m_toolData, so it must be destroyed before the
        // database is torn down.
        m_form.reset();
        CellDatabaseTest::TearDown();
    }

    TToolMagForm &Form()
    {
        // The form is built lazily, on first use. A test that changes a setting read at
        // construction resets m_form to get a new form.
        if (!m_form) {
            m_form = std::make_unique<TToolMagForm>();
            m_form->SetDatabase(&Db());
            m_form->SetToolDataSource(&m_toolData);
            m_form->SetMachine(Machine, 3, MachineStation);
            m_toolData.Watch(m_form.get());
        }
        return *m_form;
    }

    void Pallet(int pallet, int station, int status, int maskNo, int priority, const char *serial = "S")
    {
        // Sets both the current and the target buffer to the station. The file name and machining
        // time of 0.05 are the same for every pallet unless a test updates them.
        Run(QStringLiteral("Insert Into Palett (Palett, BufferNaa, BufferTil, Status, MaskNo, Prioritet, SerieNr, "
                           "FilNavn, Maskineringstid) Values (%1, %2, %2, %3, %4, %5, '%6', 'P%1.MPF', 0.05)")
                .arg(pallet)
                .arg(station)
                .arg(status)
                .arg(maskNo)
                .arg(priority)
                .arg(serial));
    }

    void Need(int pallet, int tno, int changes)
    {
        // Each need lands on Side 1, Nummer 0 and machine Machine, with Tid 0.
        Run(QStringLiteral("Insert Into PalettTools (Palett, Side, Nummer, MaskNo, TNo, Vekslinger, Tid) "
                           "Values (%1, 1, 0, %2, %3, %4, 0)")
                .arg(pallet)
                .arg(Machine)
                .arg(tno)
                .arg(changes));
    }

    template <class T> T *Find(const char *name) { return Form().findChild<T *>(QString::fromLatin1(name)); }

    QStringList PalletLines()
    {
        QStringList lines;
        auto *list = Find<QListWidget>("Paletter");
        for (int row = 0; row < list->count(); ++row)
            lines << (list->item(row)->checkState() == Qt::Checked ? "[x] " : "[ ] ") + list->item(row)->text().section('/', 0, 1);
        return lines;
    }

    QStringList Grid(const char *name)
    {
        auto *grid = Find<QTableWidget>(name);
        QStringList rows;
        for (int row = 0; row < grid->rowCount(); ++row)
            rows << grid->item(row, 0)->text() + ':' + grid->item(row, 1)->text() + ':' + grid->item(row, 2)->text();
        // Sorted as plain strings, so "12:..." comes before "4:...", and the table's row order is
        // not tested.
        rows.sort();
        return rows;
    }

    test::FakeClock m_clock;
    test::ScriptedOperator m_operator;
    ScriptedToolData m_toolData;
    std::unique_ptr<TToolMagForm> m_form;
};

TEST_P(ZeltMagTest, ShowListsTheQueueInRunOrderTickingThisMachinesPallets)
{
    Pallet(1, BufferStation, 1, Machine, 1, "A");
    Pallet(2, MountingStation, 1, 9, 0, "B");      // another machine's pallet
    Pallet(3, MountingStation, 1, 0, 2, "C");      // any machine
    Pallet(4, BufferStation, 3, Machine, 0, "D");  // finished: not queued
    Run("Insert Into MaskinTools (MaskNo, TNo, DuploNo, Vekslinger, Tid) Values (7, 12, 1, 40, 0)");
    Form().show();
    EXPECT_EQ(Form().windowTitle(), QStringLiteral("Verktøybehov for deler i kø - M7"));
    // The queue is ordered by priority 0, 1, 2. Pallet 4, with status 3, is left out. Pallets for
    // machine 7 and for machine 0 are ticked, and pallet 2, for machine 9, is not.
    EXPECT_EQ(PalletLines(), (QStringList{"[ ] P02/SNr B", "[x] P01/SNr A", "[x] P03/SNr C"}));
    EXPECT_EQ(Grid("TabMagasin"), QStringList{"12:40:Grovdreier 80"});
    EXPECT_EQ(Find<QTabWidget>("ToolPageControl")->currentIndex(), 0);
}

TEST_P(ZeltMagTest, CalculatingWithNothingTickedAsksForATick)
{
    Pallet(1, BufferStation, 1, 9, 1);
    Pallet(5, MachineStation, 1, Machine, 1);
    Need(5, 12, 3);
    Form().show();
    Find<QListWidget>("Paletter")->item(0)->setCheckState(Qt::Unchecked);
    Find<QListWidget>("Paletter")->item(1)->setCheckState(Qt::Unchecked);
    m_operator.QueueButton(IdNo);
    Find<QPushButton>("Kalkuler")->click();
    // Two dialogs are shown, the first captioned "Kalkuler verktøybehov", and nothing is written
    // to MaskinTools.
    ASSERT_EQ(m_operator.Count(), 2);
    EXPECT_EQ(m_operator.Shown()[0].caption, QStringLiteral("Kalkuler verktøybehov"));
    EXPECT_TRUE(m_operator.WasShown("Kalkuler", "Kan ikke kalkulere manglende verktøy.\nHuk av hva som skal kjøres!"));
    EXPECT_EQ(Db().SelectInt("Select Count(*) From MaskinTools"), 0);
}

TEST_P(ZeltMagTest, CalculatingShowsShortfallStockAndNeeds)
{
    Pallet(1, BufferStation, 1, Machine, 1);
    Pallet(5, MachineStation, 1, Machine, 1);   // in the machine, and queued as well
    Need(1, 12, 60);
    Need(5, 4, 2);
    Run("Insert Into MaskinTools (MaskNo, TNo, DuploNo, Vekslinger, Tid) Values (7, 12, 1, 30, 0)");
    Run("Insert Into MaskinTools (MaskNo, TNo, DuploNo, Vekslinger, Tid) Values (7, 12, 2, 20, 0)");
    Form().show();
    // Pallet 5 is unticked, but its need of tool 4 still counts because it stands in the machine
    // station. Tool 12 needs 60 against 30 + 20 = 50 in stock, a shortfall of 10. Tool 4 has no
    // stock and no description.
    Find<QListWidget>("Paletter")->item(1)->setCheckState(Qt::Unchecked);   // pallet 5
    m_operator.QueueButton(IdYes);
    Find<QPushButton>("Kalkuler")->click();
    EXPECT_TRUE(m_operator.WasShown("Verktøybehov", "2 verktøy mangler"));
    EXPECT_EQ(Grid("TabMangler"), (QStringList{"12:10:Grovdreier 80", "4:2:Verktøy ikke definert"}));
    EXPECT_EQ(Grid("TabMagasin"), QStringList{"12:50:Grovdreier 80"});
    EXPECT_EQ(Grid("TabToolbehov"), (QStringList{"12:60:Grovdreier 80", "4:2:Verktøy ikke definert"}));
    test::GrabWindow(Form(), "ToolMagForm");
}

TEST_P(ZeltMagTest, AReadWhileTheToolTimerWaitsIsRefused)
{
    m_toolData.SetState(JobWaiting);
    Form().show();
    // While the source waits, a read is refused before any request is made, and the waiting state
    // is left untouched.
    Find<QPushButton>("LesMagasin")->click();
    EXPECT_TRUE(m_operator.WasShown("Les magasin", "Reservert, prøv igjen senere!"));
    EXPECT_EQ(m_toolData.requests, 0);
    EXPECT_EQ(m_toolData.State(), JobWaiting);
}

TEST_P(ZeltMagTest, AReadEndsAfterTwentyFiveSecondsWhateverTheState)
{
    // "Venter" as the control leaves it, and "Inaktiv" from a request that went nowhere.
    for (int stuck : {JobWaiting, JobInactive}) {
        m_operator.Clear();
        // Neither state ends the read, so it runs the full timeout on the fake clock and reports
        // the stuck state's number. It then re-enables the button and sets the source idle.
        m_toolData.AfterRequest(stuck);
        Form().show();
        const QDateTime start = m_clock.Now();
        Find<QPushButton>("LesMagasin")->click();
        EXPECT_EQ(start.msecsTo(m_clock.Now()), TToolMagForm::MagazineReadTimeoutMs);
        EXPECT_TRUE(m_operator.WasShown("Lese magasin", "Kan ikke lese magasin, status = " + QString::number(stuck)));
        EXPECT_TRUE(Find<QPushButton>("LesMagasin")->isEnabled());
        EXPECT_FALSE(Form().MagazineReadRunning());
        EXPECT_EQ(m_toolData.State(), JobInactive);
    }
    // The main window's tool timer saw the read running while it waited.
    EXPECT_GT(m_toolData.PollsWhileRunning(), 0);
}

TEST_P(ZeltMagTest, AFailedRequestIsReportedAtOnce)
{
    m_toolData.AfterRequest(JobFailed);
    Form().show();
    const QDateTime start = m_clock.Now();
    // The request itself fails, so the message appears without waiting out the timeout; 2 is the
    // state number printed, as in the previous test.
    Find<QPushButton>("LesMagasin")->click();
    EXPECT_LT(start.msecsTo(m_clock.Now()), 1000);
    EXPECT_TRUE(m_operator.WasShown("Lese magasin", "Kan ikke lese magasin, status = 2"));
}

TEST_P(ZeltMagTest, TheDeliveredMagazineFileRebuildsTheInventory)
{
    Run("Insert Into MaskinTools (MaskNo, TNo, DuploNo, Vekslinger, Tid) Values (7, 99, 1, 5, 0)");
    m_toolData.file = test::CopyToolFixture("magazine.txt", Folder());
    // Done arrives on the third poll. The delivered file replaces machine 7's tool 99 row with the
    // fixture's 250 of tool 12, with no dialog.
    m_toolData.AnswerAfterPolls(3, JobDone);
    Form().show();
    Find<QPushButton>("LesMagasin")->click();
    EXPECT_EQ(m_operator.Count(), 0) << m_operator.Last().text.toStdString();
    EXPECT_EQ(Grid("TabMagasin"), (QStringList{"12:250:Grovdreier 80"}));
    EXPECT_EQ(m_toolData.State(), JobInactive);
}

TEST_P(ZeltMagTest, AMissingOrUnreadableFileIsReported)
{
    m_toolData.file = Folder() + "/Tool.Txt";
    m_toolData.AfterRequest(JobDone);
    Form().show();
    Find<QPushButton>("LesMagasin")->click();
    EXPECT_TRUE(m_operator.WasShown("Verktøyfil eksisterer ikke", m_toolData.file));

    // A file that exists but cannot be read leaves the inventory as it was, and says so.
    Run("Insert Into MaskinTools (MaskNo, TNo, DuploNo, Vekslinger, Tid) Values (7, 12, 1, 5, 0)");
    // A directory in the file's place exists but cannot be read as a file. The rebuild fails, and
    // the magazine still shows the 5 inserted above.
    ASSERT_TRUE(QDir(Folder()).mkdir("Tool.Txt"));
    m_operator.Clear();
    Find<QPushButton>("LesMagasin")->click();
    ASSERT_EQ(m_operator.Count(), 1);
    EXPECT_EQ(m_operator.Last().caption, QStringLiteral("Lese magasin"));
    EXPECT_TRUE(m_operator.Last().text.startsWith("Kan ikke bygge opp verktøybeholdningen:"));
    EXPECT_EQ(Grid("TabMagasin"), QStringList{"12:5:Grovdreier 80"});
}

TEST_P(ZeltMagTest, PriorityTimerFollowsTheSettingAndTheClock)
{
    // Off by default; with AutoPrioritet set, a freshly built form runs the timer hourly.
    EXPECT_FALSE(Form().findChild<QTimer *>("PrioritetTimer")->isActive());
    m_form.reset();
    SetSetting("Program", "AutoPrioritet", "1");
    auto *timer = Form().findChild<QTimer *>("PrioritetTimer");
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 3600000);

    Pallet(1, BufferStation, 1, Machine, 9);   // short job
    Pallet(2, BufferStation, 1, Machine, 9);
    Run("Update Palett Set Maskineringstid = 0.2, SenesteStart = '2026-03-09 00:00:00' Where Palett = 2");
    Run("Update Palett Set SenesteStart = '2026-03-09 00:00:00' Where Palett = 1");
    auto priorities = [this] {
        return QString("%1%2").arg(Db().SelectInt("Select Prioritet From Palett Where Palett = 1"))
            .arg(Db().SelectInt("Select Prioritet From Palett Where Palett = 2"));
    };
    const struct
    {
        QTime time;
        const char *expected;   // short job, long job
    } cases[] = {{QTime(5, 59), "21"}, {QTime(6, 0), "12"}, {QTime(14, 59), "12"}, {QTime(15, 0), "21"}};
    for (const auto &c : cases) {
        m_clock.Set(QDateTime(QDate(2026, 3, 2), c.time));
        Form().PrioritetTimerTimer();
        EXPECT_EQ(priorities(), QString(c.expected)) << c.time.toString().toStdString();
    }
    // Showing the window runs the update once, with the due date rule on top.
    Run("Update Palett Set SenesteStart = '2026-03-03 05:59:00' Where Palett = 2");
    m_clock.Set(QDateTime(QDate(2026, 3, 2), QTime(10, 0)));
    Form().show();
    EXPECT_EQ(priorities(), QString("10"));
}

// The printout's text, read back from the PDF by an independent reader.
QString PdfText(const QString &file)
{
    QProcess process;
    // The -layout flag keeps column positions in the text, and "-" sends it to standard output;
    // page breaks come out as form feeds.
    process.start("pdftotext", {"-layout", file, "-"});
    EXPECT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

TEST_P(ZeltMagTest, WithoutAPrinterTheShortfallBecomesAPdfOverSeveralPages)
{
    Pallet(1, BufferStation, 1, Machine, 1);
    // 120 tools, each needing its own number of changes, are more than one page can hold.
    for (int tool = 1; tool <= 120; ++tool)
        Need(1, tool, tool);
    Form().show();
    Find<QPushButton>("Kalkuler")->click();
    m_operator.Clear();
    Find<QPushButton>("Utskrift")->click();
    ASSERT_EQ(m_operator.Count(), 1);
    const QString pdf = Form().PrintoutPdfPath();
    EXPECT_EQ(m_operator.Last().caption, QStringLiteral("Utskrift"));
    EXPECT_EQ(m_operator.Last().text, "Ingen skriver er satt opp. Utskriften er lagret som PDF-fil:\n" + pdf);

    const QString text = PdfText(pdf);
    const QStringList pages = text.split('\f', Qt::SkipEmptyParts);
    EXPECT_GE(pages.size(), 2);
    QStringList lines = text.split(QRegularExpression("[\f\n]"), Qt::SkipEmptyParts);
    for (QString &line : lines)
        line = line.simplified();
    lines.removeAll(QString());
    // After collapsing whitespace and dropping empty lines, the text holds a header, the column
    // heads, a rule of 61 dashes and one line per tool. lines[3 + 11] is tool 12, the only one
    // with a description.
    ASSERT_EQ(lines.size(), 3 + 120);
    EXPECT_EQ(lines[0], "M7, manglende verktøy - 02.03.2026 10:00:00");
    EXPECT_EQ(lines[1], "TNo Antall Beskrivelse");
    EXPECT_EQ(lines[2], QString(61, '-'));
    EXPECT_EQ(lines[3], "1 1 Verktøy ikke definert");
    EXPECT_EQ(lines[3 + 11], "12 12 Grovdreier 80");
    EXPECT_EQ(lines.last(), "120 120 Verktøy ikke definert");
}

TEST_P(ZeltMagTest, AnUnwritablePrintoutIsReported)
{
    // The PDF cannot be created in a folder that does not exist, and the failure is shown as a
    // dialog.
    SetTempFolder(Folder() + "/no/such/folder/");
    Form().show();
    Find<QPushButton>("Utskrift")->click();
    ASSERT_EQ(m_operator.Count(), 1);
    EXPECT_TRUE(m_operator.Last().text.startsWith("Utskriften feilet:")) << m_operator.Last().text.toStdString();
}

ZELT_INSTANTIATE_ENGINES(ZeltMagTest);

TEST(LinePrint, ColumnsStayAlignedInThePdf)
{
    QTemporaryDir folder;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(folder.path() + "/lines.pdf");
    QString error;
    ASSERT_TRUE(PrintLines(printer, {"        M7", "", "              12          10     Grovdreier 80",
                                     "         1234567           5     Bor ø8"},
                           error))
        << error.toStdString();
    const QStringList lines = PdfText(folder.path() + "/lines.pdf").split('\n');
    // Right-aligned numbers end in the same column in a fixed-width font.
    const int first = int(lines.indexOf(QRegularExpression(".*Grovdreier.*")));
    ASSERT_GE(first, 0);
    // Adding 2 gives the column after the last digit in both lines, since " 5" starts one before
    // its digit. The descriptions must also start in the same column.
    EXPECT_EQ(lines[first].indexOf("10") + 2, lines[first + 1].indexOf(" 5") + 2);
    EXPECT_EQ(lines[first].indexOf("Grovdreier"), lines[first + 1].indexOf("Bor ø8"));
}

} // namespace
} // namespace zelt
