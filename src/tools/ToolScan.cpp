#include "ToolScan.h"

#include "DBUtil.h"

#include <QRegularExpression>

#include <array>
#include <bitset>
#include <limits>
#include <span>

namespace zelt {

namespace {

// The control's tool change cycle: a line that calls it changes the tool wherever the
// name stands, even inside a comment, so it is looked for in the line as written.
constexpr QStringView ToolChangeCycle = u"TL_CHANG";

// A key whose first word in a line is sought, and that word's value once found.
struct KeyWord {
    QStringView key;
    bool found = false;
    int value = 0;
};

// The characters that start a key. Most characters of a program line start none, and
// one look-up here passes them over where a test per key took most of the scan's time.
class KeyStarts
{
public:
    explicit KeyStarts(std::span<const KeyWord> keys)
    {
        for (const KeyWord &word : keys) {
            Q_ASSERT(!word.key.isEmpty());
            const char16_t first = word.key.front().unicode();
            if (first < m_ascii.size())
                m_ascii.set(first);
            else
                m_beyondAscii = true;
        }
    }

    bool MayStart(QChar c) const
    {
        return c.unicode() < m_ascii.size() ? m_ascii.test(c.unicode()) : m_beyondAscii;
    }

private:
    std::bitset<128> m_ascii;
    bool m_beyondAscii = false;
};

bool IsDigit(QChar c)
{
    return c >= '0' && c <= '9';
}

// The words are read as if the line's spaces were removed ("T 1 2" is T12). The scan
// walks the line as written and steps over spaces instead of copying the line without
// them, which cost an allocation per line.
qsizetype SkipSpaces(QStringView line, qsizetype from)
{
    while (from < line.size() && line[from] == ' ')
        ++from;
    return from;
}

// Where the key ends when it stands at `from` with spaces removed; -1 when it does not.
qsizetype MatchKey(QStringView line, qsizetype from, QStringView key)
{
    for (const QChar k : key) {
        from = SkipSpaces(line, from);
        if (from == line.size() || line[from] != k)
            return -1;
        ++from;
    }
    return from;
}

// The number written by the digits from `from` on, spaces stepped over. A number too
// large for an int names no tool or M function and reads as 0; clipped, it would count
// changes against a tool that does not exist.
int ReadNumber(QStringView line, qsizetype from)
{
    constexpr qint64 largest = std::numeric_limits<int>::max();
    qint64 value = 0;
    for (from = SkipSpaces(line, from); from < line.size() && IsDigit(line[from]);
         from = SkipSpaces(line, from + 1)) {
        if (value <= largest)
            value = value * 10 + (line[from].unicode() - '0');
    }
    return value <= largest ? int(value) : 0;
}

// Tries each key not yet found at `from`, where a word may start. A key followed by a
// digit is that key's first word, whatever its value.
void MatchWordsAt(QStringView line, qsizetype from, std::span<KeyWord> keys)
{
    for (KeyWord &word : keys) {
        if (word.found || word.key.front() != line[from])
            continue;
        const qsizetype end = MatchKey(line, from, word.key);
        if (end < 0)
            continue;
        const qsizetype digit = SkipSpaces(line, end);
        if (digit == line.size() || !IsDigit(line[digit]))
            continue;
        word.found = true;
        word.value = ReadNumber(line, digit);
    }
}

// One pass over the line that finds the first word of every key and tells whether the
// line calls the tool change cycle. A word's key starts the line or follows "." or a
// digit, so that the T of "XT5" or the L of "TL=5" is no word; words between "(" and
// ")" are comments (not nested: the first ")" ends the comment).
bool ScanLine(QStringView line, std::span<KeyWord> keys)
{
    const KeyStarts starts(keys);
    bool callsCycle = false;
    bool inComment = false;
    QChar previous = '.'; // the start of the line lets a word start like a "." does
    for (qsizetype i = SkipSpaces(line, 0); i < line.size(); i = SkipSpaces(line, i + 1)) {
        const QChar c = line[i];
        if (c == '(')
            inComment = true;
        else if (c == ')')
            inComment = false;
        if (c == ToolChangeCycle.front() && !callsCycle)
            callsCycle = line.sliced(i).startsWith(ToolChangeCycle);
        if (!inComment && starts.MayStart(c) && (previous == '.' || IsDigit(previous)))
            MatchWordsAt(line, i, keys);
        previous = c;
    }
    return callsCycle;
}

// What one line tells the tool count.
struct ToolLine {
    int tool = 0; // 0 when the line names no tool
    bool change = false;
};

// The T word names the tool; "TL=" names it only when the line has no T word above 0.
ToolLine ReadToolLine(QStringView line)
{
    std::array<KeyWord, 4> words{{{u"T"}, {u"TL="}, {u"M"}, {u"L"}}};
    const auto &[t, tl, m, l] = words;
    const bool callsCycle = ScanLine(line, words);
    return {t.value > 0 ? t.value : tl.value, m.value == 6 || l.value == 6 || callsCycle};
}

void TakeTool(const ToolLine &read, int &currentTool)
{
    if (read.tool > 0)
        currentTool = read.tool;
}

} // namespace

int ScanToolWord(QStringView key, QStringView line)
{
    if (key.isEmpty())
        return 0;
    KeyWord word{key};
    ScanLine(line, {&word, 1});
    return word.value;
}

void CurrentToolOfLine(QStringView line, int &currentTool)
{
    TakeTool(ReadToolLine(line), currentTool);
}

bool IsToolChangeLine(QStringView line)
{
    return ReadToolLine(line).change;
}

std::map<int, int> CountToolChanges(const QStringList &program)
{
    std::map<int, int> changes;
    int currentTool = 0;
    for (const QString &line : program) {
        const ToolLine read = ReadToolLine(line);
        TakeTool(read, currentTool);
        if (read.change)
            ++changes[currentTool];
    }
    return changes;
}

bool RegisterProgramTools(TDBModule &db, const QStringList &program, int palett, int side, int nummer,
                          int maskNo)
{
    const QString key = QStringLiteral("Palett = %1 And Side = %2 And Nummer = %3 And MaskNo = %4")
                            .arg(palett).arg(side).arg(nummer).arg(maskNo);
    bool stored = db.Execute(QStringLiteral("Delete From PalettTools Where ") + key);
    for (const auto &[tool, count] : CountToolChanges(program)) {
        const QString insert = QStringLiteral("Insert Into PalettTools (Palett, Side, Nummer, MaskNo, TNo, "
                                              "Vekslinger, Tid) Values (%1, %2, %3, %4, %5, %6, 0)")
                                   .arg(palett).arg(side).arg(nummer).arg(maskNo).arg(tool).arg(count);
        stored = db.Execute(insert) && stored;
    }
    return stored;
}

QStringList ProgramLines(const QString &programText)
{
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\n|\r"));
    QStringList lines = programText.split(lineEnd);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace zelt
