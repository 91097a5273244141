/*
 * Drives TFtpModul against a real FTP server that each fixture starts on a loopback port, logging
 * on with fixed credentials. Each test puts files below the server root, connects, sets a folder
 * and then downloads or lists. It then checks the local file, LastError and the commands the
 * server recorded. The tests cover a byte-exact binary transfer, listing without subfolders, one
 * log-on reused across calls, and refusal of names that would leave the folder. They also check
 * that failures keep the password out of error text and commands, and that Disconnect drops the
 * stored password.
 */
#include "DocumentTestSupport.h"
#include "FtpMod.h"
#include "SapTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zelt::test {
namespace {

const QString User = QStringLiteral("programmerer");
const QString Password = QStringLiteral("Hemmelig-42!");

class FtpModulTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A port of 0 means the server process did not come up. Stopping here keeps every test
        // from waiting out its timeouts against nothing.
        ASSERT_GT(m_server.Port(), 0) << "the FTP server did not start";
        m_ftp.SetHost(m_server.Host());
        m_ftp.SetUserName(User);
        m_ftp.SetPassword(Password);
        m_ftp.SetTimeouts(5000, 5000);
    }

    QString Local(const QString &name) const { return m_local.path() + QLatin1Char('/') + name; }

    // Declared before m_ftp, so the server is built first and destroyed only after the client is
    // gone.
    FtpServer m_server{User, Password};
    TFtpModul m_ftp;
    QTemporaryDir m_local;
};

TEST_F(FtpModulTest, DownloadsEveryByteValueUnchanged)
{
    m_server.Put(QStringLiteral("partprogram/Utvikling/Tilvirkning/M7/alle.bin"), AllByteValues());
    ASSERT_TRUE(m_ftp.Connect()) << m_ftp.LastError().toStdString();
    m_ftp.SetFolder(QStringLiteral("/partprogram/Utvikling/Tilvirkning/M7"));
    ASSERT_TRUE(m_ftp.Download(QStringLiteral("alle.bin"), Local(QStringLiteral("FtpFil.txt"))))
        << m_ftp.LastError().toStdString();
    EXPECT_EQ(ReadAll(Local(QStringLiteral("FtpFil.txt"))), AllByteValues());
    EXPECT_TRUE(m_server.Commands().contains(QStringLiteral("TYPE I"))) << m_server.Commands().toStdString();
    m_ftp.Disconnect();
    EXPECT_FALSE(m_ftp.Connected());
}

TEST_F(FtpModulTest, ListsPlainFilesOnlyAndReusesTheLogOn)
{
    m_server.Put(QStringLiteral("pub/M7/A123456_0020.DNC"), "a");
    m_server.Put(QStringLiteral("pub/M7/les meg.txt"), "b");
    m_server.Put(QStringLiteral("pub/M7/Arkiv/gammel.DNC"), "c");
    QDir().mkpath(m_server.Root() + QStringLiteral("/pub/M7/Tom"));
    ASSERT_TRUE(m_ftp.Connect());
    m_ftp.SetFolder(QStringLiteral("/pub/M7"));
    // Only plain files are listed: the subfolder "Arkiv" with its file and the empty folder "Tom"
    // must not appear.
    QStringList names = m_ftp.ListFiles();
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("A123456_0020.DNC"), QStringLiteral("les meg.txt")}))
        << m_ftp.LastError().toStdString();
    // A name with a blank travels escaped and arrives whole.
    ASSERT_TRUE(m_ftp.Download(QStringLiteral("les meg.txt"), Local(QStringLiteral("x"))));
    EXPECT_EQ(ReadAll(Local(QStringLiteral("x"))), QByteArray("b"));
    // A single USER command shows that the listing and the download ran in the same session
    // without logging on again.
    EXPECT_EQ(m_server.Commands().count(QStringLiteral("USER ")), 1) << m_server.Commands().toStdString();
}

TEST_F(FtpModulTest, AWrongPasswordFailsWithoutNamingIt)
{
    m_ftp.SetPassword(QStringLiteral("Feil-passord-99"));
    EXPECT_FALSE(m_ftp.Connect());
    EXPECT_FALSE(m_ftp.Connected());
    EXPECT_FALSE(m_ftp.LastError().isEmpty());
    EXPECT_FALSE(m_ftp.LastError().contains(QStringLiteral("Feil-passord-99")));
    EXPECT_FALSE(m_server.Commands().contains(QStringLiteral("Feil-passord-99")));
}

TEST_F(FtpModulTest, AClosedPortFailsWithTheLibrarysText)
{
    m_ftp.SetHost(QStringLiteral("127.0.0.1:%1").arg(ClosedPort()));
    EXPECT_FALSE(m_ftp.Connect());
    EXPECT_FALSE(m_ftp.LastError().isEmpty());
    EXPECT_FALSE(m_ftp.LastError().contains(Password));
}

TEST_F(FtpModulTest, RefusesNamesThatLeaveTheFolder)
{
    m_server.Put(QStringLiteral("hemmelig.txt"), "secret");
    m_server.Put(QStringLiteral("pub/ok.txt"), "ok");
    ASSERT_TRUE(m_ftp.Connect());
    m_ftp.SetFolder(QStringLiteral("/pub"));
    // The names cover parent references, either path separator, a CR LF pair followed by a second
    // command, and an empty name. Each one must fail before any RETR is sent, and the DELE text
    // must never reach the server as a command.
    for (const QString &name : {QStringLiteral("../hemmelig.txt"), QStringLiteral(".."), QStringLiteral("a/b"),
                                QStringLiteral("a\\b"), QStringLiteral("x\r\nDELE ok.txt"), QString()}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(m_ftp.Download(name, Local(QStringLiteral("y"))));
        // A refused name must not even create the local target file.
        EXPECT_FALSE(QFile::exists(Local(QStringLiteral("y"))));
    }
    EXPECT_FALSE(m_server.Commands().contains(QStringLiteral("RETR"))) << m_server.Commands().toStdString();
    EXPECT_FALSE(m_server.Commands().contains(QStringLiteral("DELE")));
}

TEST_F(FtpModulTest, AFailedDownloadLeavesTheLocalFile)
{
    WriteFile(Local(QStringLiteral("FtpFil.txt")), "før");
    ASSERT_TRUE(m_ftp.Connect());
    m_ftp.SetFolder(QStringLiteral("/pub"));
    EXPECT_FALSE(m_ftp.Download(QStringLiteral("finnes-ikke.DNC"), Local(QStringLiteral("FtpFil.txt"))));
    EXPECT_FALSE(m_ftp.LastError().isEmpty());
    // The earlier contents are still there, so a failed RETR does not truncate the local file it
    // was meant to replace.
    EXPECT_EQ(ReadAll(Local(QStringLiteral("FtpFil.txt"))), QByteArray("før"));
}

TEST_F(FtpModulTest, ForgetsThePasswordOnDisconnect)
{
    ASSERT_TRUE(m_ftp.Connect());
    m_ftp.Disconnect();
    // The second Connect fails because Disconnect has cleared the password that the fixture set.
    EXPECT_FALSE(m_ftp.Connect());
}

} // namespace
} // namespace zelt::test
