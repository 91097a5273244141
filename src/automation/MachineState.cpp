/*
 * Maps the control's mode and status codes to the automation layer's machine states, and gives
 * each state its display text.
 */
#include "MachineState.h"

namespace zelt {

QString MachineStateText(int state)
{
    switch (state) {
    case MachineFailed: return QStringLiteral("Feilet");
    case MachineUnmannedIdle: return QStringLiteral("Ubemannet og ledig");
    case MachineUnmannedRunning: return QStringLiteral("Maskinerer ubemannet");
    // MachineManual and any unknown value both fall here.
    default: return QStringLiteral("Manuell modus");
    }
}

int MachineStateOf(int machineMode, int machineStatus)
{
    // Any other mode is manual whatever its status: mode 101 with status 2 gives
    // MachineUnmannedRunning, mode 100 with status 2 gives MachineManual.
    if (machineMode != 101 && machineMode != 201)
        return MachineManual;
    switch (machineStatus) {
    case 1: return MachineUnmannedIdle;
    case 2: return MachineUnmannedRunning;
    case 3: return MachineFailed;
    default: return MachineManual;
    }
}

} // namespace zelt
