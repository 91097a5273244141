#include "ConnectionGuard.h"

#include "StatusListener.h"

#include <QRegularExpression>
#include <QTcpSocket>

#include <atomic>

namespace zelt {

namespace {

// The methods the HTTP parser knows; it drops a connection with any other.
bool IsParserMethod(const QByteArray &method)
{
    static const QByteArrayList known = {"GET", "HEAD", "POST", "PUT", "DELETE", "OPTIONS", "PATCH", "CONNECT", "TRACE"};
    return known.contains(method);
}

// A count rather than a clock orders the idle connections: two of them can never share
// a mark, and no test has to wait for a clock to move.
quint64 NextIdleMark()
{
    static std::atomic<quint64> mark{0};
    return ++mark;
}

} // namespace

ConnectionGuard::ConnectionGuard(QTcpSocket *socket, const QHostAddress &peer, const ListenerLimits &limits)
    : QObject(socket)
    , m_socket(socket)
    , m_peer(peer)
    , m_requestDeadlineMs(limits.requestDeadlineMs)
    , m_maxRequestBytes(limits.maxRequestBytes)
    , m_idleMark(NextIdleMark())
{
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] { Close(); });
    connect(socket, &QTcpSocket::readyRead, this, [this] { Inspect(); });
    connect(socket, &QTcpSocket::bytesWritten, this, [this] { AnswerWritten(); });
    StartRequest();
}

bool ConnectionGuard::Idle() const
{
    return !m_rejected && !m_headerComplete && m_request.isEmpty() && m_socket->bytesToWrite() == 0;
}

void ConnectionGuard::Close()
{
    m_socket->abort();
}

void ConnectionGuard::StartRequest()
{
    m_request.clear();
    m_headerComplete = false;
    m_deadline.start(m_requestDeadlineMs);
}

void ConnectionGuard::AnswerWritten()
{
    StartRequest();
    // Every part of an answer written renews the mark, so the one that ends the answer
    // dates the idleness that follows.
    m_idleMark = NextIdleMark();
}

void ConnectionGuard::Inspect()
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
    if (m_request.size() > m_maxRequestBytes)
        Reject(431, "Request Header Fields Too Large", QStringLiteral("forespørselen er for stor"));
}

// False when the request was rejected.
bool ConnectionGuard::CheckRequestLine()
{
    static const QRegularExpression form(QStringLiteral("^([!#$%&'*+.^_`|~0-9A-Za-z-]+) (\\S+) HTTP/1\\.[01]\r?$"));
    const int end = m_request.indexOf('\n');
    if (end < 0) {
        if (m_request.size() <= m_maxRequestBytes)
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

void ConnectionGuard::Reject(int status, const QByteArray &reason, const QString &text)
{
    m_rejected = true;
    m_socket->readAll();
    m_socket->write(RawErrorResponse(status, reason, text));
    m_socket->disconnectFromHost();
}

} // namespace zelt
