#pragma once

#include <QSslConfiguration>
#include <QTcpServer>

class QTcpSocket;

namespace zelt {

// How much a client of the status service may ask for: the service shares its thread with
// the cell's link and sequencer, so no client may hold it or fill its memory.
struct ListenerLimits
{
    int maxConnections = 64;          // more are answered 503 and closed at once
    int requestDeadlineMs = 10000;    // a request not complete by then (or an idle
                                      // connection) is cut
    int maxRequestBytes = 16 * 1024;  // request line and headers together
};

// The listening socket of the status service: plain TCP or TLS, with every connection
// guarded before the HTTP server sees it. The guard answers a malformed request line
// (400), a method the HTTP parser would not know (405) and an oversized request (431)
// itself with a short JSON error, because the parser would only drop such a connection
// without a word; it cuts connections that stay silent or crawl past the deadline.
class StatusListener : public QTcpServer
{
    Q_OBJECT

public:
    explicit StatusListener(QObject *parent = nullptr);

    void SetLimits(const ListenerLimits &limits) { m_limits = limits; }
    const ListenerLimits &Limits() const { return m_limits; }

    // TLS with the certificate and private key of the PEM files; false with the reason.
    bool UseTls(const QString &certificateFile, const QString &keyFile, QString &errorText);

    int LiveConnections() const { return m_live; }

protected:
    void incomingConnection(qintptr handle) override;

private:
    void Refuse(qintptr handle);
    void Guard(QTcpSocket *socket);

    ListenerLimits m_limits;
    bool m_tls = false;
    QSslConfiguration m_tlsConfiguration;
    int m_live = 0;
};

// A complete HTTP response with a JSON error body {"error": text}, for answers given
// outside the HTTP server.
QByteArray RawErrorResponse(int status, const QByteArray &reason, const QString &text);

} // namespace zelt
