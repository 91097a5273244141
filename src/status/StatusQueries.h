#pragma once

#include "OeeSettings.h"

#include <QDate>
#include <QJsonObject>
#include <QString>

namespace zelt {

class Connection;
struct OeeFigures;

// The database answers of the status service: production rows, OEE and the plant's
// tiles. Each reads on the connection of the thread it runs on.
class StatusQueries
{
public:
    // machine 0: every machine of the database.
    StatusQueries(Connection &connection, int machine, OeeSettings settings)
        : m_connection(connection), m_machine(machine), m_settings(std::move(settings))
    {
    }

    // The rows of Produsert that ended in the days from..to (at most MaxProductionRows,
    // "truncated" says when more were there).
    bool Production(const QDate &from, const QDate &to, QJsonObject &answer, QString &errorText);

    // OEE per shift and day of from..to; with a shift name only that shift's figures.
    bool Oee(const QDate &from, const QDate &to, const QString &shift, QJsonObject &answer, QString &errorText);

    // One tile per machine of Maskiner (below 9000): what the database knows of its cell,
    // and today's parts and OEE.
    bool Plant(QJsonObject &answer, QString &errorText);

    const OeeSettings &Settings() const { return m_settings; }

    static constexpr int MaxProductionRows = 5000;

private:
    bool TodayFigures(int machine, OeeFigures &today, QString &errorText);

    Connection &m_connection;
    int m_machine = 0;
    OeeSettings m_settings;
};

QJsonObject ToJson(const OeeFigures &figures);

} // namespace zelt
