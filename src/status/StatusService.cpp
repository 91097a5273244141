#include "StatusService.h"

#include "CimbusU4.h"
#include "EngineStatus.h"
#include "OeeSettings.h"
#include "StatusQueries.h"
#include "StatusServer.h"
#include "StatusSettings.h"
#include "ZeltCtrl.h"

namespace zelt {

StatusService::StatusService() = default;
StatusService::~StatusService() = default;

bool StatusService::Start(Connection &connection, TTornellAutoForm &engine, QString &errorText)
{
    const StatusSettings settings = ReadStatusSettings();
    if (!settings.Enabled())
        return true;
    m_source = std::make_unique<EngineStatus>(connection, engine, settings.name);
    auto server = std::make_unique<StatusServer>();
    server->SetCellSource(m_source.get());
    server->SetQueries(std::make_unique<StatusQueries>(connection, engine.MaskNo(), ReadOeeSettings(MachineModeItems())));
    if (!server->Start(settings, errorText))
        return false;
    m_server = std::move(server);
    return true;
}

std::unique_ptr<StatusService> StartStatusService(Connection &connection, TTornellAutoForm &engine)
{
    auto service = std::make_unique<StatusService>();
    QString errorText;
    if (!service->Start(connection, engine, errorText))
        engine.AddLogLine(QStringLiteral("Statustjenesten startet ikke: ") + errorText);
    else if (service->Running())
        engine.AddLogLine(QStringLiteral("Statustjenesten lytter på port %1").arg(service->Server()->Port()));
    return service;
}

} // namespace zelt
