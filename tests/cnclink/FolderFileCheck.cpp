/*
 * Property check shared by the fuzzer and the corpus replay. The bytes are decoded as Windows-1252
 * text and parsed as folder content. The skip test, schedule parsing and next-transfer time run
 * only to exercise them, since their results are dropped. The check then requires that log file
 * selection and cross-reference lookup keep their rules.
 */
#include "FolderFileCheck.h"

#include "Cp1252.h"
#include "NcLogg.h"

#include <QByteArray>
#include <QDateTime>

namespace zelt::test {

namespace {

// Asks for every entry by its upper-case name, comma separated. Selection may return no more NC
// and HD files together than there are file entries with a name.
bool SelectedAreEntries(const QList<FolderEntry> &entries)
{
    QString wanted;
    for (const FolderEntry &entry : entries)
        wanted += entry.name.toUpper() + ',';
    const LogFolderFiles files = SelectLogFiles(entries, wanted);
    const qsizetype fileEntries = std::count_if(entries.begin(), entries.end(), [](const FolderEntry &entry) {
        return IsFileEntry(entry) && !entry.name.isEmpty();
    });
    return ListNames(files.ncFiles + files.hdFiles).size() <= fileEntries;
}

// The first line may not contain a newline. For the MDA and LOG keys and an empty key, any short
// name found may not contain a NUL and must appear in the line's bytes as Latin-1.
bool CrossReferenceSound(const QByteArray &bytes)
{
    const QByteArray line = CrossReferenceFirstLine(bytes);
    if (line.contains('\n'))
        return false;
    for (const QString &key : {QStringLiteral("MDA"), QStringLiteral("LOG"), QString()}) {
        QString shortName;
        if (FindCrossReference(line, key, shortName)
            && (shortName.contains(QChar(0)) || !line.contains(shortName.toLatin1())))
            return false;
    }
    return true;
}

} // namespace

bool CheckFolderFiles(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = DecodeCp1252(bytes);
    const QList<FolderEntry> entries = ParseFolderContentText(text);
    for (const FolderEntry &entry : entries)
        IsSkippedFolderEntry(entry.name);
    // A fixed now keeps the run independent of the wall clock. Only the first 8 and 24 characters
    // feed the schedule and last-transfer parsers.
    const QDateTime now(QDate(2026, 3, 2), QTime(6, 0));
    NextLogTransferTime(ParseLogSchedule(text.left(8)), ParseLastTransferTime(text.left(24), now));
    return SelectedAreEntries(entries) && CrossReferenceSound(bytes);
}

} // namespace zelt::test
