/*
 * Answers the CellAutomation calls that mean something without a pallet system by forwarding them
 * to the machine communication window: showing it, the station, the last telegram time and log
 * lines. Heading alarms and operating messages become plain log lines, and every manual pallet
 * move is refused.
 */
#include "AutoCell.h"

#include "CimbusU.h"

namespace zelt {

void MaskinFormCell::ShowWindow()
{
    m_form.show();
    m_form.raise();
}

void MaskinFormCell::Start(TZeltCtrlFrame *)
{
    // The communication window connects the link when it is first shown.
    m_form.show();
}

void MaskinFormCell::SetMachineStation(int station)
{
    m_form.SetMachineStation(station);
}

QDateTime MaskinFormCell::LastTelegramTime() const
{
    return m_form.LastTelegramTime();
}

void MaskinFormCell::AddLogLine(const QString &text)
{
    m_form.AddLogLine(text);
}

// The on/off flag is not used, so switching an alarm on and switching it off both log its text.
void MaskinFormCell::ShowHeadingAlarm(bool, const QString &text)
{
    m_form.AddLogLine(text);
}

void MaskinFormCell::ReportOperatingMessage(bool, const QString &text)
{
    m_form.AddLogLine(text);
}

MoveOutcome MaskinFormCell::ManualPalletMove(int, int, int)
{
    // The refusal text points the operator at the event log behind the Cimbus button.
    return {false, QStringLiteral("Palettransport feilet, trykk på Cimbus-knappen for hendelselogg")};
}

} // namespace zelt
