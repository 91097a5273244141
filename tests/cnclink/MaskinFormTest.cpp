// The link engine of the machine communication window against a real cncsim over
// loopback: program transfers, folder clearing, order data, the control's own requests,
// the log file transfer and the direct load, with the log lines the operator reads; and
// the window over it.

#include "CIMBUS_TLB.h"
#include "CimbusU.h"
#include "CncSimProcess.h"
#include "MachineLink.h"
#include "Common.h"
#include "FakeClock.h"
#include "LocalZone.h"
#include "LogTexts.h"
#include "ScriptedOperator.h"
#include "DBUtil.h"
#include "Meldinger.h"
#include "PalettDB.h"
#include "TempKat.h"
#include "TestDatabase.h"
#include "Telegram.h"
#include "Util.h"

#include <QAction>
#include <QDir>
#include <QPushButton>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <type_traits>

namespace zelt {
namespace {

// The simulator's starting state: machine M5266; the program folder with a short program, a
// 25-letter name, a 26-letter name and UP.MPF for the upload tests; and three log folders, each
// reached through its xref entry. Files marked nc are the ones the log transfer loads from the
// control with C_ORDER_M. KEEP.TXT is in none of the tests' log tables, so it stays on the
// control. The backslashes are literal because the string is raw.
const char cellState[] = R"(machine M5266
folder \MPF.DIR
file \MPF.DIR\A.MPF = N10 G0\nM30\n
file \MPF.DIR\ABCDEFGHIJKLMNOPQRSTUVWXY = M30\n
file \MPF.DIR\ABCDEFGHIJKLMNOPQRSTUVWXYZ = M30\n
file \MPF.DIR\UP.MPF = N10 G1 X5\nM30\n
file \LOG\MASKIN.DIR\M1.TXT = machine data\n
file \LOG\MASKIN.DIR\M2.TXT nc = nc data\n
file \LOG\MASKIN.DIR\KEEP.TXT = not wanted\n
file \LOG\ORDRE.DIR\ORDRE.TXT nc = 100200300;0010\n
file \LOG\WEEK.DIR\W.TXT = week\n
xref W01 \LOG\MASKIN.DIR
xref W02 \LOG\ORDRE.DIR
xref W03 \LOG\WEEK.DIR
)";

// A program file holding a main program and two subprograms.
const char threePrograms[] = "%_N_MAIN_MPF\r\n;$PATH=/_N_WKS_DIR/_N_X_WPD\r\nG0 X0\r\nM30\r\n"
                             "%_N_SUB1_SPF\r\n;$PATH=/_N_SPF_DIR\r\nM17\r\n"
                             "%_N_SUB2_SPF\r\nG1 X1\r\nM17\r\n";

QString Nul()
{
    // Expected log lines show the NulText argument the way EncodeControlNames writes it, so the
    // tests build it the same way.
    return EncodeControlNames(NulText());
}

// The link engine connected to a simulator of its own, on a settings file of its own or,
// over the database fixture, on that fixture's settings file.
template <class Base>
class MaskinFixture : public Base
{
protected:
    // True only when the fixture stands on plain ::testing::Test. In that case it points the
    // settings at its own Brya.ini and clears that path again in TearDown. Over the database
    // fixture the fixture's settings file stays in use, and WriteSettings writes into it.
    static constexpr bool OwnSettings = std::is_same_v<Base, ::testing::Test>;

    void SetUp() override
    {
        Base::SetUp();
        // After a fatal failure in the base fixture, nothing else is set up; TearDown still runs
        // and tolerates the missing engine.
        if (this->HasFatalFailure())
            return;
        // Every path the fixture hands out lies inside this temporary folder, so nothing works
        // without it.
        ASSERT_TRUE(m_dir.isValid());
        // mkpath creates the nested logs folders in one step. These are the local folders the
        // settings and the log tables point at; "nopunch" and "gone" are left out on purpose by
        // the tests that need them missing.
        for (const char *folder : {"temp", "progs", "punch", "logs/maskin", "logs/ordre", "logs/week"})
            ASSERT_TRUE(QDir().mkpath(Path(folder)));
        // Short real slices make waits on the fake application clock cheap in wall time. NewLink
        // raises the slice only while the link opens.
        m_clock.SetRealSliceMs(10);
        // Order matters here. The simulator starts first because WriteSettings stores the port it
        // got. The settings come next because a new MachineLink reads them when it is made.
        StartSimulator();
        WriteSettings();
        // Runs the engine against the real simulator instead of the test mode.
        SetTestMode(false);
        // This is the supervisor's own temporary folder. It equals TempKatalog here, and the first
        // test shows the link falls back to it when TempKatalog is empty.
        SetTempFolder(Temp());
        NewLink(std::make_unique<MachineLink>());
        // Checked after Open, so each test starts on a connected link.
        ASSERT_TRUE(m_link->CNC()->Connected());
    }

    // Replaces the engine by a new one (which reads the settings again) and opens it.
    void NewLink(std::unique_ptr<MachineLink> form)
    {
        // The old engine is destroyed before the new one takes its place, so at most one engine is
        // connected to the simulator at a time.
        m_link.reset();
        m_link = std::move(form);
        // The connection belongs to the engine. m_simAnswers belongs to the fixture, so answers
        // given to earlier engines stay in the list, and Sim counts from the list's current size.
        QObject::connect(m_link->CNC(), &TMachine::SimAnswer, [this](const QString &text) { m_simAnswers.append(text); });
        // The opening waits for the link on the application clock: longer real slices give
        // a busy machine time to connect before the synchronisation is sent.
        m_clock.SetRealSliceMs(100);
        // Open sends the synchronisation telegrams (C_SYNCH_M 1 and 0, then T_MACHINE_M). The
        // opening test checks them in that order.
        m_link->Open();
        // Back to short slices, so the tests' own waits run fast again.
        m_clock.SetRealSliceMs(10);
    }

    void TearDown() override
    {
        // The engine goes first, while the simulator it talks to is still running. Destroying it
        // is also what writes the log file when Logging is 1.
        m_link.reset();
        // Only a settings path this fixture set is cleared. The database fixture's path belongs to
        // that fixture.
        if (OwnSettings)
            SetSettingsFilePath(QString());
        // The simulator stops before the base fixture is torn down, the reverse of the order in
        // SetUp.
        m_sim.Stop();
        Base::TearDown();
    }

    // Resolves a relative path inside the temporary folder. For example, "logs/ordre" becomes
    // <tmp>/logs/ordre.
    QString Path(const char *relative) const { return m_dir.filePath(QString::fromLatin1(relative)); }
    // Ends in '/', so tests append file names directly, as in Temp() + "UP.MPF".
    QString Temp() const { return Path("temp") + '/'; }

    void StartSimulator()
    {
        QString error;
        // The simulator gets the cncsim executable, the working folder and the cell state. Its
        // error text is printed when it fails to start.
        ASSERT_TRUE(m_sim.Start(QStringLiteral(CNCSIM_PATH), m_dir.path(), cellState, error)) << error.toStdString();
        // The port is read back only after a successful start, because WriteSettings writes it as
        // MachinePort.
        m_port = m_sim.Port();
    }

    void WriteSettings()
    {
        // With its own settings, the fixture redirects the settings file before writing. Otherwise
        // the values go into the database fixture's file.
        if (OwnSettings)
            SetSettingsFilePath(Path("Brya.ini"));
        // CimbusKatalog names the simulator's program folder. KelKatalog (progs) is where
        // requested programs are looked up, and Katalog2 (punch) is where uploads are copied.
        const QList<std::array<QString, 3>> values = {
            {"Program", "MaskNo", "5266"},
            {"Program", "Logging", "0"},
            {"Cimbus", "HostID", "ZELT1"},
            {"Cimbus", "MachineID", "M5266"},
            {"Cimbus", "MachineIP", "127.0.0.1"},
            {"Cimbus", "MachinePort", QString::number(m_port)},
            {"Cimbus", "Application", "DDEAPP"},
            {"Cimbus", "Topic1", "T1"},
            {"Cimbus", "Item1", "I1"},
            {"Cimbus", "Topic2", "T2"},
            {"Cimbus", "Item2", "I2"},
            {"Cimbus", "KelKatalog", Path("progs") + '/'},
            {"Cimbus", "Katalog2", Path("punch") + '/'},
            {"Cimbus", "CimbusKatalog", "\\MPF.DIR\\"},
            {"Cimbus", "TempKatalog", Temp()},
            {"Logging", "SisteDato", DateTimeText(m_clock.Now())},
        };
        // Each value is asserted written. A failure stops WriteSettings there, with the later keys
        // left unwritten.
        for (const auto &value : values)
            ASSERT_TRUE(WriteIniString(value[0], value[1], value[2]));
    }

    void SetLogTable(const QList<std::array<QString, 4>> &entries)
    {
        // The table keys carry a 1-based index in brackets. With two entries the test writes
        // CNCMappeNavn[1] and CNCMappeNavn[2], and likewise for the other three keys.
        int n = 0;
        // Only the given entries are written. Higher-indexed entries already in the file are left
        // as they are.
        for (const auto &entry : entries) {
            const QString index = '[' + QString::number(++n) + ']';
            WriteIniString(QStringLiteral("Logging"), QStringLiteral("CNCMappeNavn") + index, entry[0]);
            WriteIniString(QStringLiteral("Logging"), QStringLiteral("CNCFilNavn") + index, entry[1]);
            WriteIniString(QStringLiteral("Logging"), QStringLiteral("KELKatalog") + index, entry[2]);
            WriteIniString(QStringLiteral("Logging"), QStringLiteral("FilType") + index, entry[3]);
        }
        // As after the settings window's save.
        m_link->ReadSettings();
    }

    void WriteProgramFile(const QString &name, const QByteArray &text)
    {
        // The file takes its name from the request. For example, the request "1;B" finds B.NC
        // here, and its programs reach the control as .MPF and .SPF files.
        QFile file(Path("progs") + '/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    // Sends a command to the simulator through the link's machine connection and returns the first
    // answer that arrives after it. On a send failure or a timeout, the EXPECTs record it and the
    // result is an empty string.
    QString Sim(const QString &command)
    {
        // Answers before this index belong to earlier commands, so the wait looks only for growth
        // past it.
        const qsizetype before = m_simAnswers.size();
        EXPECT_EQ(m_link->CNC()->SendSimCommand(command), 0);
        EXPECT_TRUE(WaitFor([&] { return m_simAnswers.size() > before; })) << command.toStdString();
        // value() gives an empty string rather than failing when no answer came.
        return m_simAnswers.value(before);
    }

    bool WaitFor(const std::function<bool()> &done, int timeoutMs = 60000)
    {
        // Waits on the application clock, which in these tests is the fake clock. The default
        // 60000 ms is application time, not wall time.
        return AppClock().WaitFor(done, timeoutMs, 100);
    }

    // The log lines without their time of day.
    QStringList Texts() const { return test::LogTexts(m_link->LogLines()); }

    // Compares whole lines without the time of day, so a text must match a line exactly.
    bool Logged(const QString &text) const { return Texts().contains(text); }
    // Counts exact matches. Several tests compare counts taken before and after a step to prove
    // something did or did not happen.
    qsizetype CountLogged(const QString &text) const { return Texts().count(text); }
    // Used for work the link starts from a simulator message, which finishes later than the Sim
    // call that triggered it.
    bool WaitLogged(const QString &text)
    {
        return WaitFor([&] { return Logged(text); });
    }

    // True when the texts appear in this order (other lines may come between them).
    ::testing::AssertionResult InOrder(const QStringList &expected) const { return test::InOrder(Texts(), expected); }

    // Lists the names (without folders) in one control folder, sorted, so tests can compare with
    // fixed lists.
    QStringList SimFiles(const QString &folder)
    {
        QStringList names;
        const QString answer = Sim(QStringLiteral("files ") + folder);
        // The answer holds ';'-separated entries. Each entry's first ','-field is a full control
        // path, and its last '\\' part is the name. For example, "\\MPF.DIR\\A.MPF,..." gives
        // "A.MPF".
        for (const QString &entry : answer.split(';', Qt::SkipEmptyParts))
            names.append(entry.section(',', 0, 0).section('\\', -1));
        names.sort();
        return names;
    }

    // Deleted with the fixture, taking the settings file, local folders and transferred files with
    // it.
    QTemporaryDir m_dir;
    // The application clock the engine waits on. Tests read SleptMs to measure timeouts and Set to
    // change the day.
    test::FakeClock m_clock;
    // Records the messages the engine shows the operator, which the direct load test checks with
    // WasShown.
    test::ScriptedOperator m_operator;
    // The cncsim process, started in SetUp and stopped in TearDown.
    CncSimProcess m_sim;
    int m_port = 0;
    // Every simulator answer in arrival order, across all engines of one test.
    QStringList m_simAnswers;
    // Replaced only through NewLink, so each engine is connected and opened the same way.
    std::unique_ptr<MachineLink> m_link;
};

using MaskinFormTest = MaskinFixture<::testing::Test>;

TEST_F(MaskinFormTest, OpeningConnectsAndSynchronises)
{
    // The window is made over the engine only to read its title. Its log behaviour is tested in
    // WindowControlsAndMenus.
    EXPECT_EQ(TMaskinForm(*m_link).windowTitle(), QStringLiteral("Cimbus Computer Link"));
    // The first log line is the start line, written when the engine is made and before any
    // telegram.
    EXPECT_TRUE(m_link->LogLines().first().startsWith(QStringLiteral("Versjon: 05.08.2025, startet ")));
    // Synchronisation is the C_SYNCH_M 1 and 0 pair followed by the machine status request. Other
    // lines may come between them.
    EXPECT_TRUE(InOrder({QStringLiteral("Sendt C_SYNCH_M: 1"), QStringLiteral("Sendt C_SYNCH_M: 0"),
                         QStringLiteral("Sendt T_MACHINE_M: 0")}));
    // The PSTATUS value varies, so only its shape is matched: at least one received PSTATUS with
    // digits.
    EXPECT_TRUE(WaitFor([&] {
        return Texts().filter(QRegularExpression(QStringLiteral("^Mottatt R_VAR_H: , PSTATUS/\\d+$"))).size() > 0;
    }));
    EXPECT_EQ(m_link->Parameters().controlFolder, QStringLiteral("\\MPF.DIR\\"));

    // Without a temporary folder of the link the supervisor's own one is used.
    SetTempFolder(Path("temp/own") + '/');
    // Empties TempKatalog in the settings file. The next engine reads it when made, and its
    // tempFolder becomes the supervisor's folder set just before.
    WriteIniString(QStringLiteral("Cimbus"), QStringLiteral("TempKatalog"), QString());
    NewLink(std::make_unique<MachineLink>());
    EXPECT_EQ(m_link->Parameters().tempFolder, Path("temp/own") + '/');
}

TEST_F(MaskinFormTest, ProgramSplitInThreeFilesIsSentOneAfterAnother)
{
    const QString program = QString::fromLatin1(threePrograms);
    // The last argument is true here. With false, as in the timeout test, the call returns before
    // the control has answered.
    ASSERT_TRUE(m_link->TransferProgram(QStringLiteral("P1"), program, true));
    EXPECT_EQ(m_link->JobState(MachineLink::Job::Transfer), JobDone);
    const QString temp = Temp();
    // Finds the R_DATA_M line for one file. The line holds the control path, the local temp path,
    // a number that varies, and a last flag that is 1 only for the final file. It returns an empty
    // string when no line matches.
    const auto sent = [&](const char *name, int last) {
        const QString prefix = QStringLiteral("Sendt R_DATA_M: \\MPF.DIR\\") + QLatin1String(name) + QStringLiteral(", ")
                               + temp + QLatin1String(name) + QStringLiteral(", ");
        const QStringList lines = Texts().filter(QRegularExpression(
            '^' + QRegularExpression::escape(prefix) + QStringLiteral("\\d+, ") + QString::number(last)
            + QStringLiteral(" \\(\\d+ bytes\\)$")));
        return lines.value(0);
    };
    // Asserted one by one before InOrder, so a missing line fails here by name rather than as an
    // empty text inside the order check.
    ASSERT_FALSE(sent("MAIN.MPF", 0).isEmpty());
    ASSERT_FALSE(sent("SUB1.SPF", 0).isEmpty());
    ASSERT_FALSE(sent("SUB2.SPF", 1).isEmpty());
    const QString ack = QStringLiteral("Mottatt R_REPORT_H: OrderNum=1, Typ=5, Number(.0.)=1");
    // The first program counts 12 bytes: "G0 X0" (5) + CRLF (2) + "M30" (3) + CRLF (2). Its header
    // and $PATH lines are not counted. Each file waits for its acknowledgement before the next is
    // sent. MAIN.MPF's temp copy is deleted after its acknowledgement, and SUB2.SPF's copy after
    // the last one.
    EXPECT_TRUE(InOrder({QStringLiteral("Manuell programoverføring start"),
                         QStringLiteral("3 program skal overføres til styringen (%1 bytes, første = 12 bytes)").arg(program.size()),
                         sent("MAIN.MPF", 0), ack, QStringLiteral("Laste fil slutt"),
                         temp + QStringLiteral("MAIN.MPF slettet"), QStringLiteral("Sender også SUB1.SPF"),
                         sent("SUB1.SPF", 0), ack, QStringLiteral("Sender også SUB2.SPF"), sent("SUB2.SPF", 1), ack,
                         temp + QStringLiteral("SUB2.SPF slettet"),
                         QStringLiteral("Manuell programoverføring slutt")}));
    // On the control the file holds only the program body. The % header and the $PATH line are not
    // part of it.
    EXPECT_EQ(Sim(QStringLiteral("cat \\MPF.DIR\\MAIN.MPF")), QStringLiteral("G0 X0\r\nM30\r\n"));
    EXPECT_EQ(Sim(QStringLiteral("cat \\MPF.DIR\\SUB2.SPF")), QStringLiteral("G1 X1\r\nM17\r\n"));
    // After the last acknowledgement no temp copy of the split files is left behind.
    EXPECT_FALSE(QFile::exists(temp + QStringLiteral("SUB2.SPF")));
}

TEST_F(MaskinFormTest, ClearingTheFolderSkipsLongNamesAndRetriesAFullOrderList)
{
    // The simulator is told to refuse C_DELETE_M with -98, and it confirms with "ok".
    EXPECT_EQ(Sim(QStringLiteral("refuse C_DELETE_M -98 1")), QStringLiteral("ok"));
    ASSERT_TRUE(m_link->ClearProgramFolder());
    // FolderEmpty stays false because one file is still on the control after clearing.
    EXPECT_FALSE(m_link->FolderEmpty());
    // The entry too long to delete is collected, each name behind a newline. That is why the text
    // starts with "\n". Of the two long names, the 25-letter one is deleted and the 26-letter one
    // is skipped.
    EXPECT_EQ(m_link->SkippedEntries(), QStringLiteral("\nABCDEFGHIJKLMNOPQRSTUVWXYZ"));
    EXPECT_EQ(SimFiles(QStringLiteral("\\MPF.DIR")), QStringList{QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ")});
    // The first delete names A.MPF. After the refusal the same order is sent again, and this time
    // it is acknowledged.
    const QString deleteA = QStringLiteral("11, 1, \\MPF.DIR\\A.MPF, ") + Nul();
    // The folder is first read with T_DATA_M. The deletes follow only after the content has been
    // read.
    EXPECT_TRUE(InOrder({QStringLiteral("Lese mappeinnhold start"),
                         QStringLiteral("Sendt T_DATA_M: 101, 10, \\MPF.DIR, ") + Nul(),
                         QStringLiteral("Mappeinnhold lest, sletter filene"),
                         QStringLiteral("Sendt C_DELETE_M = ") + ResultText(-98) + QStringLiteral(": ") + deleteA,
                         QStringLiteral("Sendt C_DELETE_M: ") + deleteA,
                         QStringLiteral("Mottatt R_REPORT_H: OrderNum=11, Typ=5, Number(.0.)=0"),
                         QStringLiteral("Sendt C_DELETE_M: 11, 1, \\MPF.DIR\\ABCDEFGHIJKLMNOPQRSTUVWXY, ") + Nul(),
                         QStringLiteral("Mappeinnhold slettet")}));
    // The refusal stays as the last error even though the retry and the rest of the clearing
    // succeeded.
    EXPECT_EQ(m_link->LastErrorText(), QStringLiteral("C_DELETE_M = ") + ResultText(-98));
}

TEST_F(MaskinFormTest, OrderDataWithAndWithoutFixture)
{
    // The numeric arguments 12, 3, 7, 1 and 2 show up in the PALDATA line below: 12 and 3 together
    // as 1203, then 7, 1 and 2.
    ASSERT_TRUE(m_link->SendOrderData(QStringLiteral("ORDRE1"), QStringLiteral("B1"), QStringLiteral("MAT"),
                                      QStringLiteral("0010"), QStringLiteral("SN1"), QStringLiteral("WC"), QString(),
                                      QStringLiteral("D1"), QStringLiteral("01"), QStringLiteral("DOC.PDF"), 12, 3, 7,
                                      1, 2));
    // SendOrderData returns before the acknowledgement arrives, so the test waits for the
    // OrderData slot to reach JobDone.
    EXPECT_TRUE(WaitFor([&] { return m_link->JobState(MachineLink::Job::OrderData) == JobDone; }));
    // OrderDataJob builds the expected ORDREVAR text from the same values, so the test does not
    // spell out the encoding.
    const VarJob expected = OrderDataJob(OrderData{"ORDRE1", "B1", "MAT", "0010", "SN1", "WC", "D1", "01", "DOC.PDF"});
    EXPECT_TRUE(InOrder({QStringLiteral("Sendt R_VAR_M: 17, 0, PALDATA, ") + Nul() + QStringLiteral(", -1|-1|-1|-1|1203|7|1|2"),
                         QStringLiteral("Sendt R_VAR_M: 4, 0, ORDREVAR, ") + Nul() + QStringLiteral(", ") + expected.varData,
                         QStringLiteral("Mottatt R_REPORT_H: OrderNum=4, Typ=5, Number(.0.)=0")}));
    // The simulator holds exactly the variable text that was sent.
    EXPECT_EQ(Sim(QStringLiteral("orderdata")), expected.varData);

    // Without a database row for the spindle the manual transfer has no fixture.
    ASSERT_TRUE(m_link->DirectOrderData(QStringLiteral("ORDRE2"), QStringLiteral("B2"), QStringLiteral("MAT"),
                                        QStringLiteral("0020"), QStringLiteral("SN2"), QStringLiteral("WC"),
                                        QStringLiteral("D2"), QStringLiteral("02"), QStringLiteral("DOC2.PDF")));
    EXPECT_TRUE(InOrder({QStringLiteral("Manuell ordreoverføring start"),
                         QStringLiteral("Fikstur mangler (PalettID -1), sender ikke PALDATA med avleste koder"),
                         QStringLiteral("Manuell ordreoverføring slutt")}));
    // Still one PALDATA line, the one from the first transfer: the manual transfer added none.
    EXPECT_EQ(CountLogged(QStringLiteral("Sendt R_VAR_M: 17, 0, PALDATA, ") + Nul() + QStringLiteral(", -1|-1|-1|-1|1203|7|1|2")), 1);
    // The order number is stored coded in a field of 12, so only the start of the text is checked.
    EXPECT_TRUE(Sim(QStringLiteral("orderdata")).startsWith(EncodeCodedText(QStringLiteral("ORDRE2"), 12)));

    // Makes R_VAR_M fail with -805, so the next order data transfer is answered as failed.
    EXPECT_EQ(Sim(QStringLiteral("fail R_VAR_M -805")), QStringLiteral("ok"));
    // Every field except the order is empty. Only the failure is checked.
    m_link->TransferOrderData(QStringLiteral("ORDRE3"), QString(), QString(), QString(), QString(), QString(), QString(),
                              QString(), QString(), QString());
    EXPECT_EQ(m_link->JobState(MachineLink::Job::OrderData), JobFailed);
    EXPECT_TRUE(Logged(QStringLiteral("Manuell ordreoverføring feilet")));
}

TEST_F(MaskinFormTest, DdeRequestSendsTheFoundProgramsOrAnswersFailure)
{
    // Only B.NC exists locally. A is a name the lookup cannot find, and B yields three programs.
    WriteProgramFile(QStringLiteral("B.NC"), threePrograms);
    // "dde 1;A;B" makes the simulator send an R_DDEDATA_H request with type 1 and the names A and
    // B.
    Sim(QStringLiteral("dde 1;A;B"));
    ASSERT_TRUE(WaitLogged(QStringLiteral("Skifte aktivt partprogram slutt")));
    // The three programs split from B.NC are on the control. A missing earlier name does not stop
    // the request as long as the last name is found.
    EXPECT_EQ(SimFiles(QStringLiteral("\\MPF.DIR")).filter(QRegularExpression(QStringLiteral("^(MAIN|SUB)"))).size(), 3);
    EXPECT_TRUE(InOrder({QStringLiteral("Mottatt R_DDEDATA_H: 1;A;B"), QStringLiteral("Skifte aktivt partprogram start"),
                         QStringLiteral("Sendt R_DDEDATA_M: DDEAPP, T1, I1, 1;A;B"),
                         QStringLiteral("Skifte aktivt partprogram slutt")}));
    // One R_DATA_M per split program.
    EXPECT_EQ(Texts().filter(QStringLiteral("Sendt R_DATA_M: \\MPF.DIR\\")).size(), 3);

    // C is the last name and cannot be found, so the request is answered with the type followed by
    // "_0" and no file is sent.
    Sim(QStringLiteral("dde 1;B;C"));
    ASSERT_TRUE(WaitLogged(QStringLiteral("Skifte aktivt partprogram avbrutt")));
    EXPECT_TRUE(InOrder({QStringLiteral("Mottatt R_DDEDATA_H: 1;B;C"), QStringLiteral("Sendt R_DDEDATA_M: DDEAPP, T1, I1, 1_0"),
                         QStringLiteral("Skifte aktivt partprogram avbrutt")}));
    // Still three, the count from the first request.
    EXPECT_EQ(Texts().filter(QStringLiteral("Sendt R_DATA_M: \\MPF.DIR\\")).size(), 3);
}

TEST_F(MaskinFormTest, ToolCalculationRequestSendsOnlyTheMainPrograms)
{
    WriteProgramFile(QStringLiteral("B.NC"), threePrograms);
    Sim(QStringLiteral("dde 2;B"));
    // Type 2 is the tool calculation request. It logs its own start and end texts and answers on
    // Topic2/Item2.
    ASSERT_TRUE(WaitLogged(QStringLiteral("Laste partprogram til mappe for verktøykalkulasjon slutt")));
    EXPECT_TRUE(InOrder({QStringLiteral("Mottatt R_DDEDATA_H: 2;B"), QStringLiteral("Laste partprogram for verktøykalkulasjon start"),
                         QStringLiteral("Sendt R_DDEDATA_M: DDEAPP, T2, I2, 2;B"),
                         QStringLiteral("Laste partprogram til mappe for verktøykalkulasjon slutt")}));
    // Only MAIN.MPF is sent. The subprograms of B.NC stay on the PC.
    EXPECT_EQ(Texts().filter(QStringLiteral("Sendt R_DATA_M: \\MPF.DIR\\")).size(), 1);
    EXPECT_TRUE(SimFiles(QStringLiteral("\\MPF.DIR")).contains(QStringLiteral("MAIN.MPF")));
    EXPECT_FALSE(SimFiles(QStringLiteral("\\MPF.DIR")).contains(QStringLiteral("SUB1.SPF")));

    // A name that cannot be found aborts the request, and it is answered "2_0".
    Sim(QStringLiteral("dde 2;NONE"));
    ASSERT_TRUE(WaitLogged(QStringLiteral("Laste partprogram for verktøykalkulasjon avbrutt")));
    EXPECT_TRUE(InOrder({QStringLiteral("Mottatt R_DDEDATA_H: 2;NONE"), QStringLiteral("Sendt R_DDEDATA_M: DDEAPP, T2, I2, 2_0"),
                         QStringLiteral("Laste partprogram for verktøykalkulasjon avbrutt")}));
}

TEST_F(MaskinFormTest, RequestedProgramsAreLookedUpInTheSourceThenTheFurtherFolders)
{
    // Two further folders, holding A1.NC and A2.NC. S.NC and B.NC are in the source folder.
    for (const char *folder : {"alt1", "alt2"})
        ASSERT_TRUE(QDir().mkpath(Path(folder)));
    WriteProgramFile(QStringLiteral("S.NC"), "M30\n");
    WriteProgramFile(QStringLiteral("B.NC"), threePrograms);
    const auto writeProgram = [&](const char *file) {
        QFile program(Path(file));
        ASSERT_TRUE(program.open(QIODevice::WriteOnly));
        program.write("M30\n");
    };
    writeProgram("alt1/A1.NC");
    writeProgram("alt2/A2.NC");
    // AltKatalog1 and AltKatalog2 are searched after KelKatalog, in key order. They take effect
    // only after ReadSettings.
    WriteIniString(QStringLiteral("Cimbus"), QStringLiteral("AltKatalog1"), Path("alt1") + '/');
    WriteIniString(QStringLiteral("Cimbus"), QStringLiteral("AltKatalog2"), Path("alt2") + '/');
    m_link->ReadSettings();
    const struct
    {
        const char *request;
        bool toolCalculation;
        bool found;
        QStringList pending;
    } cases[] = {
        {"1;S", false, true, {"S.MPF"}},
        {"1;A1", false, true, {"A1.MPF"}},
        {"1;A2", false, true, {"A2.MPF"}},
        {"1;S;A2", false, true, {"S.MPF", "A2.MPF"}},
        {"1;S;NONE", false, false, {"S.MPF"}},              // the last name must be found
        {"1;NONE;S", false, false, {"S.MPF"}},              // and every name give a file
        {"1;NONE;B", false, true, {"MAIN.MPF", "SUB1.SPF", "SUB2.SPF"}},
        {"2;B", true, true, {"MAIN.MPF"}},
    };
    // Each case works on the pending list left by the previous one. PendingFiles shows the case's
    // own files, so preparing evidently resets it. "1;S;NONE" still leaves S.MPF pending while
    // reporting failure.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.request);
        // The third argument is passed as 2 in every case.
        EXPECT_EQ(m_link->PrepareProgramFiles(c.toolCalculation, QString::fromLatin1(c.request), 2), c.found);
        EXPECT_EQ(m_link->PendingFiles(), c.pending);
    }

    // The further folders end at the first key without a folder.
    WriteIniString(QStringLiteral("Cimbus"), QStringLiteral("AltKatalog1"), QString());
    m_link->ReadSettings();
    // With AltKatalog1 empty, AltKatalog2 is never reached, so A2 is not found and nothing is
    // pending.
    EXPECT_FALSE(m_link->PrepareProgramFiles(false, QStringLiteral("1;A2"), 2));
    EXPECT_TRUE(m_link->PendingFiles().isEmpty());
}

// The link reads its settings when it is made and again when the settings window saves:
// a changed settings file counts from the next reading, never in the middle of a request.
TEST_F(MaskinFormTest, ChangedSettingsCountFromTheNextReading)
{
    ASSERT_TRUE(QDir().mkpath(Path("alt1")));
    QFile program(Path("alt1/A1.NC"));
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.write("M30\n");
    program.close();
    // 2026-01-01 is a Thursday: the default schedule (Sunday 12:00) comes on the 4th.
    const auto nextScheduled = [&](const char *expected) {
        // SisteDato is reset before each call, so the next date depends only on the schedule
        // setting in use. StartLogTransfer writes NesteDato.
        WriteIniString(QStringLiteral("Logging"), QStringLiteral("SisteDato"), QStringLiteral("01.01.2026 00:00:00"));
        m_link->StartLogTransfer(1);
        return ReadIniString(QStringLiteral("Logging"), QStringLiteral("NesteDato"), QString()) == QLatin1String(expected);
    };
    // Appears only when the first table entry names a control folder. Before the loop just its
    // file name, local folder and type are written.
    const QString transferred = QStringLiteral("Overføring av logg- og ordrefiler - 1: ORDRE.TXT");
    const struct
    {
        const char *section;
        const char *key;
        QString value;
        std::function<bool()> oldValueInUse;
        std::function<bool()> newValueInUse;
    } cases[] = {
        {"Cimbus", "AltKatalog1", Path("alt1") + '/',
         [&] { return !m_link->PrepareProgramFiles(false, QStringLiteral("1;A1"), 2); },
         [&] { return m_link->PrepareProgramFiles(false, QStringLiteral("1;A1"), 2); }},
        {"Logging", "FilType1Tid", QStringLiteral("508:30"), [&] { return nextScheduled("04.01.2026 12:00:00"); },
         [&] { return nextScheduled("02.01.2026 08:30:00"); }},
        {"Logging", "CNCMappeNavn[1]", QStringLiteral("\\LOG\\ORDRE.DIR"),
         [&] {
             m_link->StartLogTransfer(2);
             return !Logged(transferred);
         },
         [&] {
             m_link->StartLogTransfer(2);
             return Logged(transferred);
         }},
    };
    WriteIniString(QStringLiteral("Logging"), QStringLiteral("CNCFilNavn[1]"), QStringLiteral("ORDRE.TXT"));
    WriteIniString(QStringLiteral("Logging"), QStringLiteral("KELKatalog[1]"), Path("logs/ordre"));
    WriteIniString(QStringLiteral("Logging"), QStringLiteral("FilType[1]"), QStringLiteral("2"));
    // After the last case the settings have been read three times, each time with one more of the
    // keys written.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        ASSERT_TRUE(WriteIniString(QString::fromLatin1(c.section), QString::fromLatin1(c.key), c.value));
        EXPECT_TRUE(c.oldValueInUse()) << "before the settings are read again";
        m_link->ReadSettings();
        EXPECT_TRUE(c.newValueInUse()) << "after the settings are read again";
    }
}

TEST_F(MaskinFormTest, ProgramUploadGoesToThePunchbackFolderAndTellsTheHmi)
{
    // The simulator makes the control ask for UP.MPF to be uploaded to the PC.
    Sim(QStringLiteral("upload \\MPF.DIR\\UP.MPF"));
    ASSERT_TRUE(WaitLogged(QStringLiteral("HMI-melding sendt")));
    const QString local = Temp() + QStringLiteral("UP.MPF");
    const QString punched = QDir(Path("punch")).filePath(QStringLiteral("UP.MPF"));
    // The file is fetched into the temp folder, copied to the punchback folder, and the HMI is
    // told with a DDE message carrying the code and the name without extension.
    EXPECT_TRUE(InOrder({QStringLiteral("Laste partprogram fra CNC start (\\MPF.DIR\\UP.MPF)"),
                         QStringLiteral("Starter programoverføring til PC: \\MPF.DIR\\UP.MPF"),
                         QStringLiteral("Sendt T_DATA_M: 1, \\MPF.DIR\\UP.MPF, ") + local,
                         QStringLiteral("Punchback - ") + local,
                         QStringLiteral("Filen ") + local + QStringLiteral(" ble kopiert til ") + punched,
                         QStringLiteral("Programoverføring ferdig"),
                         QStringLiteral("Sendt R_DDEDATA_M: 1, DDEAPP, T1, I1, 201:UP"),
                         QStringLiteral("HMI-melding sendt")}));
    QFile file(punched);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The control's \n line ends arrive as \r\n in the punchback copy.
    EXPECT_EQ(file.readAll(), QByteArray("N10 G1 X5\r\nM30\r\n"));
    EXPECT_EQ(m_link->HmiCode(), 201);
    EXPECT_EQ(m_link->JobState(MachineLink::Job::Transfer), JobDone);
    EXPECT_EQ(Sim(QStringLiteral("hmi")), QStringLiteral("201:UP"));

    // Machine 5061 tells its HMI through a variable set; a failed upload says 202.
    WriteIniString(QStringLiteral("Program"), QStringLiteral("MaskNo"), QStringLiteral("5061"));
    NewLink(std::make_unique<MachineLink>());
    Sim(QStringLiteral("upload \\MPF.DIR\\MISSING.MPF"));
    ASSERT_TRUE(WaitLogged(QStringLiteral("HMI-melding sendt")));
    // The name is coded in a field of 32 and directly followed by the code, in the variable and in
    // what the simulator's HMI holds.
    EXPECT_TRUE(InOrder({QStringLiteral("Starter programoverføring til PC: \\MPF.DIR\\MISSING.MPF"),
                         QStringLiteral("Programoverføring feilet"),
                         QStringLiteral("Sendt R_VAR_M: 1, PDOWNLOAD, ") + Nul() + QStringLiteral(", ")
                             + EncodeCodedText(QStringLiteral("MISSING"), 32) + QStringLiteral("202")}));
    EXPECT_EQ(Sim(QStringLiteral("hmi")), EncodeCodedText(QStringLiteral("MISSING"), 32) + QStringLiteral("202"));
}

TEST_F(MaskinFormTest, AnUploadThatCannotBeCopiedToThePunchbackFolderFails)
{
    // The folder is never created, so copying the uploaded file into it fails.
    const QString punch = Path("nopunch");
    WriteIniString(QStringLiteral("Cimbus"), QStringLiteral("Katalog2"), punch + '/');
    NewLink(std::make_unique<MachineLink>());
    Sim(QStringLiteral("upload \\MPF.DIR\\UP.MPF"));
    ASSERT_TRUE(WaitLogged(QStringLiteral("HMI-melding sendt")));
    const QString local = Temp() + QStringLiteral("UP.MPF");
    // The copy error is logged with a number after the colon. The upload then counts as failed and
    // the HMI gets 202.
    EXPECT_TRUE(InOrder({QStringLiteral("Punchback - ") + local,
                         QStringLiteral("Filen ") + local + QStringLiteral(" kunne ikke kopieres til ")
                             + QDir(punch).filePath(QStringLiteral("UP.MPF")) + QStringLiteral(": 3"),
                         QStringLiteral("Programoverføring feilet"),
                         QStringLiteral("Sendt R_DDEDATA_M: 1, DDEAPP, T1, I1, 202:UP")}));
    // The failure marks the Order slot, not Transfer.
    EXPECT_EQ(m_link->JobState(MachineLink::Job::Order), JobFailed);
}

TEST_F(MaskinFormTest, LogTransferOfTwoFoldersTakesTwoPassesEach)
{
    const QString maskin = Path("logs/maskin");
    const QString ordre = Path("logs/ordre");
    // Two entries share the MASKIN folder, which is read once for both. Type 3 is used for the
    // machine folder and type 2 for the order folder.
    SetLogTable({{"\\LOG\\MASKIN.DIR", "M1.TXT", maskin, "3"},
                 {"\\LOG\\MASKIN.DIR", "M2.TXT", maskin, "3"},
                 {"\\LOG\\ORDRE.DIR", "ORDRE.TXT", ordre, "2"}});
    // Type 0 covers the transfers that are due. The call returns only after every pass has run.
    m_link->StartLogTransfer(0);
    EXPECT_FALSE(m_link->LogTransferRunning());
    // The first pass of the MASKIN folder loads M2.TXT (marked nc) with C_ORDER_M, takes M1.TXT as
    // a hd-only file and deletes it. The second pass then finds no more log files. The ORDRE
    // folder follows with its own two passes.
    EXPECT_TRUE(InOrder({QStringLiteral("Overfører mappe X-ref"),
                         QStringLiteral("X-Ref for \\LOG\\MASKIN.DIR = f:\\dh\\wks.dir\\W01.wpd"),
                         QStringLiteral("Overføring av logg- og ordrefiler - 1: M1.TXT,M2.TXT"),
                         QStringLiteral("Lese loggmappeinnhold start"),
                         QStringLiteral("Sendt T_DATA_M: 10, 10, \\LOG\\MASKIN.DIR, ") + Nul(),
                         QStringLiteral("Loggmappeinnhold lest"),
                         QStringLiteral("Overføringsmodus, Last: M2.TXT, Ikke last: M1.TXT"),
                         QStringLiteral("Sletter loggfiler: M1.TXT untatt M2.TXT"),
                         QStringLiteral("Alle bare hd-filer ble overført fra styring til PC"),
                         QStringLiteral("Laster opp loggfiler fra \\LOG\\MASKIN.DIR: M2.TXT"),
                         QStringLiteral("Sendt C_ORDER_M: 4, 4, \\LOG\\MASKIN.DIR\\M2.TXT, ") + Nul() + ", " + Nul()
                             + ", " + Nul() + QStringLiteral(", 0, 0, 0, 0"),
                         QStringLiteral("Alle NC-filer ble overført fra styring til PC"),
                         QStringLiteral("Overføring av logg- og ordrefiler - 2: M1.TXT,M2.TXT"),
                         QStringLiteral("Mappen \\LOG\\MASKIN.DIR inneholder ingen loggfiler som kan lastes ned"),
                         QStringLiteral("X-Ref for \\LOG\\ORDRE.DIR = f:\\dh\\wks.dir\\W02.wpd"),
                         QStringLiteral("Overføring av logg- og ordrefiler - 1: ORDRE.TXT"),
                         QStringLiteral("Alle NC-filer ble overført fra styring til PC"),
                         QStringLiteral("Overføring av logg- og ordrefiler - 2: ORDRE.TXT"),
                         QStringLiteral("Mappen \\LOG\\ORDRE.DIR inneholder ingen loggfiler som kan lastes ned")}));
    // KEEP.TXT, which is in no table entry, is the only file left on the control.
    EXPECT_EQ(SimFiles(QStringLiteral("\\LOG\\MASKIN.DIR")), QStringList{QStringLiteral("KEEP.TXT")});
    EXPECT_TRUE(SimFiles(QStringLiteral("\\LOG\\ORDRE.DIR")).isEmpty());
    const QStringList received = QDir(maskin).entryList(QDir::Files, QDir::Name);
    // Sorted by name: the two received files carry their name and an underscore, followed by the
    // folder file.
    ASSERT_EQ(received.size(), 3) << received.join(' ').toStdString();
    EXPECT_TRUE(received.at(0).startsWith(QStringLiteral("M1_")));
    EXPECT_TRUE(received.at(1).startsWith(QStringLiteral("M2_")));
    EXPECT_EQ(received.at(2), QStringLiteral("__dhinf.000"));
    QFile m1(QDir(maskin).filePath(received.at(0)));
    ASSERT_TRUE(m1.open(QIODevice::ReadOnly));
    // Its content arrived with \r\n line ends.
    EXPECT_EQ(m1.readAll(), QByteArray("machine data\r\n"));
    EXPECT_EQ(QDir(ordre).entryList(QDir::Files).filter(QStringLiteral("ORDRE_")).size(), 1);
    // A finished transfer writes the next scheduled time.
    EXPECT_FALSE(ReadIniString(QStringLiteral("Logging"), QStringLiteral("NesteDato"), QString()).isEmpty());
}

TEST_F(MaskinFormTest, LogRequestsDuringATransferAreQueuedOnce)
{
    // Type 2 for ORDRE.TXT, type 1 for W.TXT. Only a type 1 transfer reaches W.TXT.
    SetLogTable({{"\\LOG\\ORDRE.DIR", "ORDRE.TXT", Path("logs/ordre"), "2"},
                 {"\\LOG\\WEEK.DIR", "W.TXT", Path("logs/week"), "1"}});
    bool asked = false;
    // The handler runs for each log line as it is added, inside the running transfer, so the two
    // LOGGSTAT messages arrive while the transfer is going on.
    QObject::connect(m_link.get(), &MachineLink::LogLineAdded, [&](const QString &line) {
        // The flag keeps the requests to the first folder read. A later read would send them
        // again.
        if (!asked && line.endsWith(QStringLiteral("Lese loggmappeinnhold start"))) {
            asked = true;
            m_link->CNC()->SendSimCommand(QStringLiteral("loggstat 1"));
            m_link->CNC()->SendSimCommand(QStringLiteral("loggstat 9|10203|45|0"));
        }
    });
    m_link->StartLogTransfer(0);
    const QString refused = QStringLiteral("Kan ikke starte overføring av logg- og ordrefiler da dette allerede pågår");
    // Each LOGGSTAT asks for a transfer, and each is refused while one is running.
    EXPECT_EQ(CountLogged(refused), 2);
    EXPECT_TRUE(InOrder({QStringLiteral("Overføring av logg- og ordrefiler - 1: ORDRE.TXT"),
                         QStringLiteral("Mottatt R_VAR_H: , LOGGSTAT/1"), refused,
                         QStringLiteral("Mottatt R_VAR_H: , LOGGSTAT/9|10203|45|0"), refused,
                         QStringLiteral("Mappen \\LOG\\ORDRE.DIR inneholder ingen loggfiler som kan lastes ned"),
                         QStringLiteral("Overføring av logg- og ordrefiler - 1: W.TXT"),
                         QStringLiteral("Alle bare hd-filer ble overført fra styring til PC"),
                         QStringLiteral("Mappen \\LOG\\WEEK.DIR inneholder ingen loggfiler som kan lastes ned")}));
    // The queued type 1 ran once; the type 0 request of the second LOGGSTAT was dropped.
    EXPECT_EQ(CountLogged(QStringLiteral("Overføring av logg- og ordrefiler - 1: ORDRE.TXT")), 1);
    // W.TXT was received once, from the queued type 1 transfer.
    EXPECT_EQ(QDir(Path("logs/week")).entryList(QDir::Files).filter(QStringLiteral("W_")).size(), 1);
}

TEST_F(MaskinFormTest, UnansweredJobsTimeOutOnTheApplicationClock)
{
    // With 1 ms real slices the fake clock can run through the long timeouts quickly.
    m_clock.SetRealSliceMs(1);
    // The simulator stays silent on T_DATA_M, so the folder read is never answered.
    Sim(QStringLiteral("silence T_DATA_M"));
    const qint64 before = m_clock.SleptMs();
    EXPECT_FALSE(m_link->ClearProgramFolder());
    // At least 30000 ms of application time passed before ClearProgramFolder gave up.
    EXPECT_GE(m_clock.SleptMs() - before, 30000);
    // A timeout leaves the slot waiting; no report ever set it.
    EXPECT_EQ(m_link->JobState(MachineLink::Job::Folder), JobWaiting);
    EXPECT_TRUE(Logged(QStringLiteral("Manuell programoverføring feilet, mappeinnhold ikke lest")));

    Sim(QStringLiteral("silence R_DATA_M"));
    const qint64 transferStart = m_clock.SleptMs();
    // The call returns true with no acknowledgement, after at least 5000 ms. The text
    // "G0\r\nM30\r\n" is 2 + 2 + 3 + 2 = 9 bytes, as logged.
    EXPECT_TRUE(m_link->TransferProgram(QStringLiteral("P2"), QStringLiteral("G0\r\nM30\r\n"), false));
    EXPECT_GE(m_clock.SleptMs() - transferStart, 5000);
    EXPECT_EQ(m_link->JobState(MachineLink::Job::Transfer), JobWaiting);
    EXPECT_TRUE(InOrder({QStringLiteral("1 program skal overføres til styringen (9 bytes, første = 9 bytes)"),
                         QStringLiteral("Manuell programoverføring feilet")}));

    // Cancels the earlier silences so only C_ORDER_M is left unanswered.
    Sim(QStringLiteral("clear"));
    Sim(QStringLiteral("silence C_ORDER_M"));
    // Deactivation sends C_ORDER_M. Without an answer it reports failure.
    EXPECT_FALSE(m_link->DeactivateProgram());
    EXPECT_TRUE(Logged(QStringLiteral("Deaktivering av aktivt partprogram feilet")));
}

TEST_F(MaskinFormTest, UnreachableControlIsNotedAndContactRestored)
{
    // With the host disabled, sending fails at once. The request is logged with the error code and
    // text, which also becomes the last error.
    m_link->CNC()->SetHostEnabled(false);
    m_link->RequestMachineStatus();
    EXPECT_TRUE(Logged(QStringLiteral("Sendt T_MACHINE_M = 1722 (CNC ikke tilgjengelig): 0")));
    EXPECT_EQ(m_link->LastErrorText(), QStringLiteral("T_MACHINE_M = 1722 (CNC ikke tilgjengelig)"));
    m_link->CNC()->SetHostEnabled(true);
    // Enabling the host lets the connection come back on its own. The test only waits for it.
    ASSERT_TRUE(WaitFor([&] { return m_link->CNC()->Connected(); }));
    // A status message from the control after the reconnection makes the link note the restored
    // contact as its last error text.
    Sim(QStringLiteral("status"));
    ASSERT_TRUE(WaitFor([&] { return m_link->LastErrorText().startsWith(QStringLiteral("Kontakt gjenopprettet ")); }));
}

TEST_F(MaskinFormTest, DirectLoadIsRefusedWhileOneRuns)
{
    bool nested = false;
    // The nested call starts from inside the first load, during its folder read, and must be
    // refused without disturbing it.
    QObject::connect(m_link.get(), &MachineLink::LogLineAdded, [&](const QString &line) {
        // Only the first folder read triggers the nested load.
        if (!nested && line.endsWith(QStringLiteral("Lese mappeinnhold start"))) {
            nested = true;
            m_link->DirectLoadProgram(QStringLiteral("OTHER"), QStringLiteral("M30\r\n"));
        }
    });
    m_link->DirectLoadProgram(QStringLiteral("DL"), QStringLiteral("G0 X1\r\nM30\r\n"));
    // The refusal is shown to the operator as well as logged.
    EXPECT_TRUE(m_operator.WasShown(QStringLiteral("Laste program"),
                                    QStringLiteral("Lasting direkte til styring pågår allerede, avbrytes")));
    // SlettMappe=1, so the first load clears the folder before sending the program.
    EXPECT_TRUE(InOrder({QStringLiteral("Laste program direkte til styring, SlettMappe=1"),
                         QStringLiteral("Lese mappeinnhold start"),
                         QStringLiteral("Laste program direkte til styring avbrytes da det allerede pågår"),
                         QStringLiteral("Mappeinnhold slettet"), QStringLiteral("Manuell programoverføring slutt")}));
    // Clearing removed everything it could, so only the 26-letter name and the loaded DL.MPF are
    // there.
    EXPECT_EQ(SimFiles(QStringLiteral("\\MPF.DIR")),
              (QStringList{QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), QStringLiteral("DL.MPF")}));

    // Without clearing the folder the program goes straight to the control.
    WriteIniString(QStringLiteral("Cimbus"), QStringLiteral("SlettMappe"), QStringLiteral("0"));
    m_link->ReadSettings();
    // Counted before the second load, to show that it reads no folder.
    const qsizetype reads = CountLogged(QStringLiteral("Lese mappeinnhold start"));
    m_link->DirectLoadProgram(QStringLiteral("DL2"), QStringLiteral("M30\r\n"));
    EXPECT_TRUE(Logged(QStringLiteral("Laste program direkte til styring, SlettMappe=0")));
    EXPECT_EQ(CountLogged(QStringLiteral("Lese mappeinnhold start")), reads);
    EXPECT_TRUE(SimFiles(QStringLiteral("\\MPF.DIR")).contains(QStringLiteral("DL2.MPF")));
}

TEST_F(MaskinFormTest, DayChangeAddsADateLineAndEmptyTextAnEmptyLine)
{
    m_link->AddLogLine(QString());
    EXPECT_EQ(m_link->LogLines().last(), QString());
    // The fake clock moves to a new day just after midnight.
    m_clock.Set(QDateTime(QDate(2026, 3, 3), QTime(0, 0, 5)));
    m_link->AddLogLine(QStringLiteral("Ny dag"));
    const QStringList lines = m_link->LogLines();
    // The line before the text is the date alone; the text line carries the time of day.
    EXPECT_EQ(lines.at(lines.size() - 2), QStringLiteral("03.03.2026"));
    EXPECT_EQ(lines.last(), QStringLiteral("00:00:05 Ny dag"));
}

TEST_F(MaskinFormTest, LogIsSavedWhenTheEngineIsDestroyedWithLogging)
{
    WriteIniString(QStringLiteral("Program"), QStringLiteral("Logging"), QStringLiteral("1"));
    NewLink(std::make_unique<MachineLink>());
    m_link->AddLogLine(QStringLiteral("Siste linje"));
    // The log file is named after the engine's start time and written to the temp folder.
    const QString saved = Temp() + m_link->StartTime().toString(QStringLiteral("yyyy-MM-dd-HH-mm-ss")) + QStringLiteral(".Txt");
    // Destroying the engine writes the file, so it is read only after this.
    m_link.reset();
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << saved.toStdString();
    const QByteArray text = file.readAll();
    // The file holds the whole log, from the start line on.
    EXPECT_TRUE(text.startsWith("Versjon: 05.08.2025, startet "));
    EXPECT_TRUE(text.contains(" Siste linje"));
}

TEST_F(MaskinFormTest, An840DslActivatesTheTransferredProgramAndDeactivatesBeforeDeleting)
{
    // The 840DSL setting is read when the engine is made, hence the new engine.
    WriteIniString(QStringLiteral("Cimbus"), QStringLiteral("840DSL"), QStringLiteral("1"));
    NewLink(std::make_unique<MachineLink>());
    ASSERT_TRUE(m_link->TransferProgram(QStringLiteral("ACT"), QStringLiteral("G0\r\nM30\r\n"), true));
    // After the transfer the program is activated with C_ORDER_M. The activation's R_REPORT_H
    // comes back as Typ 6.
    EXPECT_TRUE(InOrder({QStringLiteral("Manuell programoverføring slutt"),
                         QStringLiteral("Aktiverer program \\MPF.DIR\\ACT.MPF"),
                         QStringLiteral("Sendt C_ORDER_M: 3, 3, \\MPF.DIR\\ACT.MPF, ") + Nul() + ", " + Nul() + ", "
                             + Nul() + QStringLiteral(", 0, 1, 0, 0"),
                         QStringLiteral("Mottatt R_REPORT_H: OrderNum=3, Typ=6, Number(.0.)=0"),
                         QStringLiteral("Program aktivert")}));
    // 101 is the HMI code kept after the activation.
    EXPECT_EQ(m_link->HmiCode(), 101);
    EXPECT_EQ(Sim(QStringLiteral("active")), QStringLiteral("\\MPF.DIR\\ACT.MPF"));

    // The active program cannot be deleted until it has been deactivated.
    ASSERT_TRUE(m_link->ClearProgramFolder());
    EXPECT_TRUE(InOrder({QStringLiteral("Mappeinnhold lest, sletter filene"), QStringLiteral("Deaktiverer partprogram"),
                         QStringLiteral("Aktivt partprogram deaktivert"),
                         QStringLiteral("Sendt C_DELETE_M: 11, 1, \\MPF.DIR\\A.MPF, ") + Nul()}));
    // Everything but the 26-letter name is gone, ACT.MPF included.
    EXPECT_EQ(SimFiles(QStringLiteral("\\MPF.DIR")), QStringList{QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ")});
    EXPECT_TRUE(Sim(QStringLiteral("active")).isEmpty());

    // Machine 5520 deletes without deactivating first.
    WriteIniString(QStringLiteral("Program"), QStringLiteral("MaskNo"), QStringLiteral("5520"));
    NewLink(std::make_unique<MachineLink>());
    // Puts a file on the control directly, so the new engine has something to delete.
    Sim(QStringLiteral("put \\MPF.DIR\\B.MPF M30"));
    const qsizetype deactivations = CountLogged(QStringLiteral("Deaktiverer partprogram"));
    ASSERT_TRUE(m_link->ClearProgramFolder());
    EXPECT_EQ(CountLogged(QStringLiteral("Deaktiverer partprogram")), deactivations);
    EXPECT_TRUE(Logged(QStringLiteral("Sendt C_DELETE_M: 11, 1, \\MPF.DIR\\B.MPF, ") + Nul()));
}

TEST_F(MaskinFormTest, FileTimesCountTheLocalWallClockFrom1970)
{
    // Central European time, so that the local wall clock and UTC differ.
    const test::LocalZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    const QString path = Temp() + QStringLiteral("TIME.MPF");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("M30\r\n");
    file.flush();
    // A local wall-clock time, written as the file's modification time.
    const QDateTime wallClock(QDate(2026, 3, 4), QTime(10, 5, 9));
    ASSERT_TRUE(file.setFileTime(wallClock, QFileDevice::FileModificationTime));
    file.close();
    // The same date and time read as UTC. UnixFileTime must give this value: seconds counted from
    // 1970 with the local wall clock taken as if it were UTC.
    const qint64 wallClockSeconds = QDateTime(wallClock.date(), wallClock.time(), Qt::UTC).toSecsSinceEpoch();
    // Makes sure the zone really moves the clock, or the test could not tell the two counts apart.
    ASSERT_NE(wallClock.toSecsSinceEpoch(), wallClockSeconds);
    EXPECT_EQ(m_link->UnixFileTime(path), wallClockSeconds);

    const QString missing = Temp() + QStringLiteral("MISSING.MPF");
    // A file that cannot be read gives 0, and the failure is logged with the path.
    EXPECT_EQ(m_link->UnixFileTime(missing), 0);
    EXPECT_TRUE(Logged(QStringLiteral("UnixTime feilet: ") + missing));
}

TEST_F(MaskinFormTest, AFolderContentFileThatNeverComesFailsTheDeletion)
{
    m_clock.SetRealSliceMs(1);
    // The folder content file is replaced by a name that is never written.
    m_link->SetFolderContentFile(Temp() + QStringLiteral("never.txt"));
    const qint64 before = m_clock.SleptMs();
    EXPECT_FALSE(m_link->DeleteFolderContent());
    // The deletion waits at least 31000 ms of application time for the file before giving up.
    EXPECT_GE(m_clock.SleptMs() - before, 31000);
    // FolderEmpty stays true here, because no content was ever read and so nothing was left
    // behind.
    EXPECT_TRUE(m_link->FolderEmpty());
    EXPECT_TRUE(InOrder({QStringLiteral("Filen ") + m_link->FolderContentFile() + QStringLiteral(" er ikke opprettet enda"),
                         QStringLiteral("Mappefil finnes ikke: ") + m_link->FolderContentFile()}));
    // Without the content nothing is deleted.
    EXPECT_TRUE(Texts().filter(QStringLiteral("Sendt C_DELETE_M")).isEmpty());
}

TEST_F(MaskinFormTest, AMissingLogFolderFileFailsThePassAndSaysWhetherItsFolderExists)
{
    m_clock.SetRealSliceMs(1);
    const struct
    {
        QString file;
        bool folderMissing;
    } cases[] = {
        {Temp() + QStringLiteral("loggmappe.txt"), false},
        {Path("gone") + QStringLiteral("/loggmappe.txt"), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        m_link->SetFolderContentFile(c.file);
        // Both are preset, as the parser's output arguments would be. The test checks only the
        // result and the log.
        QString nc = QStringLiteral("x");
        QString hd = QStringLiteral("y");
        // Lines logged before this point are skipped, so each case looks only at its own lines.
        const qsizetype lines = m_link->LogLines().size();
        EXPECT_FALSE(m_link->ParseLogFolder(QStringLiteral("\\LOG\\ORDRE.DIR"), QStringLiteral("ORDRE.TXT,"), nc, hd));
        const QStringList added = Texts().mid(lines);
        EXPECT_TRUE(added.contains(QStringLiteral("Kan ikke lese mappefilen ") + c.file + QStringLiteral(" (filen finnes ikke)")));
        const QString folderLine = QStringLiteral("Mappen ") + QFileInfo(c.file).absolutePath() + QStringLiteral(" eksisterer heller ikke");
        // The folder line appears only when the folder is missing too.
        EXPECT_EQ(added.contains(folderLine), c.folderMissing);
    }
}

TEST_F(MaskinFormTest, AFolderWithoutFilesDeletesNothing)
{
    // \EMPTY.DIR then holds only the subfolder SUB and no file of its own.
    Sim(QStringLiteral("put \\EMPTY.DIR\\SUB\\X.MPF M30"));
    WriteIniString(QStringLiteral("Cimbus"), QStringLiteral("CimbusKatalog"), QStringLiteral("\\EMPTY.DIR\\"));
    NewLink(std::make_unique<MachineLink>());
    // The clearing succeeds and sends no delete: the subfolder is not one of the entries it
    // deletes.
    ASSERT_TRUE(m_link->ClearProgramFolder());
    EXPECT_TRUE(m_link->FolderEmpty());
    EXPECT_TRUE(Texts().filter(QStringLiteral("Sendt C_DELETE_M")).isEmpty());
}

TEST_F(MaskinFormTest, FourPassesWithoutAnEmptyFolderAlarmTheOperators)
{
    TMsgForm messages;
    // The engine's important messages go to the message window, which keeps the last one.
    QObject::connect(m_link.get(), &MachineLink::ImportantMessage, &messages, &TMsgForm::ShowImportantMessage);
    SetLogTable({{"\\LOG\\ORDRE.DIR", "ORDRE.TXT", Path("logs/ordre"), "2"}});
    // The simulator fails T_DATA_M with -320, so each read of the log folder fails.
    Sim(QStringLiteral("fail T_DATA_M -320 0"));
    m_link->StartLogTransfer(2);
    // Four passes are made without reaching an empty folder before the engine stops.
    for (int pass = 1; pass <= 4; ++pass)
        EXPECT_TRUE(Logged(QStringLiteral("Overføring av logg- og ordrefiler - %1: ORDRE.TXT").arg(pass)));
    EXPECT_EQ(CountLogged(QStringLiteral("Lese loggmappeinnhold feilet")), 4);
    // With no folder read, the local folder file cannot be read either, and no X-Ref for ORDRE is
    // found in it.
    EXPECT_TRUE(InOrder({QStringLiteral("Kunne ikke lese mappefilen ") + QDir(Path("logs/ordre")).filePath(QStringLiteral("__dhinf.000")),
                         QStringLiteral("Fant ikke X-Ref for ORDRE i ") + QDir(Path("logs/ordre")).filePath(QStringLiteral("__dhinf.000"))}));
    EXPECT_EQ(messages.LastMessage(), QStringLiteral("Nedlasting av IPG-loggfiler feilet! Se Cimbus-logg for detaljer."));
}

TEST_F(MaskinFormTest, LoggstatTimesReplaceTheStoredCounters)
{
    // LOGGSTAT fields after the first carry the times the test expects as fractions of a day.
    Sim(QStringLiteral("loggstat 8|10203|45|1234567"));
    ASSERT_TRUE(WaitLogged(QStringLiteral("Mottatt R_VAR_H: , LOGGSTAT/8|10203|45|1234567")));
    const MachineTimes times = CurrentMachineTimes();
    // 10203 reads as 1 h 02 min 03 s: 1/24 + 2/1440 + 3/86400 of a day. Likewise, 1234567 reads as
    // 123 h 45 min 67 s.
    EXPECT_DOUBLE_EQ(times.machineTime, 1 / 24.0 + 2 / 1440.0 + 3 / 86400.0);
    EXPECT_DOUBLE_EQ(times.spindleTime, 45 / 1440.0 + 45 / 86400.0);
    EXPECT_DOUBLE_EQ(times.axisTime, 123 / 24.0 + 45 / 1440.0 + 67 / 86400.0);
    // This LOGGSTAT sets the times without starting a log transfer.
    EXPECT_TRUE(Texts().filter(QStringLiteral("Overføring av logg- og ordrefiler")).isEmpty());
}

TEST_F(MaskinFormTest, TheControlsFileRequestIsAnsweredWithTheProgram)
{
    WriteProgramFile(QStringLiteral("REQ.NC"), "N10 G0\nM30\n");
    // The simulator makes the control ask for \MPF.DIR\REQ.MPF with T_DATA_H.
    Sim(QStringLiteral("request-program \\MPF.DIR\\REQ.MPF"));
    ASSERT_TRUE(WaitLogged(QStringLiteral("Laste fil slutt")));
    // The program is looked up locally as REQ.NC, saved to the temp folder as REQ.MPF, sent to the
    // control, and its temp copy is deleted.
    EXPECT_TRUE(InOrder({QStringLiteral("Mottatt T_DATA_H: 1:\\MPF.DIR\\REQ.MPF"),
                         QStringLiteral("Laste DNC-fil start - \\MPF.DIR\\REQ.MPF"),
                         QStringLiteral("Fil som overføres: REQ.MPF"), QStringLiteral("Laste fil slutt"),
                         Temp() + QStringLiteral("REQ.MPF slettet")}));
    // The \n line ends of REQ.NC reach the control as \r\n.
    EXPECT_EQ(Sim(QStringLiteral("cat \\MPF.DIR\\REQ.MPF")), QStringLiteral("N10 G0\r\nM30\r\n"));

    Sim(QStringLiteral("request-program NONE.MPF"));
    // A program that cannot be found is logged by its name without the extension.
    ASSERT_TRUE(WaitLogged(QStringLiteral("Finner ikke filen NONE")));
}

TEST_F(MaskinFormTest, AProgramNameThatLeavesTheFolderIsNotSaved)
{
    // The name reaches outside the temp folder. Nothing is saved, and the Transfer slot fails.
    EXPECT_FALSE(m_link->StartProgramTransfer(QStringLiteral("../EVIL"), QStringLiteral("M30\r\n")));
    EXPECT_EQ(m_link->JobState(MachineLink::Job::Transfer), JobFailed);
    EXPECT_FALSE(QFile::exists(Path("EVIL.MPF")));
    // 5 bytes is "M30\r\n". The log shows the path as it was formed, with the "..", and the
    // reason.
    EXPECT_TRUE(Logged(QStringLiteral("Lagring av ") + Temp() + QStringLiteral("../EVIL.MPF feilet. Innhold = 5 bytes (Ugyldig filnavn)")));
}

TEST_F(MaskinFormTest, NominalLifeRequestIsCompletedOrAnsweredAsFailed)
{
    // NomFil names the file on the control that the engine fetches for the nominal life request.
    WriteIniString(QStringLiteral("Cimbus"), QStringLiteral("NomFil"), QStringLiteral("TNOM.TXT"));
    NewLink(std::make_unique<MachineLink>());
    Sim(QStringLiteral("dde 11"));
    // The request fetches the file, completes it, and puts it back. The simulator's report
    // numbered 500 comes in between.
    ASSERT_TRUE(WaitLogged(QStringLiteral("Nominell levetid fra verktøybibliotek slutt")));
    EXPECT_TRUE(InOrder({QStringLiteral("Mottatt R_DDEDATA_H: 11"), QStringLiteral("Nominell levetid fra verktøybibliotek start"),
                         QStringLiteral("Mottatt R_REPORT_H: OrderNum=500, Typ=5, Number(.0.)=90"),
                         QStringLiteral("Sendt R_DDEDATA_M: DDEAPP, T2, I2, 11"),
                         QStringLiteral("Nominell levetid fra verktøybibliotek slutt")}));
    // The file returned to the control starts with a tool line.
    EXPECT_TRUE(Sim(QStringLiteral("cat TNOM.TXT")).startsWith(QStringLiteral("; T")));
    // The fetch and the return of the file are not logged.
    EXPECT_TRUE(Texts().filter(QStringLiteral("TNomLT")).filter(QStringLiteral("Sendt")).isEmpty());

    // A completed file that cannot be written is answered as failed.
    ASSERT_TRUE(QFile::remove(Temp() + QStringLiteral("TNomLT.txt")));
    ASSERT_TRUE(QDir().mkpath(Temp() + QStringLiteral("TNomLT.txt")));
    Sim(QStringLiteral("dde 11"));
    ASSERT_TRUE(WaitLogged(QStringLiteral("Nominell levetid fra verktøybibliotek avbrutt")));
    // A failed request is answered with "11_0", the type followed by "_0".
    EXPECT_TRUE(Logged(QStringLiteral("Sendt R_DDEDATA_M: DDEAPP, T2, I2, 11_0")));
}

TEST_F(MaskinFormTest, ADueScheduleAddsTheMachineDataFilesAndAdvances)
{
    // 2026-01-01 is a Thursday; the default schedule is Sunday 12:00.
    WriteIniString(QStringLiteral("Logging"), QStringLiteral("SisteDato"), QStringLiteral("01.01.2026 00:00:00"));
    SetLogTable({{"\\LOG\\WEEK.DIR", "W.TXT", Path("logs/week"), "1"}});
    // Type 0 transfers the current files and, when the schedule is due, adds the machine data
    // files of type 1.
    m_link->StartLogTransfer(0);
    EXPECT_TRUE(Logged(QStringLiteral("Overføring av logg- og ordrefiler - 1: W.TXT")));
    // The next time comes from the default schedule. SisteDato takes the current time of the fake
    // clock.
    EXPECT_EQ(ReadIniString(QStringLiteral("Logging"), QStringLiteral("NesteDato"), QString()),
              QStringLiteral("04.01.2026 12:00:00"));
    EXPECT_EQ(ReadIniString(QStringLiteral("Logging"), QStringLiteral("SisteDato"), QString()), DateTimeText(m_clock.Now()));

    // Now the next time lies ahead: a transfer of current files leaves the machine data.
    m_link->StartLogTransfer(0);
    EXPECT_EQ(CountLogged(QStringLiteral("Overføring av logg- og ordrefiler - 1: W.TXT")), 1);
}

TEST_F(MaskinFormTest, WindowControlsAndMenus)
{
    TMaskinForm window(*m_link);
    window.show();
    // The log view and the buttons are found by object name.
    ASSERT_NE(window.findChild<QPlainTextEdit *>(QStringLiteral("Status")), nullptr);
    auto *avslutt = window.findChild<QPushButton *>(QStringLiteral("Avslutt"));
    ASSERT_NE(avslutt, nullptr);
    // The exit button keeps its place relative to the right edge. For example, with a width of 75
    // its x would be 800 - 90 = 710.
    window.resize(800, 600);
    EXPECT_EQ(avslutt->x(), 800 - int(std::lround(1.2 * avslutt->width())));

    // The window shows the engine's log, the lines before it came as well as after.
    EXPECT_EQ(window.LogLines(), m_link->LogLines());
    const qsizetype syncs = CountLogged(QStringLiteral("Sendt C_SYNCH_M: 1"));
    // The Sync button sends the synchronisation again, adding one C_SYNCH_M 1.
    window.findChild<QPushButton *>(QStringLiteral("Sync"))->click();
    EXPECT_EQ(CountLogged(QStringLiteral("Sendt C_SYNCH_M: 1")), syncs + 1);

    const struct
    {
        const char *name;
        const char *caption;
        int tag;
    } items[] = {{"MaskinDatafiler1", "Overfør &maskin-datafiler", 1},
                 {"OrdreDatafiler1", "Overfør &ordre-datafiler", 2},
                 {"AktuelleDatafiler1", "Overfør &aktuelle datafiler", 0}};
    // Each menu action carries its caption, with the & before the shortcut letter, and a number in
    // its data: 1, 2 or 0.
    for (const auto &item : items) {
        auto *action = window.findChild<QAction *>(QString::fromLatin1(item.name));
        ASSERT_NE(action, nullptr) << item.name;
        EXPECT_EQ(action->text(), QString::fromUtf8(item.caption));
        EXPECT_EQ(action->data().toInt(), item.tag);
    }
    // Gives the order data action a table entry of type 2 to transfer.
    SetLogTable({{"\\LOG\\ORDRE.DIR", "ORDRE.TXT", Path("logs/ordre"), "2"}});
    // Triggering the action with data 2 starts the type 2 transfer of ORDRE.TXT, as
    // StartLogTransfer(2) would.
    window.findChild<QAction *>(QStringLiteral("OrdreDatafiler1"))->trigger();
    EXPECT_TRUE(Logged(QStringLiteral("Overføring av logg- og ordrefiler - 1: ORDRE.TXT")));
    // The window's log stays the same as the engine's after the transfer.
    EXPECT_EQ(window.LogLines(), m_link->LogLines());
}

// The machine automation's handlers run after the link's, through its signals.
TEST_F(MaskinFormTest, AnUpperEnginesHandlerRunsAfterTheLinksHandler)
{
    QList<int> transferStatesSeen;
    // ReportHandled is emitted only after the link has handled the report, so the handler sees the
    // slot already moved.
    QObject::connect(m_link.get(), &MachineLink::ReportHandled, [&](const ReportEvent &event) {
        if (event.orderNum == OrderNumber::Transfer)
            transferStatesSeen.append(m_link->JobState(MachineLink::Job::Transfer));
    });
    ASSERT_TRUE(m_link->TransferProgram(QStringLiteral("EXT"), QStringLiteral("M30\r\n"), false));
    // One transfer report, seen after the slot had already reached JobDone.
    EXPECT_EQ(transferStatesSeen, QList<int>{JobDone});
}

// Reports delivered straight to the handler, as the link would deliver them.
TEST_F(MaskinFormTest, ReportsMoveTheSlotOfTheirOrderNumber)
{
    // The handler is called directly, without the simulator, so each report's effect can be
    // checked on its own.
    MachineLink *probe = m_link.get();
    const QString previousError = QStringLiteral("earlier");
    const struct
    {
        int typ, orderNum, number;
        MachineLink::Job slot;  // the slot the report moves
        int state;
        const char *logged;      // empty: the report is not logged
        bool errorNoted;
    } cases[] = {
        // An acknowledgement for order number 1 with nothing pending ends a transfer,
        // even one that never started.
        {5, 1, 1, MachineLink::Job::Transfer, JobDone, "Mottatt R_REPORT_H: OrderNum=1, Typ=5, Number(.0.)=1", false},
        {4, 1, -400, MachineLink::Job::Transfer, JobFailed,
         "Mottatt R_REPORT_H: OrderNum=1, Typ=4, Number(.0.)=-400 (ERR_PUT_FILE = Når fil ikke kan overføres til DH-Server (Sinumerik filsystem))",
         true},
        {6, 3, 0, MachineLink::Job::Program, JobDone, "Mottatt R_REPORT_H: OrderNum=3, Typ=6, Number(.0.)=0", false},
        {4, 3, 0, MachineLink::Job::Program, JobFailed, "Mottatt R_REPORT_H: OrderNum=3, Typ=4, Number(.0.)=0", false},
        {5, 11, 0, MachineLink::Job::Delete, JobDone, "Mottatt R_REPORT_H: OrderNum=11, Typ=5, Number(.0.)=0", false},
        {5, 4, 0, MachineLink::Job::OrderData, JobDone, "Mottatt R_REPORT_H: OrderNum=4, Typ=5, Number(.0.)=0", false},
        {4, 4, -805, MachineLink::Job::OrderData, JobFailed,
         "Mottatt R_REPORT_H: OrderNum=4, Typ=4, Number(.0.)=-805 (ERR_FEIL_MED_R_VAR_M = R_REPORT_H ved feil i R_VAR_M)", true},
        {6, 15, 0, MachineLink::Job::Order, JobDone, "Mottatt R_REPORT_H: OrderNum=15, Typ=6, Number(.0.)=0", false},
        {4, 16, -320, MachineLink::Job::Folder, JobFailed,
         "Mottatt R_REPORT_H: OrderNum=16, Typ=4, Number(.0.)=-320 (ERR_DH_GETFILE = R_REPORT_H når fil ikke er tilgjengelig i DH-Server (Sinumerik filsystem))",
         true},
        {7, 1, 1, MachineLink::Job::Transfer, JobWaiting, "", false},
    };
    // Each case starts from the same state: no pending files, no last DDE request, a known error
    // text, and every slot waiting.
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.typ << "/" << c.orderNum << "/" << c.number);
        probe->ClearPendingFiles();
        probe->SetLastDdeRequest(QString());
        probe->SetLastErrorText(previousError);
        // Every slot is set to waiting, so a report moving the wrong slot would show in the
        // table's later cases as well.
        for (MachineLink::Job slot : {MachineLink::Job::Transfer, MachineLink::Job::Program, MachineLink::Job::Delete,
                                        MachineLink::Job::OrderData, MachineLink::Job::Order, MachineLink::Job::Folder})
            probe->MarkJobState(slot, JobWaiting);
        const qsizetype lines = probe->LogLines().size();
        // Taken before the report, to check that handling it leaves the time unchanged.
        const QDateTime changed = probe->LastStateChange(c.slot);
        ReportEvent report;
        report.orderNum = c.orderNum;
        report.typ = c.typ;
        report.number = {c.number};
        // Delivered as the link would deliver a received R_REPORT_H.
        probe->CNC_R_REPORT_H(report);
        EXPECT_EQ(probe->JobState(c.slot), c.state);
        // Incoming reports change slots without moving the time of the last change.
        EXPECT_EQ(probe->LastStateChange(c.slot), changed);
        const QStringList added = Texts().mid(lines);
        // An empty logged text means no line may be added. Typ 7 neither logs nor moves the
        // Transfer slot.
        if (*c.logged)
            EXPECT_EQ(added.value(0), QString::fromUtf8(c.logged));
        else
            EXPECT_TRUE(added.isEmpty()) << added.join('\n').toStdString();
        // In these cases only the negative numbers note an error, as "R_REPORT_H = " followed by
        // the result text. Otherwise the earlier error stays.
        EXPECT_EQ(probe->LastErrorText(),
                  c.errorNoted ? QStringLiteral("R_REPORT_H = ") + ResultText(c.number) : previousError);
    }
}

// Stands on the cell database fixture, so OwnSettings is false and the fixture's settings file and
// database are used.
class MaskinFormDbTest : public MaskinFixture<test::CellDatabaseTest>
{
};

TEST_P(MaskinFormDbTest, ManualOrderDataTakesAndClearsTheSpindlePalletsCodes)
{
    // Pallet 5 is in buffer 1 and carries the fixture, individual, pallet ID, dock lock and
    // support codes the PALDATA line is expected to show.
    Run(QStringLiteral("Insert Into Palett (Palett, BufferNaa, Fikstur, Individ, PalettID, DockLock, Support) "
                       "Values (5, 1, 12, 3, 7, 1, 2)"));
    // Station 1 makes pallet 5, in buffer 1, the spindle's pallet.
    m_link->SetMachineStation(1);
    // A manual transfer with only the order given. The codes come from the database row, not from
    // arguments.
    ASSERT_TRUE(m_link->TransferOrderData(QStringLiteral("ORDRE1"), QString(), QString(), QString(), QString(),
                                          QString(), QString(), QString(), QString(), QString()));
    EXPECT_TRUE(InOrder({QStringLiteral("Manuell ordreoverføring start"),
                         QStringLiteral("Sendt R_VAR_M: 17, 0, PALDATA, ") + Nul() + QStringLiteral(", -1|-1|-1|-1|1203|7|1|2"),
                         QStringLiteral("Manuell ordreoverføring slutt")}));
    // After sending, the pallet's codes are cleared. The row is still there, with all five code
    // columns null.
    EXPECT_EQ(Db().SelectInt(QStringLiteral("Select Count(*) From Palett Where Palett = 5 And Fikstur Is Null And Individ Is Null "
                                            "And PalettID Is Null And DockLock Is Null And Support Is Null")),
              1);
}

// The test is parameterised, so it runs once for each database engine this macro instantiates.
ZELT_INSTANTIATE_ENGINES(MaskinFormDbTest);

} // namespace
} // namespace zelt
