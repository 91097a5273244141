/*
 * Tests the ini-file settings layer. It covers reading strings, upper-cased strings, integers,
 * booleans and paths by section and key, and writing values back line by line in the Windows code
 * page. It also covers renaming an old firm name and finding the settings file from arguments,
 * registry values, a pointer file and the program folder. The SettingsTest fixture gives each test
 * a new file in a temporary folder, makes it the active one through SetSettingsFilePath, and
 * clears it again in TearDown. LocationTest builds a program folder with an INI subfolder and
 * points BRYA_ROOT into the temporary folder, so the default path is known in advance. Messages go
 * to a test::ScriptedOperator, whose Count and Last give the messages shown.
 */
#include "Cp1252.h"
#include "IniFile.h"
#include "Platform.h"
#include "ScriptedOperator.h"
#include "TempKat.h"
#include "Util.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zelt;

namespace {

// Replaces any earlier content with the bytes as given. The ASSERT returns only from this helper,
// so a failed open is recorded as a fatal failure while the calling test goes on.
void WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray ReadBytes(const QString &path)
{
    QFile file(path);
    // Gives an empty array when the file cannot be opened; the failed-write test asserts a
    // non-empty baseline for that reason.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A settings file of its own for each test, made the active one.
class SettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each fixture owns a new QTemporaryDir, so the file does not exist until Write creates
        // it.
        m_path = m_folder.path() + "/Brya.ini";
        SetSettingsFilePath(m_path);
    }
    // Clearing the active path keeps later tests from reading a file whose folder is about to be
    // removed.
    void TearDown() override { SetSettingsFilePath(QString()); }

    void Write(const QByteArray &text) { WriteBytes(m_path, text); }

    QTemporaryDir m_folder;
    QString m_path;
};

} // namespace

TEST_F(SettingsTest, SectionsAndKeysMatchWithoutCaseAndValuesAreTrimmed)
{
    // CRLF line ends and spaces around key and value, as in hand-edited ini files: "  maskno =  7
    // " must read back as "7" under "MaskNo".
    Write("[program]\r\n  maskno =  7  \r\n[Cimbus]\r\nMachineID=m12\r\n");
    EXPECT_EQ(ReadIniString("PROGRAM", "MaskNo", "x"), "7");
    EXPECT_EQ(ReadIniUpper("cimbus", "machineid", ""), "M12");
    // A missing key and a missing section both give the default.
    EXPECT_EQ(ReadIniString("Program", "Missing", "fallback"), "fallback");
    EXPECT_EQ(ReadIniString("Missing", "MaskNo", "fallback"), "fallback");
}

TEST_F(SettingsTest, MissingFileGivesDefaultsWithoutWarning)
{
    test::ScriptedOperator seam;
    // With the file removed, reads give their defaults and show nothing: a missing file is an
    // ordinary state, unlike having no active path at all.
    QFile::remove(m_path);
    EXPECT_EQ(ReadIniInt("Program", "MaskNo", 42), 42);
    EXPECT_FALSE(ReadIniBool("Program", "TestModus", false));
    EXPECT_EQ(seam.Count(), 0);
}

TEST_F(SettingsTest, ReadWithoutSettingsFileWarns)
{
    test::ScriptedOperator seam;
    // An empty path means no settings file is active; the read still gives the default, but it
    // warns and names the section, key and default.
    SetSettingsFilePath(QString());
    EXPECT_EQ(ReadIniString("Program", "Firma", "TANVEK"), "TANVEK");
    ASSERT_EQ(seam.Count(), 1);
    EXPECT_EQ(seam.Last().caption, "Advarsel");
    EXPECT_EQ(seam.Last().text, "Programfeil - ingen aktiv ini-fil:\n[Program], Firma = TANVEK");
}

TEST_F(SettingsTest, APathWithANulIsRefusedWithAClearMessage)
{
    test::ScriptedOperator seam;
    // The NUL is added with operator+ because a string literal would end at it.
    Write(QByteArray("[Program]\r\nTemp=/var/tmp/zelt") + '\0' + "evil\r\nExeKatalog=/opt/zelt\r\n");
    // The value is refused and the default comes back. The error names the section, the key, the
    // value with the NUL shown as [NUL], and the default in use.
    EXPECT_EQ(ReadIniPath("Program", "Temp", "/tmp/zelt"), "/tmp/zelt");
    ASSERT_EQ(seam.Count(), 1);
    EXPECT_EQ(seam.Last().caption, "Ugyldig innstilling");
    EXPECT_EQ(seam.Last().text, "[Program] Temp inneholder tegnet NUL og kan ikke brukes som sti:\n"
                                "/var/tmp/zelt[NUL]evil\nStandardverdien brukes: /tmp/zelt");
    // style is a bit mask, so the error icon is tested with & and not with equality.
    EXPECT_TRUE(seam.Last().style & MbIconError);
    // A path without one reads as written, without a word.
    EXPECT_EQ(ReadIniPath("Program", "ExeKatalog", QString()), "/opt/zelt");
    EXPECT_EQ(seam.Count(), 1);
}

TEST_F(SettingsTest, BooleansAreTrueOnlyForTrueAndOne)
{
    // Only "true", in any case, and "1" read as true; "yes", "-1", "0" and an empty value are
    // false even though the default passed is true.
    const std::vector<std::pair<QByteArray, bool>> cases = {
        {"true", true}, {"TRUE", true}, {"1", true}, {"True", true},
        {"yes", false}, {"-1", false}, {"0", false}, {"", false},
    };
    for (const auto &[stored, expected] : cases) {
        Write("[Program]\r\nTestModus=" + stored + "\r\n");
        EXPECT_EQ(ReadIniBool("Program", "TestModus", true), expected) << stored.constData();
    }
    // Only a missing key gives the default, here true.
    Write("[Program]\r\n");
    EXPECT_TRUE(ReadIniBool("Program", "TestModus", true));
}

TEST_F(SettingsTest, IntegersAcceptSignsAndHexadecimalForms)
{
    // A sign, a "$" or "0x" prefix and a bare "X" prefix are accepted: "$FF" is 255 and "X1F" is
    // 31. Trailing text, a lone prefix, a decimal point or a value beyond int range give the
    // default -1.
    const std::vector<std::pair<QByteArray, int>> cases = {
        {"12", 12}, {"-12", -12}, {"+5", 5}, {"$FF", 255}, {"$ff", 255}, {"0x10", 16}, {"X1F", 31},
        {"12abc", -1}, {"", -1}, {"abc", -1}, {"$", -1}, {"99999999999", -1}, {"1.5", -1},
    };
    for (const auto &[stored, expected] : cases) {
        Write("[Program]\r\nMaskNo=" + stored + "\r\n");
        EXPECT_EQ(ReadIniInt("Program", "MaskNo", -1), expected) << stored.constData();
    }
}

TEST_F(SettingsTest, ValuesAreCutAt4095Characters)
{
    Write("[Program]\r\nLong=" + QByteArray(5000, 'a') + "\r\n");
    // A 5000-character value reads back as its first 4095 characters.
    EXPECT_EQ(ReadIniString("Program", "Long", "").size(), 4095);
}

TEST_F(SettingsTest, FileTextIsWindowsCodePageBothWays)
{
    // Bytes 0xE5 and 0x80 decode as å and € under Windows-1252; under ISO 8859-1, 0x80 would be a
    // control character.
    Write("[Program]\r\nFirma=Ravn\xe5sen \x80\r\n");
    EXPECT_EQ(ReadIniString("Program", "Firma", ""), QString::fromUtf8("Ravnåsen €"));
    // Upper-casing works on the decoded text, so å becomes Å while € stays.
    EXPECT_EQ(ReadIniUpper("Program", "Firma", ""), QString::fromUtf8("RAVNÅSEN €"));
    ASSERT_TRUE(WriteIniString("Program", "Sted", QString::fromUtf8("Bjørnø")));
    // Writing encodes back to the code page: ø becomes byte 0xF8, and the line ends in CRLF.
    EXPECT_TRUE(ReadBytes(m_path).contains("Sted=Bj\xf8rn\xf8\r\n"));
}

TEST_F(SettingsTest, WritesChangeOnlyTheirLineAndCreateWhatIsMissing)
{
    // Section and key match without case. The existing line takes the key as written ("MASKNO=8"),
    // a new key goes after the last key of its section and before the blank line, and a new
    // section is appended after a blank line with the bool written as "True". The comment and
    // [ADO] stay as they were.
    Write("; comment\r\n[Program]\r\nMaskNo=7\r\nOther=x\r\n\r\n[ADO]\r\nKilde=A\r\n");
    ASSERT_TRUE(WriteIniString("program", "MASKNO", "8"));
    ASSERT_TRUE(WriteIniString("Program", "New", "1"));
    ASSERT_TRUE(WriteIniBool("Fresh", "Flag", true));
    EXPECT_EQ(ReadBytes(m_path),
              "; comment\r\n[Program]\r\nMASKNO=8\r\nOther=x\r\nNew=1\r\n\r\n[ADO]\r\nKilde=A\r\n\r\n[Fresh]\r\nFlag=True\r\n");
}

TEST_F(SettingsTest, BinaryGarbageAndMalformedLinesAreSkippedAndKept)
{
    static const char raw[] = "\x00\x01\xff\x81\x8d[\r\nno equals sign\r\n=novalue\r\n[Program]\r\nMaskNo=3\r\n";
    // sizeof minus one keeps the leading NUL and drops only the terminator; a C-string constructor
    // would stop at the first byte.
    const QByteArray garbage(raw, sizeof(raw) - 1);
    Write(garbage);
    // The garbage, the unterminated "[", the line without "=" and the line with an empty key are
    // skipped when reading.
    EXPECT_EQ(ReadIniInt("Program", "MaskNo", 0), 3);
    ASSERT_TRUE(WriteIniString("Program", "MaskNo", "4"));
    QByteArray expected = garbage;
    expected.replace("MaskNo=3", "MaskNo=4");
    // Writing keeps the skipped lines byte for byte, so the only change is the value 3 becoming 4.
    EXPECT_EQ(ReadBytes(m_path), expected);
}

TEST_F(SettingsTest, FailedWriteLeavesTheFileAsItWas)
{
    // A file in a folder that no one, root included, can create files in.
    const QString unwritable = "/proc/version";
    // The content is read first, so the test can show that the failed write changed nothing.
    const QByteArray before = ReadBytes(unwritable);
    ASSERT_FALSE(before.isEmpty());
    SetSettingsFilePath(unwritable);
    EXPECT_FALSE(WriteIniString("Program", "MaskNo", "8"));
    EXPECT_EQ(ReadBytes(unwritable), before);
}

TEST_F(SettingsTest, WriteIntoMissingFolderFailsWithoutCreatingAnything)
{
    SetSettingsFilePath(m_folder.path() + "/missing/Brya.ini");
    EXPECT_FALSE(WriteIniString("Program", "MaskNo", "8"));
    // The write creates no missing folder: it gives false and leaves no "missing" folder behind.
    EXPECT_FALSE(QFileInfo::exists(m_folder.path() + "/missing"));
}

TEST(FirmName, LegacyNameIsMigratedOnlyWhenTheWordStartsAtTheSeventhCharacter)
{
    // An empty result means the name is left alone. The match ignores case, as the upper-case
    // second call shows, and needs the word at index 6: "Ravnsa " puts it one later, and "VINDVERK
    // AS" puts it first.
    EXPECT_EQ(MigratedFirmName("Ravns Vindverk"), QString::fromUtf8("Ravnåsen Motorverk AS"));
    EXPECT_EQ(MigratedFirmName("RAVNS VINDVERK AS"), QString::fromUtf8("Ravnåsen Motorverk AS"));
    EXPECT_EQ(MigratedFirmName("VINDVERK AS"), "");
    EXPECT_EQ(MigratedFirmName("Ravnsa Vindverk"), "");
    EXPECT_EQ(MigratedFirmName("TANVEK"), "");
}

TEST(Cp1252, EveryByteSurvivesTheRoundTrip)
{
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all += char(i);
    // All 256 byte values decode and encode back to themselves, including bytes that Windows-1252
    // leaves without a character.
    EXPECT_EQ(EncodeCp1252(DecodeCp1252(all)), all);
    // A character outside the code page, here ✓, is encoded as "?".
    EXPECT_EQ(EncodeCp1252(QString::fromUtf8("€ ✓")), QByteArray("\x80 ?"));
}

// The location rules, each case in a program folder of its own.
class LocationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Only bin/INI is made, which also creates bin for files placed beside the program; the
        // program file itself never exists.
        m_program = m_folder.path() + "/bin/zelt";
        QDir().mkpath(m_folder.path() + "/bin/INI");
        // BRYA_ROOT moves the default root into the temporary folder, which gives the default path
        // root/Brya.ini.
        qputenv("BRYA_ROOT", (m_folder.path() + "/root").toLocal8Bit());
    }
    void TearDown() override { qunsetenv("BRYA_ROOT"); }

    QString Bin(const QString &name) const { return m_folder.path() + "/bin/" + name; }
    void Touch(const QString &path) { WriteBytes(path, "[Program]\r\n"); }
    QString Locate(const QStringList &arguments, const RegistryValues &registry = {})
    {
        // Only the settings path of the result is compared.
        return LocateSettingsFile(m_program, arguments, registry).settingsPath;
    }

    QTemporaryDir m_folder;
    QString m_program;
};

TEST_F(LocationTest, WithoutRegistryOrLocalFileTheDefaultPathStands)
{
    EXPECT_EQ(Locate({}), m_folder.path() + "/root/Brya.ini");
}

TEST_F(LocationTest, RegistryNameWithoutFolderIsBesideTheProgram)
{
    RegistryValues registry;
    registry.found = true;
    // A bare file name from the registry is taken relative to the program's folder.
    registry.settingsPath = "Cell.ini";
    EXPECT_EQ(Locate({}, registry), Bin("Cell.ini"));
}

TEST_F(LocationTest, BryaIniBesideTheProgramReplacesAMissingCandidate)
{
    // No file exists at the default path, so the Brya.ini beside the program is taken instead.
    Touch(Bin("Brya.ini"));
    EXPECT_EQ(Locate({}), Bin("Brya.ini"));
}

TEST_F(LocationTest, FirstArgumentNamingAnExistingIniFileWins)
{
    const QString chosen = m_folder.path() + "/Other.INI";
    Touch(chosen);
    // The first argument wins only when it names an existing ini file, extension matched without
    // case (".INI"); an absent one falls through to the default.
    EXPECT_EQ(Locate({chosen}), chosen);
    EXPECT_EQ(Locate({m_folder.path() + "/Absent.ini"}), m_folder.path() + "/root/Brya.ini");
}

TEST_F(LocationTest, NameOptionSelectsAFileInTheIniFolder)
{
    Touch(Bin("INI/Cell7.ini"));
    // /NAME or -name, in either case, followed by a name selects INI/<name>.ini beside the program
    // when that file exists. A missing file or a missing name falls back to the default, and the
    // option beats an existing file given as the first argument.
    EXPECT_EQ(Locate({"/NAME", "Cell7"}), Bin("INI/Cell7.ini"));
    EXPECT_EQ(Locate({"-name", "Cell7"}), Bin("INI/Cell7.ini"));
    EXPECT_EQ(Locate({"/NAME", "Cell8"}), m_folder.path() + "/root/Brya.ini");
    EXPECT_EQ(Locate({"/NAME"}), m_folder.path() + "/root/Brya.ini");

    const QString first = m_folder.path() + "/First.ini";
    Touch(first);
    EXPECT_EQ(Locate({first, "/name", "Cell7"}), Bin("INI/Cell7.ini"));
}

TEST_F(LocationTest, PointerFileGivesTheProgramsOwnValueBeforeTheGenericOne)
{
    const QString pointer = m_folder.path() + "/brya.conf";
    // Lines are key=value with LF ends. The key equal to the program name, matched without case
    // ("zelt" for "ZELT"), beats the INI-Fil key, and any other program name gets the INI-Fil
    // value.
    WriteBytes(pointer, "INI-Fil=/generic.ini\nzelt=/own.ini\nExeKatalog=/opt/zelt/\n");
    const RegistryValues values = ReadPointerFile(pointer, "ZELT");
    EXPECT_TRUE(values.found);
    EXPECT_EQ(values.settingsPath, "/own.ini");
    EXPECT_EQ(values.programFolder, "/opt/zelt/");
    EXPECT_EQ(ReadPointerFile(pointer, "other").settingsPath, "/generic.ini");
}

TEST_F(LocationTest, StartupReadsGlobalsMigratesFirmAndMakesTheMachineTempFolder)
{
    const QString settings = Bin("Brya.ini");
    WriteBytes(settings, "[Program]\r\nTestModus=1\r\nFirma=Ravns Vindverk\r\n[Cimbus]\r\nMachineID=M12\r\n");
    // Startup finds Brya.ini beside the program, reads TestModus and Firma, writes the renamed
    // firm back in the code page, and keeps the firm name upper-cased.
    InitialiseSettings(m_program, {});
    EXPECT_EQ(SettingsFilePath(), settings);
    EXPECT_TRUE(IsTestMode());
    EXPECT_EQ(FirmName(), QString::fromUtf8("RAVNÅSEN MOTORVERK AS"));
    EXPECT_TRUE(ReadBytes(settings).contains("Firma=Ravn\xe5sen Motorverk AS"));
    // With MachineID=M12 the temp folder is root/Temp/12/ under BRYA_ROOT, and it is created on
    // disk.
    EXPECT_EQ(TempFolder(), m_folder.path() + "/root/Temp/12/");
    EXPECT_TRUE(QFileInfo(TempFolder()).isDir());
    EXPECT_EQ(ProgramFolder(), Bin(""));
    // Startup leaves global state set, so test mode and the temp folder are reset for later tests.
    SetTestMode(false);
    SetTempFolder(QString());
}

TEST_F(LocationTest, TempFolderFallsBackToTheSystemFolder)
{
    const QString settings = Bin("Brya.ini");
    SetSettingsFilePath(settings);
    WriteBytes(settings, "[Program]\r\nTemp=" + (m_folder.path() + "/nowhere").toLocal8Bit() + "\r\n");
    // A Temp value naming an absent folder gives the system temp folder, while an existing folder
    // is used with a trailing slash added.
    EXPECT_EQ(ResolveTempFolder(), SystemTempFolder());
    WriteBytes(settings, "[Program]\r\nTemp=" + m_folder.path().toLocal8Bit() + "\r\n");
    EXPECT_EQ(ResolveTempFolder(), m_folder.path() + "/");
    WriteBytes(settings, "[Program]\r\nMaskNo=M3\r\n");
    // Without Temp the folder falls back under BRYA_ROOT; with MaskNo=M3 it is root/Temp/3/.
    EXPECT_EQ(ResolveTempFolder(), m_folder.path() + "/root/Temp/3/");
    SetSettingsFilePath(QString());
}
