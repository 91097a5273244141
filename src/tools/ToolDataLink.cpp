#include "ToolDataLink.h"

#include "CimbusU1.h"
#include "Telegram.h"

namespace zelt {

int AutoFormToolData::ToolDataState() const
{
    return m_form.JobState(TMaskinForm::Job::ToolData);
}

bool AutoFormToolData::RequestToolData()
{
    return m_form.RequestToolData();
}

QString AutoFormToolData::ToolDataFile() const
{
    return m_form.ToolDataFile();
}

void AutoFormToolData::SetToolDataIdle()
{
    m_form.SetJobState(TMaskinForm::Job::ToolData, JobInactive);
}

} // namespace zelt
