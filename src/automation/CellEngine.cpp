#include "CellEngine.h"

#include "CellAutomation.h"
#include "DBUtil.h"
#include "MachineAutomation.h"
#include "MachineLink.h"
#include "OperatingMode.h"
#include "Operator.h"
#include "Routing.h"
#include "SapModul.h"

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
    m_sapModule = std::make_unique<TSAPDataModul>();
    m_routing = std::make_unique<TRoutingModul>(*m_database, *m_sapModule);
    QObject::connect(m_mode.get(), &OperatingMode::StatusLogLine, m_link.get(), &MachineLink::AppendLogLine);
    m_machine->SetOperatingMode(m_mode.get());
    m_machine->SetSapModule(m_sapModule.get());
    m_cell->SetRoutingModul(m_routing.get());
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

void CellEngine::SetSupervision(Supervision *supervision)
{
    m_machine->SetSupervision(supervision);
}

} // namespace zelt
