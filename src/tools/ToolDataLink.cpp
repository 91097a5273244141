/*
 * Forwards the window's tool data calls: state and idling go to the link's ToolData job slot,
 * while the request and the file go to the automation.
 */
#include "ToolDataLink.h"

#include "MachineAutomation.h"
#include "Telegram.h"

namespace zelt {

int AutoFormToolData::ToolDataState() const
{
    return m_machine.Link().JobState(MachineLink::Job::ToolData);
}

bool AutoFormToolData::RequestToolData()
{
    return m_machine.RequestToolData();
}

QString AutoFormToolData::ToolDataFile() const
{
    return m_machine.ToolDataFile();
}

void AutoFormToolData::SetToolDataIdle()
{
    m_machine.Link().SetJobState(MachineLink::Job::ToolData, JobInactive);
}

} // namespace zelt
