#pragma once
// NcLogg: the control's log and folder content files.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace zelt {

// One line of a folder content file the control writes: an entry name and its kind
// ("FN" a file in the NC, "FM" a file only on the hard disk, "DR" a folder, ...).
struct FolderEntry
{
    QString name;
    QString kind;
};

// The entries of a folder content file; the first line is a header and is skipped.
QList<FolderEntry> ParseFolderContent(const QStringList &lines);
// The entries of a folder content file's text (CR LF, LF or CR end a line).
QList<FolderEntry> ParseFolderContentText(const QString &text);
// Reads and parses a folder content file; false when it cannot be read.
bool ReadFolderContent(const QString &path, QList<FolderEntry> &entries);
// Only files count as entries of a folder: kinds "FM" and "FN".
bool IsFileEntry(const FolderEntry &entry);

// A program folder entry the supervisor must not delete: a long name or a wildcard.
bool IsSkippedFolderEntry(const QString &name);

// Lists of names in the form "A,B,C," (every name followed by a comma).
QString ListForLog(const QString &list);
QStringList ListNames(const QString &list);
// True when the name, in upper case and enclosed in commas, is one of the list's names.
bool ListContains(const QString &list, const QString &name);

// The wanted files of a log folder split by where they lie: in the NC ("FN") or only on
// the hard disk ("FM").
struct LogFolderFiles
{
    QString ncFiles;
    QString hdFiles;
};
LogFolderFiles SelectLogFiles(const QList<FolderEntry> &entries, const QString &wanted);

// The weekly time of the machine data transfer, from "DHH?MM": weekday 1 (Monday) to 7,
// hour and minute.
struct LogSchedule
{
    int weekday = 7;
    int hour = 12;
    int minute = 0;
};
LogSchedule ParseLogSchedule(const QString &text);
// The first scheduled time after the last scheduled transfer.
QDateTime NextLogTransferTime(const LogSchedule &schedule, const QDateTime &last);
// The stored time of the last scheduled transfer: now when none is stored, two weeks
// back (at midnight) when the stored text cannot be read.
QDateTime ParseLastTransferTime(const QString &text, const QDateTime &now);

// One entry of the transfer table of section Logging.
struct LogTransferEntry
{
    QString controlFolder;
    QString fileName;
    QString pcFolder;
    QString fileType;
};

// One folder pair to fetch, with its wanted names as a list.
struct LogFolderJob
{
    QString pcFolder;
    QString controlFolder;
    QString wanted;
};

// Groups the table into folder jobs for a transfer of the given type: type 0 takes the
// machine data files only when the schedule is due, types 1 and 2 take the files of
// that type. Consecutive entries with the same folder pair form one job. The table ends
// before the first entry with an empty folder.
QList<LogFolderJob> PlanLogTransfer(const QList<LogTransferEntry> &table, int type, bool scheduleDue);

// A received log file's name with "_" and the time stamp before its last "." (in front
// when it has none), and "-" added at the same place while a file of that name exists
// in the folder.
QString StampedLogTarget(const QString &folder, const QString &fileName, const QDateTime &now);

// The name a control folder has in the cross-reference file: its file name without
// extension.
QString CrossReferenceKey(const QString &controlFolder);
// The first line of the cross-reference file, without its line end.
QByteArray CrossReferenceFirstLine(const QByteArray &bytes);
// Scans the first line of the cross-reference file for the folder's entry; true with the
// short name when found.
bool FindCrossReference(const QByteArray &line, const QString &key, QString &shortName);

} // namespace zelt
