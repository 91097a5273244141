#include "CellEngine.h"

#include "CellAutomation.h"
#include "CellRules.h"
#include "CellSettings.h"
#include "DBUtil.h"
#include "MachineAutomation.h"
#include "MachineLink.h"
#include "MaskTid.h"
#include "OperatingMode.h"
#include "Operator.h"
#include "Routing.h"
#include "SapModul.h"
#include "Supervision.h"

#include "CIMBUS_TLB.h"

#include <QDateTime>
#include <QTimer>

namespace zelt {

CellEngine::CellEngine()
{
    m_database = std::make_unique<TDBModule>();
    // The automation opens its pallet query on the connected database.
    ConnectDatabase();
    m_mode = std::make_unique<OperatingMode>();
    m_link = std::make_unique<MachineLink>();
    m_machine = std::make_unique<MachineAutomation>(*m_link);
    m_cell = std::make_unique<CellAutomation>(*m_machine);
    m_rules = std::make_unique<CellRules>(*m_cell, *m_mode, *m_database);
    m_sapModule = std::make_unique<TSAPDataModul>();
    m_routing = std::make_unique<TRoutingModul>(*m_database, *m_sapModule);
    QObject::connect(m_mode.get(), &OperatingMode::StatusLogLine, m_link.get(), &MachineLink::AppendLogLine);
    m_machine->SetOperatingMode(m_mode.get());
    m_machine->SetSapModule(m_sapModule.get());
    m_cell->SetRoutingModul(m_routing.get());
    m_cell->SetOperatingMode(m_mode.get());
}

CellEngine::~CellEngine() = default;

// A failed connection is told to the operator and the supervisor starts all the same.
void CellEngine::ConnectDatabase()
{
    if (!m_database->ConnectCellDatabase()) {
        AskOperator(QStringLiteral("Database"),
                    QStringLiteral("Feil med tilkopling til database:\n") + m_database->InternBase.LastError(),
                    MbOk | MbIconError);
    }
}

void CellEngine::Open()
{
    m_link->Open();
}

void CellEngine::ReadSettings()
{
    ReadCellSettings();
    m_link->ReadSettings();
}

void CellEngine::SetSupervision(Supervision *supervision)
{
    m_supervision = supervision;
    m_machine->SetSupervision(supervision);
}

void CellEngine::EndBySystem(const QString &signalName, const QDateTime &at)
{
    if (m_closed)
        return;
    const QString cause = QString::fromUtf8(SystemStopCause);
    m_link->AddLogLine(QStringLiteral("%1 (%2)").arg(cause, signalName));
    if (m_supervision && m_mode->IsAutomaticMode(true))
        m_supervision->RecordSystemStop(QStringLiteral("%1 (%2)").arg(cause, signalName), at);
    Close(at);
}

void CellEngine::Close(const QDateTime &at)
{
    if (m_closed)
        return;
    m_closed = true;
    m_mode->SwitchToManual();
    // Nothing of the cell moves on while the supervisor ends: the sequencer's tick and the
    // contact watchdog (which would enable the link again) stop with it.
    m_cell->StopStepping();
    m_rules->Stop();
    if (auto *watchdog = m_machine->findChild<QTimer *>(QStringLiteral("KontaktTimer")))
        watchdog->stop();
    // What the cell did during an outage is written before the supervisor's end is.
    WriteKeptRecords();
    const int machine = m_mode->MachineNumber();
    if (machine != MachineNotSet && !LogSupervisorStopped(m_database->InternBase, machine, at))
        m_link->AddLogLine(QStringLiteral("ZELT stoppet ble ikke lagret: ") + m_database->InternBase.LastError());
    m_link->CNC()->SetHostEnabled(false);
}

void CellEngine::WriteKeptRecords()
{
    if (m_database->PendingRecords() == 0)
        return;
    const auto log = [this](const QString &line) { m_link->AddLogLine(line); };
    // One try now, whenever the last one was: there is no later.
    const bool connected = m_database->InternBase.IsOpen() || m_database->ConnectCellDatabase();
    if (!connected || !m_database->WritePendingRecords(log))
        m_link->AddLogLine(QStringLiteral("%1 poster fra brudd i databaseforbindelsen ble ikke lagret")
                               .arg(m_database->PendingRecords()));
}

} // namespace zelt
