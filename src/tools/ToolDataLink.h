#pragma once

#include "ZeltMag.h"

namespace zelt {

class TMaskinAutoForm;

// The automation form's tool data request as the tool needs window uses it: its job
// slot, the request telegram and the file the control delivered.
class AutoFormToolData : public ToolDataSource
{
public:
    explicit AutoFormToolData(TMaskinAutoForm &form) : m_form(form) {}

    int ToolDataState() const override;
    bool RequestToolData() override;
    QString ToolDataFile() const override;
    void SetToolDataIdle() override;

private:
    TMaskinAutoForm &m_form;
};

} // namespace zelt
