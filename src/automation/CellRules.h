#pragma once
// CellRules: the cell's rules beside the sequencer: buffer return, tool data fetch, manual start, cell rows.
#include "CellSettings.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QTimer;

namespace zelt {

class CellAutomation;
class Command;
class OperatingMode;
class Query;
class TDBModule;

// What the return of a finished pallet from the buffer looks at besides the database.
struct BufferReturnState
{
    bool automatic = false;                // automatic running, not the change to it
    bool palletsSynchronized = false;
    bool machiningWithFreeSystem = false;  // the sequencer machines, the pallet system free
};

// The pallet that goes back from the buffer to the mounting station, or 0. While the
// machine works on its pallet in automatic running and the pallet system is free, a
// finished part in the buffer is brought back to an empty mounting station, where the
// operator takes it off and the buffer is free for the next one. A station that cannot be
// read returns nothing.
int BufferPalletToReturn(Query &stations, Query &pallets, const CellStations &cell, const BufferReturnState &state);

// What the control last reported empty.
struct ControlPlaces
{
    bool mountingEmpty = false;
    bool bufferEmpty = false;
    bool machineEmpty = false;
};

// Whether tool data may be fetched now. A fetch asks the control for its magazine, which
// it only answers with room for the pallets it would move meanwhile: the mounting station
// free, and the buffer or the spindle free, in the database (no pallet standing there or
// heading there, the station switched on and available) and as the control reports; and
// it is not repeated while the tool data of this mode are loaded (ToolsOK).
enum class ToolFetchDecision { MountingNotFree, NoRoom, AlreadyLoaded, Fetch };
ToolFetchDecision DecideToolFetch(Query &queue, TDBModule &db, int machine, const CellStations &cell,
                                  const ControlPlaces &control);
// The status text of a decision.
QString ToolFetchText(ToolFetchDecision decision);

// The machine's row in Maskiner as the cell's first start creates it.
QString MachineRowInsertSql(int machine, const QString &workCenter);
// Creates the station's row in Buffer when it has none (switched on, named after the
// machine and the place) and then the machine's row in Maskiner when it has none; a
// machine number below 1 gets no row. False when a statement failed.
bool EnsureCellRows(Query &stations, TDBModule &db, const CellSettings &cell, int station);

// The rules of the cell that run beside the pallet sequencer, over the cell database and
// the engines' state, on timers of their own:
// - a finished pallet in the buffer goes back to the mounting station (every minute),
// - tool data are fetched from the control when the cell has room, and the machine's
//   inventory is rebuilt from the answer (every 15 s, sooner while an answer is awaited),
// - in manual running the pallet in the spindle is marked as machining when the machine
//   starts to run, since no sequencer does it,
// - every station of the cell has its row in Buffer and the machine its row in Maskiner.
// Windows only show what these rules wrote.
class CellRules : public QObject
{
    Q_OBJECT

public:
    // The rules work for the machine and stations of the cell settings in force when they
    // are made, as the engines do.
    CellRules(CellAutomation &cell, OperatingMode &mode, TDBModule &database, QObject *parent = nullptr);
    ~CellRules() override;

    // Whether the tool needs window's "Les magasin" is free (no manual read running); tool
    // data are not fetched while one runs. Without it, nothing holds a fetch back.
    void SetMagazineReadIdle(std::function<bool()> idle) { m_magazineReadIdle = std::move(idle); }

    // The rows of the cell's four stations and of the machine, made where missing.
    void EnsureCellRows();

    // The rules run from the end of the start-up to the supervisor's end.
    void Start();
    void Stop();

    // One run of the buffer's return, with the cell's state now or with the state given.
    void ReturnTimerTimer();
    void ReturnFinishedPallet(const BufferReturnState &state);
    // One run of the tool data fetch: its answer awaited, or a new fetch when one may start.
    void ToolTimerTimer();
    // The machine status seen now: a start to run in manual running marks the spindle's
    // pallet as machining.
    void NoteMachineStatus();

    QTimer *ReturnTimer() const { return m_returnTimer; }
    QTimer *ToolTimer() const { return m_toolTimer; }

signals:
    // A passing text about the tool data fetch.
    void ToolStatus(const QString &text);

private:
    // Ends a fetch the control has answered, failed or not answered in time.
    void FinishToolFetch();
    void StartToolFetch();

    CellAutomation &m_cell;
    OperatingMode &m_mode;
    TDBModule &m_database;
    const CellSettings m_settings;
    std::unique_ptr<Query> m_stationQuery;
    std::unique_ptr<Query> m_palletQuery;
    std::unique_ptr<Query> m_queueQuery;
    std::unique_ptr<Command> m_command;
    std::function<bool()> m_magazineReadIdle;
    QTimer *m_returnTimer = nullptr;
    QTimer *m_toolTimer = nullptr;
    bool m_started = false;
    bool m_machineRunning = false;
};

} // namespace zelt
