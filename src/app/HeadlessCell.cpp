/*
 * Runs the cell engine without any window. The constructor sends the link's log lines to standard
 * output, feeds the unattended operator's answers and the operating mode's status lines into the
 * link's log, and registers this object as the engine's supervision; the destructor withdraws that
 * registration. Start opens the link, lines the pallets up with the control, and chooses automatic
 * running only when it was asked for and the pallets agree. StartHeadlessCell puts Start off until
 * the event loop runs.
 */
#include "HeadlessCell.h"

#include "CellAutomation.h"
#include "CellEngine.h"
#include "CellSettings.h"
#include "CellStart.h"
#include "MachineAutomation.h"
#include "MachineLink.h"
#include "MaskTid.h"
#include "OperatingMode.h"
#include "RunMode.h"
#include "Unattended.h"

#include <QTimer>

#include <cstdio>

namespace zelt {

namespace {

// Standard output is the journal of a service: every log line as it is written.
void PrintLogLine(const QString &line)
{
    std::fprintf(stdout, "%s\n", line.toLocal8Bit().constData());
    // Flushed on every line so the journal shows each line as it is written, not when the buffer
    // fills.
    std::fflush(stdout);
}

} // namespace

HeadlessCell::HeadlessCell(UnattendedOperator &unattended)
    : m_engine(std::make_unique<CellEngine>())
{
    MachineLink &link = m_engine->Link();
    QObject::connect(&link, &MachineLink::LogLineAdded, &link, &PrintLogLine);
    // The unattended operator's answers land in the same log as everything else.
    QObject::connect(&unattended, &UnattendedOperator::PromptAnswered, &link, &MachineLink::AddLogLine);
    QObject::connect(&m_engine->Mode(), &OperatingMode::StatusLogLine, &link, &MachineLink::AppendLogLine);
    // The engine calls back into AddOperatingMessage and StartRunningPeriod from here on; the
    // destructor clears the registration so it never reaches a destroyed cell.
    m_engine->SetSupervision(this);
}

HeadlessCell::~HeadlessCell()
{
    m_engine->SetSupervision(nullptr);
}

void HeadlessCell::AddOperatingMessage(bool error, const QString &text)
{
    m_engine->Link().AddLogLine(text);
    // Every message is logged, but only an error while the mode reports automatic running
    // (IsAutomaticMode(true)) switches to manual.
    if (error && m_engine->Mode().IsAutomaticMode(true))
        m_engine->Mode().SwitchToManual();
}

void HeadlessCell::StartRunningPeriod(const QString &detail)
{
    RecordOperatingState(CurrentCellSettings().machineNumber, QString::fromUtf8(DriftsstatusIDrift),
                         m_engine->Mode().Text(), detail);
}

// The start-up of the main window's show handler, without the window: the link opened,
// the pallets lined up with the control, and automatic running when asked for.
void HeadlessCell::Start()
{
    m_engine->Open();
    const CellSettings &cell = CurrentCellSettings();
    CheckCellSettings(cell);
    const PalletReconciliation reconciliation = ReconcilePallets(m_engine->Cell(), m_engine->Database(), cell);
    // Only the InLine and TakenFromControl outcomes count as synchronised; any other leaves the
    // pallets unsynchronised, so the automatic choice below is skipped.
    m_engine->Machine().SetPalletsSynchronized(reconciliation == PalletReconciliation::InLine
                                               || reconciliation == PalletReconciliation::TakenFromControl);
    if (StartOptions().automatic && m_engine->Machine().PalletsSynchronized())
        m_engine->Mode().Choose(ModeAutomatic);
}

std::unique_ptr<HeadlessCell> StartHeadlessCell(UnattendedOperator &unattended)
{
    auto cell = std::make_unique<HeadlessCell>(unattended);
    // A zero-delay single shot runs Start once exec has begun. The raw pointer stays valid only
    // while the caller holds the returned cell.
    QTimer::singleShot(0, [started = cell.get()] { started->Start(); });
    return cell;
}

} // namespace zelt
