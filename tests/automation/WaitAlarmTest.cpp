// No silent wait: the rule of the wait alarm on the clock, as a table of what the cell does
// tick by tick.

#include "WaitAlarm.h"

#include <gtest/gtest.h>

using namespace zelt;

namespace {

// Every tick is a whole number of minutes after this fixed start, so the moments compared are
// exact.
const QDateTime Start(QDate(2026, 3, 2), QTime(22, 0));

// Builds a watched wait with a waiting text. The progress string is what the alarm compares
// between ticks, so changing it (for example from "7 12" to "3 12") counts as the cell moving.
CellWait Waiting(const QString &progress = QStringLiteral("7 12"), const QStringList &warnings = {})
{
    CellWait wait;
    wait.watched = true;
    wait.waitingFor = QStringLiteral("venter i stepp 7");
    wait.warnings = warnings;
    wait.progress = progress;
    return wait;
}

TEST(WaitAlarm, AlarmsAfterTheWaitAndRepeatsUntilTheCellMoves)
{
    struct Tick
    {
        int minute;
        CellWait wait;
        bool alarm;
        const char *why;
    };
    CellWait notWatched = Waiting();
    notWatched.watched = false;
    // busy has neither a waiting text nor warnings, so it never alarms. warningOnly has only
    // warnings and still alarms, 15 minutes after 112.
    CellWait busy = Waiting(QStringLiteral("3 12"));
    busy.waitingFor.clear();
    CellWait warningOnly = Waiting(QStringLiteral("3 12"), {QStringLiteral("Palettsystemet er ikke driftsklart")});
    warningOnly.waitingFor.clear();
    const Tick ticks[] = {
        {0, Waiting(), false, "the wait begins"},
        {14, Waiting(), false, "not yet 15 minutes"},
        {15, Waiting(), true, "15 minutes without movement"},
        {16, Waiting(), false, "once"},
        {74, Waiting(), false, "the repeat comes after 60 minutes"},
        {75, Waiting(), true, "repeated"},
        {80, Waiting(QStringLiteral("3 12")), false, "the cell moved: the count starts afresh"},
        {94, Waiting(QStringLiteral("3 12")), false, "14 minutes after the move"},
        {95, notWatched, false, "not watched: manual mode or a person at the PC"},
        {111, Waiting(QStringLiteral("3 12")), false, "watched again: counted from 95"},
        {112, busy, false, "busy with a job that has its own time-out"},
        {113, warningOnly, false, "a warning holds the cell: counted from 112"},
        {126, warningOnly, false, "14 minutes"},
        {127, warningOnly, true, "a warning alone is a wait"},
    };
    // Machine 7, alarm after 15 minutes without movement, then again every 60 minutes while the
    // cell stays still.
    WaitAlarm alarm(7, WaitAlarmSettings{15, 60});
    for (const Tick &tick : ticks) {
        SCOPED_TRACE(tick.why);
        // Observe gives the alarm text when an alarm is due at this moment, and an empty string
        // otherwise.
        const QString text = alarm.Observe(tick.wait, Start.addSecs(tick.minute * 60));
        EXPECT_EQ(!text.isEmpty(), tick.alarm) << text.toStdString();
    }
}

TEST(WaitAlarm, TheTextNamesTheMachineTheWaitAndTheWarnings)
{
    WaitAlarm alarm(7, WaitAlarmSettings{15, 60});
    const CellWait wait =
        Waiting(QStringLiteral("0 0"), {QStringLiteral("Maskin med feilmelding"), QStringLiteral("Siste feil")});
    // The first Observe starts the count, so 16 minutes later the text reports 16 min.
    alarm.Observe(wait, Start);
    EXPECT_EQ(alarm.Observe(wait, Start.addSecs(16 * 60)),
              QStringLiteral("M7: Cellen har stått stille i 16 min i automatisk kjøring - venter i stepp 7 - Advarsler: "
                             "Maskin med feilmelding, Siste feil"));
}

} // namespace
