/*
 * Reads the control's folder content files and plans and names the log file transfers. Folder
 * content text is split into lines and then into name and kind entries. From these entries
 * SelectLogFiles builds comma-ended name lists that ListContains, ListNames and ListForLog work
 * on. The weekly schedule text is combined with the stored last transfer time to give the next due
 * time, and PlanLogTransfer turns the transfer table into one job per folder pair. Received files
 * get time-stamped names, and the cross-reference file's first line is scanned for a folder's
 * short name.
 */
#include "NcLogg.h"

#include "FileUtil.h"
#include "NcFilNavn.h"

#include <QDir>
#include <QFile>

namespace zelt {

namespace {

constexpr int MaxDeletableNameLength = 25;

// Commas on both sides make a substring test match whole names only: ",AB,," does not contain
// ",A,".
QString Enclosed(const QString &name)
{
    return ',' + name + ',';
}

// Position counts from 1, and text that is missing or not a number gives the fallback.
int NumberAt(const QString &text, int position, int length, int fallback)
{
    bool ok = false;
    const int value = text.mid(position - 1, length).toInt(&ok);
    return ok ? value : fallback;
}

} // namespace

QList<FolderEntry> ParseFolderContent(const QStringList &lines)
{
    QList<FolderEntry> entries;
    // Starting at 1 skips the header line; through value(), a line with fewer fields gives empty
    // strings for the missing ones.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList fields = lines.at(i).split(',');
        entries.append(FolderEntry{fields.value(0), fields.value(1)});
    }
    return entries;
}

QList<FolderEntry> ParseFolderContentText(const QString &text)
{
    QString normalised = text;
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalised.replace('\r', '\n');
    QStringList lines = normalised.split('\n');
    // A final line end would otherwise leave an empty last line, which would become an entry with
    // empty name and kind.
    if (normalised.endsWith('\n'))
        lines.removeLast();
    return ParseFolderContent(lines);
}

bool ReadFolderContent(const QString &path, QList<FolderEntry> &entries)
{
    QString text;
    if (!ReadFileChars(path, text))
        return false;
    entries = ParseFolderContentText(text);
    return true;
}

bool IsFileEntry(const FolderEntry &entry)
{
    return entry.kind == QLatin1String("FM") || entry.kind == QLatin1String("FN");
}

bool IsSkippedFolderEntry(const QString &name)
{
    return name.size() > MaxDeletableNameLength || name.contains('*');
}

QString ListForLog(const QString &list)
{
    return list.endsWith(',') ? list.left(list.size() - 1) : list;
}

QStringList ListNames(const QString &list)
{
    return list.split(',', Qt::SkipEmptyParts);
}

bool ListContains(const QString &list, const QString &name)
{
    // Both sides are upper-cased, so case is ignored. The list's own trailing comma gives
    // ",A,B,,", which still contains ",B,".
    return Enclosed(list.toUpper()).contains(Enclosed(name.toUpper()));
}

LogFolderFiles SelectLogFiles(const QList<FolderEntry> &entries, const QString &wanted)
{
    LogFolderFiles files;
    const QString enclosedWanted = Enclosed(wanted);
    for (const FolderEntry &entry : entries) {
        // Only the entry name is upper-cased, not wanted, so a name in wanted matches only when
        // written in upper case. Matching entries of other kinds, such as "DR", go to neither
        // list.
        if (!enclosedWanted.contains(Enclosed(entry.name.toUpper())))
            continue;
        if (entry.kind == QLatin1String("FN"))
            files.ncFiles += entry.name + ',';
        else if (entry.kind == QLatin1String("FM"))
            files.hdFiles += entry.name + ',';
    }
    return files;
}

LogSchedule ParseLogSchedule(const QString &text)
{
    LogSchedule schedule;
    // Example: "307:30" gives weekday 3, hour 7 and minute 30, and position 4 is never read.
    // Values out of range are clamped, so a weekday of 9 becomes 7.
    schedule.weekday = qBound(1, NumberAt(text, 1, 1, 7), 7);
    schedule.hour = qBound(0, NumberAt(text, 2, 2, 12), 23);
    schedule.minute = qBound(0, NumberAt(text, 5, 2, 0), 59);
    return schedule;
}

QDateTime NextLogTransferTime(const LogSchedule &schedule, const QDateTime &last)
{
    // Goes back to the Monday of last's week (dayOfWeek is 1 for Monday) and takes the scheduled
    // day and time in that week, or a week later if that is not after last. With last a Wednesday
    // at 10:00, weekday 3 at 12:00 gives that Wednesday at 12:00, and weekday 1 gives the next
    // Monday.
    const QDate monday = last.date().addDays(1 - last.date().dayOfWeek());
    QDateTime next(monday.addDays(schedule.weekday - 1), QTime(schedule.hour, schedule.minute));
    if (next <= last)
        next = next.addDays(7);
    return next;
}

QDateTime ParseLastTransferTime(const QString &text, const QDateTime &now)
{
    if (text.trimmed().isEmpty())
        return now;
    // The formats are tried from the longest down, and the first that parses wins.
    for (const char *format : {"dd.MM.yyyy HH:mm:ss", "dd.MM.yyyy HH:mm", "dd.MM.yyyy"}) {
        const QDateTime value = QDateTime::fromString(text.trimmed(), QLatin1String(format));
        if (value.isValid())
            return value;
    }
    return QDateTime(now.date().addDays(-14), QTime(0, 0));
}

QList<LogFolderJob> PlanLogTransfer(const QList<LogTransferEntry> &table, int type, bool scheduleDue)
{
    QList<LogFolderJob> jobs;
    QString list;
    for (qsizetype n = 0; n < table.size(); ++n) {
        const LogTransferEntry &entry = table.at(n);
        // With type 0 every entry counts except those of type "1", which count only when the
        // schedule is due; other types take only entries of exactly that type.
        const bool wanted = type == 0 ? (scheduleDue || entry.fileType != QLatin1String("1"))
                                      : entry.fileType == QString::number(type);
        if (wanted)
            list += entry.fileName + ',';
        // An entry with an empty folder ends the table. The group before it was already emitted,
        // because its next entry's folders differed.
        if (entry.controlFolder.isEmpty() || entry.pcFolder.isEmpty())
            break;
        if (list.isEmpty())
            continue;
        // value() past the end gives an entry with empty folders, so the last group is always
        // closed. A group without wanted names is never emitted.
        const LogTransferEntry next = table.value(n + 1);
        if (next.controlFolder != entry.controlFolder || next.pcFolder != entry.pcFolder) {
            jobs.append(LogFolderJob{entry.pcFolder, entry.controlFolder, list});
            list.clear();
        }
    }
    return jobs;
}

QString StampedLogTarget(const QString &folder, const QString &fileName, const QDateTime &now)
{
    const int dot = fileName.lastIndexOf('.');
    const int at = dot < 0 ? 0 : dot;
    QString name = fileName;
    // Each clash adds a '-' at the same place: "alarm.log" becomes "alarm_<stamp>.log", then
    // "alarm-_<stamp>.log", then "alarm--_<stamp>.log".
    name.insert(at, '_' + now.toString(QStringLiteral("ddMMyyHHmmss")));
    const QDir dir(folder);
    while (QFile::exists(dir.filePath(name)))
        name.insert(at, '-');
    return dir.filePath(name);
}

QString CrossReferenceKey(const QString &controlFolder)
{
    return WithoutExtension(FileNamePart(controlFolder));
}

QByteArray CrossReferenceFirstLine(const QByteArray &bytes)
{
    const qsizetype lineEnd = bytes.indexOf('\n');
    QByteArray line = lineEnd < 0 ? bytes : bytes.left(lineEnd);
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

bool FindCrossReference(const QByteArray &line, const QString &key, QString &shortName)
{
    static const QByteArray marker("\0WPD\0", 5);
    const QByteArray wantedKey = key.toLatin1();
    auto fieldAt = [&line](qsizetype from, qsizetype &end) {
        end = line.indexOf('\0', from);
        if (end < 0)
            end = line.size();
        return line.mid(from, end - from);
    };
    // Each marker occurrence is followed by the short name up to a NUL, a run of NULs, and the
    // long name up to the next NUL or the line end. The first long name equal to the key, case
    // included, wins. The search resumes right after the marker, not after the fields.
    for (qsizetype at = line.indexOf(marker); at >= 0; at = line.indexOf(marker, at + marker.size())) {
        qsizetype end = 0;
        const QByteArray shortField = fieldAt(at + marker.size(), end);
        while (end < line.size() && line.at(end) == '\0')
            ++end;
        const QByteArray longField = fieldAt(end, end);
        if (longField == wantedKey) {
            shortName = QString::fromLatin1(shortField);
            return true;
        }
    }
    return false;
}

} // namespace zelt
