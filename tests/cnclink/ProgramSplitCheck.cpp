/*
 * Runs one fuzz input through program splitting and the tool scan. The lowest bit of the first
 * byte sets the tool calculation flag, and the remaining bytes become the source file in a
 * temporary folder shared by all runs. The check fails unless every listed program is a safe name
 * present in the target and readable, and unless the root holds only the source and the split
 * folder. The target is emptied after each run.
 */
#include "ProgramSplitCheck.h"

#include "FileUtil.h"
#include "NcFilNavn.h"
#include "ToolScan.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace zelt::test {

namespace {

// The folder holds the source file and, below it, the target folder of the split.
struct SplitFolders
{
    QTemporaryDir root;
    // Members are initialised in order, so root exists before these paths are built from it.
    QString source = root.filePath(QStringLiteral("PROGRAM.MPF"));
    QString target = root.filePath(QStringLiteral("split"));
    SplitFolders() { QDir().mkpath(target); }
};

bool ProgramsInTarget(const QString &target, const QStringList &programs)
{
    const QDir dir(target);
    for (const QString &name : programs) {
        if (!IsSafeProgramName(name) || !dir.exists(name))
            return false;
        QString text;
        if (!ReadFileChars(dir.filePath(name), text))
            return false;
        CountToolChanges(ProgramLines(text));
    }
    return true;
}

} // namespace

bool CheckProgramSplit(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return true;
    static const SplitFolders folders;
    QFile source(folders.source);
    if (!source.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // The first byte only chooses the flag and is not written; the empty case returned earlier,
    // before data[0] could be read.
    source.write(reinterpret_cast<const char *>(data + 1), qint64(size - 1));
    source.close();

    QStringList programs;
    SplitProgramFile((data[0] & 1) != 0, folders.source, folders.target, programs, QStringLiteral(".MPF"),
                     QStringLiteral("PRG"));
    const bool sound = ProgramsInTarget(folders.target, programs)
                       && QDir(folders.root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size() == 2;
    DeleteFilesInFolder(folders.target);
    return sound;
}

} // namespace zelt::test
