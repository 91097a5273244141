/*
 * Turns NC program files into the files the control loads, and finds program files by a requested
 * name. SplitProgramFile reads a source file and splits it into lines with SplitLines. It then
 * either copies the file whole through CopyTextFile or cuts it at each "%_N_" header, naming each
 * output with SectionFileName and filling it with WriteSection. The produced names go into the
 * caller's list, which MainProgramName later searches for the main program. Every written line
 * ends in CR LF. Failures come back as FileErrorCode values, with OpenErrorCode and
 * CreateErrorCode telling a missing folder, a missing file and a refused access apart.
 */
#include "NcFilNavn.h"

#include "Cp1252.h"
#include "Platform.h"
#include "Util.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

namespace zelt {

namespace {

const QByteArray SectionMarker = QByteArrayLiteral("%_N_");
const QByteArray PathLine = QByteArrayLiteral(";$PATH=");
const QByteArray LineEnd = QByteArrayLiteral("\r\n");

bool EndsWithSeparator(const QString &path)
{
    return path.endsWith('/') || path.endsWith('\\');
}

// Picks the code after a failed open by looking at the disk again: a missing folder gives
// FilePathNotFound, an existing folder without the file gives FileNotFound, and a file that exists
// but would not open gives FileAccessDenied.
int OpenErrorCode(const QFile &file)
{
    const QFileInfo info(file.fileName());
    if (!info.dir().exists())
        return FilePathNotFound;
    if (!info.exists())
        return FileNotFound;
    return FileAccessDenied;
}

// For a target that could not be created only the folder matters, since the file need not exist
// yet: an existing folder means the access was refused.
int CreateErrorCode(const QFile &file)
{
    const QFileInfo info(file.fileName());
    return info.dir().exists() ? FileAccessDenied : FilePathNotFound;
}

// Lines as the control's text files hold them: CR LF, LF or a lone CR ends a line, and
// a line end at the very end of the file opens no further line.
QList<QByteArray> SplitLines(const QByteArray &bytes)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    const qsizetype size = bytes.size();
    // Example: "a\r\nb\n\nc" gives "a", "b", "" and "c"; stepping i past the LF consumes a CR LF
    // pair as one end, and empty input gives an empty list.
    for (qsizetype i = 0; i < size; ++i) {
        const char c = bytes.at(i);
        if (c != '\r' && c != '\n')
            continue;
        lines.append(bytes.mid(start, i - start));
        if (c == '\r' && i + 1 < size && bytes.at(i + 1) == '\n')
            ++i;
        start = i + 1;
    }
    if (start < size)
        lines.append(bytes.mid(start));
    return lines;
}

bool ReadSource(const QString &path, QByteArray &bytes, int &errorCode)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        errorCode = OpenErrorCode(file);
        return false;
    }
    bytes = file.readAll();
    // readAll reports no failure of its own, so the device's error state decides between FileOk
    // and FileReadFault.
    errorCode = file.error() == QFileDevice::NoError ? FileOk : FileReadFault;
    return errorCode == FileOk;
}

bool IsSectionHeader(const QByteArray &line)
{
    return line.startsWith(SectionMarker);
}

// "%_N_NAME_MPF" names NAME.MPF, "%_N_NAME_SPF" names NAME.SPF; any other ending is
// taken for a main program.
QString SectionFileName(const QByteArray &header)
{
    // Drops the four marker characters in front and the last four characters, whatever they are:
    // "%_N_PART1_MPF" (13 characters) gives the 5 characters "PART1" from index 4. A header
    // shorter than eight characters yields an empty base.
    const QByteArray base = header.mid(4, qMax<qsizetype>(0, header.size() - 8));
    const bool subprogram = header.size() >= 4 && header.right(4) == QByteArrayLiteral("_SPF");
    return DecodeCp1252(base) + (subprogram ? QStringLiteral(".SPF") : QStringLiteral(".MPF"));
}

// Writes one section: the header is dropped, and so is a ";$PATH=" line right after it.
// At the end of the file the last line is written without that check. Returns the
// index of the line that ended the section (the next header, or lines.size()).
qsizetype WriteSection(const QList<QByteArray> &lines, qsizetype headerIndex, QFile &target)
{
    const qsizetype last = lines.size() - 1;
    qsizetype current = headerIndex;
    int counter = 0;
    // Example: for "%_N_A_MPF", a ";$PATH=" line, "G0", "%_N_B_SPF", "M17", the first call skips
    // the header (counter 0) and the path line (counter 1), writes "G0" and returns 3. The second
    // call, starting at 3, finds no line before the last, so only "M17" is written and 5 ends the
    // caller's loop.
    while (current < last) {
        const QByteArray &line = lines.at(current);
        // Counter 0 is the section's own header, so only a later header ends the section.
        if (counter >= 1 && IsSectionHeader(line))
            return current;
        if (counter >= 1 && !(counter == 1 && line.contains(PathLine)))
            target.write(line + LineEnd);
        ++counter;
        ++current;
    }
    target.write(lines.at(last) + LineEnd);
    return lines.size();
}

bool FindProgramFileIn(const QString &folder, const QString &name, QString &fullPath)
{
    // A plain name is first looked up one folder higher with the folder's last part as a prefix:
    // folder "C:/nc/WKS" and name "P1.MPF" try "*WKS_P1.MPF" in "C:/nc/". That name holds a "*",
    // so the recursion goes only one level deep.
    if (!name.contains('*')) {
        const int separator = LastSeparator(folder);
        if (separator >= 0 && !EndsWithSeparator(folder)) {
            const QString parent = folder.left(separator + 1);
            const QString last = folder.mid(separator + 1);
            if (FindProgramFileIn(parent, QStringLiteral("*") + last + QStringLiteral("_") + name, fullPath))
                return true;
        }
    }
    // DefaultNcExtension is added only when the name has no '.', and the leading "*" lets any
    // prefix match.
    const QString mask = QStringLiteral("*") + name
                         + (name.contains('.') ? QString() : DefaultNcExtension());
    // The folder text and the mask form one search pattern: the part up to its last
    // separator is the folder listed, the rest the file name pattern.
    const QString pattern = folder + mask;
    // Without a trailing separator the folder's last part becomes a file name prefix: "C:/nc/WKS"
    // + "*P1.MPF" lists "C:/nc/" with the pattern "WKS*P1.MPF".
    const int separator = LastSeparator(pattern);
    const QString listed = separator >= 0 ? pattern.left(separator + 1) : QString();
    const QString filePattern = pattern.mid(separator + 1);
    // A pattern without a separator is searched in the current directory, and the returned path
    // then has no folder part.
    const QDir dir(listed.isEmpty() ? QStringLiteral(".") : listed);
    // Only files, hidden ones included, are listed, so a folder never matches.
    const QStringList matches = dir.entryList(QStringList{filePattern}, QDir::Files | QDir::Hidden);
    // Zero matches and several matches both fail, so an ambiguous name never resolves to one of
    // its files.
    if (matches.size() != 1)
        return false;
    fullPath = listed + matches.first();
    return true;
}

} // namespace

bool IsSafeProgramName(const QString &name)
{
    // Besides the characters named in the declaration, a NUL character anywhere is refused; an
    // empty name passes.
    return !name.contains('/') && !name.contains('\\') && !name.contains(QStringLiteral(".."))
           && !name.contains(':') && !name.contains(QChar(0));
}

bool FindProgramFile(const QString &folder, const QString &name, QString &fullPath)
{
    if (!IsSafeProgramName(name))
        return false;
    return FindProgramFileIn(folder, name, fullPath);
}

int SplitProgramFile(bool toolCalculation, const QString &source, const QString &targetFolder,
                     QStringList &programs, const QString &defaultExtension, const QString &programName)
{
    QByteArray bytes;
    int errorCode = FileOk;
    if (!ReadSource(source, bytes, errorCode))
        return errorCode;
    const QList<QByteArray> lines = SplitLines(bytes);
    const QString folder = WithTrailingSeparator(targetFolder);

    qsizetype header = 0;
    // Lines before the first header are never written to any output.
    while (header < lines.size() && !IsSectionHeader(lines.at(header)))
        ++header;
    // The source is copied whole instead of split when there is no header, a header only on the
    // last line, or an empty file (where lines.size() - 1 is -1).
    if (header >= lines.size() - 1) {
        const QString name = programName + defaultExtension;
        if (!IsSafeProgramName(name))
            return FileInvalidName;
        // CopyTextFile sets errorCode in every case, so a failed copy returns its code and leaves
        // the list unchanged.
        if (CopyTextFile(source, folder + name, errorCode))
            programs.append(name);
        return errorCode;
    }

    while (header < lines.size()) {
        const QString name = SectionFileName(lines.at(header));
        if (!IsSafeProgramName(name))
            return FileInvalidName;
        QFile target(folder + name);
        // Truncate empties any earlier content. A second section with the same name rewrites the
        // same file, and its name is listed twice.
        if (!target.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return CreateErrorCode(target);
        header = WriteSection(lines, header, target);
        target.close();
        // QFile buffers writes, and close flushes them, so write faults are checked once after
        // close.
        if (target.error() != QFileDevice::NoError)
            return FileWriteFault;
        // With tool calculation only names containing ".MPF" are listed, but every section is
        // still written to disk.
        if (!toolCalculation || name.contains(QStringLiteral(".MPF")))
            programs.append(name);
    }
    return FileOk;
}

QString MainProgramName(const QString &programName, const QStringList &programs)
{
    const int dot = programName.lastIndexOf('.');
    const int separator = LastSeparator(programName);
    // A dot counts as an extension only after the last separator: "PART.SPF" gives "PART.MPF",
    // while "dir.v2/PART" keeps the whole text and gives "dir.v2/PART.MPF".
    QString result = (dot > separator ? programName.left(dot) : programName) + QStringLiteral(".MPF");
    // Later entries overwrite earlier ones, so the last ".MPF" entry wins; the test is
    // case-sensitive.
    for (const QString &entry : programs) {
        if (entry.contains(QStringLiteral(".MPF")))
            result = entry;
    }
    return result;
}

bool CopyTextFile(const QString &source, const QString &target, int &errorCode)
{
    errorCode = FileNotCopied;
    QFile input(source);
    if (!input.open(QIODevice::ReadOnly)) {
        errorCode = OpenErrorCode(input);
        return false;
    }
    errorCode = FileOk;
    // The source is read whole before the target is created: a copy onto the file
    // itself would otherwise empty it.
    const QByteArray bytes = input.readAll();
    if (input.error() != QFileDevice::NoError) {
        errorCode = FileReadFault;
        return false;
    }
    input.close();
    QFile output(target);
    if (!output.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        errorCode = CreateErrorCode(output);
        return false;
    }
    // Every line is rewritten with CR LF, so LF-only or CR-only input is converted and a last line
    // without an end gains one. An empty source gives an empty target.
    for (const QByteArray &line : SplitLines(bytes)) {
        if (output.write(line + LineEnd) < 0) {
            errorCode = FileWriteFault;
            return false;
        }
    }
    output.close();
    // Close flushes buffered writes, so a fault found only then still turns FileOk into
    // FileWriteFault.
    if (output.error() != QFileDevice::NoError)
        errorCode = FileWriteFault;
    return errorCode == FileOk;
}

qint64 FileSizeBytes(const QString &path)
{
    const QFileInfo info(path);
    // isFile is false for a folder and for a missing path, so both give -1.
    return info.isFile() ? info.size() : -1;
}

} // namespace zelt
