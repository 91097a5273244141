/*
 * Builds and starts the supervisor's status server. Start creates an EngineStatus over the engine
 * and a StatusServer fed by it and by StatusQueries on the engine's internal database, and keeps
 * both only when listening succeeds. StartStatusService reads the settings, starts the service,
 * writes the outcome to the link's log and returns the service either way.
 */
#include "StatusService.h"

#include "CellEngine.h"
#include "DBUtil.h"
#include "EngineStatus.h"
#include "MachineLink.h"
#include "OeeSettings.h"
#include "StatusQueries.h"
#include "StatusServer.h"
#include "StatusSettings.h"

namespace zelt {

StatusService::StatusService(CellEngine &engine) : m_engine(engine) {}

StatusService::~StatusService() = default;

bool StatusService::Start(const StatusSettings &settings, const OeeSettings &oee, QString &errorText)
{
    // A disabled service creates nothing and succeeds; Running then stays false.
    if (!settings.Enabled())
        return true;
    const int machine = m_engine.Link().MaskNo();
    // Without a configured name, machine 12 is named "M12".
    const QString name = settings.name.isEmpty() ? QStringLiteral("M%1").arg(machine) : settings.name;
    auto source = std::make_unique<EngineStatus>(m_engine, name);
    auto server = std::make_unique<StatusServer>();
    // The server keeps a raw pointer to the source. m_source is declared before m_server, so the
    // server is destroyed first.
    server->SetCellSource(source.get());
    server->SetQueries(std::make_unique<StatusQueries>(m_engine.Database().InternBase, machine, oee));
    // On failure both objects are destroyed at return and the service stays not running.
    if (!server->Start(settings, errorText))
        return false;
    m_source = std::move(source);
    m_server = std::move(server);
    return true;
}

std::unique_ptr<StatusService> StartStatusService(CellEngine &engine, const QStringList &stopCauses)
{
    auto service = std::make_unique<StatusService>(engine);
    const StatusSettings settings = ReadStatusSettings();
    QString errorText;
    if (!service->Start(settings, ReadOeeSettings(stopCauses), errorText))
        engine.Link().AppendLogLine(QStringLiteral("Statustjenesten startet ikke: ") + errorText);
    else if (service->Running())
        engine.Link().AppendLogLine(QStringLiteral("Statustjenesten lytter på %1 port %2")
                                        .arg(settings.address.toString())
                                        .arg(service->Server()->Port()));
    // The service is returned even when it failed to start, with Running false.
    return service;
}

} // namespace zelt
