#pragma once

#include <QByteArray>
#include <QJsonObject>

namespace zelt::test {

// One answer of the status service as a raw client saw it.
struct HttpAnswer
{
    int status = 0;           // 0: no answer
    QByteArray head;
    QByteArray body;

    QJsonObject Json() const;
    QByteArray Header(const QByteArray &name) const;
};

// Sends the raw request over a new loopback connection (TLS when asked, trusting any
// certificate) and runs the event loop until the answer is complete, the server closes or
// the time is up.
HttpAnswer Exchange(quint16 port, const QByteArray &request, bool tls = false, int timeoutMs = 5000);

// "GET path HTTP/1.1" with a Host header and, when given, a bearer token.
QByteArray GetRequest(const QByteArray &path, const QByteArray &token = QByteArray(), const QByteArray &method = "GET");

} // namespace zelt::test
