#include "EngineStatus.h"

#include "CIMBUS_TLB.h"
#include "CellStatusReader.h"
#include "CimbusU4.h"
#include "Clock.h"
#include "Sequencer.h"
#include "OperatingMode.h"

namespace zelt {

EngineStatus::EngineStatus(Connection &connection, TTornellAutoForm &engine, const QString &name, QObject *parent)
    : CellStatusSource(parent), m_connection(connection), m_engine(engine), m_name(name)
{
    connect(&engine, &TMaskinAutoForm::CellChanged, this, &EngineStatus::Invalidate);
    connect(&engine, &TMaskinAutoForm::WarningsChanged, this, [this](const QStringList &lines, bool visible) {
        // A hidden list shows nothing on the page either, as in the main window.
        m_warningsSeen = true;
        m_warnings = visible ? lines : QStringList();
        Invalidate();
    });
    if (engine.CNC())
        connect(engine.CNC(), &TMachine::ConnectedChanged, this, &EngineStatus::Invalidate);
    if (engine.Mode())
        connect(engine.Mode(), &OperatingMode::ModeChanged, this, &EngineStatus::Invalidate);
}

void EngineStatus::Invalidate()
{
    m_stale = true;
    emit Changed();
}

CellStatus EngineStatus::Current()
{
    if (!m_stale && m_age.isValid() && m_age.elapsed() < MaxAgeMs)
        return m_cached;
    CellStatus status;
    status.name = m_name;
    CellStatusReader reader(m_connection, m_engine.MaskNo());
    if (!reader.Read(status, status.problem) && status.problem.isEmpty())
        status.problem = QStringLiteral("celledatabasen svarer ikke");
    if (const PalletSequencer *sequencer = m_engine.Sequencer()) {
        status.step = sequencer->Step();
        status.waitingFor = sequencer->WaitingText();
    }
    if (m_warningsSeen)
        status.warnings = m_warnings;
    status.machineState = m_engine.MachineStatusValue();
    if (const OperatingMode *mode = m_engine.Mode())
        status.mode = mode->Mode();
    if (m_engine.CNC())
        status.linkConnected = m_engine.CNC()->Connected();
    status.updated = AppClock().Now();
    m_cached = status;
    m_stale = false;
    m_age.start();
    return m_cached;
}

} // namespace zelt
