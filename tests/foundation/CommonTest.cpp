/*
 * Checks the small text helpers, the bracketed control-name codec, the shell error texts, the
 * starting of program lists from a settings section and the unattended answers to operator
 * prompts. The control-name tests install a ScriptedOperator seam, which records each prompt
 * instead of showing it, so they can count reports. ProgramListTest points the settings file at a
 * temporary folder in SetUp and clears the path in TearDown. WriteIniString and RunProgramList
 * therefore never touch a real settings file. The last test installs a Qt message handler that
 * keeps only "zelt.operator" lines, and puts the previous handler back before it counts them.
 */
#include "Common.h"
#include "DesktopOperator.h"
#include "OperatorDialog.h"
#include "ScriptedOperator.h"
#include "Shell.h"
#include "Util.h"

#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using namespace zelt;

// SplitFirst returns the text before the first separator and leaves only what follows it in the
// string. A leading separator gives an empty first field, a trailing one leaves an empty rest, and
// a text with no separator is taken whole.
TEST(SplitFirst, WalksSeparatedLists)
{
    struct Case { QString text; QString first; QString rest; };
    const std::vector<Case> cases = {
        {"A;B;C", "A", "B;C"}, {"ABC", "ABC", ""}, {";B", "", "B"}, {"", "", ""}, {"A;", "A", ""},
    };
    for (const Case &c : cases) {
        QString text = c.text;
        EXPECT_EQ(SplitFirst(';', text), c.first) << c.text.toStdString();
        EXPECT_EQ(text, c.rest) << c.text.toStdString();
    }
    // Each SplitFirstInt call consumes one field. " 12 " reads as 12, so spaces around a number
    // are allowed. "x" is not a number and gives the default -1. After "7" the text is empty, so
    // the fourth call also falls back to -1.
    QString numbers = " 12 ;x;7";
    EXPECT_EQ(SplitFirstInt(';', numbers, -1), 12);
    EXPECT_EQ(SplitFirstInt(';', numbers, -1), -1);
    EXPECT_EQ(SplitFirstInt(';', numbers, -1), 7);
    EXPECT_EQ(SplitFirstInt(';', numbers, -1), -1);
}

TEST(TextHelpers, NumbersAndPadding)
{
    // The width counts the minus sign: -7 padded to 3 is "-07", not "-007". A number wider than
    // the width is never cut.
    EXPECT_EQ(ZeroPad(7, 3), "007");
    EXPECT_EQ(ZeroPad(-7, 3), "-07");
    EXPECT_EQ(ZeroPad(1234, 2), "1234");
    EXPECT_EQ(ZeroPad(0, 0), "0");
    // "P-12a3" keeps its minus and digits and reads as -123. A minus after a digit ("1-2") makes
    // the whole text read as 0, and so does a 301-character text.
    EXPECT_EQ(DigitsToInt("P-12a3"), -123);
    EXPECT_EQ(DigitsToInt(""), 0);
    EXPECT_EQ(DigitsToInt("abc"), 0);
    EXPECT_EQ(DigitsToInt("1-2"), 0);
    EXPECT_EQ(DigitsToInt(QString(300, 'x') + "5"), 0);
    // RightText returns the whole text when it is shorter than the count asked for.
    EXPECT_EQ(RightText("ABCDEF", 3), "DEF");
    EXPECT_EQ(RightText("AB", 3), "AB");
}

TEST(TextHelpers, DurationsCountHoursPastOneDay)
{
    // The argument is in days: 0.1 day is 2.4 hours, or 02:24:00, and 0.05 day is 1.2 hours, or
    // 01:12:00. Hours do not wrap at 24, so 1.5 days gives 36:00:00. Seconds are cut, not rounded:
    // 59.9 s shows as 00:00:59.
    EXPECT_EQ(FormatDuration(0.1), "02:24:00");
    EXPECT_EQ(FormatDuration(2.5 / 24), "02:30:00");
    EXPECT_EQ(FormatDuration(1.5), "36:00:00");
    EXPECT_EQ(FormatDuration(0), "00:00:00");
    EXPECT_EQ(FormatDuration(59.9 / 86400), "00:00:59");
    EXPECT_EQ(FormatDuration(0.05), "01:12:00");
}

TEST(ControlNames, DecodesNamesAndCodesInAnyCase)
{
    // The seam captures any report that decoding raises, so the count of zero at the end proves
    // that none of these inputs is reported.
    test::ScriptedOperator seam;
    // Names are matched in any case, and decimal codes give the character with that code. [91] and
    // [93] give literal brackets. Codes 128 and 167 map as in the Windows-1252 code page, to € and
    // §. Text without a closing bracket, such as "[C", is kept as written.
    const std::vector<std::pair<QString, QString>> cases = {
        {"A[CR][LF]B", "A\r\nB"}, {"[cr]", "\r"}, {"[13]", "\r"}, {"x[XON]y[XOFF]", "x\x11y\x13"},
        {"[91]x[93]", "[x]"}, {"[167]", QString::fromUtf8("§")}, {"[128]", QString::fromUtf8("€")},
        {"ab", "ab"}, {"[C", "[C"}, {"plain", "plain"}, {"[NUL]", QString(QChar(0))},
    };
    for (const auto &[input, expected] : cases) {
        QString text = input;
        EXPECT_TRUE(DecodeControlNames(text)) << input.toStdString();
        EXPECT_EQ(text, expected) << input.toStdString();
    }
    EXPECT_EQ(seam.Count(), 0);
}

TEST(ControlNames, UnreadableTokensAreDroppedAndReportedOnce)
{
    // Each bad token is removed from the text: a code above 255, an unknown name, or a bracket
    // that opens a name too long to read. In "[TOOLONG]x" only the opening bracket goes.
    const std::vector<std::pair<QString, QString>> cases = {
        {"a[256]b", "ab"}, {"a[FOO]b[BAR]", "ab"}, {"[TOOLONG]x", "TOOLONG]x"}, {"a[b", "ab"},
    };
    for (const auto &[input, expected] : cases) {
        test::ScriptedOperator seam;
        QString text = input;
        EXPECT_FALSE(DecodeControlNames(text)) << input.toStdString();
        EXPECT_EQ(text, expected) << input.toStdString();
        // Two bad tokens in one text ("a[FOO]b[BAR]") still give a single report per call.
        ASSERT_EQ(seam.Count(), 1) << input.toStdString();
        EXPECT_EQ(seam.Last().caption, "Feil med visuell string");
        // The report carries the input as it was before decoding, not the partly decoded text.
        EXPECT_EQ(seam.Last().text, input);
    }
}

TEST(ControlNames, EncodingIsReadableAndReversible)
{
    const QString original = QString::fromUtf8("A\r§!#@[x]\x7f\t") + QChar(0) + QChar(17);
    const QString encoded = EncodeControlNames(original);
    // Printable characters that could be misread are written as codes too. These are !, # and @,
    // the brackets themselves ([91], [93]) and DEL ([127]). So a bracket in the original can never
    // be read back as the start of a token, and decoding gives the original exactly.
    EXPECT_EQ(encoded, "A[CR][167][33][35][64][91]x[93][127][TAB][NUL][XON]");
    QString decoded = encoded;
    EXPECT_TRUE(DecodeControlNames(decoded));
    EXPECT_EQ(decoded, original);
}

TEST(Shell, ErrorTexts)
{
    // Known ShellExecute codes map to fixed texts. Any other code falls back to "ShellExecute
    // error" followed by the number.
    EXPECT_EQ(ShellErrorText(2), "File not found");
    EXPECT_EQ(ShellErrorText(0), "Out of memory or resources");
    EXPECT_EQ(ShellErrorText(31), "No application associated with the given filename extension");
    EXPECT_EQ(ShellErrorText(77), "ShellExecute error 77");
}

namespace {

// A settings file whose RunStart section lists programs.
class ProgramListTest : public ::testing::Test
{
protected:
    // Every settings read and write in these tests goes to Brya.ini in the fixture's own temporary
    // folder.
    void SetUp() override
    {
        m_settings = m_folder.path() + "/Brya.ini";
        SetSettingsFilePath(m_settings);
    }
    // The path is cleared so that later tests do not keep writing into a folder that is deleted
    // with this fixture.
    void TearDown() override { SetSettingsFilePath(QString()); }

    // Writes a shell script that records its arguments in a file named after itself plus ".ran".
    // The owner-execute permission is needed for RunProgramList to start it.
    QString Script(const QString &name)
    {
        const QString path = m_folder.path() + "/" + name;
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("#!/bin/sh\necho \"$@\" > \"$0.ran\"\n");
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    QTemporaryDir m_folder;
    QString m_settings;
};

// Polls every 20 ms until the file exists or the time is used up. The final check also catches a
// file that appeared during the last sleep.
bool AppearsWithin(const QString &path, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!QFileInfo::exists(path) && timer.elapsed() < milliseconds)
        QThread::msleep(20);
    return QFileInfo::exists(path);
}

} // namespace

// Keys 1 and 3 are set but 2 is not, so the list stops at the gap and the second script must never
// run. The empty result means no entry failed. The text after the program path is passed on as its
// arguments, so the script records "-a b".
TEST_F(ProgramListTest, StartsProgramsUntilTheFirstGap)
{
    const QString first = Script("first.sh");
    const QString second = Script("second.sh");
    WriteIniString("RunStart", "1", first + " -a b");
    WriteIniString("RunStart", "3", second);
    EXPECT_EQ(RunProgramList("RunStart"), "");
    ASSERT_TRUE(AppearsWithin(first + ".ran", 10000));
    QFile ran(first + ".ran");
    ran.open(QIODevice::ReadOnly);
    EXPECT_EQ(ran.readAll(), "-a b\n");
    EXPECT_FALSE(QFileInfo::exists(second + ".ran"));
}

// Both entries fail, and only the last one is returned, as the whole entry followed by ": File not
// found". A section with no entries returns an empty text.
TEST_F(ProgramListTest, TheLastFailureIsReported)
{
    WriteIniString("RunClose", "1", "/nonexistent/one p1");
    WriteIniString("RunClose", "2", "/nonexistent/two p2 p3");
    EXPECT_EQ(RunProgramList("RunClose"), "/nonexistent/two p2 p3: File not found");
    EXPECT_EQ(RunProgramList("Empty"), "");
}

namespace {

// The log is a file-level list because a Qt message handler is a plain function pointer and cannot
// capture a test's locals.
QStringList operatorLog;

// Lines of every other category are ignored, so unrelated Qt messages cannot change the count
// checked at the end.
void KeepOperatorLog(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    if (QLatin1String(context.category) == QLatin1String("zelt.operator"))
        operatorLog.append(message);
}

} // namespace

// On the offscreen platform nobody sees a window unless a test watches it: with no test
// seam installed the supervisor answers alone, at once, and logs what it was asked.
TEST(OperatorWithoutPerson, PromptsAreAnsweredAloneAndLogged)
{
    // Both preconditions must hold before the test turns watching off. Otherwise the later
    // ASSERT_FALSE would prove nothing.
    ASSERT_TRUE(UsingDesktopOperator());
    ASSERT_TRUE(PersonCanAnswer());
    SetOffscreenWatched(false);
    // The scope guard turns watching back on even when an ASSERT below ends the test early, so
    // later tests still see a watched platform.
    const auto watchedAgain = qScopeGuard([] { SetOffscreenWatched(true); });
    ASSERT_FALSE(PersonCanAnswer());
    operatorLog.clear();
    const QtMessageHandler previous = qInstallMessageHandler(KeepOperatorLog);
    // As an unattended supervisor answers: a message is acknowledged, a question given
    // the answer that does nothing.
    const struct
    {
        // style holds the button and icon flags given to AskOperator, answer is the button
        // expected back, and logged is the button text expected after "=>".
        int style;
        int answer;
        const char *logged;
    } cases[] = {
        {MbOk | MbIconError, IdOk, "OK"},
        {MbOkCancel, IdCancel, "Avbryt"},
        {MbYesNo | MbIconQuestion, IdNo, "Nei"},
        {MbYesNoCancel, IdNo, "Nei"},
        {MbAbortRetryIgnore, IdAbort, "Avbryt (Abort)"},
        {MbRetryCancel, IdCancel, "Avbryt"},
    };
    // Each prompt must add one log line, in which the line break of the message text is written as
    // " / ".
    for (const auto &c : cases) {
        EXPECT_EQ(AskOperator(QStringLiteral("Database"), QStringLiteral("Feil med tilkopling til database:\nnei"), c.style), c.answer);
        ASSERT_FALSE(operatorLog.isEmpty());
        EXPECT_EQ(operatorLog.last(), QStringLiteral("Ubemannet: Melding \"Database\": Feil med tilkopling til database: / nei => ")
                                          + QString::fromUtf8(c.logged));
    }
    // A text-input prompt with no person to answer gets Cancel, both through Operator().Ask and
    // when a dialog is run through ExecThroughOperator.
    Prompt input;
    input.kind = PromptKind::TextInput;
    input.caption = QStringLiteral("Kommentar");
    EXPECT_EQ(Operator().Ask(input, nullptr).button, IdCancel);
    QDialog dialog;
    EXPECT_FALSE(ExecThroughOperator(dialog, input, [](const Answer &) {}));
    qInstallMessageHandler(previous);
    // Eight lines: one for each of the six message cases plus one for each of the two text-input
    // calls.
    EXPECT_EQ(operatorLog.size(), 8);
}
