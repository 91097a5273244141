#pragma once

#include "LinkFrame.h"
#include "LinkWire.h"
#include "SimState.h"

#include <QHash>
#include <QList>
#include <QObject>

#include <functional>
#include <memory>

class QTcpServer;
class QTcpSocket;
class QTimer;

namespace zelt::sim {

// The simulated machine control: the far end of the CNC link. It keeps a control file
// system, runs programs with M30 at the end, moves pallets between four places, reads
// identification chips, keeps time counters and tool data, answers every telegram of the
// supervisor, and misbehaves on command.
class ControlSim : public QObject
{
    Q_OBJECT

public:
    explicit ControlSim(const SimState &state, QObject *parent = nullptr);
    ~ControlSim() override;

    // Listens on loopback; port 0 picks a free port. Returns the port, 0 on failure.
    quint16 Listen(quint16 port);

    // Every telegram received and every control command goes to this log line by line.
    void SetLog(std::function<void(const QString &)> log) { m_log = std::move(log); }

    // Runs one line of the control channel and returns its answer.
    QString Command(const QString &line);

    const SimState &State() const { return m_state; }

private:
    struct Peer
    {
        QTcpSocket *socket = nullptr;
        FrameDecoder decoder;
        bool accepted = false;
    };
    // How the control mistreats the next telegrams of one name.
    struct Fault
    {
        enum Kind { FailReport, Silence, DropAnswer } kind = FailReport;
        int code = 0;
        int remaining = 0;  // 0: until cleared
    };

    void NewConnection();
    void ReadPeer(Peer *peer);
    void DropPeer(Peer *peer);
    void Handle(Peer *peer, const LinkTelegram &telegram);
    void HandleHello(Peer *peer, const LinkTelegram &telegram);
    bool ApplyFault(Peer *peer, const LinkTelegram &telegram, int orderNum);

    void HandleOrder(Peer *peer, const OrderJob &job);
    void HandleDelete(Peer *peer, const DeleteJob &job);
    void HandleDataRequest(Peer *peer, const DataRequestJob &job);
    void HandleDataSend(Peer *peer, const DataSendJob &job, const QByteArray &contents);
    void HandleVar(Peer *peer, const VarJob &job);
    void HandlePalletPositions(Peer *peer, const VarJob &job);
    void HandleTransport(Peer *peer, const VarJob &job);
    void HandleCycleStart(Peer *peer, const VarJob &job);

    void BeginMachining();
    void StartCycle();
    void EndCycle();
    void StopCycle(const QString &why);
    void FinishTransport();
    void HoldFeed();
    void ResumeFeed();
    QString PutByHand(int code, int pallet);
    // The chip reader of one station: to the one who asked, or to all when nobody did.
    void ReadChip(int code, Peer *asker = nullptr, int orderNum = 0);
    // Why a transport may not start now (empty when it may).
    QString TransportInterlock(int fromCode, int toCode) const;
    void LogOrderData(const QString &data);

    // Answers go to the peer that asked (unless a fault drops them); news goes to all.
    void Answer(Peer *peer, const LinkTelegram &telegram);
    void Broadcast(const LinkTelegram &telegram);
    void Write(Peer *peer, const LinkTelegram &telegram);
    void Report(Peer *peer, int orderNum, int typ, int number = 0);
    LinkTelegram MachineTelegram(int orderNum) const;
    LinkTelegram VarTelegram(const QString &set, const QString &data, int orderNum = 0) const;
    void BroadcastStatus();
    void BroadcastPositions();
    int StatusBits() const;
    const SimFile *FindReadable(const QString &path) const;
    SimTool *FindTool(int internal);
    // A single tool change file for one tool, as the control sends it after a load or
    // an unload at the magazine.
    void SendSingleToolFile(const SimTool &tool);
    int NextControlOrder() { return m_controlOrder++; }
    void Log(const QString &line);
    // One line of the audit trail: cycles, transports, order data, what was refused.
    void Event(const QString &line);
    QString CycleText() const;
    // A cycle runs, starts or waits in a feed hold.
    bool CycleBusy() const;

    SimState m_state;
    QTcpServer *m_server = nullptr;
    QList<Peer *> m_peers;
    // The frames sent to any peer, built in memory kept from one to the next.
    FrameEncoder m_encoder;
    std::function<void(const QString &)> m_log;
    QHash<QString, Fault> m_faults;     // telegram name, or "*" for all
    bool m_dropReports = false;

    // Machine
    int m_machineStatus = 1;            // 1 idle, 2 machining, 3 fault
    QString m_activeProgram;
    bool m_programIsPalletChange = false;
    bool m_programEnd = false;
    bool m_loadingFinished = false;
    QTimer *m_cycleTimer = nullptr;
    QTimer *m_startTimer = nullptr;     // from the start acknowledgement to the machining
    qint64 m_cycleStartedMs = 0;
    bool m_held = false;                // feed hold: the cycle waits with this much left
    int m_heldRemainingMs = 0;

    // Pallet system
    QTimer *m_transportTimer = nullptr;
    int m_transportPallet = 0;
    int m_transportFrom = 0;
    int m_transportTo = 0;
    int m_stuckTransports = 0;
    // The pallet the pallet-out program has released for the transport that carries it
    // off the spindle; no other pallet leaves the spindle.
    int m_releasedPallet = 0;
    bool m_systemReady = true;          // PSTATUS bit 0
    bool m_changeAreaSafe = true;       // bit 6: the safety of the change area is acknowledged
    bool m_fixtureConnected = false;    // bit 7 cleared
    QHash<int, SimChip> m_chipOverrides;  // station code -> what its reader reports

    int m_controlOrder = 500;
    QString m_lastOrderData;
    QString m_lastHmiMessage;               // data of the last R_DDEDATA_M or PDOWNLOAD
};

} // namespace zelt::sim
