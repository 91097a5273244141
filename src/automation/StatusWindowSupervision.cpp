#include "StatusWindowSupervision.h"

#include "SupvMask.h"
#include "ZeltCtrl.h"

namespace zelt {

void StatusWindowSupervision::AddOperatingMessage(bool error, const QString &text)
{
    m_statusWindow.AddOperatingMessage(error, text);
}

void StatusWindowSupervision::StartRunningPeriod(const QString &detail)
{
    if (m_controlFrame)
        m_controlFrame->StartRunningPeriod(detail);
}

void StatusWindowSupervision::SendAlarm(const QString &text)
{
    m_statusWindow.SendAlarm(text);
}

void StatusWindowSupervision::RecordSystemStop(const QString &text, const QDateTime &at)
{
    // The control frame no longer follows the mode: the switch to manual running that
    // ends the run would open a period after the end's time.
    if (m_controlFrame)
        m_controlFrame->SetOperatingMode(nullptr);
    m_statusWindow.RecordSystemStop(text, at);
}

} // namespace zelt
