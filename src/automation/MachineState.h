#pragma once
// MachineState: the machine states of the automation layer and their texts.
#include <QString>

namespace zelt {

// Machine states of the automation layer, derived from the control's mode and status.
enum AutomationMachineState : int {
    MachineManual = 0,           // "Manuell modus"
    MachineFailed = 1,           // "Feilet"
    MachineUnmannedIdle = 2,     // "Ubemannet og ledig"
    MachineUnmannedRunning = 3,  // "Maskinerer ubemannet"
};

// The text of a machine state.
QString MachineStateText(int state);

// The machine state that a control mode and status give: only the unmanned modes 101
// and 201 give more than manual.
int MachineStateOf(int machineMode, int machineStatus);

} // namespace zelt
