#pragma once

#include "CellStatus.h"
#include "CellStatusSource.h"

#include <QElapsedTimer>

namespace zelt {

class Connection;
class TTornellAutoForm;

// The status of the running cell: what the cell database holds (CellStatusReader) with
// the engine's own live facts laid over it (the sequencer's step and what it waits for,
// the warning list, the machine state picture, the link). The one place that knows the
// engine's classes. It reads again when the engine reports a change or when the last
// read is older than MaxAgeMs, and only when asked, so no one watching costs nothing.
class EngineStatus : public CellStatusSource
{
    Q_OBJECT

public:
    EngineStatus(Connection &connection, TTornellAutoForm &engine, const QString &name, QObject *parent = nullptr);

    CellStatus Current() override;

    static constexpr int MaxAgeMs = 300;

private:
    void Invalidate();

    Connection &m_connection;
    TTornellAutoForm &m_engine;
    QString m_name;
    CellStatus m_cached;
    QElapsedTimer m_age;
    bool m_stale = true;
    bool m_warningsSeen = false;
    QStringList m_warnings;
};

} // namespace zelt
