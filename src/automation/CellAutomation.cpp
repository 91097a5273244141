/*
 * Drives the pallet system of one turning cell. CellAutomation handles the machine automation's
 * reports and variable sets: it keeps the four reported pallet positions and the pallet system's
 * status bits, writes the positions to the database, and checks fixture chips as pallets pass. A
 * PalletSequencer runs each automatic step through a StepScheduler that is woken by a timer tick
 * and by link and mode events. AutomationSequencerCell gives the sequencer its view of the cell by
 * reading CellAutomation's fields directly and forwarding to MachineAutomation and MachineLink.
 * Manual moves, station reads and pallet updates block on the link's job states until the control
 * answers.
 */
#include "CellAutomation.h"

#include "CIMBUS_TLB.h"
#include "CellSettings.h"
#include "Clock.h"
#include "Common.h"
#include "DBUtil.h"
#include "MachineAutomation.h"
#include "Operator.h"
#include "PalettDB.h"
#include "PalettNr.h"
#include "ProdDB.h"
#include "NcFilNavn.h"
#include "OperatingMode.h"
#include "Routing.h"
#include "Sequencer.h"
#include "StepScheduler.h"
#include "Supervision.h"
#include "Telegram.h"
#include "Util.h"

#include <QScopeGuard>
#include <QTimer>

#include <optional>

namespace zelt {

namespace {

QString Num(qint64 value)
{
    return QString::number(value);
}

QString Flag(bool value)
{
    // "1"/"0" as written into the log lines.
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

// The integer fields of a variable set's data, exactly the count of them; nothing when
// a field is missing, surplus or no number.
std::optional<QList<int>> StrictFields(const QString &data, int count)
{
    // For example "1| 2|3|4" with count 4 gives {1,2,3,4}; "1|2|3" or "1|x|3|4" gives nothing.
    const QStringList fields = data.split('|');
    if (fields.size() != count)
        return std::nullopt;
    QList<int> values;
    for (const QString &field : fields) {
        bool ok = false;
        // Trimmed, so spaces around a number are accepted; an empty field fails toInt and ends the
        // parse.
        values.append(field.trimmed().toInt(&ok));
        if (!ok)
            return std::nullopt;
    }
    return values;
}

bool IsStationCode(int code)
{
    // Only the four station codes count; any other code makes HandleStationData ignore the
    // telegram.
    return code == StationMachine || code == StationMounting || code == StationBuffer || code == StationChanger;
}

} // namespace

// The cell automation as the sequencer's cell: the machine state of the machine
// automation, the job slots of the link, the positions of the cell automation and the
// supervisor's operating mode.
class AutomationSequencerCell : public SequencerCell
{
public:
    // Holds references to the cell, its machine automation and its link, so it must not outlive
    // the CellAutomation that owns it.
    explicit AutomationSequencerCell(CellAutomation &cell) : m_cell(cell), m_machine(cell.Machine()), m_link(cell.Link()) {}

    int MachineState() const override { return m_machine.MachineState(); }
    bool MachiningNow() const override { return m_machine.MachiningNow(); }
    bool ProgramEnded() const override { return m_machine.ProgramEnded(); }
    void ClearProgramEnded() override { m_machine.ClearProgramEnded(); }
    bool ReadyForPalletChange() const override { return m_machine.ReadyForPalletChange(); }
    bool PalletsSynchronized() const override { return m_machine.PalletsSynchronized(); }
    QString LastErrorText() const override { return m_link.LastErrorText(); }
    void ClearLastErrorText() override { m_link.SetLastErrorText(QString()); }
    // The sequencer's job kinds reach the link's job slots through SlotOf.
    int JobState(SequencerJob job) const override { return m_link.JobState(SlotOf(job)); }
    bool JobTimedOut(SequencerJob job, int seconds) const override
    {
        // A transport that runs out of time also ends, so that the next one can start.
        if (job == SequencerJob::Transport)
            return m_cell.TransportTimedOut(seconds);
        return m_link.JobTimedOut(SlotOf(job), seconds);
    }

    ReportedPositions Positions() const override
    {
        // In the order changer, machine, mounting station, buffer, already in database numbering.
        return ReportedPositions{m_cell.m_changerPallet, m_cell.m_machinePallet, m_cell.m_mountingPallet,
                                 m_cell.m_bufferPallet};
    }
    PalletSystemBits SystemBits() const override
    {
        return PalletSystemBits{m_cell.m_systemReady, m_cell.m_changerReadyForLoading, m_cell.m_loadingFinished,
                                m_cell.m_changeAreaSafe, m_cell.m_fixtureSystemDisconnected};
    }
    bool TransportInProgress() const override { return m_cell.TransportInProgress(); }
    void StartTransport(int pallet, int from, int to) override { m_cell.StartTransport(pallet, from, to); }
    void SetSimulatedMachinePallet(int pallet) override
    {
        // Used by the simulated run: pallet 0 means the machine is empty.
        m_cell.m_machinePallet = pallet;
        m_cell.m_machineEmpty = pallet == 0;
    }

    bool ActivateForRun(bool resetFirst, int function, const QString &path) override
    {
        return m_machine.ActivateForRun(resetFirst, function, path);
    }
    void DriveCycleStart() override { m_machine.DriveCycleStart(); }
    bool RequestFolderContent() override { return m_link.RequestFolderContent(); }
    bool DeleteFolderContent() override { return m_link.DeleteFolderContent(); }
    bool StartProgramTransfer(const QString &name, const QString &program) override
    {
        return m_link.StartProgramTransfer(name, program);
    }
    QString MainProgramPath(const QString &name) const override
    {
        // The files leave the pending list as they are sent; the split list keeps them all.
        const QString main = MainProgramName(name, m_link.TransferFiles());
        // A name that already holds a backslash is taken as a full control path; otherwise the
        // control folder is put in front of it, so "MAIN" becomes the control folder followed by
        // "MAIN".
        return main.contains('\\') ? main : m_link.Parameters().controlFolder + main;
    }
    void BeginStartSequence(bool sendOrderData, bool mainProgram, const QString &path) override
    {
        m_machine.BeginStartSequence(sendOrderData, mainProgram, path);
    }
    bool DriveStartSequence(int pallet) override { return m_machine.DriveStartSequence(pallet); }

    void FetchLatestProgram(int pallet) override { m_machine.FetchLatestProgram(pallet); }
    void ReportOperationStatus(bool finished, int pallet) override { m_machine.ReportOperationStatus(finished, pallet); }
    void RegisterProgramHeader(int pallet) override { m_machine.RegisterProgramHeader(pallet); }

    void AddLogLine(const QString &text) override { m_link.AddLogLine(text); }
    void ReportOperatingMessage(bool stop, const QString &text) override { m_machine.ReportOperatingMessage(stop, text); }
    void SendAlarm(const QString &text) override
    {
        // Without a supervisor the alarm goes nowhere.
        if (Supervision *supervision = m_machine.Supervisor())
            supervision->SendAlarm(text);
    }
    void ShowStatusText(const QString &text) override { m_machine.ShowStatusText(text); }
    void NotifyPalletsChanged() override { m_cell.NotifyPalletsChanged(); }
    void ShowWarnings(const QStringList &lines, bool visible) override { emit m_cell.WarningsChanged(lines, visible); }
    bool DatabaseConnected() const override
    {
        // A missing database module counts as not connected, and also as a failed reconnect below.
        const TDBModule *db = DBModule();
        return db && db->InternBase.IsOpen();
    }
    bool ReconnectDatabase() override
    {
        TDBModule *db = DBModule();
        return db && db->ReconnectCellDatabase();
    }

    bool AutomaticRunningSelected() const override { return m_machine.IsAutomaticMode(false); }
    void FinishModeChange(bool toAutomatic) override
    {
        // Every mode call below does nothing while no operating mode is set.
        if (OperatingMode *mode = m_machine.Mode())
            mode->FinishModeChange(toAutomatic);
    }
    void SwitchToAutomatic() override
    {
        if (OperatingMode *mode = m_machine.Mode())
            mode->SwitchToAutomatic();
    }
    void StartRunningPeriod(const QString &detail) override
    {
        if (Supervision *supervision = m_machine.Supervisor())
            supervision->StartRunningPeriod(detail);
    }
    void SetNoQuestion(bool noQuestion) override
    {
        if (OperatingMode *mode = m_machine.Mode())
            mode->SetNoQuestion(noQuestion);
    }

private:
    static MachineLink::Job SlotOf(SequencerJob job)
    {
        switch (job) {
        case SequencerJob::Transport: return MachineLink::Job::Transport;
        case SequencerJob::CycleStart: return MachineLink::Job::CycleStart;
        case SequencerJob::Folder: return MachineLink::Job::Folder;
        }
        // Reached only for a value outside the three enumerators.
        return MachineLink::Job::Folder;
    }

    CellAutomation &m_cell;
    MachineAutomation &m_machine;
    MachineLink &m_link;
};

CellAutomation::CellAutomation(MachineAutomation &machine, QObject *parent)
    : QObject(parent)
    , m_machine(machine)
{
    const CellSettings &cellSettings = CurrentCellSettings();
    m_bufferOfs = cellSettings.stationOffset;
    const bool testMode = IsTestMode();
    // In test mode the mounting station counts as empty and the ready, safe and disconnected bits
    // start set. Outside test mode they start false until the first PSTATUS telegram sets them.
    m_mountingEmpty = testMode;
    m_systemReady = testMode;
    m_changeAreaSafe = testMode;
    m_fixtureSystemDisconnected = testMode;
    m_palletInProgram = cellSettings.palletInProgram;
    m_palletOutProgram = cellSettings.palletOutProgram;
    // The machine automation reads the machine pallet through this lambda; the destructor clears
    // it, since it captures this.
    machine.SetMachinePalletSource([this] { return m_machinePallet; });
    connect(&machine, &MachineAutomation::CellChanged, this, &CellAutomation::CellChanged);
    // Report and variable-set telegrams reach HandleReport and HandleVar once the machine
    // automation has handled them.
    connect(&machine, &MachineAutomation::ReportHandled, this, &CellAutomation::HandleReport);
    connect(&machine, &MachineAutomation::VarHandled, this, &CellAutomation::HandleVar);

    m_cell = std::make_unique<AutomationSequencerCell>(*this);
    SequencerSettings settings = ReadSequencerSettings();
    // Without a pallet query there is no sequencer: Step answers StepIdle and each scheduled step
    // only shows the database-missing warning.
    if (Query *query = machine.PalletQuery()) {
        m_sequencer = std::make_unique<PalletSequencer>(*m_cell, *query, settings);
    }
    m_steppTimer = new QTimer(this);
    m_steppTimer->setObjectName(QStringLiteral("SteppTimer"));
    m_steppTimer->setInterval(ScaledInterval(WaitingTickMs));
    // The scheduler calls RunSequencerStep with true on a timer tick and false on an event; the
    // value returned sets the next interval, and 0 keeps the current one.
    m_scheduler = new StepScheduler(*m_steppTimer, [this](bool onTick) { return RunSequencerStep(onTick); }, this);
    m_scheduler->SetEventDriven(settings.eventDriven);
    // What the steps wait for comes with the control's telegrams: jobs answered or failed,
    // the folder content, positions, station data and the pallet system's status (with
    // M30), and the machine's state. Each run waits until every handler of its telegram,
    // this engine's own included, is done.
    MachineLink &link = machine.Link();
    connect(&link, &MachineLink::ReportHandled, m_scheduler, &StepScheduler::EventArrived);
    connect(&link, &MachineLink::DataHandled, m_scheduler, &StepScheduler::EventArrived);
    connect(&link, &MachineLink::VarHandled, m_scheduler, &StepScheduler::EventArrived);
    connect(&link, &MachineLink::MachineEventHandled, m_scheduler, &StepScheduler::EventArrived);
    // Started last, once the sequencer, scheduler and every connection are in place.
    m_steppTimer->start();
}

void CellAutomation::SetOperatingMode(OperatingMode *mode)
{
    // Only the old mode's connections to the scheduler are cut; its other connections stay.
    if (m_mode)
        disconnect(m_mode, nullptr, m_scheduler, nullptr);
    m_mode = mode;
    // Automatic running switched on starts the next pallet at once.
    if (mode)
        connect(mode, &OperatingMode::ModeChanged, m_scheduler, &StepScheduler::EventArrived);
}

void CellAutomation::PalletsEdited()
{
    // An edit of the pallets wakes the scheduler like any telegram does.
    m_scheduler->EventArrived();
}

void CellAutomation::StopStepping()
{
    m_scheduler->Hold();
}

CellAutomation::~CellAutomation()
{
    m_machine.SetMachinePalletSource(nullptr);
}

MachineLink &CellAutomation::Link() const
{
    return m_machine.Link();
}

bool CellAutomation::ResetAndWait(bool pause)
{
    // With pause, the scheduler is held for the whole reset and released afterwards whether or not
    // the reset succeeded.
    if (pause)
        m_scheduler->Hold();
    const bool done = m_machine.ResetAndWait();
    if (pause)
        m_scheduler->Release();
    return done;
}

// ---- Pallet auto-run sequencer ----------------------------------------------------------------

int CellAutomation::Step() const
{
    return m_sequencer ? m_sequencer->Step() : StepIdle;
}

bool CellAutomation::IsMachiningWithFreeSystem() const
{
    return m_sequencer && m_sequencer->IsMachiningWithFreeSystem();
}

void CellAutomation::SteppTimerTimer()
{
    // The timer's tick goes through the scheduler, which calls RunSequencerStep with onTick true.
    m_scheduler->RunTick();
}

int CellAutomation::RunSequencerStep(bool onTick)
{
    // Whatever goes wrong inside, the scheduler sets the timer again: a tick that ended
    // early would stop automatic running until the program is restarted.
    try {
        // The simulated control of the test mode answers at the pace of the tick.
        if (IsTestMode() && onTick)
            m_machine.SimulateTestStep(Step());
        if (m_sequencer) {
            const int next = onTick ? m_sequencer->Tick() : m_sequencer->RunOnEvent();
            // KeepInterval becomes 0; every other value is scaled the way the tick interval is.
            return next == PalletSequencer::KeepInterval ? 0 : ScaledInterval(next);
        }
        // Shown on every step while the database is missing; the warning is visible only while
        // automatic running is selected.
        emit WarningsChanged({DatabaseMissingText()}, m_machine.IsAutomaticMode(false));
    } catch (const std::exception &error) {
        // Reported as an error, like other stops of automatic running; the step still returns 0
        // below.
        m_machine.ReportOperatingMessage(true, QStringLiteral("Feil i automatisk kjøring: ") + QString::fromLocal8Bit(error.what()));
    }
    return 0;
}

QString CellAutomation::StepReport() const
{
    // Without a sequencer the report has only the step 0 and the machine state, for example
    // "Stepp=0\nMaskinStatus=1".
    return m_sequencer ? m_sequencer->StepReport()
                       : QStringLiteral("Stepp=0\nMaskinStatus=") + QString::number(m_machine.MachineState());
}

void CellAutomation::StopAutomaticRunning(const QString &text)
{
    // A stop nobody hears of leaves an unattended cell standing: it goes the way of every
    // other stop of automatic running.
    if (m_machine.IsAutomaticMode(true))
        m_machine.ReportOperatingMessage(true, text);
    else
        Link().AddLogLine(text);
}

void CellAutomation::NotifyPalletsChanged()
{
    // Sent for every change of pallet places: position telegrams, database writes, fixtures
    // arriving and leaving, and manual moves.
    emit CellChanged(true, false, false);
}

// ---- Incoming telegrams ----------------------------------------------------------------------

void CellAutomation::HandleReport(const ReportEvent &event)
{
    // A refused transport never arrives: holding on to it would refuse every move after it.
    if (event.typ == ReportFailed && event.orderNum == OrderNumber::Transport)
        EndTransport();
}

void CellAutomation::HandleVar(const VarEvent &event)
{
    const QString &set = event.varSet;
    // Only these four variable sets are handled; any other set is ignored.
    if (set == QLatin1String("PALPOS"))
        HandlePositions(event.varData);
    else if (set == QLatin1String("PSTDATA"))
        HandleStationData(event.varData);
    else if (set == QLatin1String("PSTATUS"))
        HandleStatusBits(event.varData);
    else if (set == QLatin1String("PALERROR"))
        Link().AddLogLine(QStringLiteral("Avbruddskode: \"") + event.varData + '"');
}

void CellAutomation::HandlePositions(const QString &data)
{
    // Changer, machine, mounting station, buffer, in the control's numbering. Anything
    // but four valid pallet numbers would move pallets in the database that did not move.
    const std::optional<QList<int>> fields = StrictFields(data, 4);
    bool valid = fields.has_value();
    // All four numbers must be valid pallet numbers in the control's numbering, 0 included as an
    // empty place.
    for (int i = 0; valid && i < 4; ++i)
        valid = IsValidPallet(true, fields->at(i));
    if (!valid) {
        Link().AddLogLine(QStringLiteral("Ugyldige palettposisjoner mottatt fra maskin, ignoreres: ") + data);
        return;
    }
    QList<int> reported = *fields;
    const PalletNumberSettings &numbers = PalletNumbers();
    // With exactly two pallets (palettMax - palettMin == 1) and an empty changer, a pallet
    // reported nowhere is placed on the changer. With pallets 1 and 2, "0|1|0|0" puts pallet 2 on
    // the changer. If neither appears, both are logged, and the last one, palettMax, stays on the
    // changer.
    if (reported.at(0) == 0 && numbers.palettMax - numbers.palettMin == 1) {
        for (int pallet = numbers.palettMin; pallet <= numbers.palettMax; ++pallet) {
            if (reported.contains(pallet))
                continue;
            reported[0] = pallet;
            Link().AddLogLine(QStringLiteral("Palett ") + Num(ToDatabasePallet(pallet))
                       + QStringLiteral(" har forsvunnet i maskin, den plasseres på veksler"));
        }
    }
    // Converted to database numbering only after that fix-up, which works in control numbering.
    m_changerPallet = ToDatabasePallet(reported.at(0));
    m_machinePallet = ToDatabasePallet(reported.at(1));
    m_mountingPallet = ToDatabasePallet(reported.at(2));
    m_bufferPallet = ToDatabasePallet(reported.at(3));
    // The empty flags follow the positions, with 0 meaning empty.
    m_machineEmpty = m_machinePallet == 0;
    m_mountingEmpty = m_mountingPallet == 0;
    m_bufferEmpty = m_bufferPallet == 0;
    // Writes all four places and announces the change, whether or not a transport is open.
    WritePositionsToDatabase();
    // The pallet now at the open transport's target station; -1 when no target is recorded, so no
    // pallet can match.
    const int atTarget = m_transportTarget == StationMachine   ? m_machinePallet
                         : m_transportTarget == StationMounting ? m_mountingPallet
                         : m_transportTarget == StationBuffer   ? m_bufferPallet
                         : m_transportTarget == StationChanger  ? m_changerPallet
                                                                : -1;
    // Arrival needs a tracked transport (pallet above 0) and that pallet at its target.
    const bool arrived = m_transportPallet > 0 && atTarget == m_transportPallet;
    Link().AddLogLine(QStringLiteral("Palettposisjoner mottatt fra maskin: ") + data
               + QStringLiteral(" (Veksler|Maskin|Riggestasjon|Buffer), Fremme=") + Flag(arrived)
               + QStringLiteral(", TP=") + Num(m_transportPallet) + QStringLiteral(", TT=") + Num(m_transportTarget));
    // Only arrival completes the transport job; until then it stays waiting, and TransportTimedOut
    // can fail it.
    if (arrived) {
        Link().SetJobState(Job::Transport, JobDone);
        m_transportPallet = 0;
        m_transportTarget = 0;
    }
}

void CellAutomation::HandleStationData(const QString &data)
{
    const std::optional<QList<int>> fields = StrictFields(data, 4);
    // Station code and pallet are checked; fixture and individual are taken as sent.
    if (!fields || !IsStationCode(fields->at(0)) || !IsValidPallet(true, fields->at(1))) {
        Link().AddLogLine(QStringLiteral("Ugyldige palettstasjondata mottatt fra maskin, ignoreres: ") + data);
        return;
    }
    const int station = fields->at(0);
    const int pallet = ToDatabasePallet(fields->at(1));
    const int fixture = fields->at(2);
    const int individual = fields->at(3);
    switch (station) {
    case StationMachine: m_machinePallet = pallet; break;
    case StationMounting: m_mountingPallet = pallet; break;
    case StationBuffer: m_bufferPallet = pallet; break;
    // After the check above, only the changer is left for default.
    default: m_changerPallet = pallet; break;
    }
    // Feedback when this is the station ReadStationData asked for.
    const bool feedback = station == m_requestedStation;
    Link().AddLogLine(QStringLiteral("Palettstasjondata lest: Buffer=") + Num(station) + QStringLiteral(", Palett=") + Num(pallet)
               + QStringLiteral(", Fikstur=") + Num(fixture) + QStringLiteral(", Individ=") + Num(individual)
               + QStringLiteral(", Feedback=") + Flag(feedback));
    if (feedback) {
        Link().SetJobState(Job::StationRead, JobDone);
        m_stationAnswer = {true, pallet, fixture, individual};
        // Cleared, so later unsolicited data from the same station goes to the checks below.
        m_requestedStation = 0;
    } else if (pallet > 0) {
        // Unsolicited data: a pallet there is checked against its database record; an empty
        // station is checked against the database.
        CheckPassingChip(station, pallet, fixture, individual);
    } else {
        CheckEmptyStation(station);
    }
}

void CellAutomation::CheckPassingChip(int station, int pallet, int fixture, int individual)
{
    Query *query = m_machine.PalletQuery();
    // Without a pallet query the record is a default-constructed PalletPlace.
    const PalletPlace place = query ? ReadPallet(*query, pallet) : PalletPlace{};
    const int fdb = place.fikstur;
    const int idb = place.individ;
    const auto mismatch = [&](const QString &prefix) {
        const QString text = prefix + QStringLiteral("Palett og fikstur hører ikke sammen, FM=") + Num(fixture)
                             + QStringLiteral(", FDB=") + Num(fdb) + QStringLiteral(", IM=") + Num(individual)
                             + QStringLiteral(", IDB=") + Num(idb);
        // Only with a Balluff check above 0 does a mismatch stop automatic running and mark the
        // pallets unsynchronised; otherwise it is only logged.
        if (m_machine.BalluffCheck() > 0) {
            StopAutomaticRunning(text);
            m_machine.SetPalletsSynchronized(false);
        } else {
            Link().AddLogLine(text);
        }
    };
    const QString noRouting = QStringLiteral("Ordrerutingen er ikke tilgjengelig");
    // Checked in order: an unregistered pallet always stops. An unread chip skips the check. At
    // the changer, the chip must match the database.
    if (!place.found) {
        StopAutomaticRunning(QStringLiteral("Uregistrert palett funnet (") + Num(pallet) + ')');
        m_machine.SetPalletsSynchronized(false);
    } else if (!ChipRead(fixture, individual)) {
        Link().AddLogLine(QStringLiteral("Balluffbrikke ikke avlest, kontroller ikke utført"));
    } else if (station == StationChanger) {
        if (fixture == fdb && individual == idb)
            Link().AddLogLine(QStringLiteral("Palett og fikstur kontrollert OK, Fikstur=") + Num(fixture)
                       + QStringLiteral(", Individ=") + Num(individual));
        else
            mismatch(QString());
    } else if (fdb < 1) {
        Link().AddLogLine(QStringLiteral("Fikstur ankommet maskinen, Fikstur=") + Num(fixture) + QStringLiteral(", Individ=")
                   + Num(individual));
        // Without routing the fixed noRouting text is logged instead of a routing message.
        const QString message = m_routing ? m_routing->FixtureArrived(pallet, fixture, individual, m_machine.WorkCenter()) : noRouting;
        if (!message.isEmpty())
            Link().AddLogLine(QStringLiteral("Fikstur ankommet maskinen: ") + message);
        NotifyPalletsChanged();
    } else if (fixture == fdb && individual == idb) {
        Link().AddLogLine(QStringLiteral("Fikstur forlater maskinen, Fikstur=") + Num(fdb) + QStringLiteral(", Individ=")
                   + Num(idb));
        const QString message = m_routing ? m_routing->FixtureLeft(pallet, fdb, idb) : noRouting;
        if (!message.isEmpty())
            Link().AddLogLine(QStringLiteral("Fikstur forlater maskinen: ") + message);
        NotifyPalletsChanged();
    } else {
        mismatch(QStringLiteral("Fikstur ut: "));
    }
}

void CellAutomation::CheckEmptyStation(int station)
{
    Query *query = m_machine.PalletQuery();
    StationContent content;
    // Silent when there is no query, the read fails or the database records nothing there; only a
    // recorded pallet on a station the control reports empty stops.
    if (!query || !ReadStation(*query, true, StationFromCode(station, m_bufferOfs), content) || !content.found)
        return;
    StopAutomaticRunning(QStringLiteral("Palett funnet på buffer som skulle være tomt (") + Num(station) + '/'
                         + Num(content.palett) + ')');
}

void CellAutomation::HandleStatusBits(const QString &data)
{
    // All five bits are replaced at once from the telegram, which is the only place outside test
    // mode that sets them true.
    const PalletSystemStatus status = ParsePalletSystemStatus(data);
    m_systemReady = status.systemReady;
    m_changerReadyForLoading = status.changerReadyForLoading;
    m_loadingFinished = status.loadingFinished;
    m_changeAreaSafe = status.changeAreaSafe;
    m_fixtureSystemDisconnected = status.fixtureSystemDisconnected;
    Link().AddLogLine(QStringLiteral("Palettransportsystemstatus: PalettsystemDriftsklart=") + Flag(m_systemReady)
               + QStringLiteral(", PalettvekslerKlarInnlastingIMaskin=") + Flag(m_changerReadyForLoading)
               + QStringLiteral(", PalettinnlastingFerdigIMaskin=") + Flag(m_loadingFinished));
    Link().AddLogLine(QStringLiteral("Palettransportsystemstatus: PalettvekslingsomraadeSikkerhetKvittert=")
               + Flag(m_changeAreaSafe) + QStringLiteral(", FikstursystemFrakoplet=")
               + Flag(m_fixtureSystemDisconnected));
}

// ---- Positions ---------------------------------------------------------------------------------

void CellAutomation::WritePositionsToDatabase()
{
    if (Query *query = m_machine.PalletQuery()) {
        // Machine, mounting, buffer and changer are written in that order.
        const std::pair<int, int> places[] = {{MachineStationNumber(), m_machinePallet},
                                              {MountingStationNumber(), m_mountingPallet},
                                              {BufferStationNumber(), m_bufferPallet},
                                              {ChangerStationNumber(), m_changerPallet}};
        for (const auto &[station, pallet] : places) {
            // A failed write is logged and the remaining stations are still written.
            if (!PlacePallet(*query, station, pallet, -1, -1, -1))
                Link().AddLogLine(QStringLiteral("Kan ikke lagre palett ") + Num(pallet) + QStringLiteral(" på stasjon ")
                           + Num(station) + QStringLiteral(": ") + query->LastError());
        }
    }
    // Announced even when there is no query.
    NotifyPalletsChanged();
}

bool CellAutomation::SetMachinePallets(int mounting, int buffer, int changer, int machine)
{
    // Test mode only sets the fields and reports success; nothing is sent and nobody is asked.
    if (IsTestMode()) {
        m_mountingPallet = mounting;
        m_bufferPallet = buffer;
        m_machinePallet = machine;
        Link().AddLogLine(QStringLiteral("Maskinpaletter satt til: ") + Num(machine) + QStringLiteral(", ") + Num(mounting)
                   + QStringLiteral(", ") + Num(buffer));
        return true;
    }
    // Any answer but Yes leaves the control untouched and returns false.
    if (AskOperator(QStringLiteral("Oppdatere paletter"),
                    QStringLiteral("Er du sikker på at du vil oppdatere maskinens paletter?"),
                    MbYesNo | MbIconQuestion) != IdYes)
        return false;
    const VarJob job = PalletPositionJob(changer, machine, mounting, buffer, PalletNumbers().palettOfs);
    const int result = Link().CNC()->Send(job);
    Link().LogSent(result, QStringLiteral("R_VAR_M"), job.ArgumentText());
    // A send result of 0 waits for the control's answer; any other result marks the job failed, so
    // the wait below ends at once.
    Link().MarkJobState(Job::PalletData, result == 0 ? JobWaiting : JobFailed);
    Link().WaitWhileWaiting(Job::PalletData, 250);
    // True only when the control answered the job as done.
    return Link().JobState(Job::PalletData) == JobDone;
}

void CellAutomation::UpdateMachinePallets()
{
    TDBModule *db = DBModule();
    const auto palletAt = [db](int station) {
        // A station with no pallet, or a missing database module, gives 0.
        return db ? db->SelectInt(QStringLiteral("Select Palett From Palett Where BufferNaa = ") + Num(station)) : 0;
    };
    const int mounting = palletAt(MountingStationNumber());
    const int buffer = palletAt(BufferStationNumber());
    const int machine = palletAt(MachineStationNumber());
    const int changer = palletAt(ChangerStationNumber());
    const bool synchronized = SetMachinePallets(mounting, buffer, changer, machine);
    // The synchronised flag and the heading alarm follow the result, so a refused or failed update
    // also marks the pallets unsynchronised.
    m_machine.SetPalletsSynchronized(synchronized);
    m_machine.ShowHeadingAlarm(!synchronized, QStringLiteral("Palettene er ikke synkronisert"));
    ShowMessageBox(QStringLiteral("Oppdatere paletter på maskinstasjoner"),
                   synchronized ? QStringLiteral("Paletter satt til: PartLoad=") + Num(mounting) + QStringLiteral(", Lager=")
                                      + Num(buffer) + QStringLiteral(", Maskin=") + Num(machine)
                                : QStringLiteral("Oppdatering av paletter feilet"));
}

// ---- Transports and station reads --------------------------------------------------------------

void CellAutomation::StartTransport(int pallet, int fromStation, int toStation)
{
    // Cleared so that LoadPalletIntoMachine waits for a status telegram sent after this transport.
    m_changerReadyForLoading = false;
    if (IsTestMode()) {
        // Test mode only marks the job waiting: no telegram is sent and no target is recorded.
        Link().SetJobState(Job::Transport, JobWaiting);
        return;
    }
    // Recorded before sending, so that the next position telegram can recognise arrival.
    m_transportTarget = TransportTargetCode(StationCode(toStation, m_bufferOfs));
    m_transportPallet = pallet;
    const VarJob job = TransportJob(ToControlPallet(pallet), fromStation, toStation, m_bufferOfs);
    // A send that fails at once clears the tracked transport.
    if (Link().SendJob(QStringLiteral("R_VAR_M"), job, Job::Transport, QStringLiteral(" (PalettTransport)")) != 0)
        EndTransport();
}

void CellAutomation::EndTransport()
{
    // Only the tracking is cleared; the job state is left as it is.
    m_transportPallet = 0;
    m_transportTarget = 0;
}

bool CellAutomation::TransportTimedOut(int seconds)
{
    // Only a job still waiting can time out; it is then failed and the tracking cleared.
    if (Link().JobState(Job::Transport) != JobWaiting || !Link().JobTimedOut(Job::Transport, seconds))
        return false;
    Link().SetJobState(Job::Transport, JobFailed);
    EndTransport();
    return true;
}

StationReading CellAutomation::ReadStationData(int index)
{
    // The request is recorded and the old answer cleared before sending, so that only the matching
    // reply is taken as feedback.
    m_requestedStation = StationIndexCode(index);
    m_stationAnswer = StationReading();
    Link().SendJob(QStringLiteral("R_VAR_M"), StationReadJob(index), Job::StationRead);
    Link().WaitWhileWaiting(Job::StationRead, 50);
    StationReading reading = m_stationAnswer;
    // Without a done answer the reading keeps the cleared default and ok is false.
    reading.ok = Link().JobState(Job::StationRead) == JobDone;
    return reading;
}

// ---- Manual move -------------------------------------------------------------------------------

MoveOutcome CellAutomation::ManualPalletMove(int pallet, int fromStation, int toStation)
{
    MoveOutcome outcome;
    if (IsTestMode()) {
        // Test mode moves the pallet in the database alone, with no control check.
        if (Query *query = m_machine.PalletQuery())
            PlacePallet(*query, toStation, pallet, -1, -1, -1);
        NotifyPalletsChanged();
        outcome.ok = true;
        return outcome;
    }
    const int machine = MachineStationNumber();
    const bool touchesMachine = fromStation == machine || toStation == machine;
    const bool touchesMounting = fromStation == MountingStationNumber() || toStation == MountingStationNumber();
    const struct
    {
        bool refused;
        const char *text;
    } refusals[] = {
        {touchesMachine && !m_machine.ReadyForPalletChange(), "maskinen ikke er klar for palettveksling"},
        {touchesMachine && m_machine.MachineState() != MachineUnmannedIdle, "maskinen ikke er i ubemannet modus og ledig"},
        {touchesMounting && !m_fixtureSystemDisconnected, "fikstursystemet er tilkoplet"},
        {!m_changeAreaSafe, "sikkerhetsbarriere er brutt"},
        {!m_systemReady, "palettsystemet ikke er driftsklart"},
        {TransportInProgress(), "palettransport pågår"},
    };
    // The first refusal that holds gives the text. A machine that is not ready while the area is
    // also unsafe reports only the first reason.
    for (const auto &refusal : refusals) {
        if (refusal.refused) {
            outcome.refusal = QStringLiteral("Manuell palettflytting kan ikke utføres da ") + QString::fromUtf8(refusal.text);
            return outcome;
        }
    }
    m_manualMoveRunning = true;
    // Cleared on every return below by the scope guard.
    const auto moved = qScopeGuard([this] { m_manualMoveRunning = false; });
    Link().AddLogLine(QStringLiteral("Manuell palettflytting start, Inn=") + Flag(toStation == machine)
               + QStringLiteral(", Ut=") + Flag(fromStation == machine));
    // A pallet leaving the machine first goes out through the pallet-out program; if that fails,
    // the move ends there.
    if (fromStation == machine && !MovePalletOutOfMachine(pallet))
        return outcome;
    // From the changer into the machine the pallet-in program moves the pallet alone.
    if (!(fromStation == ChangerStationNumber() && toStation == machine)) {
        StartTransport(pallet, fromStation, toStation);
        Link().WaitWhileWaiting(Job::Transport, 1800);
        // Anything but done, timeout included, clears the tracking and fails the move.
        if (Link().JobState(Job::Transport) != JobDone) {
            EndTransport();
            Link().AddLogLine(QStringLiteral("Manuell palettflytting, PalettTransport feilet"));
            return outcome;
        }
    }
    // A move into the machine also needs the pallet-in program; any other target is done once the
    // transport is done.
    outcome.ok = toStation != machine || LoadPalletIntoMachine(pallet);
    Link().AddLogLine(QStringLiteral("Manuell palettflytting utført"));
    return outcome;
}

bool CellAutomation::RunPalletProgram(const QString &path)
{
    if (m_machine.ActivateForRun(true, 5, path)) {
        Link().AddLogLine(QStringLiteral("Aktiver og cycle start"));
        // Cycle start is driven up to 50 times, 100 on the app clock apart. It stops early once
        // cycle start is done or the program job failed.
        for (int i = 0; i < 50 && Link().JobState(Job::CycleStart) != JobDone && Link().JobState(Job::Program) != JobFailed; ++i) {
            AppClock().Sleep(100);
            m_machine.DriveCycleStart();
        }
        Link().AddLogLine(QStringLiteral("Aktiver og cycle start ferdig, status = ") + Num(Link().JobState(Job::CycleStart)));
    } else {
        // A failed activation marks cycle start failed, so the result below is false.
        Link().SetJobState(Job::CycleStart, JobFailed);
    }
    return Link().JobState(Job::CycleStart) == JobDone;
}

bool CellAutomation::MovePalletOutOfMachine(int pallet)
{
    bool done = RunPalletProgram(m_palletOutProgram);
    if (done) {
        Link().AddLogLine(QStringLiteral("5 sekund pause"));
        AppClock().Sleep(5000);
        Link().AddLogLine(QStringLiteral("Venter på ledig maskin (MS=1)"));
        // The wait also ends on program end, but only the unmanned-idle state counts as done.
        AppClock().WaitFor([this] { return m_machine.MachineState() == MachineUnmannedIdle || m_machine.ProgramEnded(); }, 200 * 100, 100);
        done = m_machine.MachineState() == MachineUnmannedIdle;
        if (!done)
            Link().SetJobState(Job::CycleStart, JobFailed);
    }
    if (!done) {
        Link().AddLogLine(QStringLiteral("Manuell palettflytting, PalettUt feilet"));
        return false;
    }
    Link().AddLogLine(QStringLiteral("Manuell palettflytting, PalettUt ferdig"));
    // Machining of the pallet is finished only after it is out of the machine.
    FinishMachining(pallet);
    return true;
}

bool CellAutomation::LoadPalletIntoMachine(int pallet)
{
    // Waits for the changer bit that StartTransport cleared and a later PSTATUS telegram sets.
    if (!AppClock().WaitFor([this] { return m_changerReadyForLoading; }, 300 * 100, 100)) {
        // Without the changer the pallet never reaches the spindle: the move failed.
        Link().AddLogLine(QStringLiteral("Manuell palettflytting feilet, PalettvekslerKlarInnlastingIMaskin ikke aktiv"));
        return false;
    }
    const bool started = RunPalletProgram(m_palletInProgram);
    if (started) {
        Link().AddLogLine(QStringLiteral("Manuell palettflytting, PalettInn startet"));
        // The machining clock restarts only once the pallet-in program has started.
        RestartMachiningClock(pallet);
    } else {
        Link().AddLogLine(QStringLiteral("Manuell palettflytting, PalettInn feilet"));
    }
    return started;
}

} // namespace zelt
