/*
 * Builds a supervisor without windows around the cell engine. The constructor sends the machine
 * link's log lines and important messages to standard output, passes the unattended operator's
 * answers into the link's log, and hooks the operating message log up to the command, alarm
 * sending, stop cause registration and the link's own log. It then registers itself as the
 * engine's supervision, and the destructor withdraws that. Start runs the cell's start-up and can
 * then choose automatic running. Mode changes are recorded as periods of the machine state log
 * until a system stop turns that off.
 */
#include "HeadlessCell.h"

#include "BufferDB.h"
#include "CellEngine.h"
#include "CellRules.h"
#include "DBUtil.h"
#include "MachineAutomation.h"
#include "MachineLink.h"
#include "MaskTid.h"
#include "OperatingMessageLog.h"
#include "PalettDB.h"
#include "StopCause.h"
#include "Unattended.h"

#include <cstdio>

namespace zelt {

HeadlessCell::HeadlessCell(UnattendedOperator *unattended)
    : m_engine(std::make_unique<CellEngine>()), m_cell(CurrentCellSettings()),
      m_command(NewCommand(m_engine->Database().InternBase)),
      m_messages(std::make_unique<OperatingMessageLog>(m_engine->Mode())), m_alarmSettings(ReadAlarmSettings())
{
    MachineLink &link = m_engine->Link();
    connect(&link, &MachineLink::LogLineAdded, this, [this](const QString &line) {
        // The flag is true only during the AddLogLine call in the PromptAnswered handler, so a
        // LogLineAdded raised inside that call is not printed a second time.
        if (!m_relayingPrompt)
            Print(line);
    });
    connect(&link, &MachineLink::ImportantMessage, this, &HeadlessCell::Print);
    if (unattended) {
        // The link is captured by reference; it belongs to m_engine, which this object owns.
        connect(unattended, &UnattendedOperator::PromptAnswered, this, [this, &link](const QString &line) {
            m_relayingPrompt = true;
            link.AddLogLine(line);
            m_relayingPrompt = false;
        });
    }
    m_messages->SetCommand(m_command.get());
    m_messages->SetAlarmSending([this](const QString &subject) { return zelt::SendAlarm(m_alarmSettings, subject); });
    m_messages->SetStopCauseRegistration([](int machine, const QString &message, const QDateTime &stopTime) {
        AskStopCause(machine, message, stopTime);
    });
    connect(m_messages.get(), &OperatingMessageLog::LineAdded, this,
            [this](const QString &line) { Print(QStringLiteral("Driftsmelding: ") + line); });
    connect(m_messages.get(), &OperatingMessageLog::StatusLogLine, &link, &MachineLink::AppendLogLine);
    connect(&m_engine->Mode(), &OperatingMode::ModeChanged, this, &HeadlessCell::FollowMode);
    m_engine->SetSupervision(this);
}

HeadlessCell::~HeadlessCell()
{
    // The engine is destroyed after this body runs, and the message log before the engine, so the
    // engine must stop calling back into this object first.
    m_engine->SetSupervision(nullptr);
}

const QStringList &HeadlessCell::OperatingMessages() const
{
    return m_messages->Lines();
}

void HeadlessCell::Start(bool automatic)
{
    // Prepare runs before the CellStart is built, and the cell rows exist before the pallets are
    // synchronised; the rules start only after that.
    CellStart::Prepare(m_engine->Database(), *m_command, m_cell);
    CellStart start(*m_engine, m_cell);
    start.Open(*m_command);
    m_engine->Rules().EnsureCellRows();
    start.SynchronisePallets();
    m_engine->Rules().Start();
    // Automatic running is chosen only when the machine reports its pallets agree with the
    // database; otherwise the mode is left as it is.
    if (automatic && m_engine->Machine().PalletsSynchronized())
        ChooseAutomatic();
}

// As the operator's choice of automatic running: a pallet in the machine that is not
// ready for machining is asked about first.
void HeadlessCell::ChooseAutomatic()
{
    auto stations = OpenBufferQuery(m_engine->Database().InternBase, false);
    auto pallets = OpenPalletQuery(false, m_engine->Database().InternBase);
    StationContent spindle;
    // Status 1: the pallet's part is ready for machining.
    const bool notReady =
        ReadShownStation(*stations, *pallets, m_cell.Station(1), spindle) && spindle.palett > 0 && spindle.status != PalletReady;
    OperatingMode &mode = m_engine->Mode();
    // For example, pallet 7 at station 1 with a status other than ready, in a mode that allows
    // questions: a refused confirmation chooses manual, and an accepted one chooses automatic.
    if (notReady && !mode.NoQuestion() && !ConfirmAutomaticWithPalletNotReady()) {
        mode.Choose(ModeManual);
        return;
    }
    mode.Choose(ModeAutomatic);
}

void HeadlessCell::EndBySystem(const QString &signalName, const QDateTime &at)
{
    m_engine->EndBySystem(signalName, at);
}

void HeadlessCell::FollowMode(SupervisorMode mode)
{
    // m_recordedMode starts at ModeManual, so a first change to manual records nothing; after
    // RecordSystemStop no further period is recorded.
    if (!m_followsMode || mode == m_recordedMode)
        return;
    m_recordedMode = mode;
    RecordOperatingState(m_cell.machineNumber, QString::fromUtf8(DriftsstatusIDrift), SupervisorModeTexts().value(mode),
                         QString());
}

void HeadlessCell::AddOperatingMessage(bool error, const QString &text)
{
    m_messages->Add(error, text);
}

void HeadlessCell::StartRunningPeriod(const QString &detail)
{
    RecordOperatingState(m_cell.machineNumber, QString::fromUtf8(DriftsstatusIDrift), m_engine->Mode().Text(), detail);
}

void HeadlessCell::SendAlarm(const QString &text)
{
    m_messages->SendAlarm(text);
}

void HeadlessCell::RecordSystemStop(const QString &text, const QDateTime &at)
{
    // Following stops before the stop is recorded, so mode changes that the stop causes add no
    // period.
    m_followsMode = false;
    m_messages->RecordSystemStop(text, at);
}

// Standard output is the journal of a service: each line as it comes.
void HeadlessCell::Print(const QString &line) const
{
    std::printf("%s\n", line.toUtf8().constData());
    // Flushed for each line, so output shows at once even when standard output is a pipe or a
    // file.
    std::fflush(stdout);
}

} // namespace zelt
