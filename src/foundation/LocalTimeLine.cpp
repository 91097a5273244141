/*
 * Turns local wall-clock readings into seconds on a steady scale. WallClockSeconds counts a date
 * and time from 1970-01-01 as if every day had 86400 seconds. LocalTimeLine records the system
 * zone's UTC offsets over a range, each keyed by the wall reading at which it starts, and Steady
 * subtracts the offset in force at a reading.
 */
#include "LocalTimeLine.h"

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <limits>

namespace zelt {

namespace {

// The Julian day of 1970-01-01.
constexpr qint64 EpochJulianDay = 2440588;
constexpr qint64 SecondsPerDay = 86400;

} // namespace

qint64 WallClockSeconds(const QDate &date, const QTime &time)
{
    // Milliseconds are dropped; 1970-01-02 00:00:30 gives 86430.
    return (date.toJulianDay() - EpochJulianDay) * SecondsPerDay + time.msecsSinceStartOfDay() / 1000;
}

qint64 WallClockSeconds(const QDateTime &local)
{
    return WallClockSeconds(local.date(), local.time());
}

LocalTimeLine::LocalTimeLine(const QDateTime &from, const QDateTime &until)
{
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const QDateTime first = from.addDays(-1);
    // The first entry has the lowest possible key, so every reading finds an offset; it is the
    // zone's offset one day before the range, to cover readings near its start.
    m_offsets.push_back({std::numeric_limits<qint64>::min(), zone.offsetFromUtc(first)});
    if (!zone.hasTransitions())
        return;
    for (const QTimeZone::OffsetData &change : zone.transitions(first, until.addDays(1))) {
        const qint64 atUtc = change.atUtc.toSecsSinceEpoch();
        // An entry's key is the wall reading at the change: a change to an offset of 7200 at UTC
        // second 1000 is keyed 8200.
        m_offsets.push_back({atUtc + change.offsetFromUtc, change.offsetFromUtc});
    }
}

qint64 LocalTimeLine::Steady(qint64 wallSeconds) const
{
    // The last offset whose first reading is not after the given one.
    const auto after = std::upper_bound(m_offsets.begin(), m_offsets.end(), wallSeconds,
                                        [](qint64 wall, const Offset &offset) { return wall < offset.fromWall; });
    // upper_bound gives the first entry after the reading, and the entry before it is the offset
    // in force; it always exists because of the first key. When clocks go back, a reading that
    // occurs twice takes the later offset.
    return wallSeconds - std::prev(after)->seconds;
}

} // namespace zelt
