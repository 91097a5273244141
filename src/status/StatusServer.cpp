/*
 * Answers every HTTP request of the status service itself. handleRequest asks Answer for a Reply
 * and writes it with a fixed set of security headers. Answer lets only GET and HEAD through: /api/
 * paths pass the bearer-token check and go to AnswerApi, and all other paths go to AnswerResource,
 * which serves files from the compiled-in resources. Start checks the settings, sets the token and
 * optional TLS on the StatusListener, listens, and only then binds the listener to the HTTP
 * server. Which API paths exist depends on the cell source, the queries and the plant flag set
 * beforehand.
 */
#include "StatusServer.h"

#include "CellStatus.h"
#include "CellStatusSource.h"
#include "Clock.h"
#include "Oee.h"
#include "StatusQueries.h"
#include "StatusSettings.h"

#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QUrlQuery>

// The page and its pictures live in the resources of this static library; the linker
// keeps them only when something names them.
static void InitStatusResources()
{
    // Q_INIT_RESOURCE must not be used inside a namespace, so this helper stays outside zelt.
    Q_INIT_RESOURCE(status);
}

namespace zelt {

namespace {

// The longest range of days one request may ask for: it bounds the rows read.
constexpr int MaxRangeDays = 366;

const QByteArray JsonType = "application/json";

// Only these four suffixes get a specific type. Any other suffix the resource name pattern allows
// goes out as application/octet-stream.
QByteArray ContentTypeOf(const QString &name)
{
    if (name.endsWith(QLatin1String(".html")))
        return "text/html; charset=utf-8";
    if (name.endsWith(QLatin1String(".js")))
        return "text/javascript; charset=utf-8";
    if (name.endsWith(QLatin1String(".css")))
        return "text/css; charset=utf-8";
    if (name.endsWith(QLatin1String(".bmp")))
        return "image/bmp";
    return "application/octet-stream";
}

// A day of the query ("2026-03-02"); the fallback when the parameter is absent.
bool ReadDay(const QUrlQuery &query, const QString &key, const QDate &fallback, QDate &day)
{
    if (!query.hasQueryItem(key)) {
        day = fallback;
        return true;
    }
    // An unparsable date, an impossible one or an empty value gives an invalid QDate and false,
    // which AnswerApi turns into 400.
    day = QDate::fromString(query.queryItemValue(key), Qt::ISODate);
    return day.isValid();
}

} // namespace

// The whole answer, built before anything is written: status, content type, body and extra
// headers. Json adds Cache-Control no-store so API answers are not cached, while AnswerResource
// sets its own max-age.
struct StatusServer::Reply
{
    int status = 200;
    QByteArray contentType = JsonType;
    QByteArray body;
    QList<std::pair<QByteArray, QByteArray>> headers;

    static Reply Json(const QJsonObject &object, int status = 200)
    {
        return {status, JsonType, QJsonDocument(object).toJson(QJsonDocument::Compact), {{"Cache-Control", "no-store"}}};
    }
    static Reply Error(int status, const QString &text)
    {
        return Json(QJsonObject{{"error", text}}, status);
    }
};

bool SecretsEqual(const QByteArray &a, const QByteArray &b)
{
    // Every byte of the longer one is looked at, whatever matched before.
    const qsizetype length = std::max(a.size(), b.size());
    // A length mismatch alone starts the difference at 1. Without it, "ab" and "ab" followed by a
    // zero byte would compare equal, because the shorter one is padded with zeros.
    unsigned char difference = a.size() == b.size() ? 0 : 1;
    for (qsizetype i = 0; i < length; ++i) {
        const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        difference |= x ^ y;
    }
    return difference == 0;
}

// The listener is a QObject child of the server, so it is deleted with it.
StatusServer::StatusServer(QObject *parent) : QAbstractHttpServer(parent), m_listener(new StatusListener(this))
{
    InitStatusResources();
}

StatusServer::~StatusServer() = default;

void StatusServer::SetQueries(std::unique_ptr<StatusQueries> queries)
{
    m_queries = std::move(queries);
}

bool StatusServer::Start(const StatusSettings &settings, QString &errorText)
{
    // Bad settings stop here, before the token, TLS or socket are touched.
    errorText = settings.Problem();
    if (!errorText.isEmpty())
        return false;
    // The token is set even when empty; an empty token lets every API request through in
    // Authorized.
    SetToken(settings.token);
    // TLS is configured before listen, so the listener has it from its first connection on.
    if (settings.Tls() && !m_listener->UseTls(settings.certificateFile, settings.keyFile, errorText))
        return false;
    if (!m_listener->listen(settings.address, quint16(settings.port))) {
        errorText = QStringLiteral("kan ikke lytte på %1:%2: %3")
                        .arg(settings.address.toString())
                        .arg(settings.port)
                        .arg(m_listener->errorString());
        return false;
    }
    // The listener is bound only after listen succeeded, so a failed start leaves the HTTP server
    // with no listener.
    bind(m_listener);
    return true;
}

quint16 StatusServer::Port() const
{
    return m_listener->serverPort();
}

// Content-Length is always the full body length, so a HEAD reply announces the size a GET would
// get while writing no body. Returning true marks every request as handled, so the base never
// falls back to missingHandler.
bool StatusServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    const Reply reply = Answer(request);
    QHttpServerResponder responder = makeResponder(request, socket);
    responder.writeStatusLine(QHttpServerResponder::StatusCode(reply.status));
    responder.writeHeader("Content-Type", reply.contentType);
    responder.writeHeader("Content-Length", QByteArray::number(reply.body.size()));
    responder.writeHeader("X-Content-Type-Options", "nosniff");
    responder.writeHeader("Content-Security-Policy", "default-src 'self'; img-src 'self'; frame-ancestors 'none'");
    for (const auto &[name, value] : reply.headers)
        responder.writeHeader(name, value);
    if (request.method() == QHttpServerRequest::Method::Head)
        responder.writeBody(QByteArray());
    else
        responder.writeBody(reply.body);
    return true;
}

void StatusServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    // Every request is answered by handleRequest; this stays for completeness of the base.
    makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
}

StatusServer::Reply StatusServer::Answer(const QHttpServerRequest &request) const
{
    const QHttpServerRequest::Method method = request.method();
    // Any other method gets 405 with an Allow header naming the two accepted ones.
    if (method != QHttpServerRequest::Method::Get && method != QHttpServerRequest::Method::Head) {
        Reply reply = Reply::Error(405, QStringLiteral("bare GET og HEAD er tillatt"));
        reply.headers.append(std::pair<QByteArray, QByteArray>("Allow", "GET, HEAD"));
        return reply;
    }
    const QString path = request.url().path();
    // Only /api/ paths need the token; the pages and static files are served without it.
    if (path.startsWith(QLatin1String("/api/"))) {
        if (!Authorized(request)) {
            Reply reply = Reply::Error(401, QStringLiteral("mangler gyldig token"));
            reply.headers.append(std::pair<QByteArray, QByteArray>("WWW-Authenticate", "Bearer"));
            return reply;
        }
        return AnswerApi(path, QUrlQuery(request.url()));
    }
    return AnswerResource(path);
}

bool StatusServer::Authorized(const QHttpServerRequest &request) const
{
    // With no token configured every API request passes. StatusSettings::Problem refuses an empty
    // token unless the address is loopback.
    if (m_token.isEmpty())
        return true;
    const QByteArray authorization = request.value("Authorization");
    static const QByteArray scheme = "Bearer ";
    // The scheme must match exactly, including case, so "bearer x" is refused. The token after it
    // is trimmed before the comparison.
    if (!authorization.startsWith(scheme))
        return false;
    return SecretsEqual(authorization.mid(scheme.size()).trimmed(), m_token);
}

StatusServer::Reply StatusServer::AnswerApi(const QString &path, const QUrlQuery &query) const
{
    // /api/cell exists only outside the plant view and with a cell source. A cell whose status has
    // a problem still gets its JSON, but with status 503.
    if (path == QLatin1String("/api/cell") && m_cell && !m_plant) {
        CellStatus status = m_cell->Current();
        return Reply::Json(ToJson(status), status.problem.isEmpty() ? 200 : 503);
    }
    // Without queries, every API path other than /api/cell is unknown.
    if (!m_queries)
        return Reply::Error(404, QStringLiteral("ukjent adresse"));
    QString errorText;
    QJsonObject answer;
    // Outside the plant view, /api/plant falls through to the 404 below.
    if (path == QLatin1String("/api/plant") && m_plant) {
        if (!m_queries->Plant(answer, errorText))
            return Reply::Error(503, errorText);
        return Reply::Json(answer);
    }
    const bool production = path == QLatin1String("/api/production");
    if (!production && path != QLatin1String("/api/oee"))
        return Reply::Error(404, QStringLiteral("ukjent adresse"));
    // Without parameters, "from" is today's production day and "to" is "from", so the answer
    // covers today alone.
    const QDate today = ProductionDay(m_queries->Settings(), AppClock().Now());
    QDate from;
    QDate to;
    if (!ReadDay(query, QStringLiteral("from"), today, from) || !ReadDay(query, QStringLiteral("to"), from, to))
        return Reply::Error(400, QStringLiteral("from og to skrives ÅÅÅÅ-MM-DD"));
    // The range is inclusive, so it spans daysTo + 1 days. A daysTo of 365 (366 days) passes and
    // 366 is refused, as is any "to" before "from".
    if (to < from || from.daysTo(to) >= MaxRangeDays)
        return Reply::Error(400, QStringLiteral("to må ligge fra from og høyst %1 dager etter").arg(MaxRangeDays - 1));
    const bool ok = production ? m_queries->Production(from, to, answer, errorText)
                               : m_queries->Oee(from, to, query.queryItemValue(QStringLiteral("shift")), answer, errorText);
    if (!ok)
        return Reply::Error(503, errorText);
    return Reply::Json(answer);
}

StatusServer::Reply StatusServer::AnswerResource(const QString &path) const
{
    QString name;
    // "/" serves plant.html or cell.html depending on the view, "/plant" exists only in the plant
    // view, and "/static/x" serves x. Any other path leaves name empty, which fails the pattern
    // and gives 404.
    if (path == QLatin1String("/") || (m_plant && path == QLatin1String("/plant")))
        name = m_plant ? QStringLiteral("plant.html") : QStringLiteral("cell.html");
    else if (path.startsWith(QLatin1String("/static/")))
        name = path.mid(8);
    // Resource names only: a name never leads out of the binary's resources, and anything
    // with a folder part is simply unknown.
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z0-9_-]+\\.[a-z]+$"));
    // The ":/status/" prefix reads from the Qt resource system, not the disk.
    QFile file(QStringLiteral(":/status/") + name);
    if (!plainName.match(name).hasMatch() || !file.open(QIODevice::ReadOnly))
        return Reply::Error(404, QStringLiteral("ukjent adresse"));
    // Pages and pictures may be cached for an hour, unlike API answers.
    return {200, ContentTypeOf(name), file.readAll(), {{"Cache-Control", "max-age=3600"}}};
}

} // namespace zelt
