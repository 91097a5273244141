/*
 * Holds the supervisor's operating mode and writes every setting of it through Store. Store
 * updates the machine's Maskiner row, clearing ToolsOK and SnartFerdig, logs a timed status line
 * and announces real changes. The public transitions differ only in which current modes they act
 * on: Choose always stores, FinishModeChange completes only the matching transition,
 * SwitchToAutomatic acts only from manual, and SwitchToManual acts only outside it. Mode texts
 * come from a fixed list indexed by the enum value.
 */
#include "OperatingMode.h"

#include "Clock.h"
#include "DBUtil.h"
#include "Operator.h"

#include <QDateTime>

namespace zelt {

const QStringList &SupervisorModeTexts()
{
    // The order must match the enum values 0 to 3, since Text indexes this list by mode.
    static const QStringList texts = {QStringLiteral("Manuell kjøring"), QStringLiteral("Automatisk kjøring"),
                                      QStringLiteral("Manuell -> Automatisk"), QStringLiteral("Automatisk -> Manuell")};
    return texts;
}

bool ConfirmAutomaticWithPalletNotReady(QWidget *owner)
{
    return AskOperator(QStringLiteral("Oppstart"),
                       QStringLiteral("Paletten som står i maskinen er ikke maskineringsklar og kan bli kjørt ut.\n"
                                      "Korriger status på paletten hvis dette er feil.\n"
                                      "Fortsette med å sette systemet i Automatisk modus?"),
                       MbYesNo | MbIconQuestion, owner) == IdYes;
}

QString StoreModeSql(int machine, int mode)
{
    return QStringLiteral("Update Maskiner Set Modus = %1, ToolsOK = 0, SnartFerdig = 0 Where MaskNo = %2").arg(mode).arg(machine);
}

OperatingMode::OperatingMode(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("OperatingMode"));
}

QString OperatingMode::Text() const
{
    // QStringList::value gives an empty string for an index outside the list instead of failing.
    return SupervisorModeTexts().value(m_mode);
}

bool OperatingMode::IsAutomaticMode(bool includeChange) const
{
    // Automatisk -> Manuell still counts as automatic until the change is finished; Manuell ->
    // Automatisk counts only with includeChange.
    return m_mode == ModeAutomatic || m_mode == ModeAutomaticToManual || (includeChange && m_mode == ModeManualToAutomatic);
}

void OperatingMode::Choose(SupervisorMode mode)
{
    // An unchanged mode is still written and logged, clearing ToolsOK again, but ModeChanged is
    // not emitted.
    Store(mode);
}

void OperatingMode::FinishModeChange(bool toAutomatic)
{
    // A finish that does not match the current transition, such as toAutomatic while in
    // ModeAutomaticToManual, leaves the mode as it is.
    if (toAutomatic && m_mode == ModeManualToAutomatic)
        Store(ModeAutomatic);
    else if (!toAutomatic && m_mode == ModeAutomaticToManual)
        Store(ModeManual);
}

void OperatingMode::SwitchToAutomatic()
{
    // From either transition mode this does nothing.
    if (m_mode == ModeManual)
        Store(ModeAutomatic);
}

void OperatingMode::SwitchToManual()
{
    if (m_mode != ModeManual)
        Store(ModeManual);
}

Command *OperatingMode::StatementCommand() const
{
    if (m_command)
        return m_command;
    return DBModule() ? &DBModule()->Command : nullptr;
}

// A stored mode clears ToolsOK and SnartFerdig, so that a change of mode always fetches
// fresh tool data before the next pallet.
void OperatingMode::Store(SupervisorMode mode)
{
    // Asserts only in debug builds.
    Q_ASSERT(mode >= ModeManual && mode <= ModeAutomaticToManual);
    const bool changed = mode != m_mode;
    m_mode = mode;
    Command *command = StatementCommand();
    // Until the start-up sets a machine number, or without a command, the mode is still held,
    // logged and announced, but no row is written.
    if (m_machine != MachineNotSet && command)
        ExecuteCommand(*command, StoreModeSql(m_machine, m_mode));
    // Logged on every Store, changed or not.
    emit StatusLogLine(AppClock().Now().toString(QStringLiteral("hh:mm:ss")) + QStringLiteral(" ZELT modus endret til ") + Text());
    if (changed)
        emit ModeChanged(m_mode);
}

} // namespace zelt
