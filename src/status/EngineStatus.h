#pragma once
// EngineStatus: the running cell as the engine root knows it, laid over what the cell database holds.
#include "CellStatus.h"
#include "CellStatusSource.h"

#include <QDateTime>

namespace zelt {

class CellEngine;

// The status of the running cell: what the cell database holds (CellStatusReader) with
// the engine's live facts laid over it: the operating mode, the sequencer's step and what
// it waits for, the warning list, the machine status picture and the link. The one place
// of the status service that knows the engines.
//
// It shares the event loop with the link and the sequencer, so it reads the database only
// when asked and at most once per MinReadIntervalMs: a client asking hundreds of times a
// second costs one read per interval, and a change still shows within a second. The
// engine's own facts cost nothing to read and are fresh in every answer.
class EngineStatus : public CellStatusSource
{
    Q_OBJECT

public:
    EngineStatus(CellEngine &engine, const QString &name, QObject *parent = nullptr);

    CellStatus Current() override;

    // A change the engine reports is read from the database once this much has passed
    // since the last read; without one the database is read again after MaxAgeMs.
    static constexpr int MinReadIntervalMs = 200;
    static constexpr int MaxAgeMs = 1000;

    // How often the database was read, for the tests of the rate limit.
    int DatabaseReads() const { return m_reads; }

private:
    void MarkChanged();
    bool DatabaseReadDue() const;
    void ReadDatabase();
    void LayEngineFactsOver(CellStatus &status) const;

    CellEngine &m_engine;
    QString m_name;
    CellStatus m_fromDatabase;
    QDateTime m_readAt;
    bool m_changed = true;
    int m_reads = 0;
    bool m_warningsKnown = false;
    QStringList m_warnings;
};

} // namespace zelt
