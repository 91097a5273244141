/*
 * Exercises the NC program file helpers: splitting a program file into its sections, picking the
 * main program name, finding a program file by name and copying text files with line ends
 * rewritten. The fixture gives each test a fresh temporary folder with an empty "out/" target and
 * a settings file that holds only a "[Program]" section, and points the settings path at it.
 * TearDown clears that path and expects the scripted operator's count to be zero. Tests write
 * their input bytes with Write, call the function, then compare the output files byte for byte
 * through Read.
 */
#include "NcFilNavn.h"

#include "ScriptedOperator.h"
#include "Util.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zelt {
namespace {

class NcFilNavnTest : public ::testing::Test
{
protected:
    // m_dir.path() has no trailing separator, so the '/' is added here; a relative name with its
    // own folders (e.g. "prog/X_A.NC") passes straight through.
    QString Path(const QString &relative) const { return m_dir.path() + '/' + relative; }

    void Write(const QString &relative, const QByteArray &bytes) const
    {
        // Creates the parent folders first, so nested names such as "PROG/M1/A.NC" can be written
        // without preparing folders.
        QDir().mkpath(QFileInfo(Path(relative)).path());
        QFile file(Path(relative));
        // An ASSERT in a void helper returns only from Write, not from the test, so the calling
        // test goes on even when the file could not be opened.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QByteArray Read(const QString &relative) const
    {
        QFile file(Path(relative));
        // "<missing>" can equal no expected content, not even an empty file, so a file that was
        // never written fails the comparison.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // The trailing '/' matters: FindProgramFile treats a folder without it differently, and the
    // split tests always pass the target with one.
    QString Target() const { return Path(QStringLiteral("out/")); }

    void SetUp() override
    {
        QDir().mkpath(Target());
        Write("Brya.ini", "[Program]\r\n");
        SetSettingsFilePath(Path("Brya.ini"));
    }
    void TearDown() override
    {
        SetSettingsFilePath(QString());
        // Checked after every test; a test that leaves the scripted operator with a non-zero count
        // fails here.
        EXPECT_EQ(m_operator.Count(), 0);
    }

    QTemporaryDir m_dir;
    test::ScriptedOperator m_operator;
};

TEST_F(NcFilNavnTest, SplitsSectionsDroppingHeadersAndPathLines)
{
    // Each section starts with a "%_N_<name>_<ending>" header followed by a ";$PATH=" line. The
    // expected outputs drop both lines and end every kept line with CR LF.
    Write("prog.nc", "%_N_MAIN_MPF\r\n;$PATH=/_N_WKS_DIR/_N_X_WPD\r\nG0 X0\r\nM30\r\n"
                     "%_N_SUB_SPF\r\n;$PATH=/_N_SPF_DIR\r\nM17\r\n");
    // The tool calculation flag changes only the list handed back: both sections are written
    // either way, but with the flag set only the main program is listed.
    for (const bool toolCalculation : {false, true}) {
        SCOPED_TRACE(toolCalculation);
        QStringList programs;
        // ".NC" and "PROG" are the requested extension and name; they are used only when the file
        // has no sections, so the outputs here are named after the section headers. 0 means
        // success.
        EXPECT_EQ(SplitProgramFile(toolCalculation, Path("prog.nc"), Target(), programs, ".NC", "PROG"), 0);
        EXPECT_EQ(Read("out/MAIN.MPF"), QByteArray("G0 X0\r\nM30\r\n"));
        EXPECT_EQ(Read("out/SUB.SPF"), QByteArray("M17\r\n"));
        const QStringList expected = toolCalculation ? QStringList{"MAIN.MPF"} : QStringList{"MAIN.MPF", "SUB.SPF"};
        EXPECT_EQ(programs, expected);
    }
}

TEST_F(NcFilNavnTest, SplitKeepsTheLineAfterAHeaderUnlessItIsAPathLine)
{
    struct Case { const char *text; const char *file; const char *expected; };
    const Case cases[] = {
        {"%_N_PART1_MPF\nN10 G0\nM30\n", "PART1.MPF", "N10 G0\r\nM30\r\n"},
        // The last line is written without the check, as the section ends there.
        {"%_N_PART2_MPF\n;$PATH=/_N_MPF_DIR\n", "PART2.MPF", ";$PATH=/_N_MPF_DIR\r\n"},
        // Lines before the first header belong to no program.
        {"; leading comment\n%_N_PART3_MPF\nM30", "PART3.MPF", "M30\r\n"},
        // A ";$PATH=" line further down is kept.
        {"%_N_PART4_MPF\nG1\n;$PATH=/X\nM30\n", "PART4.MPF", "G1\r\n;$PATH=/X\r\nM30\r\n"},
        // Any ending other than _SPF names a main program.
        {"%_N_PART5_XYZ\nM30\n", "PART5.MPF", "M30\r\n"},
        {"%_N_PART6_SPF\rM17\r", "PART6.SPF", "M17\r\n"},
    };
    // Every case overwrites the same input file and writes into the shared target, so only its own
    // output file is checked. The cases also show that LF and lone CR line ends both become CR LF.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        Write("in.nc", c.text);
        QStringList programs;
        EXPECT_EQ(SplitProgramFile(false, Path("in.nc"), Target(), programs, ".NC", "IN"), 0);
        EXPECT_EQ(programs, QStringList{c.file});
        EXPECT_EQ(Read(QStringLiteral("out/") + c.file), QByteArray(c.expected));
    }
}

TEST_F(NcFilNavnTest, FileWithoutSectionsIsCopiedWholeUnderTheRequestedName)
{
    struct Case { const char *text; const char *expected; };
    // A file without a section header is copied whole. Each line gets a CR LF, including a last
    // line with no line end, and an empty file stays empty.
    const Case cases[] = {
        {"N10 G0\nM30\n", "N10 G0\r\nM30\r\n"},
        {"", ""},
        // A header as the very last line starts no section.
        {"N10 G0\r\n%_N_LAST_MPF", "N10 G0\r\n%_N_LAST_MPF\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        Write("plain.nc", c.text);
        QStringList programs;
        // "4711" plus ".NC" names the copy and is the only program listed, whichever way the tool
        // calculation flag is set.
        EXPECT_EQ(SplitProgramFile(true, Path("plain.nc"), Target(), programs, ".NC", "4711"), 0);
        EXPECT_EQ(programs, QStringList{"4711.NC"});
        EXPECT_EQ(Read("out/4711.NC"), QByteArray(c.expected));
    }
}

TEST_F(NcFilNavnTest, SplitReportsFileErrors)
{
    QStringList programs;
    // A missing source gives FileNotFound; a target folder that does not exist gives
    // FilePathNotFound. Neither adds anything to the programs list.
    EXPECT_EQ(SplitProgramFile(false, Path("missing.nc"), Target(), programs, ".NC", "X"), FileNotFound);
    Write("prog.nc", "%_N_MAIN_MPF\nM30\n");
    EXPECT_EQ(SplitProgramFile(false, Path("prog.nc"), Path("nofolder/"), programs, ".NC", "X"), FilePathNotFound);
    EXPECT_TRUE(programs.isEmpty());
}

// A program file comes from outside: a section name or a requested name holding a
// folder part must not write outside the target folder.
TEST_F(NcFilNavnTest, SplitRefusesNamesThatLeaveTheTargetFolder)
{
    // Each name tries a different way out of the target: parent references, a backslash, a forward
    // slash and a drive prefix. All are refused with FileInvalidName.
    const char *texts[] = {
        "%_N_../../escape_MPF\nM30\n",
        "%_N_..\\escape_MPF\nM30\n",
        "%_N_sub/escape_MPF\nM30\n",
        "%_N_C:escape_MPF\nM30\n",
    };
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        Write("evil.nc", text);
        QStringList programs;
        EXPECT_EQ(SplitProgramFile(false, Path("evil.nc"), Target(), programs, ".NC", "X"), FileInvalidName);
        EXPECT_TRUE(programs.isEmpty());
    }
    Write("plain.nc", "M30\n");
    QStringList programs;
    // The requested name is checked too. "../escape" would point at the temporary folder above
    // "out/", so neither extension may appear there.
    EXPECT_EQ(SplitProgramFile(false, Path("plain.nc"), Target(), programs, ".NC", "../escape"), FileInvalidName);
    EXPECT_FALSE(QFile::exists(Path("escape.NC")));
    EXPECT_FALSE(QFile::exists(Path("escape.MPF")));
}

TEST_F(NcFilNavnTest, SplitPassesBytesOfAnyEncodingThrough)
{
    // Non-ASCII bytes inside a comment line come out unchanged; only the line ends are rewritten.
    const QByteArray utf8 = QByteArray("%_N_MAIN_MPF\n(") + QByteArray("\xC3\xB8\xC3\xA6") + ")\nM30\n";
    Write("utf8.nc", utf8);
    QStringList programs;
    EXPECT_EQ(SplitProgramFile(false, Path("utf8.nc"), Target(), programs, ".NC", "X"), 0);
    EXPECT_EQ(Read("out/MAIN.MPF"), QByteArray("(\xC3\xB8\xC3\xA6)\r\nM30\r\n"));
}

TEST_F(NcFilNavnTest, MainProgramNameTakesTheLastMainProgramOfTheList)
{
    // With no ".MPF" in the list, the requested name gets ".MPF" in place of any extension
    // ("PROG.NC" and "PROG" both become "PROG.MPF"). With several main programs the last one wins:
    // "B.MPF" over "A.MPF".
    EXPECT_EQ(MainProgramName("PROG.NC", {}), QString("PROG.MPF"));
    EXPECT_EQ(MainProgramName("PROG", {"SUB.SPF"}), QString("PROG.MPF"));
    EXPECT_EQ(MainProgramName("PROG.NC", {"A.MPF", "SUB.SPF", "B.MPF"}), QString("B.MPF"));
}

TEST_F(NcFilNavnTest, FindsTheOneFileCarryingTheNameWithAnyPrefix)
{
    // Layout for the cases below: a prefixed match (X_A.NC), a plain match (B.NC), two files both
    // ending in _C.NC, and a file with a different extension (D.TXT).
    Write("prog/X_A.NC", "");
    Write("prog/B.NC", "");
    Write("prog/Y_C.NC", "");
    Write("prog/Z_C.NC", "");
    Write("prog/D.TXT", "");
    const QString folder = Path("prog/");
    struct Case { const char *name; bool found; const char *file; };
    const Case cases[] = {
        {"A", true, "X_A.NC"},
        {"B", true, "B.NC"},
        {"b", true, "B.NC"},          // names ignore case, as the control's file names do
        {"C", false, ""},             // two matches: ambiguous
        {"D.TXT", true, "D.TXT"},     // a name with an extension is searched as given
        {"D", false, ""},
        {"E", false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString path;
        EXPECT_EQ(FindProgramFile(folder, c.name, path), c.found);
        if (c.found) {
            EXPECT_EQ(path, folder + c.file);
        }
    }
}

TEST_F(NcFilNavnTest, FolderWithoutTrailingSeparatorIsFirstSearchedInItsParent)
{
    Write("PROG/OTHER_M1_A.NC", "");
    Write("PROG/M1/A.NC", "");
    QString path;
    // "PROG/M1" has no trailing separator, so the parent "PROG" is searched first. "OTHER_M1_A.NC"
    // there wins over "PROG/M1/A.NC", which lies inside the named folder.
    ASSERT_TRUE(FindProgramFile(Path("PROG/M1"), "A", path));
    EXPECT_EQ(path, Path("PROG/OTHER_M1_A.NC"));

    // Without a match in the parent the folder text and the mask form one pattern, and
    // the path given back is the file that matched.
    QFile::remove(Path("PROG/OTHER_M1_A.NC"));
    Write("PROG/M1XA.NC", "");
    ASSERT_TRUE(FindProgramFile(Path("PROG/M1"), "A", path));
    EXPECT_EQ(path, Path("PROG/M1XA.NC"));
}

TEST_F(NcFilNavnTest, RequestedNamesNeverReachOutsideTheProgramFolder)
{
    Write("secret/A.NC", "");
    Write("prog/inner/A.NC", "");
    const QString folder = Path("prog/");
    // Names with parent references, either kind of separator or a drive prefix are refused.
    // Matching files exist both outside and below the folder, and the path is left empty.
    const char *names[] = {"../secret/A", "..", "../secret/A.NC", "inner/A", "inner\\A", "..\\secret\\A", "C:A"};
    for (const char *name : names) {
        SCOPED_TRACE(name);
        QString path;
        EXPECT_FALSE(FindProgramFile(folder, name, path));
        EXPECT_TRUE(path.isEmpty());
    }
}

TEST_F(NcFilNavnTest, CopyTextFileEndsEveryLineWithCrLf)
{
    // The source mixes LF, CR LF, a lone CR and a last line with no end. The result has four lines
    // of two bytes each (12 bytes in all), which FileSizeBytes also reports. code starts at 99 so
    // the test shows that success writes 0 into it.
    Write("src.txt", "a\nb\r\nc\rd");
    int code = 99;
    EXPECT_TRUE(CopyTextFile(Path("src.txt"), Path("dst.txt"), code));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Read("dst.txt"), QByteArray("a\r\nb\r\nc\r\nd\r\n"));
    EXPECT_EQ(FileSizeBytes(Path("dst.txt")), 12);
}

TEST_F(NcFilNavnTest, CopyTextFileOntoItselfKeepsTheContents)
{
    // A program without sections is "split" into the folder it was saved in.
    Write("P.MPF", "G0\nM30\n");
    QStringList programs;
    // The target is the source's own folder, and "P" plus ".MPF" names the source itself. The
    // contents survive the copy, with their line ends turned into CR LF.
    EXPECT_EQ(SplitProgramFile(false, Path("P.MPF"), m_dir.path(), programs, QStringLiteral(".MPF"), QStringLiteral("P")), 0);
    EXPECT_EQ(programs, QStringList{QStringLiteral("P.MPF")});
    EXPECT_EQ(Read("P.MPF"), QByteArray("G0\r\nM30\r\n"));
}

TEST_F(NcFilNavnTest, CopyTextFileReportsWhichSideFailed)
{
    int code = 0;
    // A failed read sets FileNotFound and creates no destination. A destination in a missing
    // folder sets FilePathNotFound. FileSizeBytes gives -1 for a file that does not exist.
    EXPECT_FALSE(CopyTextFile(Path("missing.txt"), Path("dst.txt"), code));
    EXPECT_EQ(code, FileNotFound);
    EXPECT_FALSE(QFile::exists(Path("dst.txt")));

    Write("src.txt", "a\n");
    EXPECT_FALSE(CopyTextFile(Path("src.txt"), Path("nofolder/dst.txt"), code));
    EXPECT_EQ(code, FilePathNotFound);
    EXPECT_EQ(FileSizeBytes(Path("missing.txt")), -1);
}

} // namespace
} // namespace zelt
