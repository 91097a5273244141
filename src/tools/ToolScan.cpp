#include "ToolScan.h"

#include "DBUtil.h"

#include <QRegularExpression>

namespace zelt {

namespace {

bool IsDigit(QChar c)
{
    return c >= '0' && c <= '9';
}

QString WithoutSpaces(QStringView line)
{
    QString compact;
    compact.reserve(line.size());
    for (const QChar c : line) {
        if (c != ' ')
            compact.append(c);
    }
    return compact;
}

// The scan on a line whose spaces are already removed. The last character never starts
// a word, and a word needs a digit right after its key.
int ScanCompact(QStringView key, QStringView line)
{
    if (key.isEmpty())
        return 0;
    bool inComment = false;
    const qsizetype last = line.size() - 1;
    for (qsizetype i = 0; i < last; ++i) {
        const QChar c = line[i];
        if (c == '(')
            inComment = true;
        else if (c == ')')
            inComment = false;
        if (inComment || c != key.front() || !line.sliced(i).startsWith(key))
            continue;
        if (i > 0 && line[i - 1] != '.' && !IsDigit(line[i - 1]))
            continue;
        const qsizetype start = i + key.size();
        if (start >= line.size() || !IsDigit(line[start]))
            continue;
        qsizetype end = start;
        while (end < line.size() && IsDigit(line[end]))
            ++end;
        bool ok = false;
        const int value = line.sliced(start, end - start).toInt(&ok);
        return ok ? value : 0;
    }
    return 0;
}

void CurrentToolOfCompact(QStringView compact, int &currentTool)
{
    int tool = ScanCompact(u"T", compact);
    if (tool <= 0)
        tool = ScanCompact(u"TL=", compact);
    if (tool > 0)
        currentTool = tool;
}

bool IsToolChangeCompact(QStringView compact, QStringView line)
{
    return ScanCompact(u"M", compact) == 6 || ScanCompact(u"L", compact) == 6 || line.contains(u"TL_CHANG");
}

} // namespace

int ScanToolWord(QStringView key, QStringView line)
{
    return ScanCompact(key, WithoutSpaces(line));
}

void CurrentToolOfLine(QStringView line, int &currentTool)
{
    CurrentToolOfCompact(WithoutSpaces(line), currentTool);
}

bool IsToolChangeLine(QStringView line)
{
    return IsToolChangeCompact(WithoutSpaces(line), line);
}

std::map<int, int> CountToolChanges(const QStringList &program)
{
    std::map<int, int> changes;
    int currentTool = 0;
    for (const QString &line : program) {
        const QString compact = WithoutSpaces(line);
        CurrentToolOfCompact(compact, currentTool);
        if (IsToolChangeCompact(compact, line))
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
