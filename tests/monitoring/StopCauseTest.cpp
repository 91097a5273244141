/*
 * Exercises stop-cause registration in TMaskFeilForm: the operator is asked to explain an
 * interrupted automatic run, and the answer is written as a heading plus text to a stop file in
 * the temp folder and, unless test mode is on, to a per-machine log folder on the file server. A
 * ScriptedOperator supplies queued answers and records every prompt, so the tests check both the
 * stored files and the dialogs shown. The fixture points the settings file, the temp folder and
 * the BRYA_SHARE_ROOT variable into a temporary directory and restores them in TearDown.
 * Free-function tests cover the file name, the line layout and the mapping of UNC paths to native
 * paths.
 */
#include "MaskFeil.h"

#include "FileUtil.h"
#include "NetShare.h"
#include "ScriptedOperator.h"
#include "TempKat.h"
#include "Unattended.h"
#include "Util.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace zelt;
using namespace zelt::test;

namespace {

// Fixed stop time used by every registration below; all expected file names and headings derive
// from it, so changing it means changing each literal name.
const QDateTime StopTime(QDate(2026, 3, 2), QTime(10, 5, 7));
const QString ErrorMessage = QStringLiteral("Palettransport timeout (palett til maskin)");

TEST(StopCauseFile, NameLinesAndNetworkFolder)
{
    // The name is "Stopp-" plus the date and time joined by dashes, with the ".Txt" extension
    // written with a capital T.
    EXPECT_EQ(StopCauseFileName(StopTime), "Stopp-2026-03-02-10-05-07.Txt");
    // The heading is the time in day.month.year form, a colon and the message, followed by a blank
    // line and then one entry per line of the text, split on newlines.
    EXPECT_EQ(StopCauseLines(StopTime, "Feil", "linje 1\nlinje 2"),
              (QStringList{"02.03.2026 10:05:07: Feil", "", "linje 1", "linje 2"}));
    // An empty text still gives the heading and the blank line, but no body lines.
    EXPECT_EQ(StopCauseLines(StopTime, "Feil", ""), (QStringList{"02.03.2026 10:05:07: Feil", ""}));
    // The network folder is a UNC path built from the server name and the machine number prefixed
    // with M.
    EXPECT_EQ(NetworkLogFolder("fs01", 7), "\\\\fs01\\KELprog\\program\\DNC\\Loggfiles\\M7");
}

// A settings file with the file server, a temporary folder and a share root standing in
// for the plant's file server.
class StopCauseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every later path lies inside this directory, so nothing else makes sense without it.
        ASSERT_TRUE(m_folder.isValid());
        // The trailing slash matters: tests build file paths by appending the file name directly
        // to m_temp.
        m_temp = m_folder.path() + QStringLiteral("/Temp/");
        m_shareRoot = m_folder.path() + QStringLiteral("/shares");
        ASSERT_TRUE(QDir().mkpath(m_temp));
        // Only the share root and the fs01/KELprog level exist; the deeper log folders are left
        // for RegisterStopCause to create, which the OK test checks.
        ASSERT_TRUE(QDir().mkpath(m_shareRoot + QStringLiteral("/fs01/KELprog")));
        // The previous value is kept so TearDown can restore it; NativeNetworkPath maps UNC paths
        // below the folder named by this variable.
        m_oldShareRoot = qgetenv("BRYA_SHARE_ROOT");
        qputenv("BRYA_SHARE_ROOT", m_shareRoot.toLocal8Bit());
        SetSettingsFilePath(m_folder.path() + QStringLiteral("/Brya.ini"));
        // The file server name comes from the Program section of the settings file set just above.
        ASSERT_TRUE(WriteIniString("Program", "FilServer", "fs01"));
        SetTempFolder(m_temp);
        // With test mode off the stop file also goes to the network folder; tests that want it
        // kept local switch test mode on themselves.
        SetTestMode(false);
    }

    void TearDown() override
    {
        // Restores the environment and clears the global paths so later tests in the same process
        // do not see this fixture's folders.
        qputenv("BRYA_SHARE_ROOT", m_oldShareRoot);
        SetTempFolder(QString());
        SetSettingsFilePath(QString());
        SetTestMode(false);
    }

    // Native location of the UNC log folder for server fs01 and machine 7, as mapped below
    // m_shareRoot.
    QString NetworkFolder() const { return m_shareRoot + QStringLiteral("/fs01/KELprog/program/DNC/Loggfiles/M7/"); }

    // Uses EXPECT rather than ASSERT so an unreadable file is recorded as a failure and the
    // caller's comparison still runs and fails too.
    static QString Read(const QString &path)
    {
        QString text;
        EXPECT_TRUE(ReadFileChars(path, text)) << path.toStdString();
        return text;
    }

    // Queues one answer carrying only the given text, which the tests treat as the operator
    // pressing OK.
    void AnswerOk(const QString &text)
    {
        Answer answer;
        answer.text = text;
        m_operator.Queue(answer);
    }

    QTemporaryDir m_folder;
    QString m_temp;
    QString m_shareRoot;
    QByteArray m_oldShareRoot;
    ScriptedOperator m_operator;
    TMaskFeilForm m_form;
};

TEST_F(StopCauseTest, OkStoresTheTextLocallyAndOnTheFileServer)
{
    // The answer uses bare newlines; the stored file is expected with CRLF endings.
    AnswerOk("Fikstur løsnet\nPalettoversikten stemmer");
    EXPECT_TRUE(m_form.RegisterStopCause(7, ErrorMessage, StopTime));
    // Exactly one prompt means the text dialog was shown and no error box followed it.
    ASSERT_EQ(m_operator.Count(), 1) << "no error box";
    EXPECT_EQ(m_operator.Last().kind, PromptKind::TextInput);
    EXPECT_EQ(m_operator.Last().caption, QStringLiteral("Registrering av årsak til avbrutt automatisk kjøring"));
    // The prompt text includes the error message so the operator sees what stopped the run.
    EXPECT_TRUE(m_operator.Last().text.contains(ErrorMessage));
    // Every line, including the last, ends with CRLF, and the heading is followed by one empty
    // line.
    const QString expected = QStringLiteral("02.03.2026 10:05:07: ") + ErrorMessage
                             + QStringLiteral("\r\n\r\nFikstur løsnet\r\nPalettoversikten stemmer\r\n");
    EXPECT_EQ(Read(m_temp + "Stopp-2026-03-02-10-05-07.Txt"), expected);
    EXPECT_EQ(Read(NetworkFolder() + "Stopp-2026-03-02-10-05-07.Txt"), expected) << "the folder and its parents are created";
}

TEST_F(StopCauseTest, CancelStoresNothing)
{
    // Cancel makes RegisterStopCause return false; neither the local file nor the network folder
    // may be created.
    m_operator.QueueButton(IdCancel);
    EXPECT_FALSE(m_form.RegisterStopCause(7, ErrorMessage, StopTime));
    EXPECT_TRUE(QDir(m_temp).entryList(QDir::Files).isEmpty());
    EXPECT_FALSE(QDir(NetworkFolder()).exists());
}

TEST_F(StopCauseTest, EmptyTextStillStoresTheHeading)
{
    // An empty answer still counts as OK, so the heading alone is stored.
    AnswerOk(QString());
    EXPECT_TRUE(m_form.RegisterStopCause(7, ErrorMessage, StopTime));
    EXPECT_EQ(Read(m_temp + "Stopp-2026-03-02-10-05-07.Txt"),
              QStringLiteral("02.03.2026 10:05:07: ") + ErrorMessage + QStringLiteral("\r\n\r\n"));
}

TEST_F(StopCauseTest, TestModeKeepsTheFileLocal)
{
    // In test mode the network copy is skipped, and the prompt count shows that this skip raises
    // no warning box.
    SetTestMode(true);
    AnswerOk("lokal");
    EXPECT_TRUE(m_form.RegisterStopCause(7, ErrorMessage, StopTime));
    EXPECT_TRUE(QFile::exists(m_temp + "Stopp-2026-03-02-10-05-07.Txt"));
    EXPECT_FALSE(QDir(NetworkFolder()).exists());
    EXPECT_EQ(m_operator.Count(), 1);
}

TEST_F(StopCauseTest, TwoStopsInTheSameSecondKeepBothTexts)
{
    // Each call consumes the next queued answer in order.
    AnswerOk("første");
    AnswerOk("andre");
    AnswerOk("tredje");
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(m_form.RegisterStopCause(7, ErrorMessage, StopTime));
    // Within one second the first file keeps the plain name and later ones get a "-2" and "-3"
    // suffix; the network copies use the same names as the local ones.
    const struct { const char *name; const char *text; } files[] = {
        {"Stopp-2026-03-02-10-05-07.Txt", "første"},
        {"Stopp-2026-03-02-10-05-07-2.Txt", "andre"},
        {"Stopp-2026-03-02-10-05-07-3.Txt", "tredje"},
    };
    for (const auto &file : files) {
        EXPECT_TRUE(Read(m_temp + file.name).endsWith(QString::fromUtf8(file.text) + "\r\n")) << file.name;
        EXPECT_TRUE(Read(NetworkFolder() + file.name).endsWith(QString::fromUtf8(file.text) + "\r\n")) << file.name;
    }
}

TEST_F(StopCauseTest, UnreachableFileServerKeepsTheLocalCopyAndSaysSo)
{
    // Removing the server folder below the share root makes the share look unmounted.
    ASSERT_TRUE(QDir(m_shareRoot + "/fs01").removeRecursively());
    AnswerOk("tekst");
    EXPECT_TRUE(m_form.RegisterStopCause(7, ErrorMessage, StopTime));
    EXPECT_TRUE(QFile::exists(m_temp + "Stopp-2026-03-02-10-05-07.Txt"));
    EXPECT_FALSE(QDir(m_shareRoot + "/fs01").exists()) << "an unmounted share is not created locally";
    // The second prompt is a warning box shown after the text dialog, while the call still returns
    // true because the local copy exists.
    ASSERT_EQ(m_operator.Count(), 2);
    EXPECT_EQ(m_operator.Last().caption, QStringLiteral("Lagring av stoppårsak"));
    // The warning names both the UNC folder that failed and the local file that holds the text.
    EXPECT_TRUE(m_operator.Last().text.contains("\\\\fs01\\KELprog\\program\\DNC\\Loggfiles\\M7"));
    EXPECT_TRUE(m_operator.Last().text.contains(m_temp + "Stopp-2026-03-02-10-05-07.Txt"));
}

TEST_F(StopCauseTest, MissingFileServerSettingIsReported)
{
    // With a blank server name the local file is still stored, and a warning naming the setting
    // follows.
    ASSERT_TRUE(WriteIniString("Program", "FilServer", ""));
    AnswerOk("tekst");
    EXPECT_TRUE(m_form.RegisterStopCause(7, ErrorMessage, StopTime));
    ASSERT_EQ(m_operator.Count(), 2);
    EXPECT_TRUE(m_operator.Last().text.contains("FilServer"));
}

TEST_F(StopCauseTest, NothingWritableShowsTheTextSoItIsNotLost)
{
    // Test mode plus a temp folder that does not exist leaves nowhere to write, so the call
    // returns false and the second prompt repeats the operator's text.
    SetTestMode(true);
    SetTempFolder(m_folder.path() + QStringLiteral("/missing/"));
    AnswerOk("viktig forklaring");
    EXPECT_FALSE(m_form.RegisterStopCause(7, ErrorMessage, StopTime));
    ASSERT_EQ(m_operator.Count(), 2);
    EXPECT_TRUE(m_operator.Last().text.contains("viktig forklaring"));
}

TEST_F(StopCauseTest, TheWindowAsksWithFocusInTheTextField)
{
    // With no operator set RegisterStopCause opens the real dialog; the zero-delay timer runs once
    // the dialog's modal event loop is processing events.
    SetOperator(nullptr);
    bool focused = false;
    QString shownMessage;
    bool onTop = false;
    QTimer::singleShot(0, [&] {
        QWidget *dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        // The dialog's widgets are found by the object names "Tekst", "Melding" and "OK"; renaming
        // them breaks this test.
        auto *text = dialog->findChild<QPlainTextEdit *>("Tekst");
        focused = dialog->focusWidget() == text;
        shownMessage = dialog->findChild<QLabel *>("Melding")->text();
        onTop = dialog->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        QTest::keyClicks(text, "Skrevet i vinduet");
        QTest::mouseClick(dialog->findChild<QPushButton *>("OK"), Qt::LeftButton);
    });
    EXPECT_TRUE(m_form.RegisterStopCause(7, ErrorMessage, StopTime));
    // Puts the scripted operator back so the fixture's later use of m_operator is unaffected.
    SetOperator(&m_operator);
    EXPECT_TRUE(focused);
    EXPECT_TRUE(onTop);
    EXPECT_EQ(shownMessage, ErrorMessage);
    EXPECT_TRUE(Read(m_temp + "Stopp-2026-03-02-10-05-07.Txt").endsWith("Skrevet i vinduet\r\n"));
}

TEST(NetworkPath, UncPathsLieBelowTheShareRoot)
{
    // This test has no fixture, so it saves and restores the variable itself.
    const QByteArray old = qgetenv("BRYA_SHARE_ROOT");
    qputenv("BRYA_SHARE_ROOT", "/srv/shares");
    // A UNC path loses its leading double backslash, its backslashes become slashes and it is
    // placed below the share root.
    EXPECT_EQ(NativeNetworkPath("\\\\fs01\\KELprog\\program"), "/srv/shares/fs01/KELprog/program");
    // A path that is not UNC is returned unchanged.
    EXPECT_EQ(NativeNetworkPath("/tmp/x"), "/tmp/x");
    qputenv("BRYA_SHARE_ROOT", old);
}

// Without a person the stop is kept with its cause marked as not given.
TEST_F(StopCauseTest, UnattendedRunKeepsTheStopWithoutACause)
{
    // UnattendedOperator answers without a person and emits PromptAnswered with one log line per
    // prompt.
    UnattendedOperator unattended;
    QStringList logged;
    QObject::connect(&unattended, &UnattendedOperator::PromptAnswered, [&logged](const QString &line) { logged << line; });
    SetOperator(&unattended);
    const bool stored = m_form.RegisterStopCause(7, ErrorMessage, StopTime);
    SetOperator(&m_operator);
    EXPECT_TRUE(stored);
    EXPECT_EQ(Read(m_temp + "Stopp-2026-03-02-10-05-07.Txt"),
              QStringLiteral("02.03.2026 10:05:07: ") + ErrorMessage + QStringLiteral("\r\n\r\nIkke oppgitt (ubemannet drift)\r\n"));
    // One logged line shows exactly one prompt was answered, with OK and the fixed text.
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged.first().endsWith(QStringLiteral("=> OK \"Ikke oppgitt (ubemannet drift)\""))) << logged.first().toStdString();
}

} // namespace
