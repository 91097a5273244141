#pragma once

#include "StatusListener.h"

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QString>

#include <memory>

class QUrlQuery;

namespace zelt {

class CellStatusSource;
class StatusQueries;
struct StatusSettings;

// The read-only HTTP status service. In a supervisor it serves the cell page at "/", the
// cell at /api/cell and the database answers /api/production and /api/oee; as the plant
// view it serves the plant page at "/" and "/plant" and the tiles at /api/plant. Only GET
// and HEAD are answered; the API asks for the bearer token when one is set. It runs on
// the thread of its sources and answers every request at once, so it never holds the
// event loop for longer than one database read.
class StatusServer : public QAbstractHttpServer
{
    Q_OBJECT

public:
    explicit StatusServer(QObject *parent = nullptr);
    ~StatusServer() override;

    void SetCellSource(CellStatusSource *source) { m_cell = source; }
    // The database answers (for the plant view with every machine); the server keeps them.
    void SetQueries(std::unique_ptr<StatusQueries> queries);
    void SetPlantView(bool plant) { m_plant = plant; }
    void SetToken(const QString &token) { m_token = token.toUtf8(); }

    // Listens as the settings say (TLS with their PEM files); false with the reason.
    bool Start(const StatusSettings &settings, QString &errorText);
    quint16 Port() const;
    StatusListener &Listener() { return *m_listener; }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    struct Reply;

    Reply Answer(const QHttpServerRequest &request) const;
    Reply AnswerApi(const QString &path, const QUrlQuery &query) const;
    Reply AnswerResource(const QString &path) const;
    bool Authorized(const QHttpServerRequest &request) const;

    CellStatusSource *m_cell = nullptr;
    std::unique_ptr<StatusQueries> m_queries;
    bool m_plant = false;
    QByteArray m_token;
    StatusListener *m_listener = nullptr;
};

// Compares two secrets in a time that depends on their lengths only, not on where they
// first differ.
bool SecretsEqual(const QByteArray &a, const QByteArray &b);

} // namespace zelt
