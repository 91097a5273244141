/*
 * Tests the file helpers and the share connector on real files in temporary folders. Written text
 * is read back as lines, as raw characters and as bytes, which pins down the line ending and the
 * one-byte encoding on disk. A shell script chosen through BRYA_MOUNT_COMMAND stands in for the
 * mount command and records each call it gets.
 */
#include "FilUtil.h"
#include "FileUtil.h"
#include "NetShare.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zelt;

TEST(FileOperations, TextFilesReadAsLinesEndedByCarriageReturn)
{
    QTemporaryDir folder;
    const QString path = folder.path() + "/two.txt";
    ASSERT_TRUE(WriteTextFile(path, JoinLines({"first", QString::fromUtf8("andre ø")})));
    QString text;
    ASSERT_TRUE(ReadTextFile(path, text));
    // ReadTextFile turns each CRLF into a lone carriage return, the last line's included.
    EXPECT_EQ(text, QString::fromUtf8("first\randre ø\r"));
    ASSERT_TRUE(ReadFileChars(path, text));
    EXPECT_EQ(text, QString::fromUtf8("first\r\nandre ø\r\n"));
    QByteArray bytes;
    ASSERT_TRUE(ReadFileBytes(path, bytes));
    // On disk every line, the last one too, ends in CRLF, and ø takes a single byte.
    EXPECT_EQ(bytes, QByteArray("first\r\nandre \xf8\r\n"));
}

TEST(FileOperations, FailuresAnswerFalse)
{
    QTemporaryDir folder;
    QString text = "kept";
    QByteArray bytes;
    EXPECT_FALSE(ReadTextFile(folder.path() + "/absent", text));
    EXPECT_FALSE(ReadFileChars(folder.path() + "/absent", text));
    EXPECT_FALSE(ReadFileBytes(folder.path() + "/absent", bytes));
    // The parent folders do not exist, so the write fails.
    EXPECT_FALSE(WriteTextFile(folder.path() + "/no/such/folder/file.txt", "x"));
}

TEST(FileOperations, BytesAndTextConvertOneToOne)
{
    EXPECT_TRUE(TextToBytes("").isEmpty());
    EXPECT_TRUE(BytesToText(QByteArray()).isEmpty());
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all += char(i);
    // Every byte value from 0 to 255 survives the trip to text and back unchanged.
    EXPECT_EQ(TextToBytes(BytesToText(all)), all);
}

TEST(FileOperations, EmptyingAFolderLeavesItsSubfolders)
{
    QTemporaryDir folder;
    WriteTextFile(folder.path() + "/a.txt", "a");
    WriteTextFile(folder.path() + "/.hidden", "h");
    QDir(folder.path()).mkdir("sub");
    WriteTextFile(folder.path() + "/sub/b.txt", "b");
    DeleteFilesInFolder(folder.path());
    // Hidden files are removed too, while the subfolder and the file inside it stay.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 0);
    EXPECT_TRUE(QFile::exists(folder.path() + "/sub/b.txt"));
}

TEST(NetworkShares, LocalFoldersConnectAtOnce)
{
    EXPECT_TRUE(IsLocalDrive("/var/tmp"));
    // A path that opens with two backslashes or two slashes counts as a network share.
    EXPECT_FALSE(IsLocalDrive("\\\\server\\share"));
    EXPECT_FALSE(IsLocalDrive("//server/share"));
    EXPECT_EQ(ConnectShare("/var/tmp", "user", "secret"), 0);
}

TEST(NetworkShares, NetworkFoldersGoThroughTheMountCommandWithThePasswordKeptOffItsArguments)
{
    QTemporaryDir folder;
    const QString script = folder.path() + "/mount.sh";
    const QString record = folder.path() + "/calls.txt";
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Succeeds only for the share itself, as a server would.
    file.write(QString("#!/bin/sh\nprintf '%s pw=%s\\n' \"$*\" \"$BRYA_SHARE_PASSWORD\" >> %1\n"
                       "[ \"$2\" = '\\\\srv\\share' ] && exit 0\nexit 67\n").arg(record).toUtf8());
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // With no mount command set, connecting answers NetBadNetName.
    EXPECT_EQ(ConnectShare("\\\\srv\\share", "", ""), NetBadNetName) << "no mount command configured";
    qputenv("BRYA_MOUNT_COMMAND", script.toLocal8Bit());
    // The trailing backslash is dropped. The full path fails in the script, so the connect retries
    // at the share root, and the password goes only through BRYA_SHARE_PASSWORD.
    EXPECT_EQ(ConnectShare("\\\\srv\\share\\logs\\", "ola", "hemmelig"), 0);
    // Disconnecting walks up through every level down to the server, even past the level that
    // succeeded, with the password variable left empty.
    DisconnectShare("\\\\srv\\share\\logs");
    qunsetenv("BRYA_MOUNT_COMMAND");

    QFile calls(record);
    ASSERT_TRUE(calls.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(calls.readAll()).toStdString(),
              "connect \\\\srv\\share\\logs ola pw=hemmelig\n"
              "connect \\\\srv\\share ola pw=hemmelig\n"
              "disconnect \\\\srv\\share\\logs pw=\n"
              "disconnect \\\\srv\\share pw=\n"
              "disconnect \\\\srv pw=\n");
}
