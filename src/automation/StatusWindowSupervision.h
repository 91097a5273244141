#pragma once
// StatusWindowSupervision: the machine status window and the control frame as the automation's supervision.
#include "Supervision.h"

namespace zelt {

class TMaskinStatusForm;
class TZeltCtrlFrame;

// The supervision of the supervisor with windows: the machine status window takes the
// operating messages, the main window's control frame keeps the running periods.
class StatusWindowSupervision : public Supervision
{
public:
    explicit StatusWindowSupervision(TMaskinStatusForm &statusWindow, TZeltCtrlFrame *controlFrame = nullptr)
        : m_statusWindow(statusWindow), m_controlFrame(controlFrame)
    {
    }

    void AddOperatingMessage(bool error, const QString &text) override;
    void StartRunningPeriod(const QString &detail) override;
    void SendAlarm(const QString &text) override;
    void RecordSystemStop(const QString &text, const QDateTime &at) override;

private:
    TMaskinStatusForm &m_statusWindow;
    TZeltCtrlFrame *m_controlFrame = nullptr;
};

} // namespace zelt
