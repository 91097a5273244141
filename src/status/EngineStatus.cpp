/*
 * Serves the running cell's status by merging a cached database read with facts taken live from
 * the engine on each Current call. Signals from the cell, machine, mode and link are passed on as
 * Changed; cell and machine changes also mark the cache stale, so the next request rereads it once
 * MinReadIntervalMs has passed. The warning list comes from WarningsChanged and replaces the
 * database's list once the first signal has arrived.
 */
#include "EngineStatus.h"

#include "CIMBUS_TLB.h"
#include "CellAutomation.h"
#include "CellEngine.h"
#include "CellStatusReader.h"
#include "Clock.h"
#include "DBUtil.h"
#include "MachineAutomation.h"
#include "MachineLink.h"
#include "OperatingMode.h"
#include "Sequencer.h"

namespace zelt {

EngineStatus::EngineStatus(CellEngine &engine, const QString &name, QObject *parent)
    : CellStatusSource(parent), m_engine(engine), m_name(name)
{
    connect(&engine.Cell(), &CellAutomation::CellChanged, this, &EngineStatus::MarkChanged);
    connect(&engine.Machine(), &MachineAutomation::CellChanged, this, &EngineStatus::MarkChanged);
    connect(&engine.Cell(), &CellAutomation::WarningsChanged, this, [this](const QStringList &lines, bool visible) {
        // A hidden list shows nothing on the page either, as in the main window.
        m_warningsKnown = true;
        m_warnings = visible ? lines : QStringList();
        emit Changed();
    });
    connect(&engine.Mode(), &OperatingMode::ModeChanged, this, &EngineStatus::Changed);
    // Only a CNC that exists at construction is watched for link changes.
    if (TMachine *cnc = engine.Link().CNC())
        connect(cnc, &TMachine::ConnectedChanged, this, &EngineStatus::Changed);
}

CellStatus EngineStatus::Current()
{
    if (DatabaseReadDue())
        ReadDatabase();
    // A copy, so laying the engine facts over it leaves the cache as read.
    CellStatus status = m_fromDatabase;
    LayEngineFactsOver(status);
    status.updated = AppClock().Now();
    return status;
}

void EngineStatus::MarkChanged()
{
    m_changed = true;
    emit Changed();
}

bool EngineStatus::DatabaseReadDue() const
{
    if (!m_readAt.isValid())
        return true;
    // 300 ms after a read, a reported change makes the next call reread; without one, the cache is
    // used until 1000 ms.
    const qint64 age = m_readAt.msecsTo(AppClock().Now());
    // A clock set back counts as a read long ago.
    if (age < 0)
        return true;
    return age >= MaxAgeMs || (m_changed && age >= MinReadIntervalMs);
}

void EngineStatus::ReadDatabase()
{
    CellStatus status;
    status.name = m_name;
    CellStatusReader reader(m_engine.Database().InternBase, m_engine.Link().MaskNo());
    // A failed read without error text still gets a problem text; the cache is replaced even on
    // failure, so the partial status is shown and the next read waits the usual interval.
    if (!reader.Read(status, status.problem) && status.problem.isEmpty())
        status.problem = QStringLiteral("celledatabasen svarer ikke");
    m_fromDatabase = status;
    m_readAt = AppClock().Now();
    m_changed = false;
    ++m_reads;
}

void EngineStatus::LayEngineFactsOver(CellStatus &status) const
{
    // Mode and machine state are always the engine's; step, warnings and link only where the
    // engine knows them.
    status.mode = int(m_engine.Mode().Mode());
    status.machineState = m_engine.Machine().MachineStatusValue();
    if (const PalletSequencer *sequencer = m_engine.Cell().Sequencer()) {
        status.step = sequencer->Step();
        status.waitingFor = sequencer->WaitingText();
    }
    if (m_warningsKnown)
        status.warnings = m_warnings;
    if (const TMachine *cnc = m_engine.Link().CNC())
        status.linkConnected = cnc->Connected();
}

} // namespace zelt
