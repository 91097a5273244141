#include "Sequencer.h"

#include "Clock.h"
#include "DBUtil.h"
#include "Database.h"
#include "MachineState.h"
#include "MaskTid.h"
#include "PalettDB.h"
#include "ProdDB.h"
#include "RunMode.h"
#include "ServiceNotifier.h"
#include "Telegram.h"
#include "Util.h"

#include <memory>
#include <stdexcept>

namespace zelt {

namespace {

// Function codes of an activation: the main program and the pallet transport programs.
constexpr int FunctionMainProgram = 3;
constexpr int FunctionPalletProgram = 5;

// An error inside a tick: a statement of the cell database that failed.
class TickError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

QString Bit(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

// The last error the cell database reported on the way of a failed statement.
QString LastDatabaseError(const Query &query)
{
    if (!query.LastError().isEmpty())
        return query.LastError();
    if (!query.Conn().LastError().isEmpty())
        return query.Conn().LastError();
    const TDBModule *db = DBModule();
    return db ? db->Command.LastError() : QString();
}

// A station as it stands in the database now: the shared pallet query may hold rows of
// an earlier read, so every look is a fresh one. A station that could not be read is
// no answer at all: taking it for empty would send a pallet onto an occupied place.
StationContent FreshStation(Query &palletQuery, int station)
{
    StationContent content;
    palletQuery.Close();
    if (!ReadStation(palletQuery, true, station, content))
        throw TickError((QStringLiteral("Palett: ") + LastDatabaseError(palletQuery)).toStdString());
    return content;
}

// A pallet the sequencer may take from a station: ready for machining, with a fixture
// and not on its way elsewhere.
bool Takeable(const StationContent &content, int station)
{
    return content.found && content.status == PalletReady && content.fikstur > 0 && content.bufferTil == station;
}

// A pallet placed at a station with a status, in one transaction with the statements that
// belong to it, at the time the cell did it: the record may be written late, once the
// database is back. It reads through a query of its own, since a kept record outlives
// the tick that made it.
std::function<bool()> PlacementRecord(Connection &connection, int station, int pallet, int status,
                                      std::function<bool()> alongWith)
{
    const QDateTime at = AppClock().Now();
    return [&connection, station, pallet, status, at, alongWith] {
        return connection.InTransaction([&] {
            const std::unique_ptr<Query> rows = OpenPalletQuery(true, connection);
            return PlacePallet(*rows, station, pallet, status, -1, -1, at) && alongWith();
        });
    };
}

} // namespace

int TickInterval(int step)
{
    return step == StepIdle || step == StepMachining || step == StepManual ? WaitingTickMs : BusyTickMs;
}

SequencerSettings ReadSequencerSettings()
{
    SequencerSettings settings;
    const CellSettings &cell = CurrentCellSettings();
    settings.maskNo = cell.machineNumber;
    settings.bufferOfs = cell.stationOffset;
    settings.testMode = IsTestMode();
    settings.resumeAfterOutage = StartOptions().unattended;
    settings.waitAlarm = cell.waitAlarm;
    settings.eventDriven = cell.eventDriven;
    settings.palletInProgram = cell.palletInProgram;
    settings.palletOutProgram = cell.palletOutProgram;
    return settings;
}

NextPallet FindNextPallet(Query &palletQuery, const CellStations &stations, bool fixtureSystemDisconnected)
{
    NextPallet next;
    next.fromStation = stations.mounting;
    const StationContent mounting = FreshStation(palletQuery, stations.mounting);
    if (Takeable(mounting, stations.mounting) && fixtureSystemDisconnected) {
        next.pallet = mounting.palett;
        return next;
    }
    next.fromStation = stations.buffer;
    const StationContent buffer = FreshStation(palletQuery, stations.buffer);
    if (Takeable(buffer, stations.buffer))
        next.pallet = buffer.palett;
    return next;
}

int FindFreePlace(Query &palletQuery, const CellStations &stations, bool fixtureSystemDisconnected)
{
    if (!FreshStation(palletQuery, stations.buffer).found)
        return stations.buffer;
    if (!FreshStation(palletQuery, stations.mounting).found && fixtureSystemDisconnected)
        return stations.mounting;
    return 0;
}

QStringList CellWarnings(const CellConditions &c)
{
    QStringList lines;
    if (!c.palletsSynchronized)
        lines << QStringLiteral("Palettene er ikke synkronisert");
    if (c.machineState == MachineManual)
        lines << QStringLiteral("Maskin ikke i ubemannet modus");
    if (c.machineState == MachineFailed)
        lines << QStringLiteral("Maskin med feilmelding");
    if (!c.bits.systemReady)
        lines << QStringLiteral("Palettsystemet er ikke driftsklart");
    if (!c.bits.changeAreaSafe)
        lines << QStringLiteral("Palettvekslingsområde sikkerhet er ikke kvittert");
    if (!c.bits.fixtureSystemDisconnected)
        lines << QStringLiteral("Fikstursystemet er tilkoplet");
    if (c.machineState == MachineUnmannedIdle && !c.readyForPalletChange)
        lines << QStringLiteral("Maskinen er ikke klar for palettveksling");
    if (!c.databaseConnected)
        lines << DatabaseMissingText();
    if (!c.lastErrorText.isEmpty())
        lines << c.lastErrorText;
    return lines;
}

QString DatabaseMissingText()
{
    return QStringLiteral("Mangler databaseforbindelse - restart");
}

PalletSequencer::PalletSequencer(SequencerCell &cell, Query &palletQuery, const SequencerSettings &settings)
    : m_cell(cell)
    , m_palletQuery(palletQuery)
    , m_settings(settings)
    , m_stations(StationsOf(settings.bufferOfs))
    , m_waitAlarm(settings.maskNo, settings.waitAlarm)
{
}

bool PalletSequencer::IsMachiningWithFreeSystem() const
{
    return m_step == StepMachining && m_cell.SystemBits().systemReady && !m_cell.TransportInProgress();
}

QString PalletSequencer::StepReport() const
{
    return QStringLiteral("Stepp=%1\nMaskinStatus=%2").arg(m_step).arg(m_cell.MachineState());
}

int PalletSequencer::Tick()
{
    return Run(true);
}

int PalletSequencer::RunOnEvent()
{
    return Run(false);
}

int PalletSequencer::Run(bool onTick)
{
    m_onTick = onTick;
    m_endsTick = false;
    try {
        if (CheckDatabase()) {
            CheckCell();
            // A statement of the cell check may be the first to find the server gone.
            if (m_cell.DatabaseConnected())
                RunSteps();
            else
                DatabaseLost(m_palletQuery.Conn().LastError());
        } else {
            CheckCell();
        }
    } catch (const std::exception &error) {
        // The tick goes on to set its timer again; the failed stage is not guessed at, so
        // the operator takes over from step 0.
        const QString text = QString::fromUtf8(error.what());
        if (m_cell.DatabaseConnected())
            Stop(QStringLiteral("Feil i automatisk kjøring (stepp %1): %2").arg(m_step).arg(text));
        else
            DatabaseLost(text);
    }
    WatchForWait();
    TellServiceManager();
    return m_endsTick ? KeepInterval : TickInterval(m_step);
}

// Run as a service, the supervisor is ready once the pallets are synchronised, and every
// tick tells the watchdog that the event loop still turns.
void PalletSequencer::TellServiceManager()
{
    NotifyServiceAlive();
    if (m_toldReady || !m_cell.PalletsSynchronized())
        return;
    m_toldReady = true;
    NotifyServiceReady();
}

// Nobody at the PC sees a cell that stands still in automatic running: the operators are
// alarmed when it has neither moved a pallet nor ended a cycle for a while.
void PalletSequencer::WatchForWait()
{
    CellWait wait;
    wait.watched = m_settings.resumeAfterOutage && m_cell.AutomaticRunningSelected();
    wait.waitingFor = WaitingFor();
    wait.warnings = m_warnings;
    const ReportedPositions at = m_cell.Positions();
    wait.progress = QStringLiteral("%1 %2 %3 %4 %5 %6")
                        .arg(m_step).arg(m_pallet).arg(at.changer).arg(at.machine).arg(at.mounting).arg(at.buffer);
    const QString alarm = m_waitAlarm.Observe(wait, AppClock().Now());
    if (alarm.isEmpty())
        return;
    m_cell.AddLogLine(QStringLiteral("Ventealarm: ") + alarm);
    m_cell.SendAlarm(alarm);
}

// The steps that wait for something outside the cell's own jobs (each job has a time-out
// that stops the run by itself).
QString PalletSequencer::WaitingFor() const
{
    switch (m_step) {
    case StepIdle: return QStringLiteral("venter på en maskineringsklar palett (stepp 0)");
    case StepManual:
        return QStringLiteral("venter i stepp 7 på at maskineringen av palett %1 skal fortsette ubemannet").arg(m_pallet);
    case StepFinished: return QStringLiteral("palett %1 er ferdig og venter på ledig plass (stepp 10)").arg(m_pallet);
    default: return QString();
    }
}

void PalletSequencer::Require(bool ok, const QString &what) const
{
    if (!ok)
        throw TickError((what + QStringLiteral(": ") + LastDatabaseError(m_palletQuery)).toStdString());
}

void PalletSequencer::RequireDatabase() const
{
    if (!m_cell.DatabaseConnected())
        throw TickError(LastDatabaseError(m_palletQuery).toStdString());
}

// The cell database as this tick finds it: a lost connection is tried again, and once it
// is back the records kept meanwhile are written before anything is read, so that the
// rows the step reads tell what the cell did. True when the step may run.
bool PalletSequencer::CheckDatabase()
{
    if (!m_cell.ReconnectDatabase()) {
        DatabaseLost(m_palletQuery.Conn().LastError());
        return false;
    }
    if (m_databaseLost) {
        m_databaseLost = false;
        m_lockRefused = false;
        m_cell.AddLogLine(QStringLiteral("Databaseforbindelse gjenopprettet"));
    }
    TDBModule *db = DBModule();
    if (db && !db->WritePendingRecords([this](const QString &line) { m_cell.AddLogLine(line); })) {
        DatabaseLost(db->InternBase.LastError());
        return false;
    }
    if (m_resumeAfterReconnect && m_cell.PalletsSynchronized()) {
        m_resumeAfterReconnect = false;
        m_cell.AddLogLine(QStringLiteral("Automatisk kjøring slås på igjen etter brudd i databaseforbindelsen"));
        m_cell.SwitchToAutomatic();
    }
    return true;
}

// Without the cell database nothing the sequencer would read is known: automatic running
// stops where it stands (no transport, no program started on a guess) and the machine
// finishes what it was doing. The warning is logged once per outage; the stop is
// repeated when automatic running is selected again before the database is back.
void PalletSequencer::DatabaseLost(const QString &detail)
{
    // A connection refused because another supervisor took this machine's lock meanwhile:
    // this one must not take the cell back by itself.
    const TDBModule *db = DBModule();
    const QString lockRefusal = db ? db->LockRefusal() : QString();
    if (m_step == StepMachining || m_step == StepManual)
        m_finishOwed = m_pallet;
    // The start sequence may already have started the cycle: the start is kept, so that
    // the pallet is not taken for unmachined after the outage and machined a second time.
    // A cycle that never started leaves the pallet marked aborted for the operator.
    if (m_step == StepMainProgramStart && m_pallet > 0) {
        Keep(MachiningStartText(), MachiningStartRecord());
        m_startOwed = m_pallet;
        m_finishOwed = m_pallet;
    }
    // The machining ended (M30): the pallet waited for its place, or the end came before a
    // step could take note of it. The end is kept with the time it came (or now), or the
    // pallet still machining in its row would later be taken for aborted and never logged
    // as produced.
    const bool ended = m_step == StepFinished || (m_step == StepMachining && MachiningEnded());
    if (ended && m_pallet > 0) {
        const int pallet = m_pallet;
        const QDateTime ended = m_machiningEnded.isValid() ? m_machiningEnded : AppClock().Now();
        Keep(QStringLiteral("Produsert for palett ") + PalletText(), [pallet, ended] { return FinishMachining(pallet, ended); });
    }
    if (!m_databaseLost) {
        m_databaseLost = true;
        if (!detail.isEmpty() && lockRefusal.isEmpty())
            m_cell.AddLogLine(QStringLiteral("Databasefeil: ") + detail.simplified());
        if (!m_cell.AutomaticRunningSelected())
            m_cell.AddLogLine(DatabaseMissingText());
    }
    if (!lockRefusal.isEmpty())
        MachineTakenOver(lockRefusal);
    else if (m_cell.AutomaticRunningSelected()) {
        m_resumeAfterReconnect = m_settings.resumeAfterOutage;
        Stop(DatabaseMissingText());
    }
    m_step = StepIdle;
    m_cell.ShowWarnings({DatabaseMissingText()}, true);
}

// Automatic running stops for good, once, with the text that names the other supervisor:
// also a run that waited to go on by itself once the database was back.
void PalletSequencer::MachineTakenOver(const QString &text)
{
    if (m_lockRefused)
        return;
    m_lockRefused = true;
    if (m_cell.AutomaticRunningSelected()) {
        Stop(text);
    } else {
        m_cell.AddLogLine(text);
        if (m_resumeAfterReconnect)
            m_cell.ReportOperatingMessage(true, text);
    }
    m_resumeAfterReconnect = false;
}

// A record of the cell's work (a machining started, a pallet finished and produced) is
// written at once. When the database is lost on the way it is kept and written first
// thing once the database is back, and the tick stops here: what the machine did is not
// lost, and nothing moves on the strength of a row that was not written.
void PalletSequencer::Record(const QString &what, std::function<bool()> write)
{
    if (write())
        return;
    // A statement error of its own is reported as any other.
    if (m_cell.DatabaseConnected())
        Require(false, what);
    Keep(what, std::move(write));
    RequireDatabase();
}

void PalletSequencer::Keep(const QString &what, std::function<bool()> write)
{
    TDBModule *db = DBModule();
    if (!db)
        return;
    m_cell.AddLogLine(what + QStringLiteral(" lagres når databaseforbindelsen er tilbake"));
    db->KeepRecord(what, std::move(write));
}

QString PalletSequencer::MachiningStartText() const
{
    return QStringLiteral("Maskineringsstart for palett ") + PalletText();
}

// The pallet's row marked machining in the spindle, the readings of its part cleared so
// that the next part must be read again. The fixture stays: it rides on the pallet, the
// picture draws the pallet's state from it, and the next part's fixture check compares
// against it; only the operator or a chip check takes it away.
std::function<bool()> PalletSequencer::MachiningStartRecord()
{
    Connection &connection = m_palletQuery.Conn();
    const QString clearChip = QStringLiteral("Update Palett Set PalettID = null, DockLock = null, Support = null Where Palett = ")
                              + PalletText();
    return PlacementRecord(connection, m_stations.machine, m_pallet, PalletMachining,
                           [&connection, clearChip] { return connection.Exec(clearChip); });
}

void PalletSequencer::Stop(const QString &text)
{
    m_step = StepIdle;
    m_cell.ReportOperatingMessage(true, text);
}

void PalletSequencer::CheckCell()
{
    const bool automatic = m_cell.AutomaticRunningSelected();
    if (!automatic && m_step != StepIdle) {
        m_cell.ReportOperatingMessage(false, QStringLiteral("Automatisk kjøring avbrutt"));
        m_step = StepIdle;
    }
    if (m_step > StepIdle && m_waitingText != QLatin1String("OK")) {
        m_waitingText = QStringLiteral("OK");
        m_cell.StartRunningPeriod(QString());
    }
    m_cell.SetNoQuestion(m_cell.MachineState() == MachineUnmannedRunning);

    const bool connected = m_cell.DatabaseConnected();
    QStringList warnings;
    if (!automatic && !connected) {
        // The one warning that outlives the stop it caused: the operator must see why
        // automatic running cannot be selected.
        warnings << DatabaseMissingText();
    } else if (automatic) {
        CellConditions conditions;
        conditions.palletsSynchronized = m_cell.PalletsSynchronized();
        conditions.machineState = m_cell.MachineState();
        conditions.readyForPalletChange = m_cell.ReadyForPalletChange();
        conditions.bits = m_cell.SystemBits();
        conditions.databaseConnected = connected;
        conditions.lastErrorText = m_cell.LastErrorText();
        warnings = CellWarnings(conditions);
    }
    const bool visible = !warnings.isEmpty();
    m_warnings = warnings;
    m_cell.ShowWarnings(warnings, visible);
    // Without the database the list itself says so; stopping on every tick would only
    // repeat the alarm.
    if (connected && !SyncActiveMessages(m_palletQuery.Conn(), m_settings.maskNo, !visible, warnings)
        && m_cell.DatabaseConnected())
        m_cell.ShowStatusText(QStringLiteral("Aktive meldinger ble ikke lagret: ") + m_palletQuery.Conn().LastError());

    if (m_resumeAtStart
        && (m_step > StepIdle || m_cell.MachineState() != MachineUnmannedRunning || m_cell.Positions().machine == 0))
        m_resumeAtStart = false;
}

// Event-driven, a step that hands the pallet on runs the next step in the same run: what
// that one waits for may be known already (a free place once the program ended), and
// nothing the control reports would wake the sequencer before its tick. A stop ends the
// run where it is.
void PalletSequencer::RunSteps()
{
    for (int handedOn = 0;; ++handedOn) {
        const int before = m_step;
        RunStep();
        if (!m_settings.eventDriven || m_step == before || m_step == StepIdle || handedOn == MaxStepsInOneRun
            || !m_cell.DatabaseConnected())
            return;
        // A step run on the way is no tick of its own.
        m_onTick = false;
    }
}

void PalletSequencer::RunStep()
{
    switch (m_step) {
    case StepIdle: return Idle();
    case StepTransportIn: return TransportIn();
    case StepPalletToSpindle: return PalletToSpindle();
    case StepProgramFolder: return ProgramFolder();
    case StepMainProgramStart: return MainProgramStart();
    case StepMachining: return Machining();
    case StepManual: return ManualIntervention();
    case StepFinished: return Finished();
    case StepPalletOutOfSpindle: return PalletOutOfSpindle();
    case StepPalletOut: return PalletOut();
    default:
        // A step no transition leads to: the sequence starts afresh.
        Stop(QStringLiteral("Ukjent stepp %1, automatisk kjøring stoppet").arg(m_step));
    }
}

void PalletSequencer::ResetMachineFlags()
{
    Require(m_palletQuery.Conn().Exec(QStringLiteral("Update Maskiner Set ToolsOK = 0, SnartFerdig = 0 Where MaskNo = ")
                                      + QString::number(m_settings.maskNo)),
            QStringLiteral("Maskiner"));
}

void PalletSequencer::LogVariables()
{
    const PalletSystemBits bits = m_cell.SystemBits();
    m_cell.AddLogLine(QStringLiteral("Variabler: PalettsystemDriftsklart=") + Bit(bits.systemReady)
                      + QStringLiteral(", PalettvekslerKlarInnlastingIMaskin=") + Bit(bits.changerReadyForLoading)
                      + QStringLiteral(", PalettinnlastingFerdigIMaskin=") + Bit(bits.loadingFinished));
}

void PalletSequencer::Idle()
{
    m_idleTicks = 0;
    m_machiningEnded = QDateTime();
    m_cell.ClearProgramEnded();
    if (m_cell.MachineState() == MachineUnmannedIdle)
        m_cell.FinishModeChange(true);
    if (m_resumeAtStart && m_cell.PalletsSynchronized()) {
        m_cell.SwitchToAutomatic();
        m_resumeAtStart = false;
    }
    const bool automatic = m_cell.AutomaticRunningSelected();
    const bool synchronized = m_cell.PalletsSynchronized();
    const int machinePallet = m_cell.Positions().machine;
    if (automatic && synchronized && machinePallet > 0) {
        if (m_cell.MachineState() == MachineUnmannedRunning) {
            m_pallet = machinePallet;
            m_cell.AddLogLine(QString());
            m_cell.AddLogLine(QStringLiteral("Maskinering av palett ") + PalletText() + QStringLiteral(" fortsetter"));
            ReportOwedStart();
            m_step = StepMachining;
            m_endsTick = true;
            return;
        }
        if (m_cell.MachineState() == MachineManual && m_cell.MachiningNow()) {
            m_pallet = machinePallet;
            m_cell.AddLogLine(QString());
            m_cell.AddLogLine(QStringLiteral("Maskinering av palett ") + PalletText()
                              + QStringLiteral(" fortsetter - ikke ubemannet"));
            ReportOwedStart();
            m_step = StepManual;
            m_endsTick = true;
            return;
        }
    }
    if (automatic && m_cell.MachineState() == MachineUnmannedIdle && m_cell.ReadyForPalletChange() && synchronized
        && m_cell.SystemBits().systemReady && !m_cell.TransportInProgress())
        StartNextPallet();
}

void PalletSequencer::StartNextPallet()
{
    m_cell.ClearLastErrorText();
    const bool disconnected = m_cell.SystemBits().fixtureSystemDisconnected;
    const NextPallet next = FindNextPallet(m_palletQuery, m_stations, disconnected);
    const ReportedPositions reported = m_cell.Positions();
    if (reported.machine > 0) {
        DirectStart(reported.machine);
        return;
    }
    if (reported.changer > 0) {
        LoadFromChanger(reported.changer);
        return;
    }
    if (next.pallet == 0) {
        const QString transportStatus = ReadTransportStatus(m_palletQuery.Conn(), m_settings.maskNo);
        m_cell.ShowStatusText(QStringLiteral("Venter på at ny maskineringsklar palett skal ankomme maskinen (")
                              + transportStatus + ')');
        if (transportStatus != m_waitingText) {
            m_cell.StartRunningPeriod(transportStatus);
            m_waitingText = transportStatus;
        }
        return;
    }
    m_pallet = next.pallet;
    // The transport starts where the control has the pallet: the database may still place
    // a pallet at the mounting station that the control already moved to the buffer.
    int from = 0;
    if (m_pallet == reported.mounting)
        from = m_stations.mounting;
    else if (m_pallet == reported.buffer)
        from = m_stations.buffer;
    if (from == 0) {
        Stop(QStringLiteral("Palettuoverenstemmelse db/innlast1/2 (%1/%2/%3)")
                 .arg(m_pallet).arg(reported.mounting).arg(reported.buffer));
        return;
    }
    // The machine's flags are reset before the transport starts: a database that cannot
    // be written stops the run before a pallet moves, not after.
    ResetMachineFlags();
    m_cell.AddLogLine(QString());
    m_cell.AddLogLine(QStringLiteral("Maskinering, palett ") + PalletText()
                      + QStringLiteral(" kjøres fra innlastestasjon til spindel"));
    LogVariables();
    m_cell.StartTransport(m_pallet, from, m_stations.machine);
    m_cell.FetchLatestProgram(m_pallet);
    m_step = StepTransportIn;
}

void PalletSequencer::DirectStart(int machinePallet)
{
    const StationContent registered = FreshStation(m_palletQuery, m_stations.machine);
    if (!registered.found || registered.palett != machinePallet) {
        Stop(QStringLiteral("Palettuoverenstemmelse db/maskin (%1/%2)").arg(registered.palett).arg(machinePallet));
        return;
    }
    m_pallet = machinePallet;
    // A machining the sequencer watched until the database went ended while it was away:
    // SAP hears of the end now, as it would have from step 3.
    const bool finishOwed = m_finishOwed == machinePallet;
    m_finishOwed = 0;
    if (registered.status == PalletReady)
        m_startOwed = 0;  // started afresh below, and reported then
    ReportOwedStart();
    if (finishOwed && registered.status == PalletFinished)
        m_cell.ReportOperationStatus(true, m_pallet);
    if (registered.status == PalletReady) {
        m_cell.AddLogLine(QString());
        ResetMachineFlags();
        m_cell.AddLogLine(QStringLiteral("Direktestart av palett ") + PalletText()
                          + QStringLiteral(" i maskin, sletter mappeinnhold"));
        m_cell.RequestFolderContent();
        m_cell.FetchLatestProgram(m_pallet);
        m_step = StepProgramFolder;
        return;
    }
    if (registered.status == PalletMachining) {
        // An M30 that came while no sequence drove the pallet finished it then (manual
        // production); a pallet still machining here lost its cycle (an aborted program, a
        // reset), so it goes out marked aborted for the operator, not logged as produced.
        Require(PlacePallet(m_palletQuery, m_stations.machine, m_pallet, PalletAborted, -1, -1), QStringLiteral("Palett"));
        m_cell.ReportOperatingMessage(false, QStringLiteral("Palett ") + PalletText()
                                                 + QStringLiteral(" ble ikke ferdig maskinert og er satt til avbrutt"));
        m_cell.NotifyPalletsChanged();
    }
    m_outTarget = FindFreePlace(m_palletQuery, m_stations, m_cell.SystemBits().fixtureSystemDisconnected);
    if (m_outTarget == 0) {
        m_cell.ShowStatusText(QStringLiteral("Venter på at palett på innlastestasjonen skal bli kjørt bort"));
        return;
    }
    m_cell.AddLogLine(QString());
    m_cell.AddLogLine(QStringLiteral("Direktestart, kjører ut palett ") + PalletText() + QStringLiteral(" fra maskinen"));
    m_step = StepFinished;
}

// SAP hears of a start the outage kept from it once the sequence finds the pallet started.
void PalletSequencer::ReportOwedStart()
{
    if (m_startOwed == 0 || m_startOwed != m_pallet)
        return;
    m_startOwed = 0;
    m_cell.ReportOperationStatus(false, m_pallet);
}

void PalletSequencer::LoadFromChanger(int changerPallet)
{
    // A sequence stopped after its transport in leaves the pallet in the changer, where no
    // transport can reach it: the pallet-in program takes a ready one on, anything else is
    // for the operator to sort out.
    const StationContent registered = FreshStation(m_palletQuery, m_stations.changer);
    if (!registered.found || registered.palett != changerPallet || registered.status != PalletReady) {
        Stop(QStringLiteral("Palett %1 i veksleren er ikke maskineringsklar (db: palett %2, status %3)")
                 .arg(changerPallet).arg(registered.palett).arg(registered.status));
        return;
    }
    if (!m_cell.SystemBits().changerReadyForLoading && !m_settings.testMode) {
        m_cell.ShowStatusText(QStringLiteral("Venter på at palettveksler skal bli klar for innlasting"));
        return;
    }
    m_pallet = changerPallet;
    m_cell.AddLogLine(QString());
    m_cell.AddLogLine(QStringLiteral("Maskinering, palett ") + PalletText() + QStringLiteral(" i veksleren lastes til spindel"));
    LogVariables();
    m_cell.FetchLatestProgram(m_pallet);
    ResetMachineFlags();
    m_cell.AddLogLine(QStringLiteral("Starter program for PalettInn"));
    m_cell.ActivateForRun(true, FunctionPalletProgram, m_settings.palletInProgram);
    m_step = StepPalletToSpindle;
}

void PalletSequencer::TransportIn()
{
    const int transport = m_cell.JobState(SequencerJob::Transport);
    if (transport == JobDone
        && ((m_cell.MachineState() == MachineUnmannedIdle && m_cell.SystemBits().changerReadyForLoading)
            || m_settings.testMode)) {
        m_cell.AddLogLine(QStringLiteral("Starter program for PalettInn"));
        m_cell.ActivateForRun(true, FunctionPalletProgram, m_settings.palletInProgram);
        m_step = StepPalletToSpindle;
    } else if (transport == JobFailed) {
        Stop(QStringLiteral("Palettransport feilet (palett til spindel)"));
    } else if (transport == JobWaiting && m_cell.JobTimedOut(SequencerJob::Transport, TransportLimitSeconds)) {
        Stop(m_cell.SystemBits().systemReady ? QStringLiteral("Palettransport timeout (palett til spindel)")
                                             : QStringLiteral("Palettransport timeout (palett til spindel) - ikke driftsklart"));
    }
}

void PalletSequencer::PalletToSpindle()
{
    m_cell.DriveCycleStart();
    const int cycleStart = m_cell.JobState(SequencerJob::CycleStart);
    if (cycleStart == JobDone
        && ((m_cell.MachineState() == MachineUnmannedIdle && m_cell.SystemBits().loadingFinished) || m_settings.testMode)) {
        m_cell.AddLogLine(QStringLiteral("Palett ") + PalletText() + QStringLiteral(" fremme ved spindel"));
        if (m_settings.testMode)
            m_cell.SetSimulatedMachinePallet(m_pallet);
        m_cell.AddLogLine(QStringLiteral("Alle programmer slettes på styringen"));
        m_cell.RequestFolderContent();
        m_step = StepProgramFolder;
    } else if (cycleStart == JobFailed) {
        Stop(QStringLiteral("Cycle Start feilet (palett til spindel)"));
    } else if (cycleStart == JobWaiting && m_cell.JobTimedOut(SequencerJob::CycleStart, JobLimitSeconds)) {
        Stop(QStringLiteral("Cycle Start timeout (palett til spindel)"));
    }
}

void PalletSequencer::ProgramFolder()
{
    const int folder = m_cell.JobState(SequencerJob::Folder);
    if (folder == JobFailed) {
        Stop(QStringLiteral("Les mappeinnhold feilet"));
        return;
    }
    if (folder == JobWaiting && m_cell.JobTimedOut(SequencerJob::Folder, JobLimitSeconds)) {
        Stop(QStringLiteral("Les mappeinnhold timeout"));
        return;
    }
    if (folder != JobDone)
        return;
    // Old programs left on the control could be started in place of the new one.
    if (!m_cell.DeleteFolderContent()) {
        Stop(QStringLiteral("Sletting av programmer på styringen feilet"));
        return;
    }
    m_cell.AddLogLine(QStringLiteral("Alle programmer slettet"));
    m_palletQuery.Close();
    const PalletProgram program = ReadPalletProgram(m_palletQuery, m_pallet);
    if (!program.found)
        RequireDatabase();
    if (!program.found || program.fil.isEmpty()) {
        Stop(program.found ? QStringLiteral("Overføre program feilet (programmet er tomt)")
                           : QStringLiteral("Overføre program feilet (klargjøring)"));
        return;
    }
    m_cell.AddLogLine(QStringLiteral("Sender program ") + program.filNavn + QStringLiteral(" til styringen"));
    m_cell.StartProgramTransfer(program.filNavn, program.fil);
    m_cell.BeginStartSequence(true, true, m_cell.MainProgramPath(program.filNavn));
    m_step = StepMainProgramStart;
}

void PalletSequencer::MainProgramStart()
{
    // On ticks alone the sequence moves once a tick; event-driven, it goes on through the
    // jobs already answered until it sends one or waits for one.
    while (m_cell.DriveStartSequence(m_pallet) && m_settings.eventDriven) {
    }
    const int cycleStart = m_cell.JobState(SequencerJob::CycleStart);
    if (cycleStart == JobDone) {
        m_step = StepMachining;
        m_idleTicks = 0;
        m_cell.ReportOperatingMessage(false, QStringLiteral("Maskinering, palett ") + PalletText() + QStringLiteral(" maskineres"));
        m_cell.ReportOperationStatus(false, m_pallet);
        // SAP's start reads the pallet's row: a database gone on the way owes SAP the start.
        if (!m_cell.DatabaseConnected())
            m_startOwed = m_pallet;
        m_cell.RegisterProgramHeader(m_pallet);
        // The machine runs the program whatever the database says: the start must reach
        // the pallet's row, or the finished pallet would later count as never machined.
        Record(MachiningStartText(), MachiningStartRecord());
        m_cell.NotifyPalletsChanged();
    } else if (cycleStart == JobFailed) {
        Stop(QStringLiteral("Cycle Start feilet (hovedprogram)"));
    } else if (cycleStart == JobWaiting && m_cell.JobTimedOut(SequencerJob::CycleStart, JobLimitSeconds)) {
        Stop(QStringLiteral("Cycle Start timeout (hovedprogram)"));
    }
}

bool PalletSequencer::MachiningEnded() const
{
    return m_cell.MachineState() == MachineUnmannedIdle && m_cell.ProgramEnded() && m_cell.ReadyForPalletChange();
}

void PalletSequencer::Machining()
{
    const int state = m_cell.MachineState();
    const bool ended = m_cell.ProgramEnded();
    if (MachiningEnded()) {
        m_step = StepFinished;
        m_cell.AddLogLine(QStringLiteral("Maskinering, palett ") + PalletText() + QStringLiteral(" er ferdig og kjøres ut"));
        m_machiningEnded = AppClock().Now();
        m_cell.ReportOperationStatus(true, m_pallet);
        // SAP's finish reads the pallet's row: a database gone on the way owes SAP the finish.
        m_finishOwed = m_cell.DatabaseConnected() ? 0 : m_pallet;
    }
    // The limit counts the tick's runs: events come as often as the control reports.
    if (state != MachineUnmannedIdle || ended)
        m_idleTicks = 0;
    else if (m_onTick)
        ++m_idleTicks;
    if (state == MachineManual || state == MachineFailed || m_idleTicks >= IdleTickLimit) {
        m_step = StepManual;
        m_cell.AddLogLine(QStringLiteral("Ut av ubemannet modus for korrigeringer (hovedprogram)"));
        const int pallet = m_pallet;
        Record(QStringLiteral("Stopp for palett ") + PalletText(), [pallet] { return MarkStopped(pallet); });
    }
}

void PalletSequencer::ManualIntervention()
{
    const int state = m_cell.MachineState();
    if (state == MachineUnmannedRunning
        || (state == MachineUnmannedIdle && m_cell.ProgramEnded() && m_cell.ReadyForPalletChange())) {
        m_step = StepMachining;
        m_idleTicks = 0;
        m_cell.AddLogLine(QStringLiteral("Fortsetter automatisk kjøring (hovedprogram)"));
    }
    const int machinePallet = m_cell.Positions().machine;
    if (machinePallet != m_pallet)
        Stop(QStringLiteral("Avbryter automatisk kjøring, paletten er byttet (MP=%1, P=%2)").arg(machinePallet).arg(m_pallet));
}

void PalletSequencer::Finished()
{
    if (m_cell.TransportInProgress()) {
        m_cell.ShowStatusText(QStringLiteral("Maskinering, palett ") + PalletText()
                              + QStringLiteral(" er ferdig, venter på at pågående transport skal bli ferdig"));
        return;
    }
    const int place = FindFreePlace(m_palletQuery, m_stations, m_cell.SystemBits().fixtureSystemDisconnected);
    if (place == 0) {
        m_cell.ShowStatusText(QStringLiteral("Maskinering, palett ") + PalletText()
                              + QStringLiteral(" er ferdig, venter på ledig buffer"));
        return;
    }
    m_outTarget = place;
    m_step = StepPalletOutOfSpindle;
    // Only a pallet that was machining is produced now: one found in the machine already
    // finished, aborted or carrying only a fixture was logged (or never machined) before.
    const StationContent registered = FreshStation(m_palletQuery, m_stations.machine);
    const bool machined = registered.found && registered.palett == m_pallet && registered.status == PalletMachining;
    if (machined) {
        // The end of the machining and its row in Produsert are one record: a pallet set
        // finished without its row would never be logged, being no longer "machining".
        const int pallet = m_pallet;
        Record(QStringLiteral("Produsert for palett ") + PalletText(),
               PlacementRecord(m_palletQuery.Conn(), m_stations.machine, pallet, PalletFinished,
                               [pallet] { return LogProduced(pallet); }));
    }
    m_cell.AddLogLine(QStringLiteral("Palett ") + PalletText() + QStringLiteral(" satt til ferdig, starter program PalettUt"));
    if (!machined)
        m_cell.AddLogLine(QStringLiteral("Palett %1 ble ikke maskinert (status %2), logges ikke som produsert")
                              .arg(m_pallet).arg(registered.status));
    m_cell.NotifyPalletsChanged();
    m_cell.ActivateForRun(true, FunctionPalletProgram, m_settings.palletOutProgram);
}

void PalletSequencer::PalletOutOfSpindle()
{
    m_cell.DriveCycleStart();
    const int cycleStart = m_cell.JobState(SequencerJob::CycleStart);
    if (cycleStart == JobDone && m_cell.MachineState() == MachineUnmannedIdle && m_cell.ProgramEnded()
        && m_cell.ReadyForPalletChange()) {
        m_cell.AddLogLine(QStringLiteral("Maskinering, PalettUt er ferdig kjørt"));
        m_step = StepPalletOut;
        LogVariables();
        m_cell.StartTransport(m_pallet, m_stations.machine, m_outTarget);
    } else if (cycleStart == JobFailed) {
        Stop(QStringLiteral("Cycle Start feilet (palett til utlastestasjon)"));
    } else if (cycleStart == JobWaiting && m_cell.JobTimedOut(SequencerJob::CycleStart, JobLimitSeconds)) {
        Stop(QStringLiteral("Cycle Start timeout (palett til utlastestasjon)"));
    }
}

void PalletSequencer::PalletOut()
{
    const int transport = m_cell.JobState(SequencerJob::Transport);
    if (transport == JobDone && (m_cell.MachineState() == MachineUnmannedIdle || m_settings.testMode)) {
        m_cell.AddLogLine(QStringLiteral("Maskinering, palett ") + PalletText() + QStringLiteral(" er ferdig og kjørt ut"));
        if (m_settings.testMode) {
            Require(PlacePallet(m_palletQuery, m_outTarget, m_pallet, PalletFinished, -1, -1), QStringLiteral("Palett"));
            m_cell.SetSimulatedMachinePallet(0);
        }
        m_cell.NotifyPalletsChanged();
        m_step = StepIdle;
        m_cell.ReportOperatingMessage(false, QStringLiteral("Kjøring av palett ") + PalletText() + QStringLiteral(" ferdig"));
        m_cell.FinishModeChange(false);
        // Event-driven, the next pallet is picked in the same run: nothing the control
        // reports would wake the sequencer before its tick.
        if (m_settings.eventDriven)
            Idle();
    } else if (transport == JobFailed) {
        Stop(QStringLiteral("Palettransport feilet (palett til utlastestasjon)"));
    } else if (transport == JobWaiting && m_cell.JobTimedOut(SequencerJob::Transport, TransportLimitSeconds)) {
        Stop(m_cell.SystemBits().systemReady
                 ? QStringLiteral("Palettransport timeout (palett til utlastestasjon)")
                 : QStringLiteral("Palettransport timeout (palett til utlastestasjon) - ikke driftsklart"));
    }
}

} // namespace zelt
