#include "ToolScan.h"

#include "Cp1252.h"
#include "FileUtil.h"
#include "ToolFixtures.h"

#include <gtest/gtest.h>

namespace zelt {
namespace {

TEST(ToolScan, ScanToolWordFindsTheWordAfterAStartDotOrDigit)
{
    struct Case { const char *key; const char *line; int expected; };
    const Case cases[] = {
        {"T", "N10T12M6", 12},
        {"M", "N10T12M6", 6},
        {"T", "N10 G0 X5 T3", 3},
        {"T", "XT5", 0},            // after a letter
        {"T", "TL=5", 0},           // no digit after the key
        {"TL=", "TL=5", 5},
        {"T", "T5", 5},             // at the start
        {"T", ".T7", 7},
        {"M", "N20 T05 (M06)", 0},  // inside a comment
        {"M", "(M6)N1M6", 6},       // after the comment closed
        {"M", "(X)M6", 0},          // after a bracket, not a digit
        {"M", "M3M6", 3},           // the first word only
        {"T", "N10 T", 0},          // the last character never starts a word
        {"T", "N1T99999999999", 0}, // too large to be a tool number
        {"T", "", 0},
        {"T", "N1T 1 2", 12},       // spaces are removed first
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.key) + " in " + c.line);
        EXPECT_EQ(ScanToolWord(QString::fromLatin1(c.key), QString::fromLatin1(c.line)), c.expected);
    }
}

TEST(ToolScan, ToolChangeLines)
{
    struct Case { const char *line; bool change; };
    const Case cases[] = {
        {"N20T05M06", true}, {"N20 T05 (M06)", false}, {"L6", true}, {"(TL_CHANG)", true},
        {"M3M6", false},     {"N10 M3 L6", true},      {"M06", true}, {"N10 M30", false},
        {"tl_chang", false}, {"L66", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(IsToolChangeLine(QString::fromLatin1(c.line)), c.change);
    }
}

TEST(ToolScan, CurrentToolTakesTBeforeTlAndIgnoresZero)
{
    int tool = 4;
    CurrentToolOfLine(u"N10 T0", tool);
    EXPECT_EQ(tool, 4);
    CurrentToolOfLine(u"TL=7", tool);
    EXPECT_EQ(tool, 7);
    CurrentToolOfLine(u"T3 TL=8", tool);
    EXPECT_EQ(tool, 3);
    CurrentToolOfLine(u"G0 X1", tool);
    EXPECT_EQ(tool, 3);
}

TEST(ToolScan, TrickyLinesReadTheSameByEveryScan)
{
    // Each line is read for all four words, the current tool (4 before the line) and the
    // change at once: the scans share one pass over the line, and a slip in that pass
    // shows here as one key taking another's word or a rule lost for one key only.
    struct Case { const char *line; int t, tl, m, l, tool; bool change; };
    const Case cases[] = {
        {"T L=5", 0, 5, 0, 0, 5, false},                  // a space inside the key
        {"T 1 2 M 0 6", 12, 0, 6, 0, 12, true},            // spaces inside the numbers
        {"M 6 0", 0, 0, 60, 0, 4, false},
        {"M06", 0, 0, 6, 0, 4, true},
        {"M60", 0, 0, 60, 0, 4, false},
        {"N10 T5 (T6 M6) M6", 5, 0, 0, 0, 5, false},      // after ")" no word starts
        {"N10 T5 (T6 M6) 1M6", 5, 0, 6, 0, 5, true},
        {"((M6)1M6", 0, 0, 6, 0, 4, true},                // the first ")" ends the comment
        {"N1 (T5 M6", 0, 0, 0, 0, 4, false},              // an unclosed comment runs to the end
        {"N1 T2147483647", 2147483647, 0, 0, 0, 2147483647, false},
        {"N1 T2147483648 TL=5 M6", 0, 5, 6, 0, 5, true},  // overflow reads 0, so TL= names the tool
        {"N1 T99999999999 T5", 0, 0, 0, 0, 4, false},     // the first T word decides
        {"T0000000000012", 12, 0, 0, 0, 12, false},
        {"N1 T-5", 0, 0, 0, 0, 4, false},
        {"T0 TL=8", 0, 8, 0, 0, 8, false},
        {"TL=6", 0, 6, 0, 0, 6, false},                   // the L of TL= is no L word
        {"N10 T3 L 6", 3, 0, 0, 6, 3, true},
        {"G0 X5.M6", 0, 0, 6, 0, 4, true},
        {"N10 M", 0, 0, 0, 0, 4, false},                  // the key as the last character
        {"N10 (CALL TL_CHANG)", 0, 0, 0, 0, 4, true},     // the cycle counts inside a comment
        {"N10 TL_ CHANG", 0, 0, 0, 0, 4, false},          // the cycle's name as written
        {"N10 T7 TL_CHANG", 7, 0, 0, 0, 7, true},
    };
    std::map<int, int> expectedChanges;
    QStringList program;
    int programTool = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        const QString line = QString::fromLatin1(c.line);
        EXPECT_EQ(ScanToolWord(u"T", line), c.t);
        EXPECT_EQ(ScanToolWord(u"TL=", line), c.tl);
        EXPECT_EQ(ScanToolWord(u"M", line), c.m);
        EXPECT_EQ(ScanToolWord(u"L", line), c.l);
        int tool = 4;
        CurrentToolOfLine(line, tool);
        EXPECT_EQ(tool, c.tool);
        EXPECT_EQ(IsToolChangeLine(line), c.change);

        program << line; // no line names tool 4: 4 here means the line names none
        if (c.tool != 4)
            programTool = c.tool;
        if (c.change)
            ++expectedChanges[programTool];
    }
    EXPECT_EQ(CountToolChanges(program), expectedChanges);
}

TEST(ToolScan, CountsChangesPerToolOfAControlProgram)
{
    QString text;
    ASSERT_TRUE(ReadFileChars(test::ToolFixture("program.MPF"), text));
    const std::map<int, int> expected{{5, 1}, {7, 2}, {9, 1}};
    EXPECT_EQ(CountToolChanges(ProgramLines(text)), expected);

    // A change before any tool word counts against tool 0; "T5 M6" counts for tool 5.
    const std::map<int, int> early{{0, 1}, {5, 1}};
    EXPECT_EQ(CountToolChanges({"M6", "T5 M6"}), early);
    EXPECT_TRUE(CountToolChanges({"G0 X0", "T5", "M30"}).empty());
}

TEST(ToolScan, ProgramTextSplitsAtEveryKindOfLineEnd)
{
    EXPECT_EQ(ProgramLines("T1 M6\r\nT2\nM6\rT3 M6\r\n"), (QStringList{"T1 M6", "T2", "M6", "T3 M6"}));
    EXPECT_EQ(ProgramLines("M6\r\n\r\nM30"), (QStringList{"M6", "", "M30"}));
    EXPECT_TRUE(ProgramLines(QString()).isEmpty());
}

TEST(ToolScan, OddInputIsScannedWithoutHarm)
{
    // Bytes of another encoding, control characters and a long line are only text.
    QByteArray binary;
    for (int i = 0; i < 256; ++i)
        binary.append(char(i));
    const QStringList program{DecodeCp1252(binary), QString::fromUtf8("N10 T\xC3\xB8 M6"),
                              QString(100000, QChar('(')), QStringLiteral("T12") + QString(50000, ' ') + "M6"};
    const std::map<int, int> expected{{12, 1}};
    EXPECT_EQ(CountToolChanges(program), expected);
}

TEST(ToolScan, TenMegabyteProgram)
{
    QStringList program;
    const QString block = QStringLiteral("N%1 G1 X12.345 Z-4.5 F0.2");
    for (int line = 0; program.size() * 26 < 10 * 1024 * 1024; ++line) {
        if (line % 1000 == 0)
            program << QStringLiteral("N%1 T%2 M6").arg(line).arg(line / 1000 % 40 + 1);
        else
            program << block.arg(line);
    }
    const std::map<int, int> counts = CountToolChanges(program);
    int changes = 0;
    for (const auto &[tool, count] : counts)
        changes += count;
    EXPECT_EQ(changes, (program.size() + 999) / 1000);
    EXPECT_EQ(counts.size(), 40u);
}

} // namespace
} // namespace zelt
