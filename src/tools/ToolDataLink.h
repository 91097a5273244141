#pragma once
// ToolDataLink: the automation form's tool data request as the tool needs window uses it.
#include "ZeltMag.h"

namespace zelt {

class MachineAutomation;

// The machine automation's tool data request as the tool needs window uses it: its job
// slot, the request telegram and the file the control delivered.
class AutoFormToolData : public ToolDataSource
{
public:
    explicit AutoFormToolData(MachineAutomation &machine) : m_machine(machine) {}

    int ToolDataState() const override;
    bool RequestToolData() override;
    QString ToolDataFile() const override;
    void SetToolDataIdle() override;

private:
    MachineAutomation &m_machine;
};

} // namespace zelt
