/*
 * Adds pallet-cell automation to the automation form: a PalletSequencer driven by a StepScheduler,
 * and the handling of the control's pallet telegrams. Telegrams for positions, station data and
 * system status bits update the form's members and the database, and close the waiting transport
 * and station-read jobs. AutoFormCell adapts the form to the SequencerCell interface that the
 * sequencer works through. Manual moves and the update-pallets button use the same job slots, and
 * they wait synchronously for the control's answers.
 */
#include "CimbusU4.h"

#include "CIMBUS_TLB.h"
#include "Clock.h"
#include "Common.h"
#include "DBUtil.h"
#include "Operator.h"
#include "PalettDB.h"
#include "PalettNr.h"
#include "ProdDB.h"
#include "NcFilNavn.h"
#include "Routing.h"
#include "Sequencer.h"
#include "OperatingMode.h"
#include "StepScheduler.h"
#include "Util.h"
#include "ZeltCtrl.h"

#include <QPushButton>
#include <QTimer>

#include <optional>

namespace zelt {

namespace {

// INI section that holds BufferOfs.
const QString ProgramSection = QStringLiteral("Program");

// Above this a chip's fixture number is a reading error.
constexpr int UnreadFixture = 99999999;

QString Num(qint64 value)
{
    return QString::number(value);
}

// Log-line form of a flag: "1" or "0".
QString Flag(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

// The integer fields of a variable set's data, exactly the count of them; nothing when
// a field is missing, surplus or no number.
std::optional<QList<int>> StrictFields(const QString &data, int count)
{
    // Example with count 4: "3|0|12|5" gives {3,0,12,5}, while "3|0|12" or "3|x|12|5" give
    // nothing. Each field is trimmed first, so " 7" counts as 7.
    const QStringList fields = data.split('|');
    if (fields.size() != count)
        return std::nullopt;
    QList<int> values;
    for (const QString &field : fields) {
        bool ok = false;
        values.append(field.trimmed().toInt(&ok));
        if (!ok)
            return std::nullopt;
    }
    return values;
}

bool IsStationCode(int code)
{
    // Only these four codes pass; HandleStationData rejects a telegram whose first field is any
    // other code.
    return code == StationMachine || code == StationMounting || code == StationBuffer || code == StationChanger;
}

QString PalletProgramPath(const QString &key, const QString &defaultName)
{
    // The transport folder followed by the program's file name, each read from the Palett section
    // with the given default.
    const QString section = QStringLiteral("Palett");
    return ReadIniUpper(section, QStringLiteral("PalettTransportPath"), QStringLiteral("\\WKS.DIR\\PALETT.WPD\\"))
           + ReadIniUpper(section, key, defaultName);
}

} // namespace

// The automation form as the sequencer's cell: the machine state and job slots of the
// automation layer, the positions of this form, the supervisor mode of the machine status
// window and the control frame.
class AutoFormCell : public SequencerCell
{
public:
    // Keeps a reference only: the form owns the cell through m_cell and so outlives it.
    explicit AutoFormCell(TTornellAutoForm &form) : m_form(form) {}

    int MachineState() const override { return m_form.MachineState(); }
    bool MachiningNow() const override { return m_form.MachiningNow(); }
    bool ProgramEnded() const override { return m_form.ProgramEnded(); }
    void ClearProgramEnded() override { m_form.ClearProgramEnded(); }
    bool ReadyForPalletChange() const override { return m_form.ReadyForPalletChange(); }
    bool PalletsSynchronized() const override { return m_form.PalletsSynchronized(); }
    QString LastErrorText() const override { return m_form.LastErrorText(); }
    void ClearLastErrorText() override { m_form.SetLastErrorText(QString()); }
    // Maps the sequencer's job onto the form's job slot through SlotOf.
    int JobState(SequencerJob job) const override { return m_form.JobState(SlotOf(job)); }
    bool JobTimedOut(SequencerJob job, int seconds) const override
    {
        // A transport that runs out of time also ends, so that the next one can start.
        if (job == SequencerJob::Transport)
            return m_form.TransportTimedOut(seconds);
        return m_form.JobTimedOut(SlotOf(job), seconds);
    }

    // Database pallet numbers in the order changer, machine, mounting, buffer, as HandlePositions
    // and HandleStationData last stored them.
    ReportedPositions Positions() const override
    {
        return ReportedPositions{m_form.m_changerPallet, m_form.m_machinePallet, m_form.m_mountingPallet,
                                 m_form.m_bufferPallet};
    }
    PalletSystemBits SystemBits() const override
    {
        // The bits of the last PSTATUS telegram; in test mode FormCreate starts most of them as
        // true.
        return PalletSystemBits{m_form.m_systemReady, m_form.m_changerReadyForLoading, m_form.m_loadingFinished,
                                m_form.m_changeAreaSafe, m_form.m_fixtureSystemDisconnected};
    }
    bool TransportInProgress() const override { return m_form.TransportInProgress(); }
    void StartTransport(int pallet, int from, int to) override { m_form.StartTransport(pallet, from, to); }
    void SetSimulatedMachinePallet(int pallet) override
    {
        // Test mode sets the machine pallet without a telegram, so the empty flag is kept in step
        // here.
        m_form.m_machinePallet = pallet;
        m_form.m_machineEmpty = pallet == 0;
    }

    bool ActivateForRun(bool resetFirst, int function, const QString &path) override
    {
        return m_form.ActivateForRun(resetFirst, function, path);
    }
    void DriveCycleStart() override { m_form.DriveCycleStart(); }
    bool RequestFolderContent() override { return m_form.RequestFolderContent(); }
    bool DeleteFolderContent() override { return m_form.DeleteFolderContent(); }
    bool StartProgramTransfer(const QString &name, const QString &program) override
    {
        return m_form.StartProgramTransfer(name, program);
    }
    QString MainProgramPath(const QString &name) const override
    {
        // The files leave the pending list as they are sent; the split list keeps them all.
        const QString main = MainProgramName(name, m_form.TransferFiles());
        // A name without a backslash is relative and gets the control folder in front; "P1.MPF"
        // becomes controlFolder + "P1.MPF".
        return main.contains('\\') ? main : m_form.Parameters().controlFolder + main;
    }
    void BeginStartSequence(bool sendOrderData, bool mainProgram, const QString &path) override
    {
        m_form.BeginStartSequence(sendOrderData, mainProgram, path);
    }
    bool DriveStartSequence(int pallet) override { return m_form.DriveStartSequence(pallet); }

    void FetchLatestProgram(int pallet) override { m_form.FetchLatestProgram(pallet); }
    void ReportOperationStatus(bool finished, int pallet) override { m_form.ReportOperationStatus(finished, pallet); }
    void RegisterProgramHeader(int pallet) override { m_form.RegisterProgramHeader(pallet); }

    void AddLogLine(const QString &text) override { m_form.AddLogLine(text); }
    void ReportOperatingMessage(bool stop, const QString &text) override { m_form.ReportOperatingMessage(stop, text); }
    void ShowStatusText(const QString &text) override { m_form.ShowStatusText(text); }
    void NotifyPalletsChanged() override { m_form.NotifyPalletsChanged(); }
    void ShowWarnings(const QStringList &lines, bool visible) override { emit m_form.WarningsChanged(lines, visible); }
    bool DatabaseConnected() const override
    {
        const TDBModule *db = DBModule();
        // Counts as connected only when the module exists and its InternBase is open.
        return db && db->InternBase.IsOpen();
    }
    bool ReconnectDatabase() override
    {
        TDBModule *db = DBModule();
        return db && db->ReconnectCellDatabase();
    }

    // Passes false, so a change to automatic that is still in progress does not count as selected.
    bool AutomaticRunningSelected() const override { return m_form.IsAutomaticMode(false); }
    void FinishModeChange(bool toAutomatic) override
    {
        // Each of these mode and frame calls is skipped when no operating mode or control frame
        // has been set.
        if (OperatingMode *mode = m_form.Mode())
            mode->FinishModeChange(toAutomatic);
    }
    void SwitchToAutomatic() override
    {
        if (OperatingMode *mode = m_form.Mode())
            mode->SwitchToAutomatic();
    }
    void StartRunningPeriod(const QString &detail) override
    {
        if (TZeltCtrlFrame *frame = m_form.ControlFrame())
            frame->StartRunningPeriod(detail);
    }
    void SetNoQuestion(bool noQuestion) override
    {
        if (OperatingMode *mode = m_form.Mode())
            mode->SetNoQuestion(noQuestion);
    }

private:
    static TMaskinForm::Job SlotOf(SequencerJob job)
    {
        switch (job) {
        case SequencerJob::Transport: return TMaskinForm::Job::Transport;
        case SequencerJob::CycleStart: return TMaskinForm::Job::CycleStart;
        case SequencerJob::Folder: return TMaskinForm::Job::Folder;
        }
        // Reached only for a value outside the three cases; it falls back to the Folder slot.
        return TMaskinForm::Job::Folder;
    }

    TTornellAutoForm &m_form;
};

TTornellAutoForm::TTornellAutoForm(QWidget *parent)
    : TMaskinAutoForm(parent)
{
    // Runs after the base form has built its query, timers and buttons, which FormCreate uses.
    FormCreate();
}

TTornellAutoForm::~TTornellAutoForm() = default;

void TTornellAutoForm::FormCreate()
{
    // Offset used to translate between buffer stations and the control's station codes; 0 when not
    // set.
    m_bufferOfs = ReadIniInt(ProgramSection, QStringLiteral("BufferOfs"), 0);
    const bool testMode = IsTestMode();
    // In test mode no PSTATUS telegram arrives. The mounting station therefore starts empty and
    // the ready, safe and disconnected bits start true, so manual moves and the sequencer are not
    // refused.
    m_mountingEmpty = testMode;
    m_systemReady = testMode;
    m_changeAreaSafe = testMode;
    m_fixtureSystemDisconnected = testMode;
    m_palletInProgram = PalletProgramPath(QStringLiteral("PalettInnProgram"), QStringLiteral("PALETTINN.MPF"));
    m_palletOutProgram = PalletProgramPath(QStringLiteral("PalettUtProgram"), QStringLiteral("PALETTUT.MPF"));
    connect(OppdaterPaletter(), &QPushButton::clicked, this, &TTornellAutoForm::OppdaterPaletterClick);

    m_steppButton = new QPushButton(QStringLiteral("Stepp"), BottomPanel());
    m_steppButton->setObjectName(QStringLiteral("SteppButton"));
    m_steppButton->setGeometry(200, 8, 75, 25);
    connect(m_steppButton, &QPushButton::clicked, this, &TTornellAutoForm::SteppButtonClick);
    // The cell must exist before the sequencer, which holds it by reference.
    m_cell = std::make_unique<AutoFormCell>(*this);
    SequencerSettings settings = ReadSequencerSettings();
    // Without a pallet query (no database) no sequencer is made, and RunSequencerStep then only
    // shows the missing-database warning.
    if (Query *query = PalletQuery()) {
        settings.palletInProgram = m_palletInProgram;
        settings.palletOutProgram = m_palletOutProgram;
        m_sequencer = std::make_unique<PalletSequencer>(*m_cell, *query, settings);
    }
    // The scheduler runs RunSequencerStep on the Stepp timer and takes the interval it returns for
    // the next run.
    m_scheduler = new StepScheduler(*SteppTimer(), [this] { return RunSequencerStep(); }, this);
    m_scheduler->SetEventDriven(settings.eventDriven);
    // What the steps wait for comes with the control's reports: jobs answered or failed,
    // positions, station data and the pallet system's status, the machine's state and M30.
    connect(CNC(), &TMachine::OnRxREPORTxH, m_scheduler, &StepScheduler::EventArrived);
    connect(CNC(), &TMachine::OnRxVARxH, m_scheduler, &StepScheduler::EventArrived);
    connect(CNC(), &TMachine::OnRxMACHINExH, m_scheduler, &StepScheduler::EventArrived);
}

void TTornellAutoForm::SetOperatingMode(OperatingMode *mode)
{
    // Drops the old mode's connections to the scheduler, so a replaced mode no longer triggers
    // steps and setting the same mode again does not connect it twice.
    if (Mode())
        disconnect(Mode(), nullptr, m_scheduler, nullptr);
    TMaskinAutoForm::SetOperatingMode(mode);
    // Automatic running switched on starts the next pallet at once.
    if (mode)
        connect(mode, &OperatingMode::ModeChanged, m_scheduler, &StepScheduler::EventArrived);
}

// ---- Pallet auto-run sequencer ----------------------------------------------------------------

int TTornellAutoForm::Step() const
{
    // StepIdle without a sequencer.
    return m_sequencer ? m_sequencer->Step() : StepIdle;
}

bool TTornellAutoForm::IsMachiningWithFreeSystem() const
{
    return m_sequencer && m_sequencer->IsMachiningWithFreeSystem();
}

void TTornellAutoForm::SteppTimerTimer()
{
    // A timer tick runs a step at once through the scheduler, which then arms the timer itself.
    m_scheduler->RunNow();
}

int TTornellAutoForm::RunSequencerStep()
{
    // Whatever goes wrong inside, the scheduler sets the timer again: a tick that ended
    // early would stop automatic running until the program is restarted.
    try {
        if (IsTestMode())
            SimulateTestStep(Step());
        if (m_sequencer) {
            const int next = m_sequencer->Tick();
            // KeepInterval, and every path that fails, returns 0 to the scheduler; any other
            // interval is scaled first.
            return next == PalletSequencer::KeepInterval ? 0 : ScaledInterval(next);
        }
        // Without a sequencer, the warning list holds only the missing-database text, and it is
        // shown only while automatic running is selected.
        emit WarningsChanged({DatabaseMissingText()}, IsAutomaticMode(false));
    } catch (const std::exception &error) {
        ReportOperatingMessage(true, QStringLiteral("Feil i automatisk kjøring: ") + QString::fromLocal8Bit(error.what()));
    }
    return 0;
}

void TTornellAutoForm::SteppButtonClick()
{
    // Without a sequencer, the report is step 0 and the machine state.
    const QString text = m_sequencer ? m_sequencer->StepReport()
                                     : QStringLiteral("Stepp=0\nMaskinStatus=") + QString::number(MachineState());
    ShowMessageBox(QStringLiteral("Stepp"), text, this);
}

void TTornellAutoForm::StopAutomaticRunning(const QString &text)
{
    // A stop nobody hears of leaves an unattended cell standing: it goes the way of every
    // other stop of automatic running.
    if (IsAutomaticMode(true))
        ReportOperatingMessage(true, text);
    else
        AddLogLine(text);
}

void TTornellAutoForm::NotifyPalletsChanged()
{
    // Only the pallets changed; the machine status and other parts of the picture stay.
    emit CellChanged(true, false, false);
}

// ---- Incoming telegrams ----------------------------------------------------------------------

void TTornellAutoForm::CNC_R_REPORT_H(const ReportEvent &event)
{
    // The base handles the report first, which updates the job slots.
    TMaskinAutoForm::CNC_R_REPORT_H(event);
    // A refused transport never arrives: holding on to it would refuse every move after it.
    if (event.typ == ReportFailed && event.orderNum == OrderNumber::Transport)
        EndTransport();
}

void TTornellAutoForm::CNC_R_VAR_H(const VarEvent &event)
{
    // The base sees every variable set first; unknown sets are ignored here, and PALERROR is only
    // logged.
    TMaskinAutoForm::CNC_R_VAR_H(event);
    const QString &set = event.varSet;
    if (set == QLatin1String("PALPOS"))
        HandlePositions(event.varData);
    else if (set == QLatin1String("PSTDATA"))
        HandleStationData(event.varData);
    else if (set == QLatin1String("PSTATUS"))
        HandleStatusBits(event.varData);
    else if (set == QLatin1String("PALERROR"))
        AddLogLine(QStringLiteral("Avbruddskode: \"") + event.varData + '"');
}

void TTornellAutoForm::HandlePositions(const QString &data)
{
    // Changer, machine, mounting station, buffer, in the control's numbering. Anything
    // but four valid pallet numbers would move pallets in the database that did not move.
    const std::optional<QList<int>> fields = StrictFields(data, 4);
    bool valid = fields.has_value();
    // All four fields must be valid pallet numbers; one bad field drops the whole telegram.
    for (int i = 0; valid && i < 4; ++i)
        valid = IsValidPallet(true, fields->at(i));
    if (!valid) {
        AddLogLine(QStringLiteral("Ugyldige palettposisjoner mottatt fra maskin, ignoreres: ") + data);
        return;
    }
    QList<int> reported = *fields;
    const PalletNumberSettings &numbers = PalletNumbers();
    // With exactly two pallets and the changer reported empty, a pallet missing from all four
    // positions is put on the changer. Example: min 1, max 2 and "0|1|0|0" leave pallet 2
    // unaccounted for, so reported[0] becomes 2 and the loss is logged.
    if (reported.at(0) == 0 && numbers.palettMax - numbers.palettMin == 1) {
        for (int pallet = numbers.palettMin; pallet <= numbers.palettMax; ++pallet) {
            if (reported.contains(pallet))
                continue;
            reported[0] = pallet;
            AddLogLine(QStringLiteral("Palett ") + Num(ToDatabasePallet(pallet))
                       + QStringLiteral(" har forsvunnet i maskin, den plasseres på veksler"));
        }
    }
    // Stored in database numbering; the control's numbers are used only inside this method.
    m_changerPallet = ToDatabasePallet(reported.at(0));
    m_machinePallet = ToDatabasePallet(reported.at(1));
    m_mountingPallet = ToDatabasePallet(reported.at(2));
    m_bufferPallet = ToDatabasePallet(reported.at(3));
    m_machineEmpty = m_machinePallet == 0;
    m_mountingEmpty = m_mountingPallet == 0;
    m_bufferEmpty = m_bufferPallet == 0;
    // The database and the picture follow every valid report, whether or not a transport is
    // waiting.
    WritePositionsToDatabase();
    // Picks the position of the transport's target station; with no target it is -1, which never
    // matches a pallet.
    const int atTarget = m_transportTarget == StationMachine   ? m_machinePallet
                         : m_transportTarget == StationMounting ? m_mountingPallet
                         : m_transportTarget == StationBuffer   ? m_bufferPallet
                         : m_transportTarget == StationChanger  ? m_changerPallet
                                                                : -1;
    // Example: TP=5 with the machine as target and 5 now in the machine gives Fremme=1, so the
    // transport job is done and cleared.
    const bool arrived = m_transportPallet > 0 && atTarget == m_transportPallet;
    AddLogLine(QStringLiteral("Palettposisjoner mottatt fra maskin: ") + data
               + QStringLiteral(" (Veksler|Maskin|Riggestasjon|Buffer), Fremme=") + Flag(arrived)
               + QStringLiteral(", TP=") + Num(m_transportPallet) + QStringLiteral(", TT=") + Num(m_transportTarget));
    if (arrived) {
        SetJobState(Job::Transport, JobDone);
        m_transportPallet = 0;
        m_transportTarget = 0;
    }
}

void TTornellAutoForm::HandleStationData(const QString &data)
{
    const std::optional<QList<int>> fields = StrictFields(data, 4);
    // Only the station code and the pallet are checked here; the fixture and individual numbers
    // are judged later by CheckPassingChip.
    if (!fields || !IsStationCode(fields->at(0)) || !IsValidPallet(true, fields->at(1))) {
        AddLogLine(QStringLiteral("Ugyldige palettstasjondata mottatt fra maskin, ignoreres: ") + data);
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
    // Only the changer code is left after IsStationCode.
    default: m_changerPallet = pallet; break;
    }
    // Data for the station that ReadStationData asked for is its answer; anything else is an
    // unrequested chip reading.
    const bool feedback = station == m_requestedStation;
    AddLogLine(QStringLiteral("Palettstasjondata lest: Buffer=") + Num(station) + QStringLiteral(", Palett=") + Num(pallet)
               + QStringLiteral(", Fikstur=") + Num(fixture) + QStringLiteral(", Individ=") + Num(individual)
               + QStringLiteral(", Feedback=") + Flag(feedback));
    if (feedback) {
        SetJobState(Job::StationRead, JobDone);
        // The answer is stored for ReadStationData's wait. The request is cleared so that later
        // telegrams for that station go to the chip checks.
        m_stationAnswer = {true, pallet, fixture, individual};
        m_requestedStation = 0;
    } else if (pallet > 0) {
        CheckPassingChip(station, pallet, fixture, individual);
    } else {
        CheckEmptyStation(station);
    }
}

void TTornellAutoForm::CheckPassingChip(int station, int pallet, int fixture, int individual)
{
    Query *query = PalletQuery();
    // Without a query, an empty PalletPlace is used.
    const PalletPlace place = query ? ReadPallet(*query, pallet) : PalletPlace{};
    const int fdb = place.fikstur;
    const int idb = place.individ;
    // With BalluffSjekk above 0, a mismatch stops automatic running and marks the pallets
    // unsynchronised; otherwise it is only logged.
    const auto mismatch = [&](const QString &prefix) {
        const QString text = prefix + QStringLiteral("Palett og fikstur hører ikke sammen, FM=") + Num(fixture)
                             + QStringLiteral(", FDB=") + Num(fdb) + QStringLiteral(", IM=") + Num(individual)
                             + QStringLiteral(", IDB=") + Num(idb);
        if (BalluffCheck() > 0) {
            StopAutomaticRunning(text);
            SetPalletsSynchronized(false);
        } else {
            AddLogLine(text);
        }
    };
    const QString noRouting = QStringLiteral("Ordrerutingen er ikke tilgjengelig");
    // The checks run in order: an unregistered pallet stops running, and an unread chip (fixture
    // or individual below 1, or fixture at 99999999 or more) skips the check. After that, the
    // changer compares both numbers with the database.
    if (!place.found) {
        StopAutomaticRunning(QStringLiteral("Uregistrert palett funnet (") + Num(pallet) + ')');
        SetPalletsSynchronized(false);
    } else if (fixture < 1 || individual < 1 || fixture >= UnreadFixture) {
        AddLogLine(QStringLiteral("Balluffbrikke ikke avlest, kontroller ikke utført"));
    } else if (station == StationChanger) {
        if (fixture == fdb && individual == idb)
            AddLogLine(QStringLiteral("Palett og fikstur kontrollert OK, Fikstur=") + Num(fixture)
                       + QStringLiteral(", Individ=") + Num(individual));
        else
            mismatch(QString());
    } else if (fdb < 1) {
        AddLogLine(QStringLiteral("Fikstur ankommet maskinen, Fikstur=") + Num(fixture) + QStringLiteral(", Individ=")
                   + Num(individual));
        // Without routing, the fixed text is logged in place of the routing's message.
        const QString message = m_routing ? m_routing->FixtureArrived(pallet, fixture, individual, WorkCenter()) : noRouting;
        if (!message.isEmpty())
            AddLogLine(QStringLiteral("Fikstur ankommet maskinen: ") + message);
        NotifyPalletsChanged();
    } else if (fixture == fdb && individual == idb) {
        AddLogLine(QStringLiteral("Fikstur forlater maskinen, Fikstur=") + Num(fdb) + QStringLiteral(", Individ=")
                   + Num(idb));
        const QString message = m_routing ? m_routing->FixtureLeft(pallet, fdb, idb) : noRouting;
        if (!message.isEmpty())
            AddLogLine(QStringLiteral("Fikstur forlater maskinen: ") + message);
        NotifyPalletsChanged();
    } else {
        mismatch(QStringLiteral("Fikstur ut: "));
    }
}

void TTornellAutoForm::CheckEmptyStation(int station)
{
    Query *query = PalletQuery();
    StationContent content;
    // Returns silently without a query, on a failed read or when the database has nothing there.
    // StationFromCode applies the buffer offset to turn the code into the database station.
    if (!query || !ReadStation(*query, true, StationFromCode(station, m_bufferOfs), content) || !content.found)
        return;
    StopAutomaticRunning(QStringLiteral("Palett funnet på buffer som skulle være tomt (") + Num(station) + '/'
                         + Num(content.palett) + ')');
}

void TTornellAutoForm::HandleStatusBits(const QString &data)
{
    // Every PSTATUS telegram replaces all five bits at once.
    const PalletSystemStatus status = ParsePalletSystemStatus(data);
    m_systemReady = status.systemReady;
    m_changerReadyForLoading = status.changerReadyForLoading;
    m_loadingFinished = status.loadingFinished;
    m_changeAreaSafe = status.changeAreaSafe;
    m_fixtureSystemDisconnected = status.fixtureSystemDisconnected;
    AddLogLine(QStringLiteral("Palettransportsystemstatus: PalettsystemDriftsklart=") + Flag(m_systemReady)
               + QStringLiteral(", PalettvekslerKlarInnlastingIMaskin=") + Flag(m_changerReadyForLoading)
               + QStringLiteral(", PalettinnlastingFerdigIMaskin=") + Flag(m_loadingFinished));
    AddLogLine(QStringLiteral("Palettransportsystemstatus: PalettvekslingsomraadeSikkerhetKvittert=")
               + Flag(m_changeAreaSafe) + QStringLiteral(", FikstursystemFrakoplet=")
               + Flag(m_fixtureSystemDisconnected));
}

// ---- Positions ---------------------------------------------------------------------------------

void TTornellAutoForm::WritePositionsToDatabase()
{
    if (Query *query = PalletQuery()) {
        const std::pair<int, int> places[] = {{MachineStationNumber(), m_machinePallet},
                                              {MountingStationNumber(), m_mountingPallet},
                                              {BufferStationNumber(), m_bufferPallet},
                                              {ChangerStationNumber(), m_changerPallet}};
        for (const auto &[station, pallet] : places) {
            // A failed station is logged and the others are still written.
            if (!PlacePallet(*query, station, pallet, -1, -1, -1))
                AddLogLine(QStringLiteral("Kan ikke lagre palett ") + Num(pallet) + QStringLiteral(" på stasjon ")
                           + Num(station) + QStringLiteral(": ") + query->LastError());
        }
    }
    // The picture is refreshed even without a query.
    NotifyPalletsChanged();
}

bool TTornellAutoForm::SetMachinePallets(int mounting, int buffer, int changer, int machine)
{
    // Test mode sets only the members, leaves the changer as it is and asks nothing.
    if (IsTestMode()) {
        m_mountingPallet = mounting;
        m_bufferPallet = buffer;
        m_machinePallet = machine;
        AddLogLine(QStringLiteral("Maskinpaletter satt til: ") + Num(machine) + QStringLiteral(", ") + Num(mounting)
                   + QStringLiteral(", ") + Num(buffer));
        return true;
    }
    // A refused question returns false, so OppdaterPaletterClick marks the pallets unsynchronised.
    if (AskOperator(QStringLiteral("Oppdatere paletter"),
                    QStringLiteral("Er du sikker på at du vil oppdatere maskinens paletter?"),
                    MbYesNo | MbIconQuestion, this) != IdYes)
        return false;
    // The job takes the positions in the order changer, machine, mounting, buffer, with the pallet
    // offset.
    const VarJob job = PalletPositionJob(changer, machine, mounting, buffer, PalletNumbers().palettOfs);
    const int result = CNC()->Send(job);
    LogSent(result, QStringLiteral("R_VAR_M"), job.ArgumentText());
    MarkJobState(Job::PalletData, result == 0 ? JobWaiting : JobFailed);
    WaitWhileWaiting(Job::PalletData, 250);
    // True only when the control answered the pallet-data job within the wait.
    return JobState(Job::PalletData) == JobDone;
}

void TTornellAutoForm::OppdaterPaletterClick()
{
    TDBModule *db = DBModule();
    const auto palletAt = [db](int station) {
        // Each station's pallet is read by BufferNaa; 0 without a database.
        return db ? db->SelectInt(QStringLiteral("Select Palett From Palett Where BufferNaa = ") + Num(station)) : 0;
    };
    const int mounting = palletAt(MountingStationNumber());
    const int buffer = palletAt(BufferStationNumber());
    const int machine = palletAt(MachineStationNumber());
    const int changer = palletAt(ChangerStationNumber());
    // SetMachinePallets takes mounting, buffer, changer, machine in that order.
    const bool synchronized = SetMachinePallets(mounting, buffer, changer, machine);
    SetPalletsSynchronized(synchronized);
    ShowHeadingAlarm(!synchronized, QStringLiteral("Palettene er ikke synkronisert"));
    ShowMessageBox(QStringLiteral("Oppdatere paletter på maskinstasjoner"),
                   synchronized ? QStringLiteral("Paletter satt til: PartLoad=") + Num(mounting) + QStringLiteral(", Lager=")
                                      + Num(buffer) + QStringLiteral(", Maskin=") + Num(machine)
                                : QStringLiteral("Oppdatering av paletter feilet"),
                   this);
}

// ---- Transports and station reads --------------------------------------------------------------

void TTornellAutoForm::StartTransport(int pallet, int fromStation, int toStation)
{
    // Cleared so that a later LoadPalletIntoMachine waits for a fresh ready bit from the control.
    m_changerReadyForLoading = false;
    // Test mode only marks the transport as waiting; no job is sent and no target is kept.
    if (IsTestMode()) {
        SetJobState(Job::Transport, JobWaiting);
        return;
    }
    // The target is kept as a control station code, the numbering that HandlePositions compares.
    m_transportTarget = TransportTargetCode(StationCode(toStation, m_bufferOfs));
    m_transportPallet = pallet;
    const VarJob job = TransportJob(ToControlPallet(pallet), fromStation, toStation, m_bufferOfs);
    // A send that fails clears the transport at once, so the next one is not blocked.
    if (SendJob(QStringLiteral("R_VAR_M"), job, Job::Transport, QStringLiteral(" (PalettTransport)")) != 0)
        EndTransport();
}

void TTornellAutoForm::EndTransport()
{
    m_transportPallet = 0;
    m_transportTarget = 0;
}

bool TTornellAutoForm::TransportTimedOut(int seconds)
{
    // Only a waiting transport can time out; it is then marked failed and cleared, and true tells
    // the sequencer to move on.
    if (JobState(Job::Transport) != JobWaiting || !JobTimedOut(Job::Transport, seconds))
        return false;
    SetJobState(Job::Transport, JobFailed);
    EndTransport();
    return true;
}

StationReading TTornellAutoForm::ReadStationData(int index)
{
    // The requested code is set before sending so the answer can be recognised. The old answer is
    // cleared so that a read without an answer does not return stale data.
    m_requestedStation = StationIndexCode(index);
    m_stationAnswer = StationReading();
    SendJob(QStringLiteral("R_VAR_M"), StationReadJob(index), Job::StationRead);
    WaitWhileWaiting(Job::StationRead, 50);
    StationReading reading = m_stationAnswer;
    // The values come from m_stationAnswer; ok tells whether they answer this request.
    reading.ok = JobState(Job::StationRead) == JobDone;
    return reading;
}

// ---- Manual move -------------------------------------------------------------------------------

MoveOutcome TTornellAutoForm::ManualPalletMove(int pallet, int fromStation, int toStation)
{
    MoveOutcome outcome;
    if (IsTestMode()) {
        // Test mode only places the pallet in the database, with no checks and no transport.
        if (Query *query = PalletQuery())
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
        {touchesMachine && !ReadyForPalletChange(), "maskinen ikke er klar for palettveksling"},
        {touchesMachine && MachineState() != MachineUnmannedIdle, "maskinen ikke er i ubemannet modus og ledig"},
        {touchesMounting && !m_fixtureSystemDisconnected, "fikstursystemet er tilkoplet"},
        {!m_changeAreaSafe, "sikkerhetsbarriere er brutt"},
        {!m_systemReady, "palettsystemet ikke er driftsklart"},
        {TransportInProgress(), "palettransport pågår"},
    };
    // The refusals are checked in list order, and the first that holds gives the only reason
    // returned.
    for (const auto &refusal : refusals) {
        if (refusal.refused) {
            outcome.refusal = QStringLiteral("Manuell palettflytting kan ikke utføres da ") + QString::fromUtf8(refusal.text);
            return outcome;
        }
    }
    AddLogLine(QStringLiteral("Manuell palettflytting start, Inn=") + Flag(toStation == machine)
               + QStringLiteral(", Ut=") + Flag(fromStation == machine));
    // A pallet leaving the machine is first run out by the pallet-out program; its failure ends
    // the move.
    if (fromStation == machine && !MovePalletOutOfMachine(pallet))
        return outcome;
    // From the changer into the machine the pallet-in program moves the pallet alone.
    if (!(fromStation == ChangerStationNumber() && toStation == machine)) {
        StartTransport(pallet, fromStation, toStation);
        // When the transport is not done after the wait, it is cleared so that later moves are not
        // refused.
        WaitWhileWaiting(Job::Transport, 1800);
        if (JobState(Job::Transport) != JobDone) {
            EndTransport();
            AddLogLine(QStringLiteral("Manuell palettflytting, PalettTransport feilet"));
            return outcome;
        }
    }
    // A move into the machine succeeds only once the pallet-in program has started; any other
    // target succeeds when the transport is done.
    outcome.ok = toStation != machine || LoadPalletIntoMachine(pallet);
    AddLogLine(QStringLiteral("Manuell palettflytting utført"));
    return outcome;
}

bool TTornellAutoForm::RunPalletProgram(const QString &path)
{
    // Activates with a reset first and function 5. It then drives cycle start up to 50 times, with
    // 100 between tries, until it is done or the program fails.
    if (ActivateForRun(true, 5, path)) {
        AddLogLine(QStringLiteral("Aktiver og cycle start"));
        for (int i = 0; i < 50 && JobState(Job::CycleStart) != JobDone && JobState(Job::Program) != JobFailed; ++i) {
            AppClock().Sleep(100);
            DriveCycleStart();
        }
        AddLogLine(QStringLiteral("Aktiver og cycle start ferdig, status = ") + Num(JobState(Job::CycleStart)));
    } else {
        // Failed activation marks cycle start failed, so the result is false.
        SetJobState(Job::CycleStart, JobFailed);
    }
    return JobState(Job::CycleStart) == JobDone;
}

bool TTornellAutoForm::MovePalletOutOfMachine(int pallet)
{
    bool done = RunPalletProgram(m_palletOutProgram);
    if (done) {
        AddLogLine(QStringLiteral("5 sekund pause"));
        AppClock().Sleep(5000);
        AddLogLine(QStringLiteral("Venter på ledig maskin (MS=1)"));
        // M30 also ends the wait, but only the unmanned idle state counts as done.
        AppClock().WaitFor([this] { return MachineState() == MachineUnmannedIdle || ProgramEnded(); }, 200 * 100, 100);
        done = MachineState() == MachineUnmannedIdle;
        if (!done)
            SetJobState(Job::CycleStart, JobFailed);
    }
    if (!done) {
        AddLogLine(QStringLiteral("Manuell palettflytting, PalettUt feilet"));
        return false;
    }
    AddLogLine(QStringLiteral("Manuell palettflytting, PalettUt ferdig"));
    // Reached only when the machine is idle after the pallet-out program.
    FinishMachining(pallet);
    return true;
}

bool TTornellAutoForm::LoadPalletIntoMachine(int pallet)
{
    // Waits for the changer's ready bit, which StartTransport cleared, before starting the
    // pallet-in program.
    if (!AppClock().WaitFor([this] { return m_changerReadyForLoading; }, 300 * 100, 100)) {
        // Without the changer the pallet never reaches the spindle: the move failed.
        AddLogLine(QStringLiteral("Manuell palettflytting feilet, PalettvekslerKlarInnlastingIMaskin ikke aktiv"));
        return false;
    }
    const bool started = RunPalletProgram(m_palletInProgram);
    if (started) {
        AddLogLine(QStringLiteral("Manuell palettflytting, PalettInn startet"));
        // The pallet's machining clock restarts only when the pallet-in program started.
        RestartMachiningClock(pallet);
    } else {
        AddLogLine(QStringLiteral("Manuell palettflytting, PalettInn feilet"));
    }
    return started;
}

} // namespace zelt
