/*
 * A blocking HTTP client for tests over a loopback socket. Exchange connects, with TLS when asked,
 * and writes the raw request once the socket is connected or encrypted. It then runs a local event
 * loop until Complete finds a whole answer, the peer closes, an error other than a remote close
 * occurs, or the timer fires. The collected bytes are split into head, body and status code.
 * HttpAnswer's Header and Json read that split answer, and Complete reuses Header on a partial
 * one.
 */
#include "HttpClient.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QList>
#include <QSslSocket>
#include <QTimer>

namespace zelt::test {

namespace {

// True once the head and as many body bytes as Content-Length says are in.
bool Complete(const QByteArray &data)
{
    const int headEnd = data.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return false;
    HttpAnswer partial;
    partial.head = data.left(headEnd);
    const QByteArray length = partial.Header("Content-Length");
    // An answer without Content-Length never counts as complete here, so the loop ends only on
    // close or timeout. The 4 skips the blank line. With the head ending at offset 100 and
    // Content-Length 10, at least 114 bytes are needed.
    return !length.isEmpty() && data.size() - headEnd - 4 >= length.toInt();
}

} // namespace

QJsonObject HttpAnswer::Json() const
{
    return QJsonDocument::fromJson(body).object();
}

QByteArray HttpAnswer::Header(const QByteArray &name) const
{
    for (const QByteArray &line : head.split('\n')) {
        const int colon = line.indexOf(':');
        // colon > 0 passes over lines that have no name before a colon, such as the status line.
        // Trimming drops the '\r' left by splitting on '\n', and the first matching line wins.
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

HttpAnswer Exchange(quint16 port, const QByteArray &request, bool tls, int timeoutMs)
{
    QSslSocket socket;
    QByteArray received;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QSslSocket::readyRead, &loop, [&] {
        received += socket.readAll();
        if (Complete(received))
            loop.quit();
    });
    QObject::connect(&socket, &QSslSocket::disconnected, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QSslSocket::errorOccurred, &loop, [&](QAbstractSocket::SocketError error) {
        // A remote close is left to the disconnected connection above, which also quits the loop.
        if (error != QAbstractSocket::RemoteHostClosedError)
            loop.quit();
    });
    if (tls) {
        // Accepts any peer certificate, including one the test made itself a moment earlier.
        socket.setPeerVerifyMode(QSslSocket::VerifyNone);
        QObject::connect(&socket, &QSslSocket::encrypted, &loop, [&] { socket.write(request); });
        socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    } else {
        QObject::connect(&socket, &QSslSocket::connected, &loop, [&] { socket.write(request); });
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    }
    timer.start(timeoutMs);
    loop.exec();
    // Picks up bytes that arrived between the last readyRead and the loop's end.
    received += socket.readAll();

    HttpAnswer answer;
    const int headEnd = received.indexOf("\r\n\r\n");
    // With no blank line received, for example on timeout, the answer keeps status 0 and empty
    // head and body.
    if (headEnd < 0)
        return answer;
    answer.head = received.left(headEnd);
    answer.body = received.mid(headEnd + 4);
    // The status line ends at the first '\r' and is split on spaces, so "HTTP/1.1 200 OK" yields
    // "200" at index 1.
    const QList<QByteArray> statusLine = answer.head.left(answer.head.indexOf('\r')).split(' ');
    if (statusLine.size() >= 2)
        answer.status = statusLine[1].toInt();
    return answer;
}

QByteArray GetRequest(const QByteArray &path, const QByteArray &token, const QByteArray &method)
{
    QByteArray request = method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!token.isEmpty())
        request += "Authorization: Bearer " + token + "\r\n";
    return request + "\r\n";
}

} // namespace zelt::test
