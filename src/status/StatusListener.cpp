#include "StatusListener.h"

#include "ConnectionGuard.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>

#include <algorithm>

namespace zelt {

namespace {

// A client of IPv4 that reaches a dual-stack socket shows as ::ffff:a.b.c.d; it is still
// the one address and shares one count.
QHostAddress PeerOf(const QTcpSocket &socket)
{
    bool ipv4 = false;
    const quint32 address = socket.peerAddress().toIPv4Address(&ipv4);
    return ipv4 ? QHostAddress(address) : socket.peerAddress();
}

} // namespace

QByteArray RawErrorResponse(int status, const QByteArray &reason, const QString &text)
{
    const QByteArray body = QJsonDocument(QJsonObject{{"error", text}}).toJson(QJsonDocument::Compact);
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason
        + "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size())
        + "\r\nConnection: close\r\n\r\n" + body;
}

StatusListener::StatusListener(QObject *parent) : QTcpServer(parent)
{
    // A burst of connections waits in the kernel's queue until the service has answered
    // each (with 503 past the limit) instead of retrying for seconds.
    setListenBacklogSize(1024);
}

bool StatusListener::UseTls(const QString &certificateFile, const QString &keyFile, QString &errorText)
{
    QFile certificate(certificateFile);
    QFile key(keyFile);
    if (!certificate.open(QIODevice::ReadOnly)) {
        errorText = QStringLiteral("kan ikke lese sertifikatet %1: %2").arg(certificateFile, certificate.errorString());
        return false;
    }
    if (!key.open(QIODevice::ReadOnly)) {
        errorText = QStringLiteral("kan ikke lese nøkkelen %1: %2").arg(keyFile, key.errorString());
        return false;
    }
    const QList<QSslCertificate> chain = QSslCertificate::fromData(certificate.readAll(), QSsl::Pem);
    const QByteArray keyPem = key.readAll();
    QSslKey privateKey(keyPem, QSsl::Rsa, QSsl::Pem);
    if (privateKey.isNull())
        privateKey = QSslKey(keyPem, QSsl::Ec, QSsl::Pem);
    if (chain.isEmpty() || chain.first().isNull()) {
        errorText = QStringLiteral("%1 holder ikke et PEM-sertifikat").arg(certificateFile);
        return false;
    }
    if (privateKey.isNull()) {
        errorText = QStringLiteral("%1 holder ikke en PEM-nøkkel (RSA eller EC, uten passord)").arg(keyFile);
        return false;
    }
    m_tlsConfiguration = QSslConfiguration::defaultConfiguration();
    m_tlsConfiguration.setLocalCertificateChain(chain);
    m_tlsConfiguration.setPrivateKey(privateKey);
    m_tlsConfiguration.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_tls = true;
    return true;
}

int StatusListener::IdleConnections() const
{
    return int(std::count_if(m_connections.begin(), m_connections.end(), [](const ConnectionGuard *guard) {
        return guard->Idle();
    }));
}

void StatusListener::incomingConnection(qintptr handle)
{
    QTcpSocket *socket = m_tls ? new QSslSocket(this) : new QTcpSocket(this);
    socket->setSocketDescriptor(handle);
    const QHostAddress peer = PeerOf(*socket);
    if (!MakeRoomFor(peer)) {
        Refuse(socket);
        return;
    }
    Guard(socket, peer);
    if (m_tls) {
        StartTls(static_cast<QSslSocket *>(socket));
        return;
    }
    addPendingConnection(socket);
}

// True when a newcomer from peer may stay: both limits leave room, or idle connections
// made way. The loops only run more than once after the limits were lowered.
bool StatusListener::MakeRoomFor(const QHostAddress &peer)
{
    while (ConnectionsFrom(peer) >= m_limits.maxPerAddress) {
        if (!Evict(LongestIdle(peer)))
            return false;
    }
    while (m_connections.size() >= m_limits.maxConnections) {
        if (!Evict(LongestIdle(QHostAddress())))
            return false;
    }
    return true;
}

int StatusListener::ConnectionsFrom(const QHostAddress &peer) const
{
    return int(std::count_if(m_connections.begin(), m_connections.end(), [&peer](const ConnectionGuard *guard) {
        return guard->Peer() == peer;
    }));
}

// The idle connection from the address (a null one: from any) that has been idle longest;
// none when every one has a request in progress.
ConnectionGuard *StatusListener::LongestIdle(const QHostAddress &from) const
{
    ConnectionGuard *longest = nullptr;
    for (ConnectionGuard *guard : m_connections) {
        if ((from.isNull() || guard->Peer() == from) && guard->Idle()
            && (!longest || guard->IdleMark() < longest->IdleMark()))
            longest = guard;
    }
    return longest;
}

// False when there was nothing to close. The connection stops counting at once, as its
// socket is closed; the socket itself goes later, the way every closed one does.
bool StatusListener::Evict(ConnectionGuard *guard)
{
    if (!guard)
        return false;
    m_connections.removeOne(guard);
    guard->Close();
    return true;
}

void StatusListener::StartTls(QSslSocket *socket)
{
    socket->setSslConfiguration(m_tlsConfiguration);
    connect(socket, &QSslSocket::encrypted, this, [this, socket] {
        addPendingConnection(socket);
        emit newConnection();
    });
    connect(socket, &QSslSocket::sslErrors, socket, [socket] { socket->abort(); });
    connect(socket, &QAbstractSocket::disconnected, socket, [socket] {
        // A socket that never finished its handshake was never handed on: it is ours to free.
        if (!socket->isEncrypted())
            socket->deleteLater();
    });
    socket->startServerEncryption();
}

void StatusListener::Refuse(QTcpSocket *socket)
{
    // A TLS client would read the answer as a broken handshake: it is only closed.
    if (!m_tls)
        socket->write(RawErrorResponse(503, "Service Unavailable", QStringLiteral("for mange forbindelser")));
    socket->disconnectFromHost();
    connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
    if (socket->state() == QAbstractSocket::UnconnectedState)
        socket->deleteLater();
}

void StatusListener::Guard(QTcpSocket *socket, const QHostAddress &peer)
{
    auto *guard = new ConnectionGuard(socket, peer, m_limits);
    m_connections.append(guard);
    connect(guard, &QObject::destroyed, this, [this, guard] { m_connections.removeOne(guard); });
}

} // namespace zelt
