#pragma once
// WaitAlarm: the alarm of a cell that stands still in unattended automatic running.
#include "CellSettings.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace zelt {

// The cell as one tick of the sequencer leaves it.
struct CellWait
{
    // Automatic running without a person at the PC: only then is a wait alarmed.
    bool watched = false;
    // What the cell waits for ("Venter på ..."); empty when it is busy with a job that has
    // a time-out of its own.
    QString waitingFor;
    // The cell warning list.
    QStringList warnings;
    // What shows movement: a pallet moved or a cycle ended changes it.
    QString progress;
};

// No silent wait: a watched cell that has not moved for the set minutes while it waits or
// holds a warning raises an alarm that names the wait and the warnings, again every repeat
// interval until it moves. Any movement, and any time it is not watched, starts the count
// afresh.
class WaitAlarm
{
public:
    WaitAlarm(int machine, const WaitAlarmSettings &settings) : m_machine(machine), m_settings(settings) {}

    // The alarm's text when one is due at this moment, else empty.
    QString Observe(const CellWait &wait, const QDateTime &now);

private:
    QString AlarmText(const CellWait &wait, const QDateTime &now) const;

    int m_machine = 0;
    WaitAlarmSettings m_settings;
    QString m_progress;
    QDateTime m_still;      // since when the cell stands still
    QDateTime m_nextAlarm;  // invalid while no alarm is due
};

} // namespace zelt
