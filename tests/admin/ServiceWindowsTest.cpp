/*
 * Tests three service windows: the file viewer TVisFilForm, the test program window
 * TTestProgramForm that logs on to a share through a mount command, and the link window TLinkForm
 * that shows pages and buttons named in the settings. Each fixture points the settings path at a
 * file of its own. The test program tests put a shell script in place of the mount command, which
 * logs its arguments and the password from its environment and exits with a chosen code. The link
 * tests serve pages from a local Python HTTP server and catch what the desktop would open in a
 * browser through a URL handler.
 */
#include "IniFile.h"
#include "Linker.h"
#include "ScriptedOperator.h"
#include "TestPrg.h"
#include "Util.h"
#include "VisFil.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

#include <gtest/gtest.h>

#include <cerrno>

namespace zelt {
namespace {

// Creates the parent folders first, so files can be written deep inside the temporary folder.
void WriteText(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// Returns an empty list when the file cannot be opened, for example before the mount script has
// logged anything; blank lines are dropped.
QStringList ReadLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

// A settings file of the test's own.
class SettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        m_settings = Path("Brya.ini");
        SetSettingsFilePath(m_settings);
    }
    void TearDown() override { SetSettingsFilePath(QString()); }

    QString Path(const QString &name) const { return m_folder.path() + '/' + name; }
    void WriteSettings(const QString &text) { ASSERT_TRUE(IniFile(text).Save(m_settings)); }

    QTemporaryDir m_folder;
    QString m_settings;
    test::ScriptedOperator m_operator;
};

TEST_F(SettingsTest, FileViewerShowsTheProgramAndTellsWhetherToTransfer)
{
    TVisFilForm viewer;
    // Lines ending in a carriage return are shown as separate lines, and the text cannot be
    // edited.
    viewer.ShowFile("PRG1.DNC", "N10 G0\rN20 M30\r");
    EXPECT_EQ(viewer.windowTitle(), "PRG1.DNC");
    EXPECT_EQ(viewer.Linjer()->toPlainText(), "N10 G0\nN20 M30\n");
    EXPECT_TRUE(viewer.Linjer()->isReadOnly());
    // ShowViewer(true) runs the viewer as a box named by the file and returns true when it is
    // accepted, which is what the scripted operator does when no answer is queued.
    EXPECT_TRUE(viewer.ShowViewer(true));
    EXPECT_FALSE(viewer.Send()->isHidden());
    EXPECT_EQ(m_operator.Last().caption, "PRG1.DNC");
    m_operator.QueueButton(IdCancel);
    // A queued Cancel gives false; without sending, ShowViewer returns false and hides the Send
    // button.
    EXPECT_FALSE(viewer.ShowViewer(true));
    EXPECT_FALSE(viewer.ShowViewer(false));
    EXPECT_TRUE(viewer.Send()->isHidden());
}

// The test program window against a mount command stand-in that records its calls, the
// share password it was given in its environment, and answers with a chosen code.
class TestProgramTest : public SettingsTest
{
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        m_log = Path("mount.log");
        // The script appends its arguments and the BRYA_SHARE_PASSWORD value to the log, then
        // exits with ZELT_MOUNT_EXIT or 0.
        WriteText(Path("mount.sh"), "#!/bin/sh\nprintf '%s password=%s\\n' \"$*\" \"${BRYA_SHARE_PASSWORD:-}\" >> \"$ZELT_MOUNT_LOG\"\n"
                                    "exit ${ZELT_MOUNT_EXIT:-0}\n");
        // The script must be executable to run as the mount command.
        QFile::setPermissions(Path("mount.sh"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("BRYA_MOUNT_COMMAND", Path("mount.sh").toUtf8());
        // Shares are looked up under this folder, so \\srv\test is read from mnt/srv/test.
        qputenv("BRYA_SHARE_ROOT", Path("mnt").toUtf8());
        qputenv("ZELT_MOUNT_LOG", m_log.toUtf8());
        // Unsets the exit code so each test starts with a mount that succeeds.
        qunsetenv("ZELT_MOUNT_EXIT");
        // The test program window shows what it reads in this viewer.
        m_form.SetViewer(&m_viewer);
    }

    void TearDown() override
    {
        for (const char *name : {"BRYA_MOUNT_COMMAND", "BRYA_SHARE_ROOT", "ZELT_MOUNT_LOG", "ZELT_MOUNT_EXIT"})
            qunsetenv(name);
        SettingsTest::TearDown();
    }

    // Opens the window on a test folder and presses OK with the given fields.
    void RunOk(const QString &folder, const QString &user, const QString &password, const QString &file)
    {
        WriteSettings(QStringLiteral("[Program]\r\nTestKatalog=") + folder + QStringLiteral("\r\n"));
        m_form.OpenTestProgram();
        // Forgets boxes shown while the window was opened, so tests count only those caused by OK.
        m_operator.Clear();
        m_form.Bruker()->setText(user);
        m_form.Passord()->setText(password);
        m_form.FilNavn()->setText(file);
        m_form.OKBtnClick();
    }

    QStringList MountCalls() const { return ReadLines(m_log); }

    QString m_log;
    TVisFilForm m_viewer;
    TTestProgramForm m_form;
};

TEST_F(TestProgramTest, OkIsEnabledOnlyWithUserAndPassword)
{
    struct Case { const char *user, *password; bool enabled; };
    // OK is enabled only when both fields hold text; each of the three partial cases leaves it
    // disabled.
    for (const Case &c : std::vector<Case>{{"", "", false}, {"ola", "", false}, {"", "pw", false}, {"ola", "pw", true}}) {
        m_form.Bruker()->setText(c.user);
        m_form.Passord()->setText(c.password);
        EXPECT_EQ(m_form.OKBtn()->isEnabled(), c.enabled) << c.user << "/" << c.password;
    }
    EXPECT_EQ(m_form.Passord()->echoMode(), QLineEdit::Password);
}

TEST_F(TestProgramTest, WithoutTestFolderTheWindowSaysItMustBeSet)
{
    WriteSettings(QStringLiteral("[Program]\r\nMaskNo=1\r\n"));
    m_form.OpenTestProgram();
    ASSERT_EQ(m_operator.Count(), 1);
    EXPECT_EQ(m_operator.Last().caption, "Testfil");
    EXPECT_EQ(m_operator.Last().text, "Testkatalog må angis i brya.ini");
}

TEST_F(TestProgramTest, ALocalFolderNeedsNoLogonAndTheProgramIsOfferedForTransfer)
{
    WriteText(Path("test/PRG1.DNC"), "N10 G0\r\nN20 M30\r\n");
    QStringList transferred;
    // Records the name without extension and the program, whose CR LF line ends arrive as CR
    // alone.
    m_form.SetTransferOperation([&](const QString &name, const QString &program) { transferred << name << program; });
    errno = ENOENT;   // an earlier failure elsewhere must not be reported after a good read
    // The queued OK accepts the viewer, and the program is handed to the transfer operation.
    m_operator.QueueButton(IdOk);
    RunOk(Path("test"), "ola", "pw", "PRG1");
    // A local folder is read directly, so the mount command is never called.
    EXPECT_TRUE(MountCalls().isEmpty());
    ASSERT_EQ(m_operator.Count(), 1) << m_operator.Last().caption.toStdString();
    EXPECT_EQ(m_operator.Last().caption, "PRG1.DNC");
    EXPECT_EQ(transferred, QStringList({"PRG1", "N10 G0\rN20 M30\r"}));
}

TEST_F(TestProgramTest, AShareIsLoggedOnWithThePasswordInTheEnvironmentAndDisconnectedOnEveryRoad)
{
    WriteText(Path("mnt/srv/test/PRG1.DNC"), "N10\r\n");
    RunOk("\\\\srv\\test", "ola", "hemmelig", "PRG1");
    ASSERT_GE(MountCalls().size(), 2);
    // The password is not among the arguments; the script logs it from the environment the window
    // gave it.
    EXPECT_EQ(MountCalls().first(), "connect \\\\srv\\test ola password=hemmelig");
    EXPECT_TRUE(MountCalls().at(1).startsWith("disconnect \\\\srv\\test password="));
    EXPECT_EQ(m_operator.Count(), 1);
    EXPECT_EQ(m_operator.Last().caption, "PRG1.DNC");
    // No transfer operation is set here, and the viewer's box offers only OK.
    EXPECT_EQ(m_operator.Last().style & MbButtonMask, MbOk);

    struct Road { const char *file; QString caption; };
    // A missing file gives a box naming its full path on the share, and an empty name opens the
    // file dialog, which is cancelled.
    const std::vector<Road> roads = {
        {"MANGLER", "Laste ned \\\\srv\\test\\MANGLER.DNC"},
        {"", "Testfil"},   // the file dialog, cancelled
    };
    for (const Road &road : roads) {
        // Removes the log so each road is checked from its own first call.
        QFile::remove(m_log);
        RunOk("\\\\srv\\test", "ola", "hemmelig", road.file);
        EXPECT_EQ(m_operator.Last().caption, road.caption) << road.file;
        ASSERT_FALSE(MountCalls().isEmpty());
        EXPECT_TRUE(MountCalls().first().startsWith("connect"));
        EXPECT_TRUE(MountCalls().last().startsWith("disconnect")) << road.file;
    }
    QFile::remove(m_log);
    // A share that the share root does not hold gives the access box, and it too ends with a
    // disconnect.
    RunOk("\\\\srv\\ukjent", "ola", "hemmelig", "PRG1");
    EXPECT_EQ(m_operator.Last().caption, "Ingen adgang til testkatalog");
    EXPECT_EQ(m_operator.Last().text, "Brukeren ola har ikke adgang til testkatalogen!");
    EXPECT_TRUE(MountCalls().last().startsWith("disconnect"));
}

TEST_F(TestProgramTest, AFailedLogonShowsTheSystemTextAndReadsNothing)
{
    WriteText(Path("mnt/srv/test/PRG1.DNC"), "N10\r\n");
    // A nonzero exit from the script makes every connect fail.
    qputenv("ZELT_MOUNT_EXIT", "86");
    RunOk("\\\\srv\\test", "ola", "feil", "PRG1");
    ASSERT_EQ(m_operator.Count(), 1);
    // Every shorter form of the path is tried; the last answer, for the bare "\", is shown.
    EXPECT_EQ(m_operator.Last().caption, "Systemfeil 67");
    EXPECT_EQ(m_operator.Last().text, "The network name cannot be found.");
    EXPECT_EQ(MountCalls().first(), "connect \\\\srv\\test ola password=feil");
    EXPECT_EQ(m_operator.Last().style & MbIconMask, MbIconError);
    // A logon that never succeeded is not disconnected.
    for (const QString &call : MountCalls())
        EXPECT_FALSE(call.startsWith("disconnect")) << call.toStdString();
}

TEST_F(TestProgramTest, EnterMovesFromUserToPasswordAndOkWithoutUserDoesNothing)
{
    WriteSettings(QStringLiteral("[Program]\r\nTestKatalog=\\\\srv\\test\r\n"));
    m_form.OpenTestProgram();
    m_form.show();
    m_form.Bruker()->setFocus();
    // Return in the user field moves the focus to the password field instead of starting a logon.
    QTest::keyClick(m_form.Bruker(), Qt::Key_Return);
    EXPECT_EQ(m_form.focusWidget(), m_form.Passord());
    m_operator.Clear();
    m_form.Passord()->setText("pw");
    QTest::keyClick(m_form.Passord(), Qt::Key_Return);
    // With no user given nothing starts: no mount call and no box.
    m_form.OKBtnClick();
    EXPECT_TRUE(MountCalls().isEmpty());
    EXPECT_EQ(m_operator.Count(), 0);
}

// Receives what the desktop would open in its browser.
class BrowserStandIn : public QObject
{
    Q_OBJECT

public:
    // Each URL the desktop was asked to open, in order.
    QList<QUrl> opened;

public slots:
    // QDesktopServices calls this by its name as a slot, so it must stay a slot of a Q_OBJECT
    // class; the moc file included at the end supplies its meta data.
    void Open(const QUrl &url) { opened << url; }
};

class LinkWindowTest : public SettingsTest
{
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        // The page has a non-ASCII heading to check the decoding, an image from a file URL and a
        // relative link for the anchor test.
        WriteText(Path("www/side.html"),
                  "<html><head><meta charset=\"utf-8\"><title>x</title></head><body><h1>Maskinlinker æøå</h1>"
                  "<img src=\"file:///etc/hostname\"><a href=\"neste.html\">neste</a></body></html>");
        m_server.setProgram("/usr/bin/python3");
        // Port 0 lets the system choose the port, and -u makes Python write its start line at once
        // instead of buffering it.
        m_server.setArguments({"-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", Path("www")});
        m_server.start();
        ASSERT_TRUE(m_server.waitForStarted());
        const QRegularExpression serving("port (\\d+)");
        QString output;
        // Reads output until the "port N" line appears, or until 10 seconds pass without new
        // output.
        while (!serving.match(output).hasMatch() && m_server.waitForReadyRead(10000))
            output += QString::fromUtf8(m_server.readAllStandardOutput());
        m_port = serving.match(output).captured(1);
        ASSERT_FALSE(m_port.isEmpty()) << output.toStdString();
        QDesktopServices::setUrlHandler("http", &m_browser, "Open");
    }

    void TearDown() override
    {
        QDesktopServices::unsetUrlHandler("http");
        m_server.kill();
        m_server.waitForFinished();
        SettingsTest::TearDown();
    }

    QString Url(const char *page) const { return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_port, QLatin1String(page)); }

    QProcess m_server;
    QString m_port;
    BrowserStandIn m_browser;
};

TEST_F(LinkWindowTest, PagesAndButtonsComeFromTheSettingsUntilTheFirstGap)
{
    // Link3 is missing, so Link4 is never read and there are two pages; Knapp1 and Knapp2 make two
    // buttons, and only Heading1 names a tab or a button.
    WriteSettings(QStringLiteral("[Linker]\r\nLink1=%1\r\nHeading1=Maskin\r\nLink2=%2\r\nLink4=%1\r\n"
                                 "[Knapper]\r\nKnapp1=/bin/true\r\nHeading1=Sann\r\nKnapp2=%3\r\n")
                      .arg(Url("side.html"), Url("mangler.html"), Path("dok.txt")));
    TLinkForm form;
    form.show();
    ASSERT_EQ(form.Pages()->count(), 2);
    EXPECT_EQ(form.Pages()->tabText(0), "Maskin");
    // A page without a heading shows its URL as the tab text, and the page built last is the
    // current one.
    EXPECT_EQ(form.Pages()->tabText(1), Url("mangler.html"));
    EXPECT_EQ(form.Pages()->currentIndex(), 1);
    ASSERT_EQ(form.Buttons().size(), 2);
    EXPECT_EQ(form.Buttons()[0]->text(), "Sann");
    // Without a heading the target is the caption (shortened in the middle when long) and the hint.
    EXPECT_TRUE(form.Buttons()[1]->text() == Path("dok.txt") || form.Buttons()[1]->text().contains("…"));
    EXPECT_TRUE(form.Buttons()[1]->toolTip().endsWith(Path("dok.txt")));
    // Buttons start 16 pixels from the left with a 16-pixel gap between them, are at least 75 wide
    // and sit on the row of Avslutt.
    EXPECT_EQ(form.Buttons()[0]->x(), 16);
    EXPECT_GE(form.Buttons()[0]->width(), 75);
    EXPECT_EQ(form.Buttons()[1]->x(), form.Buttons()[0]->width() + 16 + 16);
    EXPECT_EQ(form.Buttons()[1]->y(), form.Avslutt()->y());

    // Pages load in the background, so each view is polled for up to 10 seconds; a page the server
    // lacks shows the window's error text.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.View(0)->toPlainText().contains("Maskinlinker æøå"); }, 10000))
        << form.View(0)->toPlainText().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.View(1)->toPlainText().contains("Siden kan ikke vises"); }, 10000))
        << form.View(1)->toPlainText().toStdString();

    form.OpenInBrowser(0);
    ASSERT_EQ(m_browser.opened.size(), 1);
    EXPECT_EQ(m_browser.opened[0], QUrl(Url("side.html")));
    // A link inside the page opens in the browser too.
    emit form.View(0)->anchorClicked(QUrl("neste.html"));
    ASSERT_EQ(m_browser.opened.size(), 2);
    EXPECT_EQ(m_browser.opened[1], QUrl(Url("neste.html")));

    // A second show builds nothing twice.
    form.hide();
    form.show();
    EXPECT_EQ(form.Pages()->count(), 2);
    EXPECT_EQ(form.Buttons().size(), 2);
    EXPECT_EQ(m_operator.Count(), 0);
}

TEST_F(LinkWindowTest, WithoutLinksTheWindowSaysHowToAddThemUntilTheyAreThere)
{
    WriteSettings(QStringLiteral("[Program]\r\nMaskNo=7\r\n"));
    TLinkForm form;
    form.show();
    // Without links or buttons the window shows this hint, which names the sections and keys to
    // add.
    auto *hint = form.findChild<QLabel *>(QStringLiteral("IngenLinker"));
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->text().contains("[Linker]")) << hint->text().toStdString();
    EXPECT_TRUE(hint->text().contains("Link1=")) << hint->text().toStdString();
    EXPECT_TRUE(hint->text().contains("[Knapper]")) << hint->text().toStdString();
    EXPECT_TRUE(form.Buttons().isEmpty());

    // After a button is added and the window is shown again, the hint is gone and the button is
    // built, with no pages.
    WriteSettings(QStringLiteral("[Knapper]\r\nKnapp1=/bin/true\r\nHeading1=Sann\r\n"));
    form.hide();
    form.show();
    EXPECT_EQ(form.findChild<QLabel *>(QStringLiteral("IngenLinker")), nullptr);
    EXPECT_EQ(form.Pages()->count(), 0);
    EXPECT_EQ(form.Buttons().size(), 1);
}

TEST_F(LinkWindowTest, AButtonWhoseTargetCannotBeOpenedSaysWhy)
{
    WriteSettings(QStringLiteral("[Knapper]\r\nKnapp1=%1\r\nHeading1=Borte\r\n").arg(Path("finnes-ikke.exe")));
    TLinkForm form;
    form.show();
    ASSERT_EQ(form.Buttons().size(), 1);
    // The target does not exist, so clicking shows a box captioned with the button's heading and
    // ending with the reason.
    form.Buttons()[0]->click();
    ASSERT_EQ(m_operator.Count(), 1);
    EXPECT_EQ(m_operator.Last().caption, "Borte");
    EXPECT_TRUE(m_operator.Last().text.endsWith("File not found")) << m_operator.Last().text.toStdString();
}

} // namespace
} // namespace zelt

#include "ServiceWindowsTest.moc"
