#pragma once
// CellEngine: the engine root: creates and wires the cell's engines without a window.
#include <memory>

class QDateTime;
class QString;

namespace zelt {

class CellAutomation;
class CellRules;
class MachineAutomation;
class MachineLink;
class OperatingMode;
class Supervision;
class TDBModule;
class TRoutingModul;
class TSAPDataModul;

// The engine root of the supervisor: creates the cell's engine objects once, in their
// start-up order, and wires them to each other, without any window: the database module
// with the cell database connected, the supervisor's operating mode, the link to the
// control, the machine automation, the cell automation with the pallet sequencer, the
// cell's rules beside the sequencer, the SAP data module and the order routing.
// The windows are views over it; without them it runs the cell alone. Objects are
// destroyed in the reverse order.
class CellEngine
{
public:
    CellEngine();
    ~CellEngine();
    CellEngine(const CellEngine &) = delete;
    CellEngine &operator=(const CellEngine &) = delete;

    // Connects the link to the control: synchronises and asks for the machine status.
    void Open();

    // Reads the cell settings and the link's settings again: the settings window saved.
    void ReadSettings();

    // Where operating messages and running periods go; until one is set messages are
    // only logged.
    void SetSupervision(Supervision *supervision);

    // The supervisor's end, once ("Avslutt" answered yes, or the system's end): manual
    // running, the records kept during a database outage written, the running machine-time
    // and state periods closed at the time given with "ZELT stoppet" opened there, the
    // cell's timers stopped and the link to the control closed. Later calls do nothing.
    void Close(const QDateTime &at);
    // The end the system asks for (an end signal, by its name, at its time): a running
    // automatic run is recorded as stopped with the cause "Programmet avsluttet av
    // systemet" through the supervision, asking and alarming nobody; then Close at that
    // time. The caller lets no handler wait in the cell while it runs (InsideWait).
    void EndBySystem(const QString &signalName, const QDateTime &at);
    bool Closed() const { return m_closed; }

    TDBModule &Database() const { return *m_database; }
    OperatingMode &Mode() const { return *m_mode; }
    MachineLink &Link() const { return *m_link; }
    MachineAutomation &Machine() const { return *m_machine; }
    CellAutomation &Cell() const { return *m_cell; }
    CellRules &Rules() const { return *m_rules; }
    TSAPDataModul &SapModule() const { return *m_sapModule; }
    TRoutingModul &Routing() const { return *m_routing; }

private:
    void ConnectDatabase();
    void WriteKeptRecords();

    std::unique_ptr<TDBModule> m_database;
    std::unique_ptr<OperatingMode> m_mode;
    std::unique_ptr<MachineLink> m_link;
    std::unique_ptr<MachineAutomation> m_machine;
    std::unique_ptr<CellAutomation> m_cell;
    std::unique_ptr<CellRules> m_rules;
    std::unique_ptr<TSAPDataModul> m_sapModule;
    std::unique_ptr<TRoutingModul> m_routing;
    Supervision *m_supervision = nullptr;
    bool m_closed = false;
};

} // namespace zelt
