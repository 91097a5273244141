#pragma once
// StatusService: the supervisor's own status service over its engine root, started from [Status].
#include <QString>
#include <QStringList>

#include <memory>

namespace zelt {

class CellEngine;
class EngineStatus;
class StatusServer;
struct OeeSettings;
struct StatusSettings;

// The status service of a running supervisor, windowed or headless: the HTTP server with
// the cell of the engine root as its source and the database answers of the cell database.
// It only observes the engine and lives on its thread; it is destroyed before the engine.
class StatusService
{
public:
    explicit StatusService(CellEngine &engine);
    ~StatusService();
    StatusService(const StatusService &) = delete;
    StatusService &operator=(const StatusService &) = delete;

    // Listens as the settings say; false with the reason. Settings without a port leave
    // the service off and succeed.
    bool Start(const StatusSettings &settings, const OeeSettings &oee, QString &errorText);
    bool Running() const { return m_server != nullptr; }
    StatusServer *Server() const { return m_server.get(); }
    EngineStatus *Source() const { return m_source.get(); }

private:
    CellEngine &m_engine;
    std::unique_ptr<EngineStatus> m_source;
    std::unique_ptr<StatusServer> m_server;
};

// Starts the supervisor's status service when the settings file sets [Status] Port; the
// stop causes are the operator's mode choices, whose positions are the codes of
// [OEE] PlanlagteStans. The outcome goes to the communication log; a service that cannot
// start leaves the supervisor running without it.
std::unique_ptr<StatusService> StartStatusService(CellEngine &engine, const QStringList &stopCauses);

} // namespace zelt
