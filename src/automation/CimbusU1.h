#pragma once
// CimbusU1: the machine automation window TMaskinAutoForm: machine state and pallet alarm.
#include "CimbusU.h"

class QPushButton;

namespace zelt {

class MachineAutomation;

// The automation window over the machine automation engine (MachineAutomation): the
// communication window with the machine state in its caption, the log heading turned
// into an alarm while the pallets are not synchronised, and "Oppdater paletter" in the
// place of "Feilkoder".
class TMaskinAutoForm : public TMaskinForm
{
    Q_OBJECT

public:
    explicit TMaskinAutoForm(MachineAutomation &machine, QWidget *parent = nullptr);
    ~TMaskinAutoForm() override;

    MachineAutomation &Machine() const { return m_machine; }

protected:
    QPushButton *OppdaterPaletter() const { return m_oppdaterPaletter; }

private:
    void ShowHeadingAlarm(bool on, const QString &text);

    MachineAutomation &m_machine;
    QPushButton *m_oppdaterPaletter = nullptr;
};

} // namespace zelt
