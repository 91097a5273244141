/*
 * Runs a CNC machine through a MachineLink. Jobs such as tool data, reset, program activation,
 * order data and cycle start are sent through the link and tracked as job states, and the report,
 * data and variable handlers later mark those states done or failed. The start sequence is a
 * stepwise state machine: BeginStartSequence resets the job slots and picks the first step, and
 * repeated DriveStartSequence calls send each step's job, fail the cycle start on a timeout or
 * failure, and move on once a job is done. m_programEnded, m_machiningSeen and
 * m_readyForPalletChange are shared between the senders and the PSTATUS handler. SAP reporting
 * reads the shared pallet query, which FindPalletForSap positions and each caller closes.
 */
#include "MachineAutomation.h"

#include "CIMBUS_TLB.h"
#include "CellSettings.h"
#include "Clock.h"
#include "Common.h"
#include "DBUtil.h"
#include "FileUtil.h"
#include "MaskTid.h"
#include "NcFilNavn.h"
#include "OperatingMode.h"
#include "PalettDB.h"
#include "ProdDB.h"
#include "SapModul.h"
#include "Supervision.h"
#include "TempKat.h"
#include "Util.h"
#include "ZeltMag2.h"

#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <exception>

namespace zelt {

namespace {

// Machine numbers with their own behaviour.
constexpr int MachinesWithOwnWorkCenter[] = {5330, 5331};
// In the test simulation, waiting transport jobs on this machine are never marked done.
constexpr int MachineWithoutSimulatedTransport = 5355;

// How long a waiting program or start-step job may go unanswered before the cycle start is marked
// failed.
constexpr int JobAnswerSeconds = 60;
// Silence longer than this makes the contact timer probe the control.
constexpr int ContactSilenceSeconds = 60;

QString Num(qint64 value)
{
    return QString::number(value);
}

// The one-character NUL text means "nothing" on the link.
QString LinkText(const QString &text)
{
    return text == NulText() ? QString() : text;
}

QString ThreeValues(const int (&values)[3])
{
    return Num(values[0]) + ',' + Num(values[1]) + ',' + Num(values[2]);
}

// A file name with its extension replaced.
QString WithExtension(const QString &name, const QString &extension)
{
    // slash is -1 when there is no separator, so any dot counts. A dot before the last separator
    // belongs to a folder and is kept: "PROG.NC" gives "PROG.TXT" and "C:\a.b\PROG" gives
    // "C:\a.b\PROG.TXT".
    const qsizetype slash = qMax(name.lastIndexOf('/'), name.lastIndexOf('\\'));
    const qsizetype dot = name.lastIndexOf('.');
    return (dot > slash ? name.left(dot) : name) + extension;
}

bool IsLineBreak(QChar c)
{
    return c == '\r' || c == '\n';
}

} // namespace

QString ProgramHeader(const QString &program)
{
    // Cuts at the first character that begins a later line and is neither a line break nor ';'.
    // The first line is kept whatever it holds. For example "; A\r\n; B\r\nG0" gives "; A\r\n;
    // B\r\n".
    for (qsizetype i = 1; i < program.size(); ++i) {
        const QChar c = program.at(i);
        if (IsLineBreak(program.at(i - 1)) && !IsLineBreak(c) && c != ';')
            return program.left(i);
    }
    // When no such line exists, all but the last character is returned; an empty or one-character
    // program gives an empty header.
    return program.left(program.size() - 1);
}

QString ProgramMark(const QString &program)
{
    // Only the first 250 characters are used, with line breaks turned into ';'. For example
    // "%\r\nPP12 X\r\nG0" becomes "%;;PP12 X;;G0", and the mark is "PP12 X". Without "PP", the
    // whole cut text is returned.
    QString mark = program.left(250);
    // An empty program is marked "1".
    if (mark.isEmpty())
        mark = QStringLiteral("1");
    mark.replace('\r', ';').replace('\n', ';');
    const qsizetype pp = mark.indexOf(QStringLiteral("PP"));
    if (pp < 0)
        return mark;
    const QString fromPp = mark.mid(pp, 250);
    return fromPp.left(fromPp.indexOf(';') < 0 ? fromPp.size() : fromPp.indexOf(';'));
}

MachineAutomation::MachineAutomation(MachineLink &link, QObject *parent)
    : QObject(parent)
    , m_link(link)
{
    m_kontaktTimer = new QTimer(this);
    m_kontaktTimer->setObjectName(QStringLiteral("KontaktTimer"));
    m_kontaktTimer->setInterval(ScaledInterval(6000));
    connect(m_kontaktTimer, &QTimer::timeout, this, &MachineAutomation::KontaktTimerTimer);
    connect(&link, &MachineLink::MachineEventHandled, this, &MachineAutomation::HandleMachineEvent);
    // The cell automation's handlers run after these, however these end.
    connect(&link, &MachineLink::ReportHandled, this, [this](const ReportEvent &event) {
        HandleReport(event);
        emit ReportHandled(event);
    });
    connect(&link, &MachineLink::DataHandled, this, &MachineAutomation::HandleData);
    connect(&link, &MachineLink::VarHandled, this, [this](const VarEvent &event) {
        HandleVar(event);
        emit VarHandled(event);
    });
    // If the settings throw, a message box shows the error and the fields not yet set keep their
    // initial values.
    try {
        const CellSettings &cell = CurrentCellSettings();
        m_balluffCheck = cell.chipCheck;
        if (cell.contactCheck)
            m_kontaktTimer->start();
        m_workCenter = cell.sapWorkCenter;
        const bool testMode = IsTestMode();
        // In test mode the pallets count as synchronised, the program as ended and the axes as
        // safe, so a start needs no PSTATUS telegram.
        m_palletsSynchronized = testMode;
        m_programEnded = testMode;
        m_readyForPalletChange = testMode;
        if (TDBModule *db = DBModule())
            m_palletQuery = OpenPalletQuery(true, db->InternBase);
    } catch (const std::exception &error) {
        ShowMessageBox(QStringLiteral("MaskinAutoForm.Create"), QString::fromLocal8Bit(error.what()));
    }
}

MachineAutomation::~MachineAutomation() = default;

bool MachineAutomation::IsAutomaticMode(bool includeChange) const
{
    // With no mode set, the machine is never in automatic.
    return m_mode && m_mode->IsAutomaticMode(includeChange);
}

// ---- Messages ----------------------------------------------------------------------------

void MachineAutomation::ReportOperatingMessage(bool stop, const QString &text)
{
    m_link.AddLogLine(text);
    if (m_supervision)
        m_supervision->AddOperatingMessage(stop, text);
}

void MachineAutomation::ShowStatusText(const QString &text)
{
    // The same text repeated is logged once, until a different text comes.
    if (text == m_lastStatusText)
        return;
    m_link.AddLogLine(text);
    m_lastStatusText = text;
}

void MachineAutomation::ShowHeadingAlarm(bool on, const QString &text)
{
    m_headingAlarmOn = on;
    // Turning the alarm off clears the text, so listeners receive an empty one.
    m_headingAlarmText = on ? text : QString();
    emit HeadingAlarmChanged(on, m_headingAlarmText);
}

void MachineAutomation::SetCaption(const QString &caption)
{
    m_caption = caption;
    emit CaptionChanged(caption);
}

// ---- Jobs ----------------------------------------------------------------------------------

bool MachineAutomation::RequestToolData()
{
    m_link.AddLogLine(QStringLiteral("Verktøydata lastes fra styringen"));
    // In test mode the job is only marked waiting; SimulateTestStep later marks it done.
    if (IsTestMode()) {
        m_link.SetJobState(Job::ToolData, JobWaiting);
        return true;
    }
    return m_link.SendJob(QStringLiteral("T_DATA_M"), ToolDataRequest(m_link.Parameters().tempFolder), Job::ToolData) == 0;
}

bool MachineAutomation::SendReset()
{
    if (IsTestMode()) {
        m_link.SetJobState(Job::Reset, JobWaiting);
        return true;
    }
    return m_link.SendJob(QStringLiteral("R_VAR_M"), ResetJob(m_link.MaskNo()), Job::Reset, QStringLiteral(" (Reset)")) == 0;
}

bool MachineAutomation::ResetAndWait()
{
    // The send result is ignored; the outcome is read from the reset job's state after waiting.
    SendReset();
    m_link.WaitWhileWaiting(Job::Reset, 20, 250);
    const int state = m_link.JobState(Job::Reset);
    if (state != JobDone)
        m_link.AddLogLine(QStringLiteral("Reset feilet: ") + JobStateText(state));
    return state == JobDone;
}

bool MachineAutomation::SendCycleStart()
{
    if (IsTestMode()) {
        // In test mode the machining counts as seen and the program as ended as soon as the cycle
        // start is marked.
        m_machiningSeen = true;
        m_programEnded = true;
        m_link.SetJobState(Job::CycleStart, JobWaiting);
        return true;
    }
    m_machiningSeen = false;
    // An M30 reported before this start belongs to the program before it.
    m_programEnded = false;
    return m_link.SendJob(QStringLiteral("R_VAR_M"), CycleStartJob(m_link.MaskNo()), Job::CycleStart,
                   QStringLiteral(" (CycleStart)")) == 0;
}

bool MachineAutomation::ActivateForRun(bool resetFirst, int function, const QString &path)
{
    m_machiningSeen = false;
    // The cycle start is left inactive, so DriveCycleStart sends it once the program job is done.
    m_link.SetJobState(Job::CycleStart, JobInactive);
    if (IsTestMode()) {
        m_programEnded = true;
        m_link.SetJobState(Job::Program, JobWaiting);
        return true;
    }
    m_programEnded = false;
    if (resetFirst)
        ResetAndWait();
    // The reset waits with the event loop running: an M30 of the program before it
    // may have arrived meanwhile and must not end the program about to be activated.
    m_programEnded = false;
    return m_link.SendJob(QStringLiteral("C_ORDER_M"), ActivateProgramJob(path, function), Job::Program,
                   QStringLiteral(", (AktiverProgram)")) == 0;
}

void MachineAutomation::DriveCycleStart()
{
    // The method acts only while the cycle start is inactive; once it is sent or failed, later
    // calls do nothing.
    if (m_link.JobState(Job::CycleStart) != JobInactive)
        return;
    switch (m_link.JobState(Job::Program)) {
    case JobWaiting:
        // A program job left unanswered fails the cycle start, not the program slot itself.
        if (m_link.JobTimedOut(Job::Program, JobAnswerSeconds))
            m_link.SetJobState(Job::CycleStart, JobFailed);
        break;
    case JobFailed:
        m_link.SetJobState(Job::CycleStart, JobFailed);
        break;
    case JobDone:
        SendCycleStart();
        break;
    default:
        break;
    }
}

void MachineAutomation::BeginStartSequence(bool sendOrderData, bool mainProgram, const QString &path)
{
    m_machiningSeen = false;
    m_programEnded = false;
    // When the axes are not safe, all three slots fail without any job being sent, so a caller
    // that polls the cycle start sees it failed.
    if (!m_readyForPalletChange) {
        m_link.SetJobState(Job::Reset, JobFailed);
        m_link.SetJobState(Job::Program, JobFailed);
        m_link.SetJobState(Job::CycleStart, JobFailed);
        ReportOperatingMessage(true, QStringLiteral("Starte program avbrutt, akser er ikke i sikker posisjon"));
        return;
    }
    m_startPath = path;
    // A main program starts at step 0, the transfer, with function 3. Otherwise the sequence
    // starts at step 2, the reset, with function 5, skipping transfer and order data. For example,
    // mainProgram false sends the reset on the first DriveStartSequence call.
    m_startStep = mainProgram ? 0 : 2;
    m_startFunction = mainProgram ? 3 : 5;
    // Without order data the slot is set to done in advance, so step 1 advances on its first call.
    m_link.SetJobState(Job::OrderData, sendOrderData ? JobInactive : JobDone);
    m_link.SetJobState(Job::Reset, JobInactive);
    m_link.SetJobState(Job::Program, JobInactive);
    m_link.SetJobState(Job::CycleStart, JobInactive);
}

bool MachineAutomation::DriveStartSequence(int pallet)
{
    // Step 4 comes after the program; the cycle start is sent once it is inactive, and the method
    // returns false from then on.
    if (m_startStep == 4) {
        if (m_link.JobState(Job::CycleStart) == JobInactive)
            SendCycleStart();
        return false;
    }
    const Job stepSlots[] = {Job::Transfer, Job::OrderData, Job::Reset, Job::Program};
    // m_startStep indexes this table, so it must stay between 0 and 3 here. At step 0 nothing is
    // sent, and only the transfer slot reaching done moves the sequence on.
    const Job slot = stepSlots[m_startStep];
    switch (m_link.JobState(slot)) {
    case JobInactive:
        if (m_startStep == 1) {
            m_link.StartLogTransfer(0);
            SendPalletOrderData(pallet);
        } else if (m_startStep == 2) {
            SendReset();
        } else if (m_startStep == 3) {
            ActivateForRun(false, m_startFunction, m_startPath);
        }
        break;
    case JobWaiting:
        if (m_link.JobTimedOut(slot, JobAnswerSeconds))
            m_link.SetJobState(Job::CycleStart, JobFailed);
        break;
    case JobFailed:
        m_link.SetJobState(Job::CycleStart, JobFailed);
        break;
    case JobDone:
        // The method returns true exactly when a step has been advanced.
        ++m_startStep;
        return true;
    default:
        break;
    }
    return false;
}

void MachineAutomation::SendPalletOrderData(int pallet)
{
    Query *query = m_palletQuery.get();
    bool sent = false;
    try {
        // Order data is sent only for a pallet row that is found. A missing query, a missing row
        // or an exception fails the OrderData slot instead.
        if (query && query->Open() && query->Locate(QStringLiteral("Palett"), pallet)) {
            auto text = [query](const char *column) { return query->FieldText(QString::fromLatin1(column)); };
            auto number = [query](const char *column) { return query->FieldInt(QString::fromLatin1(column)); };
            // sent is set before the call, so an exception from SendOrderData resets it to false
            // in the handler.
            sent = true;
            m_link.SendOrderData(text("Ordre"), text("Batch"), text("Material"), text("Operasjon"), text("SerieNr"),
                          CurrentCellSettings().sapWorkCenter,
                          Num(m_link.MaskNo()), text("DokumentNr"), text("DokumentVer"), text("DokumentNavn"),
                          number("Fikstur"), number("Individ"), number("PalettID"), number("DockLock"),
                          number("Support"));
        }
    } catch (const std::exception &error) {
        m_link.AddLogLine(QString::fromLocal8Bit(error.what()));
        sent = false;
    }
    if (!sent)
        m_link.SetJobState(Job::OrderData, JobFailed);
    // The query is closed on every path.
    if (query)
        query->Close();
}

void MachineAutomation::SimulateTestStep(int sequencerStep)
{
    // In the test simulation the machine runs while the sequencer step is non-zero and the cycle
    // start is not done. The status value follows the scale in HandleMachineEvent: 0 for a
    // positive step and 2 otherwise.
    m_machineState = sequencerStep != 0 && m_link.JobState(Job::CycleStart) != JobDone ? MachineUnmannedRunning
                                                                                  : MachineUnmannedIdle;
    m_machineStatusValue = sequencerStep <= 0 ? 2 : 0;
    for (Job job : {Job::ToolData, Job::Folder, Job::Transfer, Job::Reset, Job::OrderData, Job::Program,
                    Job::CycleStart, Job::Transport}) {
        if (job == Job::Transport && m_link.MaskNo() == MachineWithoutSimulatedTransport)
            continue;
        // Every waiting job completes on the next simulated step.
        if (m_link.JobState(job) == JobWaiting)
            m_link.MarkJobState(job, JobDone);
    }
}

// ---- SAP ---------------------------------------------------------------------------------

QString MachineAutomation::MachineWorkCenter()
{
    const int machine = CurrentCellSettings().machineNumber;
    TDBModule *db = DBModule();
    // Only the listed machines read their work centre from the Maskiner table. Other machines, or
    // a missing database, use the work centre from the settings.
    for (int own : MachinesWithOwnWorkCenter) {
        if (machine == own && db)
            return ZeroPad(db->SelectInt(QStringLiteral("Select WorkCenter From Maskiner Where MaskNo = ") + Num(machine)), 6);
    }
    return m_workCenter;
}

bool MachineAutomation::FindPalletForSap(int pallet)
{
    Query *query = m_palletQuery.get();
    if (query) {
        // The query is closed first so that Open reads the table again before the lookup.
        query->Close();
        if (query->Open() && query->Locate(QStringLiteral("Palett"), pallet))
            return true;
    }
    // Going on would report or overwrite whatever row the query stands on.
    m_link.AddLogLine(QStringLiteral("SAP, palett ") + Num(pallet) + QStringLiteral(" ble ikke funnet i databasen"));
    if (query)
        query->Close();
    // On a true return the query is left open on the pallet's row, and the caller must close it.
    return false;
}

void MachineAutomation::ReportOperationStatus(bool finished, int pallet)
{
    if (IsTestMode() || !FindPalletForSap(pallet))
        return;
    Query &query = *m_palletQuery;
    try {
        const QString order = query.FieldText(QStringLiteral("Ordre"));
        const QString operation = query.FieldText(QStringLiteral("Operasjon"));
        const QString mark = ProgramMark(query.FieldText(QStringLiteral("Fil")));
        const QDateTime start = query.FieldDateTime(QStringLiteral("MaskineringStart"));
        // Status is reported only when both the order and the operation are set and the operation
        // is not "0000".
        if (!order.isEmpty() && !operation.isEmpty() && operation != QLatin1String("0000")) {
            if (!m_sap)
                throw std::runtime_error("SAP-modulen mangler");
            QString type;
            QString message;
            // The first two flags mark the operation as started when not finished and as finished
            // when finished.
            m_sap->SendOperationStatus(!finished, finished, start, operation, order, QString(), MachineWorkCenter(),
                                       type, message);
            // A type of "S" is taken as success; any other type is logged with SAP's message.
            if (type != QLatin1String("S"))
                m_link.AddLogLine(QStringLiteral("SAP, operasjonsstatusfeil: ") + type + QStringLiteral(", ") + message);
            else
                m_link.AddLogLine((finished ? QStringLiteral("SAP, operasjonsstatus satt til ferdig for ordre ")
                                     : QStringLiteral("SAP, operasjonsstatus satt til startet for ordre "))
                           + order + QStringLiteral(", operasjon ") + operation + QStringLiteral(" (") + mark + ')');
        } else {
            m_link.AddLogLine(QStringLiteral("SAP, operasjonsstatus ikke satt for ordre ") + order + QStringLiteral(", operasjon ")
                       + operation);
        }
    } catch (const std::exception &error) {
        m_link.AddLogLine(QStringLiteral("SAP, SetOperationStatus Exception: ") + QString::fromLocal8Bit(error.what()));
    }
    // The query is also closed after an exception.
    query.Close();
}

void MachineAutomation::RegisterProgramHeader(int pallet)
{
    if (IsTestMode() || !FindPalletForSap(pallet))
        return;
    Query &query = *m_palletQuery;
    try {
        MasterDocument document;
        // Only the program's first 1000 characters are searched for the header.
        const QString header = ProgramHeader(query.FieldText(QStringLiteral("Fil")).left(1000));
        document.OrderNo = query.FieldText(QStringLiteral("Ordre"));
        document.OpNo = query.FieldText(QStringLiteral("Operasjon"));
        document.Material = query.FieldText(QStringLiteral("Material"));
        document.SerialNo = query.FieldText(QStringLiteral("SerieNr"));
        document.BatchNo = query.FieldText(QStringLiteral("Batch"));
        document.FileName = WithExtension(query.FieldText(QStringLiteral("FilNavn")), QStringLiteral(".TXT"));
        query.Close();
        // The header, the operation and the material are all required before anything is sent to
        // SAP.
        if (header.isEmpty() || document.OpNo.isEmpty() || document.Material.isEmpty()) {
            m_link.AddLogLine(QStringLiteral("SAP, programheader ikke lagret for material ") + document.Material
                       + QStringLiteral(", operasjon ") + document.OpNo);
            return;
        }
        if (!m_sap)
            throw std::runtime_error("SAP-modulen mangler");
        document.Contents = TextToBytes(header);
        document.Description = QStringLiteral("Part program header");
        document.Extension = QStringLiteral("TXT");
        document.DocumentPart = QStringLiteral("P11");
        document.DocumentType = QStringLiteral("PRR");
        QString type;
        QString message;
        m_sap->SaveDocument(document, type, message);
        if (type != QLatin1String("S"))
            m_link.AddLogLine(QStringLiteral("SAP, RegisterDocument: ") + type + QStringLiteral(", ") + message);
        else
            m_link.AddLogLine(QStringLiteral("SAP, programheader registrert for material ") + document.Material
                       + QStringLiteral(", operasjon ") + document.OpNo + QStringLiteral(", ordre ") + document.OrderNo
                       + QStringLiteral(", serienr. ") + document.SerialNo);
    } catch (const std::exception &error) {
        m_link.AddLogLine(QStringLiteral("SAP, RegsiterDocument Exception: ") + QString::fromLocal8Bit(error.what()));
    }
    query.Close();
}

void MachineAutomation::FetchLatestProgram(int pallet)
{
    const CellSettings &cell = CurrentCellSettings();
    if (!cell.fetchLatestProgram || IsTestMode())
        return;
    DocumentRequest request;
    request.DocumentPart = cell.latestProgramDocPart;
    request.Extension = cell.latestProgramDocExt;
    if (!FindPalletForSap(pallet))
        return;
    Query &query = *m_palletQuery;
    request.OrderNo = query.FieldText(QStringLiteral("Ordre"));
    request.OpNo = query.FieldText(QStringLiteral("Operasjon"));
    if (request.OrderNo.isEmpty() || request.OpNo.isEmpty()) {
        query.Close();
        return;
    }
    if (!m_sap) {
        m_link.AddLogLine(QStringLiteral("Feil med nedlasting fra Sap (): SAP-modulen mangler"));
        query.Close();
        return;
    }
    m_link.AddLogLine(QStringLiteral("Laster ned siste versjon av partprogrammet fra SAP: ") + request.OrderNo + '/' + request.OpNo);
    request.FileRequired = true;
    request.LocalLookup = true;
    request.WorkCenter = cell.sapWorkCenter;
    QString type;
    QString message;
    FilRetur result;
    m_sap->FetchDocument(request, type, message, result);
    // The download is accepted only for a success type with content in the first file and none in
    // the second.
    if (type == QLatin1String("S") && !result.Files[0].Content.isEmpty() && result.Files[1].Content.isEmpty()) {
        // The old length is read before the edit, for the log line.
        const qsizetype oldLength = query.FieldText(QStringLiteral("Fil")).size();
        const QString program = BytesToText(result.Files[0].Content);
        query.Edit();
        query.SetField(QStringLiteral("Fil"), program);
        // If Post fails, the query's own error is logged instead of SAP's message.
        if (query.Post())
            m_link.AddLogLine(QStringLiteral("Ny fil lastet fra Sap (Gammel = ") + Num(oldLength) + QStringLiteral(" bytes, Ny = ")
                       + Num(program.size()) + QStringLiteral(" bytes)"));
        else
            m_link.AddLogLine(QStringLiteral("Feil med nedlasting fra Sap (") + type + QStringLiteral("): ") + query.LastError());
    } else {
        m_link.AddLogLine(QStringLiteral("Feil med nedlasting fra Sap (") + type + QStringLiteral("): ") + message);
    }
    query.Close();
}

// ---- Contact watchdog -----------------------------------------------------------------------

void MachineAutomation::KontaktTimerTimer()
{
    // On the first tick after 60 s of silence, a status probe is sent. If the link is still silent
    // on the next tick, host enable is turned off and, 2 s later, on again. Any tick with a recent
    // telegram, and each toggle, clears m_probeSent, so the next silence starts with a probe.
    if (AppClock().Now() > m_link.LastTelegramTime().addSecs(ContactSilenceSeconds)) {
        if (!m_probeSent) {
            const int result = m_link.CNC()->T_MACHINE_M(OrderNumber::Status);
            m_link.LogSent(result, QStringLiteral("T_MACHINE_M"), QStringLiteral("0 (Sjekker kontakten med maskinen)"));
            m_probeSent = true;
            return;
        }
        m_link.AddLogLine(QStringLiteral("Kontaktproblemer, setter HostEnabled=False"));
        m_link.CNC()->SetHostEnabled(false);
        AppClock().Sleep(2000);
        m_link.AddLogLine(QStringLiteral("Kontaktproblemer, setter HostEnabled=True"));
        m_link.CNC()->SetHostEnabled(true);
    }
    m_probeSent = false;
}

// ---- Incoming telegrams -----------------------------------------------------------------------

void MachineAutomation::HandleMachineEvent(const MachineEvent &event)
{
    const int mm = event.machineMode;
    const int ms = event.machineStatus;
    m_machineState = MachineStateOf(mm, ms);
    // A machine status of 2 means machining; m_machiningSeen stays set until a new start or
    // activation clears it.
    m_machiningNow = ms == 2;
    if (m_machiningNow)
        m_machiningSeen = true;
    const QString stateText = MachineStateText(m_machineState);
    m_link.AddLogLine(QStringLiteral("Mottatt R_MACHINE_H: MM=") + Num(mm) + QStringLiteral(", MS=") + Num(ms)
               + QStringLiteral(", CCS=") + Num(event.clampCubeSide) + QStringLiteral(", WPC1=\"")
               + LinkText(event.wpc[0]) + QStringLiteral("\", WPC2=\"") + LinkText(event.wpc[1])
               + QStringLiteral("\", WPC3=\"") + LinkText(event.wpc[2]) + QStringLiteral("\", DPS=")
               + ThreeValues(event.dockPosStatus) + QStringLiteral(", WPCS=") + ThreeValues(event.wpcStatus)
               + QStringLiteral(" (") + stateText + ')');
    QString caption = QStringLiteral("Maskinstatus: ") + stateText;
    if (!m_link.ActiveProgramName().isEmpty())
        caption += QStringLiteral(" [") + m_link.ActiveProgramName() + ']';
    SetCaption(caption);
    // The stored status is 0 for a machine status of 2, 1 for 3, and 2 for anything else. Without
    // a database, neither the Maskiner row nor the control state is written.
    m_machineStatusValue = ms == 2 ? 0 : ms == 3 ? 1 : 2;
    const int machine = CurrentCellSettings().machineNumber;
    if (TDBModule *db = DBModule()) {
        db->Execute(QStringLiteral("Update Maskiner Set Status = ") + Num(m_machineStatusValue)
                    + QStringLiteral(" Where MaskNo = ") + Num(machine));
        RecordControlState(machine, mm, ms);
    }
    emit CellChanged(false, true, false);
    // A machine event that answers order 1 marks the station read done.
    if (event.orderNum == 1)
        m_link.MarkJobState(Job::StationRead, JobDone);
}

void MachineAutomation::HandleReport(const ReportEvent &event)
{
    const bool failed = event.typ == ReportFailed;
    // Only acknowledged or failed reports change a job state; other report types are ignored.
    if (!failed && event.typ != ReportAcknowledged)
        return;
    const int state = failed ? JobFailed : JobDone;
    switch (event.orderNum) {
    case OrderNumber::Reset: m_link.MarkJobState(Job::Reset, state); break;
    case OrderNumber::CycleStart: m_link.MarkJobState(Job::CycleStart, state); break;
    case OrderNumber::OrderData: m_link.MarkJobState(Job::PalletData, state); break;
    // The transport and the station read succeed through the variable sets they cause.
    case OrderNumber::Transport:
        if (failed)
            m_link.MarkJobState(Job::Transport, JobFailed);
        break;
    case OrderNumber::StationRead:
        if (failed)
            m_link.MarkJobState(Job::StationRead, JobFailed);
        break;
    default: break;
    }
}

void MachineAutomation::HandleData(const DataEvent &event)
{
    // Function 20 delivers the tool data file, which is copied into the temporary folder. Function
    // 21 applies a tool change to the database.
    if (event.sfkt == 20) {
        m_link.MarkJobState(Job::ToolData, JobDone);
        m_toolDataFile = event.name2;
        const QString copy = TempFolder() + QFileInfo(event.name2).fileName();
        // Comparing file infos keeps a file that is already in the temporary folder from being
        // removed before it is copied onto itself.
        if (QFileInfo(copy) != QFileInfo(event.name2)) {
            QFile::remove(copy);
            if (!QFile::copy(event.name2, copy))
                m_link.AddLogLine(QStringLiteral("Kan ikke kopiere ") + event.name2 + QStringLiteral(" til ") + copy);
        }
    } else if (event.sfkt == 21) {
        TDBModule *db = DBModule();
        if (!db)
            return;
        const ToolChangeResult result = ApplyToolChange(*db, m_link.Parameters().MaskNoNumber(), event.name2);
        m_link.AddLogLine(ToolChangeLogText(result, event.name1));
    }
}

void MachineAutomation::HandleVar(const VarEvent &event)
{
    if (event.varSet == QLatin1String("PSTATUS"))
        HandlePalletStatus(event.varData);
}

void MachineAutomation::HandlePalletStatus(const QString &data)
{
    const PalletSystemStatus status = ParsePalletSystemStatus(data);
    const bool m30 = status.programEnd;
    const bool ready = status.readyForPalletChange;
    if (m30 && !ready)
        m_link.AddLogLine(QStringLiteral("Ugyldig M30 mottatt, ingen palettveksling utføres før akser er i sikker posisjon"));
    // An M30 counts only while the axes are safe, and it is logged once per program.
    // FinishInManualProduction still runs for every telegram that reports M30 with safe axes.
    if (m30 && ready && !m_programEnded) {
        m_programEnded = true;
        m_link.AddLogLine(QStringLiteral("Program er ferdig kjørt - M30"));
    }
    if (ready != m_readyForPalletChange)
        m_link.AddLogLine(ready ? QStringLiteral("Maskin klar for palettveksling")
                         : QStringLiteral("Maskin ikke klar for palettveksling"));
    m_readyForPalletChange = ready;
    // An ended program does not stay ended once the axes leave the safe position.
    if (m_programEnded && !ready) {
        m_programEnded = false;
        m_link.AddLogLine(QStringLiteral("Program er ferdig kjørt - M30 - deaktivert da akser ikke er i sikker posisjon lenger"));
    }
    if (m30 && ready)
        FinishInManualProduction();
}

void MachineAutomation::FinishInManualProduction()
{
    const int pallet = (m_machinePallet ? m_machinePallet() : 0);
    const QString program = m_link.ActiveProgramName().toUpper();
    // Nothing is recorded without a pallet in the machine, in automatic running, or for programs
    // whose name contains PALETT or SIDE.
    if (pallet <= 0 || IsAutomaticMode(false) || program.contains(QStringLiteral("PALETT"))
        || program.contains(QStringLiteral("SIDE")))
        return;
    // The time is taken before writing, so a record kept for later still carries the real end of
    // the machining.
    const QDateTime ended = AppClock().Now();
    const bool written = FinishMachining(pallet);
    m_link.AddLogLine(QStringLiteral("Produsert forsøkt oppdatert i manuell, palett ") + Num(pallet));
    // The machining is over whether or not the server hears of it now: without the
    // database the record waits for it, or the pallet would later count as aborted.
    TDBModule *db = DBModule();
    // The record is kept only when the write failed and the database connection is closed; any
    // other failure is not retried.
    if (!written && db && !db->InternBase.IsOpen()) {
        m_link.AddLogLine(QStringLiteral("Produsert for palett ") + Num(pallet) + QStringLiteral(" lagres når databaseforbindelsen er tilbake"));
        db->KeepRecord(QStringLiteral("Produsert for palett ") + Num(pallet),
                       [pallet, ended] { return FinishMachining(pallet, ended); });
    }
}

} // namespace zelt
