/*
 * Runs the cell's side rules on two Qt timers and on machine status changes. The return timer
 * moves a finished pallet from the buffer back to the mounting station. The tool timer either
 * starts a tool data request or, while the link's ToolData job is not inactive, settles its
 * answer. Machine status signals mark the spindle's pallet as started in manual running. The free
 * functions hold the decisions over the cell database (which pallet to return, whether a fetch may
 * start, which rows to make), so the members only gather state and act. Status notes do nothing
 * until Start; Stop halts both timers but keeps the signal connections.
 */
#include "CellRules.h"

#include "BufferDB.h"
#include "CIMBUS_TLB.h"
#include "CellAutomation.h"
#include "CellStart.h"
#include "Clock.h"
#include "DBUtil.h"
#include "MachineAutomation.h"
#include "MachineLink.h"
#include "OperatingMode.h"
#include "PalettDB.h"
#include "PalettNr.h"
#include "PalettQ.h"
#include "ProdDB.h"
#include "Telegram.h"
#include "Util.h"
#include "ZeltMag2.h"

#include <QFileInfo>
#include <QTimer>

#include <exception>

namespace zelt {

namespace {

using Job = MachineLink::Job;

// Base periods in milliseconds, always passed through ScaledInterval. The tool timer begins at
// ToolInterval, is set to ToolStartedInterval right after a fetch begins, and to
// ToolPendingInterval when a run finds the job still active.
constexpr int ReturnInterval = 60000;
constexpr int ToolInterval = 15000;
constexpr int ToolStartedInterval = 6000;
constexpr int ToolPendingInterval = 30000;
// Seconds a JobWaiting ToolData job may go unanswered before FinishToolFetch gives it up as timed
// out.
constexpr int ToolAnswerTimeoutSeconds = 60;

QString Num(qint64 value)
{
    return QString::number(value);
}

} // namespace

// Each failed condition gives 0 and no move. Example: mounting holds pallet 7 → 0; mounting empty,
// buffer holds pallet 12 with fixture 3 and status PalletFinished → 12; the same buffer with
// fixture 0 → 0. A mounting station without a row, or switched off, reads as empty and so counts
// as free.
int BufferPalletToReturn(Query &stations, Query &pallets, const CellStations &cell, const BufferReturnState &state)
{
    if (!state.automatic || !state.palletsSynchronized || !state.machiningWithFreeSystem)
        return 0;
    StationContent mounting;
    if (!ReadShownStation(stations, pallets, cell.mounting, mounting) || mounting.palett != 0)
        return 0;
    StationContent buffer;
    if (!ReadShownStation(stations, pallets, cell.buffer, buffer) || buffer.palett <= 0)
        return 0;
    const bool partFinished = buffer.fikstur > 0 && buffer.status == PalletFinished;
    return partFinished ? buffer.palett : 0;
}

// The checks run in a fixed order, so the first blocking reason is the one reported: mounting,
// then room in the buffer or the spindle (either is enough), then ToolsOK. A failed queue read
// (occupied.ok false) makes every place look taken, so it ends at MountingNotFree.
ToolFetchDecision DecideToolFetch(Query &queue, TDBModule &db, int machine, const CellStations &cell,
                                  const ControlPlaces &control)
{
    const OccupiedResult occupied = OccupiedStations(queue, true);
    auto isFree = [&](bool controlEmpty, int station) {
        return occupied.ok && controlEmpty && !occupied.stations.Contains(station);
    };
    if (!isFree(control.mountingEmpty, cell.mounting))
        return ToolFetchDecision::MountingNotFree;
    if (!isFree(control.bufferEmpty, cell.buffer) && !isFree(control.machineEmpty, cell.machine))
        return ToolFetchDecision::NoRoom;
    if (db.SelectInt(QStringLiteral("Select ToolsOK From Maskiner Where MaskNo = ") + Num(machine)) != 0)
        return ToolFetchDecision::AlreadyLoaded;
    return ToolFetchDecision::Fetch;
}

QString ToolFetchText(ToolFetchDecision decision)
{
    switch (decision) {
    case ToolFetchDecision::MountingNotFree: return QStringLiteral("Innlastbuffer ikke ledig, kan ikke laste verktøydata enda");
    case ToolFetchDecision::NoRoom: return QStringLiteral("Ikke plass til flere paletter, kan ikke laste verktøydata enda");
    case ToolFetchDecision::AlreadyLoaded: return QStringLiteral("Verktøydata er lastet, venter på neste lasting");
    case ToolFetchDecision::Fetch: return QStringLiteral("Nedlasting av verktøydata startet");
    }
    // Reached only for a value outside the four enumerators.
    return QString();
}

// ToolsOK starts at 0, so DecideToolFetch lets a first fetch run for the new machine; the work
// centre goes through SqlQuote, the machine number is written bare.
QString MachineRowInsertSql(int machine, const QString &workCenter)
{
    return QStringLiteral("Insert Into Maskiner (MaskNo, WorkCenter, Modus, ToolsOK, SnartFerdig, Status) Values (%1, %2, 0, 0, 0, 2)")
        .arg(Num(machine), SqlQuote(workCenter));
}

// Returns early when the Buffer read fails (false) or the station row exists (true). So the
// Maskiner row is looked at only when a Buffer row had to be made. The name is e.g. "M5: "
// followed by the station's cell picture name when machineText is "5".
bool EnsureCellRows(Query &stations, TDBModule &db, const CellSettings &cell, int station)
{
    BufferState buffer;
    if (!ReadBuffer(stations, true, station, buffer))
        return false;
    if (buffer.found)
        return true;
    const QString name =
        QStringLiteral("M%1: %2").arg(cell.machineText, StationName(station, cell.stationOffset, StationNameUse::CellPicture));
    const bool stationRow = EnsureBuffer(stations, station, cell.machineNumber, name, true);
    // Without a machine number (reported at the start) there is no machine to record.
    if (cell.machineNumber < 1)
        return stationRow;
    // An existing MaskNo row is left as it is; the result then reflects only the Buffer row.
    if (db.SelectInt(QStringLiteral("Select MaskNo From Maskiner Where MaskNo = ") + Num(cell.machineNumber)) != 0)
        return stationRow;
    // The insert runs even when the station row failed; true needs both to succeed.
    return db.Execute(MachineRowInsertSql(cell.machineNumber, cell.workCenter)) && stationRow;
}

// The settings are copied once into the const m_settings, so later changes to the current settings
// do not reach these rules. The queries are opened on InternBase here and reused by every timer
// run. The machine status is followed through CellChanged (only when its machine-status flag is
// set) and through ConnectedChanged of the CNC link, if one exists at construction.
CellRules::CellRules(CellAutomation &cell, OperatingMode &mode, TDBModule &database, QObject *parent)
    : QObject(parent)
    , m_cell(cell)
    , m_mode(mode)
    , m_database(database)
    , m_settings(CurrentCellSettings())
{
    m_stationQuery = OpenBufferQuery(database.InternBase, false);
    m_palletQuery = OpenPalletQuery(false, database.InternBase);
    m_queueQuery = OpenQueueQuery(database.InternBase);
    m_command = NewCommand(database.InternBase);

    m_returnTimer = new QTimer(this);
    m_returnTimer->setObjectName(QStringLiteral("ReturnTimer"));
    m_returnTimer->setInterval(ScaledInterval(ReturnInterval));
    connect(m_returnTimer, &QTimer::timeout, this, &CellRules::ReturnTimerTimer);
    m_toolTimer = new QTimer(this);
    m_toolTimer->setObjectName(QStringLiteral("ToolTimer"));
    m_toolTimer->setInterval(ScaledInterval(ToolInterval));
    connect(m_toolTimer, &QTimer::timeout, this, &CellRules::ToolTimerTimer);

    connect(&cell, &CellAutomation::CellChanged, this, [this](bool, bool machineStatusChanged, bool) {
        if (machineStatusChanged)
            NoteMachineStatus();
    });
    if (TMachine *link = cell.Link().CNC())
        connect(link, &TMachine::ConnectedChanged, this, &CellRules::NoteMachineStatus);
}

CellRules::~CellRules() = default;

void CellRules::Start()
{
    m_started = true;
    // Runs after m_started is set, so the state seen now becomes the baseline; a machine already
    // running at Start counts as a start here. The timers' first runs come one interval later.
    NoteMachineStatus();
    m_returnTimer->start();
    m_toolTimer->start();
}

void CellRules::Stop()
{
    // m_machineRunning keeps its last value, so a later Start compares against the state seen
    // before the stop.
    m_started = false;
    m_returnTimer->stop();
    m_toolTimer->stop();
}

// ---- The cell's rows ---------------------------------------------------------------------------

void CellRules::EnsureCellRows()
{
    // A row that could not be made is tried again at the next run; the cell picture shows
    // the station as unreadable meanwhile.
    const CellStations stations = m_settings.Stations();
    // Each of the four tags is mapped through CellStations::Station; a failure at one station does
    // not stop the others.
    for (int tag = 1; tag <= 4; ++tag)
        zelt::EnsureCellRows(*m_stationQuery, m_database, m_settings, stations.Station(tag));
}

// ---- The buffer's return ----------------------------------------------------------------------

void CellRules::ReturnTimerTimer()
{
    ReturnFinishedPallet({m_mode.IsAutomaticMode(false), m_cell.Machine().PalletsSynchronized(),
                          m_cell.IsMachiningWithFreeSystem()});
}

void CellRules::ReturnFinishedPallet(const BufferReturnState &state)
{
    // A move already running (the operator's, or this one inside one of its waits) must
    // not be joined by another.
    if (m_cell.ManualMoveRunning())
        return;
    // EnsureCellRows runs first, so a missing row is made before the stations are read. A
    // std::exception from the rows, the reads or the move is logged and ends this run; the next
    // minute tries again.
    try {
        EnsureCellRows();
        const int pallet = BufferPalletToReturn(*m_stationQuery, *m_palletQuery, m_settings.Stations(), state);
        if (pallet <= 0)
            return;
        m_cell.Link().AddLogLine(QStringLiteral("Flytter ferdig palett fra buffer til riggestasjon"));
        // The move uses the station numbers the automation reports for buffer and mounting, while
        // the pallet was read at the settings' stations.
        m_cell.ManualPalletMove(pallet, m_cell.BufferStationNumber(), m_cell.MountingStationNumber());
    } catch (const std::exception &error) {
        m_cell.Link().AddLogLine(QStringLiteral("BildeTimer exception: ") + QString::fromLocal8Bit(error.what()));
    }
}

// ---- The tool data fetch ----------------------------------------------------------------------

void CellRules::ToolTimerTimer()
{
    // Checks in order: no manual move and automatic mode, then no manual magazine read, then the
    // link's ToolData job.
    if (m_cell.ManualMoveRunning() || !m_mode.IsAutomaticMode(true))
        return;
    if (m_magazineReadIdle && !m_magazineReadIdle())
        return;
    // Any state other than JobInactive means a fetch is under way: its answer is settled first and
    // the timer slowed. A new fetch can start only on a later run, after FinishToolFetch has set
    // the job inactive.
    if (m_cell.Link().JobState(Job::ToolData) != JobInactive) {
        emit ToolStatus(QStringLiteral("Venter tilbakemelding på nedlasting av verktøydata"));
        FinishToolFetch();
        m_toolTimer->setInterval(ScaledInterval(ToolPendingInterval));
        return;
    }
    const ControlPlaces control{m_cell.MountingEmpty(), m_cell.BufferEmpty(), m_cell.MachineEmpty()};
    const ToolFetchDecision decision =
        DecideToolFetch(*m_queueQuery, m_database, m_settings.machineNumber, m_settings.Stations(), control);
    // The text is emitted on every run that gets this far, whether or not a fetch starts.
    emit ToolStatus(ToolFetchText(decision));
    if (decision == ToolFetchDecision::Fetch)
        StartToolFetch();
}

void CellRules::StartToolFetch()
{
    m_cell.Machine().ReportOperatingMessage(false, QStringLiteral("Laster verktøydata"));
    m_cell.Machine().RequestToolData();
    // The shorter interval brings the next run soon, to look at the job's answer.
    m_toolTimer->setInterval(ScaledInterval(ToolStartedInterval));
}

// Done, failed and timed-out jobs all end with the job set back to JobInactive, so the next run
// decides anew. A JobWaiting job still within its time, or any other state, is left as it is.
void CellRules::FinishToolFetch()
{
    MachineLink &link = m_cell.Link();
    MachineAutomation &machine = m_cell.Machine();
    const int machineNumber = m_settings.machineNumber;
    const int state = link.JobState(Job::ToolData);
    if (state == JobDone) {
        const QString file = machine.ToolDataFile();
        // In test mode no file is needed or read and the inventory is not rebuilt, but the
        // pallet's needs are still subtracted and ToolsOK is still set.
        if (IsTestMode() || (!file.isEmpty() && QFileInfo::exists(file))) {
            QString error;
            // An inventory that could not be rebuilt is no loaded tool data: the
            // magazine in the database would not be the machine's.
            if (!IsTestMode() && !RebuildMachineInventory(m_database, machineNumber, file, error)) {
                const QString text = QStringLiteral("Verktøylasting feilet, fil: ") + file;
                machine.ReportOperatingMessage(true, text + QStringLiteral(" (") + error + QLatin1Char(')'));
                emit ToolStatus(text);
                link.SetJobState(Job::ToolData, JobInactive);
                return;
            }
            // The tool needs of the pallet already in the machine are taken off the rebuilt
            // inventory. No machine pallet, or a Nummer of 0 or less, skips this.
            const int pallet = m_cell.MachinePallet();
            if (pallet > 0) {
                const int number = m_database.SelectInt(QStringLiteral("Select Nummer From Palett Where Palett = ") + Num(pallet));
                if (number > 0) {
                    SubtractPalletNeeds(m_database, machineNumber, pallet, number);
                    machine.ReportOperatingMessage(false, QStringLiteral("Maskinpaletts verktøybehov fratrukket"));
                }
            }
            // ToolsOK = 1 makes DecideToolFetch answer AlreadyLoaded from then on.
            ExecuteCommand(*m_command, QStringLiteral("Update Maskiner Set ToolsOK = 1 Where MaskNo = ") + Num(machineNumber));
            machine.ReportOperatingMessage(false, QStringLiteral("Verktøydata lastet"));
            emit ToolStatus(QStringLiteral("Verktøydata lastet"));
        } else {
            // A done job with no file or a missing file only shows a status. ToolsOK stays as it
            // was, and the job is still set inactive below.
            emit ToolStatus(QStringLiteral("Verktøylasting feilet, fil: ") + file);
        }
        link.SetJobState(Job::ToolData, JobInactive);
    } else if (state == JobFailed) {
        machine.ReportOperatingMessage(true, QStringLiteral("Laste verktøydata feil"));
        emit ToolStatus(QStringLiteral("Laste verktøydata feil"));
        link.SetJobState(Job::ToolData, JobInactive);
    } else if (state == JobWaiting && link.JobTimedOut(Job::ToolData, ToolAnswerTimeoutSeconds)) {
        machine.ReportOperatingMessage(true, QStringLiteral("Laste verktøydata timeout"));
        emit ToolStatus(QStringLiteral("Laste verktøydata timeout"));
        link.SetJobState(Job::ToolData, JobInactive);
    }
}

// ---- The manual machining start ---------------------------------------------------------------

void CellRules::NoteMachineStatus()
{
    // Before Start or after Stop the status is ignored and m_machineRunning is not updated.
    if (!m_started)
        return;
    const TMachine *link = m_cell.Link().CNC();
    const bool linked = IsTestMode() || (link && link->Connected());
    // Running means linked and a MachineStatusValue of 0 or less; test mode counts as linked. Only
    // the change from not running to running counts: values 1, 0, -1 give one start, at 0. The
    // baseline is updated before the mode check, so a start seen in automatic running is used up.
    const bool running = linked && m_cell.Machine().MachineStatusValue() <= 0;
    const bool started = running && !m_machineRunning;
    m_machineRunning = running;
    // In automatic running the sequencer marks the start; in manual running nobody else
    // notes that the pallet in the spindle has started.
    if (!started || m_mode.IsAutomaticMode(false) || m_cell.TransportInProgress())
        return;
    StationContent spindle;
    // Only a spindle station that can be read, is switched on and holds a pallet number above 0
    // starts machining.
    if (ReadShownStation(*m_stationQuery, *m_palletQuery, m_settings.Stations().machine, spindle) && spindle.palett > 0)
        StartMachining(spindle.palett);
}

} // namespace zelt
