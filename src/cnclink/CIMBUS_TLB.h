#pragma once
// CIMBUS_TLB: the CNC link component TMachine.
#include "LinkWire.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <deque>
#include <memory>

class QTcpSocket;
class QTimer;

namespace zelt {

class FrameDecoder;
class FrameEncoder;

// The CNC link component: carries the control's telegrams between this PC and the
// machine control over a framed TCP connection, sends without blocking and delivers the
// control's telegrams as signals on the thread that owns it, one at a time: a telegram
// that arrives while a handler runs (and lets the event loop run) waits until that
// handler has returned, so handlers never nest.
class TMachine : public QObject
{
    Q_OBJECT

public:
    explicit TMachine(QObject *parent = nullptr);
    ~TMachine() override;

    QString HostID() const { return m_hostId; }
    void SetHostID(const QString &id) { m_hostId = id; }
    int HostPort() const { return m_hostPort; }
    void SetHostPort(int port) { m_hostPort = port; }
    QString MachineID() const { return m_machineId; }
    void SetMachineID(const QString &id) { m_machineId = id; }
    int MachinePort() const { return m_machinePort; }
    void SetMachinePort(int port) { m_machinePort = port; }
    QString MachineIP() const { return m_machineIp; }
    void SetMachineIP(const QString &address) { m_machineIp = address; }
    int MachineTimeout() const { return m_machineTimeout; }
    void SetMachineTimeout(int timeout) { m_machineTimeout = timeout; }

    // True opens the link (and keeps reopening it when the control drops it); false
    // closes it.
    bool HostEnabled() const { return m_hostEnabled; }
    void SetHostEnabled(bool enabled);

    // The link is open and the control has accepted this host.
    bool Connected() const { return m_accepted; }

    // Where a file the control sends under a bare file name is put; the system's
    // temporary folder when empty (the communication window sets the supervisor's). Files the control sends to a path this PC asked for go to that path.
    QString ReceiveFolder() const;
    void SetReceiveFolder(const QString &folder) { m_receiveFolder = folder; }

    // Pause between a dropped connection and the next attempt.
    int ReconnectMs() const { return m_reconnectMs; }
    void SetReconnectMs(int milliseconds) { m_reconnectMs = milliseconds; }

    // How long, on the application clock, a frame that has begun may go without a further
    // byte, and bytes waiting to go out may go without the control taking any, before the
    // link is closed and reopened.
    int FrameStallMs() const { return m_frameStallMs; }
    void SetFrameStallMs(int milliseconds) { m_frameStallMs = milliseconds; }

    // The most bytes that may wait to go out to the control: a control that stops reading
    // is found by the stall time above or, when this PC sends more before that, by this
    // bound; either is reported and the link reopened.
    qint64 SendBufferBytes() const { return m_sendBufferBytes; }
    void SetSendBufferBytes(qint64 bytes) { m_sendBufferBytes = bytes; }

    // Files the control sends under a bare file name, without this PC asking: each at
    // most this size, and at most this many of them kept in one receive folder.
    qint64 UnsolicitedFileBytes() const { return m_unsolicitedFileBytes; }
    int UnsolicitedFileCount() const { return m_unsolicitedFileCount; }
    void SetUnsolicitedFileLimits(qint64 bytes, int count);

    // True while a telegram's handlers run; telegrams arriving meanwhile wait.
    bool Delivering() const { return m_delivering; }

    // Send operations: 0 when the telegram was handed to the link, otherwise a result
    // code (1722 when the control cannot be reached). None of them waits for the control.
    int T_MACHINE_M(int orderNum);
    int C_SYNCH_M(int orderNum, int on);
    int C_ORDER_M(int orderNum, int function, const QString &name1, const QString &name2,
                  const QString &name3, const QString &name4, int value1, int value2,
                  int value3, int value4);
    int C_DELETE_M(int orderNum, int function, const QString &name1, const QString &name2);
    int T_DATA_M(int orderNum, int sfkt, const QString &name1, const QString &name2);
    // Reads the local file name2 and carries its bytes to the control path name1.
    int R_DATA_M(int orderNum, int sfkt, const QString &name1, const QString &name2,
                 int dateVal, int lastFile);
    int R_VAR_M(int orderNum, int varMode, const QString &varSet, const QString &varDescr,
                const QString &varData);
    int R_DDEDATA_M(int orderNum, const QString &application, const QString &topic,
                    const QString &item, const QString &data);

    // The same sends from the telegram records of the telegram layer.
    int Send(const OrderJob &job);
    int Send(const DeleteJob &job);
    int Send(const DataRequestJob &job);
    int Send(const DataSendJob &job);
    int Send(const VarJob &job);
    int Send(const DdeJob &job);

    // A command line for the control simulator's control channel; the answer arrives
    // as SimAnswer.
    int SendSimCommand(const QString &command);

signals:
    void OnRxMACHINExH(const zelt::MachineEvent &event);
    void OnRxREPORTxH(const zelt::ReportEvent &event);
    void OnTxDATAxH(const zelt::DataEvent &event);
    // The file has been written to event.name2 before this fires.
    void OnRxDATAxH(const zelt::DataEvent &event);
    void OnRxVARxH(const zelt::VarEvent &event);
    void OnRxDDEDATAxH(const zelt::DdeEvent &event);

    // A telegram's handlers have returned: work that must wait for the control's answers
    // can run now, outside any handler.
    void Delivered();

    void SimAnswer(const QString &text);
    void ConnectedChanged(bool connected);
    // Something on the link went wrong that no event reports (a broken frame, a file
    // refused); the text says what.
    void LinkError(const QString &text);

private:
    void Connect();
    void Disconnect();
    void ScheduleReconnect();
    void SetAccepted(bool accepted);
    // 0 when a send of this telegram may go out, else the code it returns at once.
    int Admit(const QString &name);
    int Write(const LinkTelegram &telegram);
    int Transmit(const LinkTelegram &telegram);

    void SocketConnected();
    void SocketDropped();
    void ReadTelegrams();
    bool FeedDecoder();
    void Accept(const FrameView &fields);
    void WatchProgress();
    void CheckProgress();
    void BreakLink(const QString &reason);
    void RestartLink(const QString &text);
    void ScheduleDelivery();
    void DeliverPending();
    void Dispatch(const LinkTelegram &telegram);
    void HandleHello(const LinkTelegram &telegram);
    void HandleRefusal(const LinkTelegram &telegram);
    void HandleFile(const LinkTelegram &telegram);
    QString LocalTargetFor(const QString &name2) const;
    // Why an unsolicited file must not be written to target; empty when it may.
    QString UnsolicitedRefusal(const QString &target, qint64 bytes);

    QString m_hostId;
    int m_hostPort = 3010;
    QString m_machineId;
    int m_machinePort = 3011;
    QString m_machineIp;
    int m_machineTimeout = 0;
    bool m_hostEnabled = false;
    bool m_accepted = false;
    int m_reconnectMs = 2000;
    int m_frameStallMs = 30000;
    qint64 m_sendBufferBytes = qint64(MaxFramePayload) + 16 * 1024 * 1024;
    qint64 m_unsolicitedFileBytes = 16 * 1024 * 1024;
    int m_unsolicitedFileCount = 1000;
    QString m_receiveFolder;
    // The code the control gave when it refused this host; sends answer it until the
    // next successful greeting.
    int m_refusedCode = 0;

    QTcpSocket *m_socket = nullptr;
    QTimer *m_reconnectTimer = nullptr;
    std::unique_ptr<FrameDecoder> m_decoder;
    // The frames sent, built in memory kept from one to the next.
    std::unique_ptr<FrameEncoder> m_encoder;
    // Telegrams of the open connection that wait for their handlers, with their size on
    // the wire; bounded, the rest waits in the socket and holds the control back.
    std::deque<std::pair<LinkTelegram, qint64>> m_inbox;
    qint64 m_inboxBytes = 0;
    bool m_delivering = false;
    bool m_deliveryPosted = false;
    // When the last byte arrived; a frame begun and not finished is checked against it.
    QDateTime m_lastProgress;
    bool m_partialFrame = false;
    // When the control last took bytes this PC had waiting for it.
    QDateTime m_lastSendProgress;
    QTimer *m_stallTimer = nullptr;
    // Local paths this PC named in its file requests: the control may write only there
    // or, under a bare file name, into the receive folder.
    QSet<QString> m_expectedFiles;
    // Per receive folder, the files the control put there unasked (still there when last
    // looked at).
    QHash<QString, QSet<QString>> m_unsolicitedFiles;
    // Refusals the control announced for the telegrams this PC sends; they end with the
    // connection that announced them.
    struct Refusal
    {
        int code = 0;
        int remaining = 0;
    };
    QHash<QString, Refusal> m_refusals;
};

} // namespace zelt
