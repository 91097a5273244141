/*
 * Decides on each sequencer tick whether a stand-still alarm is due. Observe restarts the count
 * when the cell is unwatched or idle, when its progress text changed, or when no count has started
 * yet. Otherwise it returns the alarm text once the due time has passed and moves the next due
 * time on by the repeat interval.
 */
#include "WaitAlarm.h"

namespace zelt {

QString WaitAlarm::Observe(const CellWait &wait, const QDateTime &now)
{
    const bool waiting = !wait.waitingFor.isEmpty() || !wait.warnings.isEmpty();
    if (!wait.watched || !waiting || wait.progress != m_progress || !m_still.isValid()) {
        m_progress = wait.progress;
        m_still = now;
        m_nextAlarm = now.addSecs(qint64(m_settings.afterMinutes) * 60);
        return QString();
    }
    if (now < m_nextAlarm)
        return QString();
    m_nextAlarm = now.addSecs(qint64(m_settings.repeatMinutes) * 60);
    return AlarmText(wait, now);
}

QString WaitAlarm::AlarmText(const CellWait &wait, const QDateTime &now) const
{
    // Minutes are whole and rounded down: a cell still for 15 min 59 s reads as 15.
    QString text = QStringLiteral("M%1: Cellen har stått stille i %2 min i automatisk kjøring")
                       .arg(m_machine)
                       .arg(m_still.secsTo(now) / 60);
    if (!wait.waitingFor.isEmpty())
        text += QStringLiteral(" - ") + wait.waitingFor;
    if (!wait.warnings.isEmpty())
        text += QStringLiteral(" - Advarsler: ") + wait.warnings.join(QStringLiteral(", "));
    return text;
}

} // namespace zelt
