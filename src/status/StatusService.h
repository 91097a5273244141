#pragma once

#include <QString>

#include <memory>

namespace zelt {

class Connection;
class EngineStatus;
class StatusServer;
class TTornellAutoForm;

// The status service of a running supervisor: reads [Status], [Skift] and [OEE] once and,
// when a port is set, serves the cell from the engine and the cell database. It stands in
// the window library of its folder only because the automation forms it observes are
// still windows.
class StatusService
{
public:
    StatusService();
    ~StatusService();

    // False with the reason when the settings ask for the service and it cannot start; true
    // when it started or is not asked for (Running tells which).
    bool Start(Connection &connection, TTornellAutoForm &engine, QString &errorText);
    bool Running() const { return m_server != nullptr; }
    StatusServer *Server() const { return m_server.get(); }

private:
    std::unique_ptr<EngineStatus> m_source;
    std::unique_ptr<StatusServer> m_server;
};

// Starts the service of the supervisor as the settings say; a failure to start is written
// to the communication log and the supervisor runs on without it.
std::unique_ptr<StatusService> StartStatusService(Connection &connection, TTornellAutoForm &engine);

} // namespace zelt
