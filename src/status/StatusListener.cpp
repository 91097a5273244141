#include "StatusListener.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTimer>

namespace zelt {

namespace {

// The methods the HTTP parser knows; it drops a connection with any other.
bool IsParserMethod(const QByteArray &method)
{
    static const QByteArrayList known = {"GET", "HEAD", "POST", "PUT", "DELETE", "OPTIONS", "PATCH", "CONNECT", "TRACE"};
    return known.contains(method);
}

// Watches one connection from its first byte: the request line, the size of each
// request and the time it takes. A request ends where the server's answer starts.
class ConnectionGuard : public QObject
{
public:
    ConnectionGuard(QTcpSocket *socket, const ListenerLimits &limits) : QObject(socket), m_socket(socket), m_limits(limits)
    {
        m_deadline.setSingleShot(true);
        connect(&m_deadline, &QTimer::timeout, this, [this] { m_socket->abort(); });
        connect(socket, &QTcpSocket::readyRead, this, [this] { Inspect(); });
        connect(socket, &QTcpSocket::bytesWritten, this, [this] { StartRequest(); });
        StartRequest();
    }

private:
    void StartRequest()
    {
        m_request.clear();
        m_headerComplete = false;
        m_deadline.start(m_limits.requestDeadlineMs);
    }

    void Inspect()
    {
        if (m_rejected) {
            m_socket->readAll();
            return;
        }
        if (m_headerComplete)
            return;
        m_request += m_socket->peek(m_socket->bytesAvailable());
        if (!CheckRequestLine())
            return;
        if (m_request.contains("\r\n\r\n") || m_request.contains("\n\n")) {
            m_headerComplete = true;
            return;
        }
        if (m_request.size() > m_limits.maxRequestBytes)
            Reject(431, "Request Header Fields Too Large", QStringLiteral("forespørselen er for stor"));
    }

    // False when the request was rejected.
    bool CheckRequestLine()
    {
        static const QRegularExpression form(QStringLiteral("^([!#$%&'*+.^_`|~0-9A-Za-z-]+) (\\S+) HTTP/1\\.[01]\r?$"));
        const int end = m_request.indexOf('\n');
        if (end < 0) {
            if (m_request.size() <= m_limits.maxRequestBytes)
                return true;
            Reject(414, "URI Too Long", QStringLiteral("forespørselslinjen er for lang"));
            return false;
        }
        const QRegularExpressionMatch match = form.match(QString::fromLatin1(m_request.left(end)));
        if (!match.hasMatch()) {
            Reject(400, "Bad Request", QStringLiteral("ugyldig forespørsel"));
            return false;
        }
        if (!IsParserMethod(match.captured(1).toLatin1())) {
            Reject(405, "Method Not Allowed", QStringLiteral("bare GET og HEAD er tillatt"));
            return false;
        }
        return true;
    }

    void Reject(int status, const QByteArray &reason, const QString &text)
    {
        m_rejected = true;
        m_socket->readAll();
        m_socket->write(RawErrorResponse(status, reason, text));
        m_socket->disconnectFromHost();
    }

    QTcpSocket *m_socket;
    ListenerLimits m_limits;
    QTimer m_deadline;
    QByteArray m_request;
    bool m_headerComplete = false;
    bool m_rejected = false;
};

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

void StatusListener::incomingConnection(qintptr handle)
{
    if (m_live >= m_limits.maxConnections) {
        Refuse(handle);
        return;
    }
    if (!m_tls) {
        auto *socket = new QTcpSocket(this);
        socket->setSocketDescriptor(handle);
        Guard(socket);
        addPendingConnection(socket);
        return;
    }
    auto *socket = new QSslSocket(this);
    socket->setSocketDescriptor(handle);
    socket->setSslConfiguration(m_tlsConfiguration);
    Guard(socket);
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

void StatusListener::Refuse(qintptr handle)
{
    auto *socket = new QTcpSocket(this);
    socket->setSocketDescriptor(handle);
    if (!m_tls)
        socket->write(RawErrorResponse(503, "Service Unavailable", QStringLiteral("for mange forbindelser")));
    socket->disconnectFromHost();
    connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
    if (socket->state() == QAbstractSocket::UnconnectedState)
        socket->deleteLater();
}

void StatusListener::Guard(QTcpSocket *socket)
{
    ++m_live;
    connect(socket, &QObject::destroyed, this, [this] { --m_live; });
    new ConnectionGuard(socket, m_limits);
}

} // namespace zelt
