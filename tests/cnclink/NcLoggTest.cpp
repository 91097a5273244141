// The pure rules of the control's log file transfer: folder content files, the weekly
// schedule, the transfer table, received file names and the cross-reference file.

#include "NcLogg.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zelt {
namespace {

// Only the first line is dropped as a header; every other line becomes an entry, the folder line
// and the unparsable "odd line" included. Five lines give four entries, and only the FM and FN
// kinds count as files.
TEST(FolderContent, HeaderIsSkippedAndOnlyFilesCount)
{
    const QList<FolderEntry> entries = ParseFolderContent(
        {QStringLiteral("Name,Type,Size,Time"), QStringLiteral("SUB,DR,0,0"), QStringLiteral("A.MPF,FM,10,1"),
         QStringLiteral("B.MPF,FN,10,1"), QStringLiteral("odd line")});
    ASSERT_EQ(entries.size(), 4);
    EXPECT_FALSE(IsFileEntry(entries.at(0)));
    EXPECT_TRUE(IsFileEntry(entries.at(1)));
    EXPECT_TRUE(IsFileEntry(entries.at(2)));
    EXPECT_FALSE(IsFileEntry(entries.at(3)));
    EXPECT_EQ(entries.at(2).name, QStringLiteral("B.MPF"));
}

TEST(FolderContent, OnlyFoldersLeaveNoFileEntries)
{
    const QList<FolderEntry> entries =
        ParseFolderContent({QStringLiteral("header"), QStringLiteral("X,DR"), QStringLiteral("Y,DR")});
    // Folder lines still parse into entries, but none of them is a file.
    EXPECT_TRUE(std::none_of(entries.begin(), entries.end(), IsFileEntry));
}

TEST(FolderContent, ReadsAnyLineEnd)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dir.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The first line is skipped as a header whatever its line end, and LF or CR LF lines both
    // parse. The kind is the second comma-separated field. A file that cannot be read makes
    // ReadFolderContent return false.
    file.write("Name,Type\r\nA,FM,1\nB,FN,2\r\n");
    file.close();
    QList<FolderEntry> entries;
    ASSERT_TRUE(ReadFolderContent(path, entries));
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries.at(1).kind, QStringLiteral("FN"));
    EXPECT_FALSE(ReadFolderContent(dir.filePath(QStringLiteral("missing.txt")), entries));
}

TEST(FolderContent, LongNamesAndWildcardsAreSkipped)
{
    // 25 characters is the longest name kept; 26 is skipped. A '*' anywhere in the name also skips
    // the entry.
    EXPECT_FALSE(IsSkippedFolderEntry(QString(25, 'A')));
    EXPECT_TRUE(IsSkippedFolderEntry(QString(26, 'A')));
    EXPECT_TRUE(IsSkippedFolderEntry(QStringLiteral("A*.MPF")));
}

TEST(NameLists, MembershipIsByWholeNameInAnyCase)
{
    // Lists are comma separated with a trailing comma. Membership ignores case but must match the
    // whole name between commas.
    EXPECT_TRUE(ListContains(QStringLiteral("A.TXT,B.TXT,"), QStringLiteral("b.txt")));
    // A name inside a longer name is not a member.
    EXPECT_FALSE(ListContains(QStringLiteral("AA.TXT,"), QStringLiteral("A.TXT")));
    EXPECT_FALSE(ListContains(QString(), QStringLiteral("A.TXT")));
    // ListForLog drops only the trailing comma. ListNames yields no empty name for the piece after
    // that comma.
    EXPECT_EQ(ListForLog(QStringLiteral("A,B,")), QStringLiteral("A,B"));
    EXPECT_EQ(ListNames(QStringLiteral("A,B,")), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
}

TEST(NameLists, WantedFilesAreSplitByWhereTheyLie)
{
    const QList<FolderEntry> entries = {{QStringLiteral("M1.TXT"), QStringLiteral("FM")},
                                        {QStringLiteral("m2.txt"), QStringLiteral("FN")},
                                        {QStringLiteral("OTHER.TXT"), QStringLiteral("FM")},
                                        {QStringLiteral("M3.TXT"), QStringLiteral("DR")}};
    // Only wanted entries of a file kind are kept, each under its listed spelling: FM goes to
    // hdFiles, FN goes to ncFiles. M3.TXT is wanted but is a folder, and OTHER.TXT is not wanted.
    const LogFolderFiles files = SelectLogFiles(entries, QStringLiteral("M1.TXT,M2.TXT,M3.TXT,"));
    EXPECT_EQ(files.hdFiles, QStringLiteral("M1.TXT,"));
    EXPECT_EQ(files.ncFiles, QStringLiteral("m2.txt,"));
}

TEST(LogSchedule, ReadsWeekdayHourAndMinuteWithinLimits)
{
    struct Case
    {
        const char *text;
        int weekday, hour, minute;
    } cases[] = {{"71200", 7, 12, 0},  {"308030", 3, 8, 30}, {"x1200", 7, 12, 0},
                 {"9xx199", 7, 12, 59}, {"", 7, 12, 0},      {"025999", 1, 23, 59}};
    for (const Case &c : cases) {
        const LogSchedule schedule = ParseLogSchedule(QString::fromLatin1(c.text));
        EXPECT_EQ(schedule.weekday, c.weekday) << c.text;
        EXPECT_EQ(schedule.hour, c.hour) << c.text;
        EXPECT_EQ(schedule.minute, c.minute) << c.text;
    }
}

TEST(LogSchedule, NextTimeIsTheFirstScheduledTimeAfterTheLast)
{
    const LogSchedule sunday = ParseLogSchedule(QStringLiteral("71200"));
    // 2026-03-04 is a Wednesday.
    const QDateTime wednesday(QDate(2026, 3, 4), QTime(10, 0));
    // From a Wednesday at 10:00 the next time is that week's Sunday, four days later, at 12:00. A
    // start after the Sunday time, or exactly at it, moves to the following week, so the result is
    // always strictly later.
    EXPECT_EQ(NextLogTransferTime(sunday, wednesday), QDateTime(QDate(2026, 3, 8), QTime(12, 0)));
    const QDateTime sundayAfter(QDate(2026, 3, 8), QTime(13, 0));
    EXPECT_EQ(NextLogTransferTime(sunday, sundayAfter), QDateTime(QDate(2026, 3, 15), QTime(12, 0)));
    const QDateTime exactly(QDate(2026, 3, 8), QTime(12, 0));
    EXPECT_EQ(NextLogTransferTime(sunday, exactly), QDateTime(QDate(2026, 3, 15), QTime(12, 0)));
}

TEST(LogSchedule, LastTransferTimeFallsBack)
{
    const QDateTime now(QDate(2026, 3, 4), QTime(10, 30));
    // An empty text falls back to now itself. An unreadable text falls back to midnight fourteen
    // days before now. Readable text uses the "dd.MM.yyyy hh:mm:ss" form.
    EXPECT_EQ(ParseLastTransferTime(QString(), now), now);
    EXPECT_EQ(ParseLastTransferTime(QStringLiteral("not a date"), now), QDateTime(QDate(2026, 2, 18), QTime(0, 0)));
    EXPECT_EQ(ParseLastTransferTime(QStringLiteral("01.03.2026 12:00:00"), now),
              QDateTime(QDate(2026, 3, 1), QTime(12, 0)));
}

// Fields in order: control folder, wanted file, PC folder and transfer type.
LogTransferEntry Entry(const char *control, const char *file, const char *pc, const char *type)
{
    return {QString::fromLatin1(control), QString::fromLatin1(file), QString::fromLatin1(pc), QString::fromLatin1(type)};
}

TEST(LogTransferPlan, ConsecutiveEntriesOfOneFolderPairFormOneJob)
{
    const QList<LogTransferEntry> table = {Entry("\\A", "A1", "/pc/a", "3"), Entry("\\A", "A2", "/pc/a", "3"),
                                           Entry("\\B", "B1", "/pc/b", "2"), Entry("\\B", "B2", "/pc/c", "2"),
                                           Entry("\\W", "W1", "/pc/w", "1")};
    // Consecutive entries share a job only when both the control folder and the PC folder match.
    // A1 and A2 merge, while B1 and B2 split over different PC folders. With 0 and false, the type
    // "1" entry is left out and only comes in when the third argument is true. Passing 2 keeps
    // only type "2" entries.
    const QList<LogFolderJob> jobs = PlanLogTransfer(table, 0, false);
    ASSERT_EQ(jobs.size(), 3);
    EXPECT_EQ(jobs.at(0).controlFolder, QStringLiteral("\\A"));
    EXPECT_EQ(jobs.at(0).wanted, QStringLiteral("A1,A2,"));
    EXPECT_EQ(jobs.at(1).wanted, QStringLiteral("B1,"));
    EXPECT_EQ(jobs.at(2).pcFolder, QStringLiteral("/pc/c"));

    const QList<LogFolderJob> due = PlanLogTransfer(table, 0, true);
    ASSERT_EQ(due.size(), 4);
    EXPECT_EQ(due.at(3).wanted, QStringLiteral("W1,"));

    const QList<LogFolderJob> orders = PlanLogTransfer(table, 2, false);
    ASSERT_EQ(orders.size(), 2);
    EXPECT_EQ(orders.at(0).wanted, QStringLiteral("B1,"));
    EXPECT_EQ(orders.at(1).wanted, QStringLiteral("B2,"));
}

TEST(LogTransferPlan, TheTableEndsAtTheFirstEntryWithoutAFolder)
{
    // The entry with an empty control folder ends the table, so B1 after it is never planned.
    const QList<LogTransferEntry> table = {Entry("\\A", "A1", "/pc/a", "3"), Entry("", "X", "/pc/a", "3"),
                                           Entry("\\B", "B1", "/pc/b", "3")};
    const QList<LogFolderJob> jobs = PlanLogTransfer(table, 0, false);
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_EQ(jobs.at(0).wanted, QStringLiteral("A1,"));
}

TEST(ReceivedLogFiles, TimeStampGoesBeforeTheExtensionOrInFront)
{
    QTemporaryDir dir;
    const QDateTime now(QDate(2026, 3, 4), QTime(10, 5, 9));
    // The stamp is day, month, two-digit year, hour, minute and second. It goes after '_' in front
    // of the extension, or in front of the whole name when there is none. When that target already
    // exists, a '-' is added before the underscore.
    EXPECT_EQ(StampedLogTarget(dir.path(), QStringLiteral("M1.TXT"), now), dir.filePath(QStringLiteral("M1_040326100509.TXT")));
    EXPECT_EQ(StampedLogTarget(dir.path(), QStringLiteral("LOGG"), now), dir.filePath(QStringLiteral("_040326100509LOGG")));
    QFile(dir.filePath(QStringLiteral("M1_040326100509.TXT"))).open(QIODevice::WriteOnly);
    EXPECT_EQ(StampedLogTarget(dir.path(), QStringLiteral("M1.TXT"), now), dir.filePath(QStringLiteral("M1-_040326100509.TXT")));
}

TEST(CrossReference, TheFolderKeyFindsItsShortName)
{
    // sizeof minus one keeps the inner NULs but drops the closing one. After each NUL "WPD" NUL
    // comes a short name, then NULs, then the key it belongs to: W01 to MASKIN, W02 to ORDRE. A
    // short name is not a key, so looking up "W01" fails.
    static const char text[] = "DHINF\0WPD\0W01\0\0MASKIN\0WPD\0W02\0\0ORDRE\0";
    const QByteArray line(text, sizeof(text) - 1);
    QString shortName;
    EXPECT_EQ(CrossReferenceKey(QStringLiteral("\\LOG\\ORDRE.DIR")), QStringLiteral("ORDRE"));
    EXPECT_TRUE(FindCrossReference(line, QStringLiteral("ORDRE"), shortName));
    EXPECT_EQ(shortName, QStringLiteral("W02"));
    EXPECT_TRUE(FindCrossReference(line, QStringLiteral("MASKIN"), shortName));
    EXPECT_EQ(shortName, QStringLiteral("W01"));
    EXPECT_FALSE(FindCrossReference(line, QStringLiteral("W01"), shortName));
    EXPECT_FALSE(FindCrossReference(QByteArray("no markers"), QStringLiteral("ORDRE"), shortName));
}

} // namespace
} // namespace zelt
