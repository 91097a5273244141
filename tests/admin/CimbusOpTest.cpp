/*
 * Tests the communication parameter window TOppsettForm against a settings file of each test's
 * own. The tests cover what the window shows when keys are missing or stored, how it upper-cases
 * values and ends folders with a separator, which keys LagreClick writes and what AngreClick
 * reloads. They also check how the window's width follows its tab and that ReadCommParameters
 * agrees with the window. Each test writes the settings before it builds the form, because the
 * form reads the file when it is made and again on AngreClick. A scripted operator records every
 * message box, and a fake clock fixes the time shown as the last date.
 */
#include "CimbusOp.h"
#include "CimbusPar.h"

#include "FakeClock.h"
#include "IniFile.h"
#include "Platform.h"
#include "ScriptedOperator.h"
#include "Util.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <tuple>

namespace zelt {
namespace {

// Points the settings path at a file in a temporary folder for each test, and clears that override
// afterwards so later tests do not inherit it.
class CimbusOpTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Without a valid temporary folder the settings path would be meaningless, so the test
        // stops here.
        ASSERT_TRUE(m_dir.isValid());
        m_settings = m_dir.path() + QStringLiteral("/Brya.ini");
        SetSettingsFilePath(m_settings);
    }
    void TearDown() override { SetSettingsFilePath(QString()); }

    // A failed save ends only this helper, because ASSERT returns from a void function; the
    // calling test goes on and fails on its expectations.
    void WriteSettings(const QString &text)
    {
        ASSERT_TRUE(IniFile(text).Save(m_settings));
    }

    // Loads the file again on every call, so it sees what LagreClick has just written; the result
    // of Load is not checked.
    IniFile Saved() const
    {
        IniFile file;
        file.Load(m_settings);
        return file;
    }

    // The form ends local folders with the platform's separator, so expectations built with this
    // hold on every platform.
    QString Sep() const { return QString(PathSeparator()); }

    QTemporaryDir m_dir;
    QString m_settings;
    // While this clock exists the form takes its time from it, which gives the Sistedato field a
    // known text.
    test::FakeClock m_clock{QDateTime(QDate(2026, 3, 2), QTime(10, 15, 30))};
    // Records each message box the form shows, and answers with queued buttons where a test queues
    // them.
    test::ScriptedOperator m_operator;
};

TEST_F(CimbusOpTest, MissingSectionShowsTheDefaults)
{
    // The file has no [Cimbus] section at all, so every field below shows its built-in default.
    WriteSettings(QStringLiteral("[Program]\r\nMaskNo=1\r\n"));
    TOppsettForm form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Kommunikasjonsparameter"));
    for (QLineEdit *field : {form.HostID(), form.MachineID(), form.MachineIP(), form.App(), form.Topic1(),
                             form.Item1(), form.Topic2(), form.Item2()})
        EXPECT_EQ(field->text(), QStringLiteral("?")) << field->objectName().toStdString();
    // The two ports default to numbers, unlike the text fields above, which default to "?".
    EXPECT_EQ(form.HostPort()->text(), QStringLiteral("3010"));
    EXPECT_EQ(form.MachinePort()->text(), QStringLiteral("3011"));
    for (QLineEdit *field : {form.KelDir(), form.KelDir2(), form.CimbusDir(), form.TempDir(), form.ServiceDir(),
                             form.MaskNo(), form.NomFil()})
        EXPECT_TRUE(field->text().isEmpty()) << field->objectName().toStdString();
    EXPECT_EQ(form.OEELoggFil()->text(), QStringLiteral("C:\\OEE.Txt"));
    EXPECT_FALSE(form.S840DSL()->isChecked());
    EXPECT_EQ(form.Filtype1Tid()->text(), QStringLiteral("71200"));
    // The last date is the fake clock's time, written as day.month.year hours:minutes:seconds.
    EXPECT_EQ(form.Sistedato()->text(), QStringLiteral("02.03.2026 10:15:30"));
    // The grid's data cells start empty, but column 0 numbers the rows, so row 20 shows "20".
    EXPECT_TRUE(form.GridCell(1, 1).isEmpty());
    EXPECT_EQ(form.GridCell(20, 0), QStringLiteral("20"));
}

TEST_F(CimbusOpTest, LoadsStoredValuesUpperCasedAndFoldersWithTrailingSeparator)
{
    WriteSettings(QStringLiteral("[Cimbus]\r\nHostID=pc1\r\nMachineIP=127.0.0.1\r\n840DSL=True\r\n"
                                 "CimbusKatalog=c:\\data\r\nTempKatalog=/tmp/cnc\r\nServiceKatalog=/srv/x/\r\n"
                                 "OEEFil=d:\\oee.txt\r\nMaskNo=12\r\n"
                                 "[Logging]\r\nCNCMappeNavn[1]=/_n_log\r\nFilType[1]=1\r\n"));
    TOppsettForm form;
    EXPECT_EQ(form.HostID()->text(), QStringLiteral("PC1"));
    EXPECT_TRUE(form.S840DSL()->isChecked());
    EXPECT_EQ(form.MaskNo()->text(), QStringLiteral("12"));
    // The control's folder keeps the control's separator and case rule.
    EXPECT_EQ(form.CimbusDir()->text(), QStringLiteral("C:\\DATA\\"));
    EXPECT_EQ(form.OEELoggFil()->text(), QStringLiteral("D:\\OEE.TXT"));
    // Local folders are upper-cased only where the file system ignores case, and they get the
    // platform separator appended; ServiceKatalog already ends with "/" and gets no second one.
    const QString tempDir = CaseInsensitiveFileSystem() ? QStringLiteral("/TMP/CNC") : QStringLiteral("/tmp/cnc");
    EXPECT_EQ(form.TempDir()->text(), tempDir + Sep());
    EXPECT_EQ(form.ServiceDir()->text(), CaseInsensitiveFileSystem() ? QStringLiteral("/SRV/X/") : QStringLiteral("/srv/x/"));
    // Indexed [Logging] keys fill the grid: CNCMappeNavn[1] goes to column 1 and FilType[1] to
    // column 4, upper-cased like the other values.
    EXPECT_EQ(form.GridCell(1, 1), QStringLiteral("/_N_LOG"));
    EXPECT_EQ(form.GridCell(1, 4), QStringLiteral("1"));

    // Saving writes the values as shown, so the stored folders now carry the added separator and
    // the upper case.
    form.LagreClick();
    const IniFile saved = Saved();
    EXPECT_EQ(saved.Value("Cimbus", "CimbusKatalog", "-"), QStringLiteral("C:\\DATA\\"));
    EXPECT_EQ(saved.Value("Cimbus", "TempKatalog", "-"), tempDir + Sep());
    // Only the spelling of the stored boolean is left open, so it is compared without case.
    EXPECT_EQ(saved.Value("Cimbus", "840DSL", "-").toUpper(), QStringLiteral("TRUE"));
}

TEST_F(CimbusOpTest, OlderProgramFolderKeyFillsReadAndPunch)
{
    // Only the older key KelKatalog is present, so it fills both the read and the punch folder.
    WriteSettings(QStringLiteral("[Cimbus]\r\nKelKatalog=/nc/prog\r\n"));
    TOppsettForm form;
    const QString folder = CaseInsensitiveFileSystem() ? QStringLiteral("/NC/PROG") : QStringLiteral("/nc/prog");
    EXPECT_EQ(form.KelDir()->text(), folder);
    EXPECT_EQ(form.KelDir2()->text(), folder);
    form.LagreClick();
    const IniFile saved = Saved();
    // Saving writes the newer keys Katalog and Katalog2, and leaves the older key as it was
    // stored, lower case included.
    EXPECT_EQ(saved.Value("Cimbus", "Katalog", "-"), folder);
    EXPECT_EQ(saved.Value("Cimbus", "Katalog2", "-"), folder);
    EXPECT_EQ(saved.Value("Cimbus", "KelKatalog", "-"), QStringLiteral("/nc/prog"));

    // "Katalog" wins over the older key, and "Punch:" follows "Read:" unless set itself.
    WriteSettings(QStringLiteral("[Cimbus]\r\nKelKatalog=/old\r\nKatalog=/new\r\n"));
    // AngreClick reads the file again, so it sees settings written after the form was built.
    form.AngreClick();
    // The case of the folder depends on the platform, so only the letters are compared.
    EXPECT_EQ(form.KelDir()->text().toLower(), QStringLiteral("/new"));
    EXPECT_EQ(form.KelDir2()->text().toLower(), QStringLiteral("/new"));
}

TEST_F(CimbusOpTest, SaveWritesEveryFieldAndAsksForARestart)
{
    WriteSettings(QString());
    TOppsettForm form;
    form.HostID()->setText(QStringLiteral("HOST"));
    form.MachinePort()->setText(QStringLiteral("4000"));
    form.S840DSL()->setChecked(true);
    form.NomFil()->setText(QStringLiteral("TNOMLT0.TXT"));
    // Clicking the real button checks that it is wired to the save, not only that the slot works.
    form.findChild<QPushButton *>(QStringLiteral("Lagre"))->click();

    // A good save shows exactly one box, the restart note, with the information icon.
    ASSERT_EQ(m_operator.Count(), 1);
    EXPECT_EQ(m_operator.Last().caption, QStringLiteral("Lagre"));
    EXPECT_EQ(m_operator.Last().text, QStringLiteral("Restart programmet for å aktivere nye innstillinger!"));
    // The style also holds the button bits, so only the icon part is compared.
    EXPECT_EQ(m_operator.Last().style & MbIconMask, int(MbIconInformation));

    const IniFile saved = Saved();
    EXPECT_EQ(saved.Value("Cimbus", "HostID", "-"), QStringLiteral("HOST"));
    // Fields the test did not touch are written too, with their defaults: HostPort stays "3010"
    // and the App field "?" goes under the key Application.
    EXPECT_EQ(saved.Value("Cimbus", "HostPort", "-"), QStringLiteral("3010"));
    EXPECT_EQ(saved.Value("Cimbus", "MachinePort", "-"), QStringLiteral("4000"));
    EXPECT_EQ(saved.Value("Cimbus", "Application", "-"), QStringLiteral("?"));
    EXPECT_EQ(saved.Value("Cimbus", "NomFil", "-"), QStringLiteral("TNOMLT0.TXT"));
    EXPECT_EQ(saved.Value("Cimbus", "OEEFil", "-"), QStringLiteral("C:\\OEE.Txt"));
    EXPECT_EQ(saved.Value("Logging", "Filtype1Tid", "-"), QStringLiteral("71200"));
    // The last date written is the fake clock's time, the same text the field showed.
    EXPECT_EQ(saved.Value("Logging", "SisteDato", "-"), QStringLiteral("02.03.2026 10:15:30"));
    // ReadIniBool reads the same file through the settings path, so the stored 840DSL value must
    // read as true.
    EXPECT_TRUE(ReadIniBool("Cimbus", "840DSL", false));
}

TEST_F(CimbusOpTest, GridRowsAreWrittenWhileTheRowAboveNamesAFolder)
{
    WriteSettings(QString());
    TOppsettForm form;
    // Rows 1 to 3 get a folder and a file, row 4 only a file, and rows 5 and 7 only a folder.
    for (int row = 1; row <= 3; ++row) {
        form.SetGridCell(row, 1, QStringLiteral("DIR%1").arg(row));
        form.SetGridCell(row, 2, QStringLiteral("FILE%1").arg(row));
    }
    form.SetGridCell(4, 2, QStringLiteral("FILE4"));
    form.SetGridCell(5, 1, QStringLiteral("DIR5"));
    form.SetGridCell(7, 1, QStringLiteral("DIR7"));
    form.LagreClick();
    const IniFile saved = Saved();
    // A row is written when it is row 1 or the row above it names a folder: rows 2 to 4 follow
    // rows 1 to 3, row 5 is skipped since row 4 has no folder though it names one itself, row 6
    // follows row 5 and row 8 follows row 7.
    for (int row = 1; row <= 20; ++row) {
        SCOPED_TRACE(row);
        // Rows 1-4 (row 4 empty) and the rows below the filled rows 5 and 7 are written.
        const bool written = row <= 4 || row == 6 || row == 8;
        // A row's four keys are written together or not at all.
        for (const char *key : {"CNCMappeNavn", "CNCFilNavn", "KELKatalog", "FilType"}) {
            const QString indexed = QStringLiteral("%1[%2]").arg(key).arg(row);
            // A missing key returns the sentinel default, which tells an absent key from one
            // written empty.
            EXPECT_EQ(saved.Value("Logging", indexed, "<none>") != QStringLiteral("<none>"), written) << key;
        }
    }
    EXPECT_EQ(saved.Value("Logging", "CNCFilNavn[3]", "-"), QStringLiteral("FILE3"));
    // Row 4 is written with its empty folder and its file.
    EXPECT_EQ(saved.Value("Logging", "CNCMappeNavn[4]", "-"), QString());
    EXPECT_EQ(saved.Value("Logging", "CNCFilNavn[4]", "-"), QStringLiteral("FILE4"));
}

TEST_F(CimbusOpTest, AngreDiscardsEditsAndAvsluttSavesNothing)
{
    WriteSettings(QStringLiteral("[Cimbus]\r\nMachineIP=10.0.0.5\r\n"));
    TOppsettForm form;
    form.MachineIP()->setText(QStringLiteral("1.2.3.4"));
    // A grid edit is discarded by Angre as well as a field edit.
    form.SetGridCell(2, 3, QStringLiteral("X"));
    form.findChild<QPushButton *>(QStringLiteral("Angre"))->click();
    EXPECT_EQ(form.MachineIP()->text(), QStringLiteral("10.0.0.5"));
    EXPECT_TRUE(form.GridCell(2, 3).isEmpty());

    form.MachineIP()->setText(QStringLiteral("1.2.3.4"));
    // Avslutt rejects the dialog without saving, so the stored address stays and no box is shown.
    form.findChild<QPushButton *>(QStringLiteral("Avslutt"))->click();
    EXPECT_EQ(form.result(), int(QDialog::Rejected));
    EXPECT_EQ(Saved().Value("Cimbus", "MachineIP", "-"), QStringLiteral("10.0.0.5"));
    EXPECT_EQ(m_operator.Count(), 0);
}

TEST_F(CimbusOpTest, WindowWidthFollowsTheTab)
{
    WriteSettings(QString());
    TOppsettForm form;
    // The window is shown so that its width is set for the current tab.
    form.show();
    EXPECT_EQ(form.PageControl()->tabText(form.PageControl()->currentIndex()), QStringLiteral("Host"));
    // The Host tab gives a width of 328 and the Logging tab at index 4 a width of 490; going to
    // tab 2 returns to 328.
    EXPECT_EQ(form.width(), 328);
    form.PageControl()->setCurrentIndex(4);
    EXPECT_EQ(form.PageControl()->tabText(4), QStringLiteral("Logging"));
    EXPECT_EQ(form.width(), 490);
    form.PageControl()->setCurrentIndex(2);
    EXPECT_EQ(form.width(), 328);
    // The logging grid has 20 rows, a narrow number column 0 of width 20 and a FilType column 4 of
    // width 42.
    const QTableWidget *grid = form.LoggGrid();
    EXPECT_EQ(grid->rowCount(), 20);
    EXPECT_EQ(grid->horizontalHeaderItem(1)->text(), QStringLiteral("CNCMappeNavn"));
    EXPECT_EQ(grid->columnWidth(0), 20);
    EXPECT_EQ(grid->columnWidth(4), 42);
}

TEST_F(CimbusOpTest, TheParametersReadAreWhatTheWindowShowsAndSaves)
{
    WriteSettings(QStringLiteral("[Cimbus]\r\nHostPort=abc\r\nMachinePort=4001\r\nMaskNo=12\r\nTopic2=t2\r\n"
                                 "CimbusKatalog=\\mpf.dir\r\n840DSL=1\r\n"));
    // ReadCommParameters reads the keys the window uses and applies the same upper-casing and
    // folder separator.
    const CommParameters read = ReadCommParameters();
    EXPECT_EQ(read.hostPort, QStringLiteral("ABC"));
    // The HostPort text "abc" is kept, upper-cased, but it is no number, so HostPortNumber falls
    // back to 3010.
    EXPECT_EQ(read.HostPortNumber(), 3010);
    EXPECT_EQ(read.MachinePortNumber(), 4001);
    EXPECT_EQ(read.MaskNoNumber(), 12);
    EXPECT_EQ(read.topic2, QStringLiteral("T2"));
    // The control's folder gets a backslash appended and is upper-cased, and "1" reads as true for
    // 840DSL.
    EXPECT_EQ(read.controlFolder, QStringLiteral("\\MPF.DIR\\"));
    EXPECT_TRUE(read.is840DSL);

    TOppsettForm form;
    const CommParameters shown = form.ShownParameters();
    // Compares the window's fields with the read ones by name, so a failure says which field
    // differs.
    for (const auto &[name, value, expected] :
         {std::tuple{"hostPort", shown.hostPort, read.hostPort}, {"machineIp", shown.machineIp, read.machineIp},
          {"controlFolder", shown.controlFolder, read.controlFolder}, {"oeeFile", shown.oeeFile, read.oeeFile}})
        EXPECT_EQ(value, expected) << name;
    EXPECT_EQ(shown.is840DSL, read.is840DSL);

    // What the window saves is read back unchanged.
    form.MachineIP()->setText(QStringLiteral("10.1.1.1"));
    form.LagreClick();
    EXPECT_EQ(ReadCommParameters().machineIp, QStringLiteral("10.1.1.1"));
    // The unparsable HostPort text is written back as it was shown and reads the same again.
    EXPECT_EQ(ReadCommParameters().hostPort, QStringLiteral("ABC"));
}

TEST_F(CimbusOpTest, UnwritableSettingsFileIsReportedInsteadOfTheRestartNote)
{
    WriteSettings(QString());
    TOppsettForm form;
    // The path is changed after the form was built to a folder that does not exist, so the save
    // cannot write the file.
    SetSettingsFilePath(m_dir.path() + QStringLiteral("/missing-folder/Brya.ini"));
    form.LagreClick();
    ASSERT_EQ(m_operator.Count(), 1);
    EXPECT_EQ(m_operator.Last().caption, QStringLiteral("Lagre"));
    // The single box is still captioned Lagre, but it reports the failed save instead of the
    // restart note.
    EXPECT_TRUE(m_operator.Last().text.startsWith(QStringLiteral("Innstillingene kunne ikke lagres")));
}

} // namespace
} // namespace zelt
