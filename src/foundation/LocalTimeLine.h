#pragma once
// LocalTimeLine: local wall-clock readings as seconds, and the time that really passed between them.
#include <QtGlobal>

#include <vector>

class QDate;
class QDateTime;
class QTime;

namespace zelt {

// The seconds of a wall-clock reading since 1970-01-01 00:00, the time zone left out: plain
// arithmetic on the date and the time, the same as the database's
// SqlDialect::WallClockSeconds, so that many periods compare as integers.
qint64 WallClockSeconds(const QDate &date, const QTime &time);
qint64 WallClockSeconds(const QDateTime &local);

// The offsets of the local time zone over a range, looked up once: turns wall-clock seconds
// into seconds on one steady line, so that a period across a change to or from summer time
// counts the time that really passed (an hour less or more than its readings say).
class LocalTimeLine
{
public:
    // The zone's changes from a day before `from` to a day after `until`.
    LocalTimeLine(const QDateTime &from, const QDateTime &until);

    // The wall-clock seconds as UTC seconds. A reading inside the hour that is skipped
    // in spring, or repeated in autumn, takes the offset in force after the change.
    qint64 Steady(qint64 wallSeconds) const;

    // The seconds that passed from one reading to the other.
    qint64 Elapsed(qint64 fromWall, qint64 untilWall) const { return Steady(untilWall) - Steady(fromWall); }

private:
    struct Offset
    {
        qint64 fromWall;    // the first wall-clock reading it applies to
        int seconds;        // ahead of UTC
    };
    std::vector<Offset> m_offsets;   // by fromWall; the first applies before all others
};

} // namespace zelt
