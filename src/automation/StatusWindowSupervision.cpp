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

} // namespace zelt
