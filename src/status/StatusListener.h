#pragma once
// StatusListener: the status service's listening socket: TLS, and the guard against hostile clients.
#include <QList>
#include <QSslConfiguration>
#include <QTcpServer>

class QHostAddress;
class QSslSocket;
class QTcpSocket;

namespace zelt {

class ConnectionGuard;

// How much a client of the status service may ask for: the service shares its thread with
// the cell's link and sequencer, so no client may hold it or fill its memory.
// A newcomer past either connection limit takes the place of the longest-idle connection
// (one with no request in progress and no answer being written), so that idle connections,
// however often a client renews them, never keep a real client out; only when none is
// idle is the newcomer answered 503 and closed at once. The share of one address keeps a
// single client from holding most of the places, and a newcomer from an address at its
// share takes the place of that address's own longest-idle connection, never another's.
struct ListenerLimits
{
    int maxConnections = 64;
    int maxPerAddress = maxConnections / 4;   // from one peer address; set it along with
                                              // maxConnections, it does not follow it
    int requestDeadlineMs = 10000;    // a request not complete by then (or an idle
                                      // connection) is cut
    int maxRequestBytes = 16 * 1024;  // request line and headers together
};

// The listening socket of the status service: plain TCP or TLS, with every connection
// guarded before the HTTP server sees it and counted against the limits. The guard
// answers a malformed request line (400), a method the HTTP parser would not know (405)
// and an oversized request (431) itself with a short JSON error, because the parser would
// only drop such a connection without a word; it cuts connections that stay silent or
// crawl past the deadline.
class StatusListener : public QTcpServer
{
    Q_OBJECT

public:
    explicit StatusListener(QObject *parent = nullptr);

    void SetLimits(const ListenerLimits &limits) { m_limits = limits; }
    const ListenerLimits &Limits() const { return m_limits; }

    // TLS with the certificate and private key of the PEM files; false with the reason.
    bool UseTls(const QString &certificateFile, const QString &keyFile, QString &errorText);

    int LiveConnections() const { return int(m_connections.size()); }
    // Of them, those that could be closed to make room for a newcomer.
    int IdleConnections() const;

protected:
    void incomingConnection(qintptr handle) override;

private:
    bool MakeRoomFor(const QHostAddress &peer);
    int ConnectionsFrom(const QHostAddress &peer) const;
    ConnectionGuard *LongestIdle(const QHostAddress &from) const;
    bool Evict(ConnectionGuard *guard);
    void Refuse(QTcpSocket *socket);
    void Guard(QTcpSocket *socket, const QHostAddress &peer);
    void StartTls(QSslSocket *socket);

    ListenerLimits m_limits;
    bool m_tls = false;
    QSslConfiguration m_tlsConfiguration;
    QList<ConnectionGuard *> m_connections;   // live, in the order they came
};

// A complete HTTP response with a JSON error body {"error": text}, for answers given
// outside the HTTP server.
QByteArray RawErrorResponse(int status, const QByteArray &reason, const QString &text);

} // namespace zelt
