#pragma once
// ConnectionGuard: watches one connection of the status service from its first byte.
#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QTimer>

class QTcpSocket;

namespace zelt {

struct ListenerLimits;

// Watches one connection from its first byte: the request line, the size of each request
// and the time it takes. A request ends where the server's answer starts. It also tells
// the listener whether the connection may be closed to make room for a newcomer: only an
// idle one may, since closing it loses no request.
class ConnectionGuard : public QObject
{
public:
    // The guard lives as long as the socket; peer is the client's address as the listener
    // counts it.
    ConnectionGuard(QTcpSocket *socket, const QHostAddress &peer, const ListenerLimits &limits);

    const QHostAddress &Peer() const { return m_peer; }

    // No request in progress and no answer still being written: the client never sent a
    // byte, or its last answer is out and nothing new has arrived.
    bool Idle() const;

    // Orders the idle connections: the smaller the mark, the longer the connection has
    // been idle.
    quint64 IdleMark() const { return m_idleMark; }

    // Closes the connection at once.
    void Close();

private:
    void StartRequest();
    void AnswerWritten();
    void Inspect();
    bool CheckRequestLine();
    void Reject(int status, const QByteArray &reason, const QString &text);

    QTcpSocket *m_socket;
    QHostAddress m_peer;
    int m_requestDeadlineMs;
    int m_maxRequestBytes;
    QTimer m_deadline;
    QByteArray m_request;
    bool m_headerComplete = false;
    bool m_rejected = false;
    quint64 m_idleMark = 0;
};

} // namespace zelt
