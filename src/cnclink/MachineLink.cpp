/*
 * Drives the link to a machine control through a TMachine object. It sends order, data-request,
 * variable and DDE telegrams and turns the control's incoming events into log lines and job
 * states. Each outgoing step records a per-job state with a time stamp in m_jobs. The report, data
 * and variable handlers later mark that state done or failed, and the sending method polls it
 * through the application clock until it leaves the waiting state or the wait runs out. Requests
 * the control makes while TMachine is delivering events are queued and run one per event-loop turn
 * after Delivered. The constructor reads the settings and opens the log, Open must run before any
 * telegram can reach the control, and the destructor copies the log file to the file server.
 */
#include "MachineLink.h"

#include "CIMBUS_TLB.h"
#include "Clock.h"
#include "Common.h"
#include "Cp1252.h"
#include "DBUtil.h"
#include "FilUtil.h"
#include "FileUtil.h"
#include "NcFilNavn.h"
#include "NcLogg.h"
#include "NetShare.h"
#include "PalettDB.h"
#include "TempKat.h"
#include "ToolLibrary.h"
#include "Util.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <cmath>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>

namespace zelt {

namespace {

// Section names of the settings file, used with ReadIniBool, ReadIniUpper and WriteIniString.
const QString ProgramSection = QStringLiteral("Program");
const QString CimbusSection = QStringLiteral("Cimbus");
const QString LoggingSection = QStringLiteral("Logging");

// Machine numbers with their own behaviour.
constexpr int MachineWithoutDeactivation = 5520;
// Compared with m_settings.maskNo at the end of RunUpload to choose a DDE or a variable HMI
// message; any other machine number gets no HMI message.
constexpr int MachineHmiByDde = 5266;
constexpr int MachineHmiByVar = 5061;

// How long the first show waits for the link to come up before it synchronises.
constexpr int ConnectWaitMs = 5000;
// Sends of a delete refused with a full order list, in all.
constexpr int DeleteSends = 4;
// The one send result on which SendDelete sends again; any other result, success included, ends
// the sends, so a delete goes out at most DeleteSends times.
constexpr int OrderListFull = -98;

// A line kept for the views is cut to what a person can read; the log file keeps lines
// up to the longer limit. A cut line says how long it was.
constexpr qsizetype ShownLineChars = 1000;
// Both limits count QString characters. A 1500-character line is shown as its first 1000
// characters followed by " … (1500 tegn)", while the file keeps it whole because 1500 is under
// 65536.
constexpr qsizetype FileLineChars = 65536;
// Requests of the control whose work waits for the control, at most, that wait for their
// turn; one beyond is refused.
constexpr std::size_t WaitingRequests = 16;

// Emitted by TransferLogFolder whenever its passes end without finding the control's folder empty.
const QString ImportantLogFailure =
    QStringLiteral("Nedlasting av IPG-loggfiler feilet! Se Cimbus-logg for detaljer.");

QString Num(qint64 value)
{
    return QString::number(value);
}

// A line at or under the limit comes back unchanged. A longer line comes back longer than the
// limit, because the length note is added after the cut.
QString CutLine(const QString &line, qsizetype limit)
{
    if (line.size() <= limit)
        return line;
    return line.left(limit) + QStringLiteral(" … (") + Num(line.size()) + QStringLiteral(" tegn)");
}

// Gives one name per second, with no colons, so it can be used as a file name. Two runs started in
// the same second get the same log file name, and OpenLogFile truncates that file.
QString LogFileName(const QDateTime &time)
{
    return time.toString(QStringLiteral("yyyy-MM-dd-HH-mm-ss"));
}

// The one-character NUL text means "nothing" on the link.
QString LinkText(const QString &text)
{
    // Only an exact match with NulText() becomes empty; any other text, the empty text included,
    // passes through unchanged.
    return text == NulText() ? QString() : text;
}

// The text of a file error code: the operating system's text for its own codes, the
// runtime's meaning for the read and write faults.
QString FileErrorText(int code)
{
    // Codes other than the four named faults go to strerror, so they are read as C library errno
    // values.
    switch (code) {
    case FileReadFault: return QStringLiteral("Lesefeil");
    case FileWriteFault: return QStringLiteral("Skrivefeil");
    case FileInvalidName: return QStringLiteral("Ugyldig filnavn");
    case FileNotCopied: return QStringLiteral("Ikke kopiert");
    default: return QString::fromLocal8Bit(std::strerror(code));
    }
}

QString InFolder(const QString &folder, const QString &name)
{
    // QDir::filePath joins the name to the folder with a separator and returns an absolute name as
    // it stands.
    return QDir(folder).filePath(name);
}

// Copies a file over an older copy; false when it could not be copied.
bool CopyOver(const QString &source, const QString &target)
{
    // QFile::copy does not overwrite an existing target, so the old copy is removed first. A
    // failed removal makes the copy fail, and the function then returns false.
    if (QFile::exists(target))
        QFile::remove(target);
    return QFile::copy(source, target);
}

} // namespace

// Builds a UNC path from the server name and machine number: with fileServer "srv" and maskNo 12
// the result is \\srv\KELprog\program\DNC\Loggfiles\M12.
QString CommunicationLogShareFolder(const QString &fileServer, int maskNo)
{
    return QStringLiteral("\\\\") + fileServer + QStringLiteral("\\KELprog\\program\\DNC\\Loggfiles\\M")
           + Num(maskNo);
}

// The event signals are connected before anything else. The logging flag is read before
// OpenLogFile, which does nothing while it is false. The start time is taken once and names both
// the local log file and its copy on the share. m_lastTelegramTime starts one day back, and each
// incoming handler sets it to the time of that telegram.
MachineLink::MachineLink(QObject *parent)
    : QObject(parent)
    , m_cnc(new TMachine(this))
{
    // Until the opening hands over the configured folders, a file the control sends
    // lands in the supervisor's temporary folder, not the system's.
    m_cnc->SetReceiveFolder(TempFolder());
    // Each TMachine event signal is forwarded to the handler of the matching name below; all of
    // them update m_lastTelegramTime.
    connect(m_cnc, &TMachine::OnRxMACHINExH, this, [this](const MachineEvent &e) { CNC_R_MACHINE_H(e); });
    connect(m_cnc, &TMachine::OnRxREPORTxH, this, [this](const ReportEvent &e) { CNC_R_REPORT_H(e); });
    connect(m_cnc, &TMachine::OnTxDATAxH, this, [this](const DataEvent &e) { CNC_T_DATA_H(e); });
    connect(m_cnc, &TMachine::OnRxDATAxH, this, [this](const DataEvent &e) { CNC_R_DATA_H(e); });
    connect(m_cnc, &TMachine::OnRxVARxH, this, [this](const VarEvent &e) { CNC_R_VAR_H(e); });
    connect(m_cnc, &TMachine::OnRxDDEDATAxH, this, [this](const DdeEvent &e) { CNC_R_DDEDATA_H(e); });
    // Delivered is the point at which requests queued by RunOutsideHandlers can run, because
    // TMachine is then no longer inside a delivery.
    connect(m_cnc, &TMachine::Delivered, this, &MachineLink::RunWaitingRequests);
    // What went wrong on the link without an event (a broken frame, a refused file)
    // belongs in the log the operator reads.
    connect(m_cnc, &TMachine::LinkError, this, [this](const QString &text) { AddLogLine(text); });

    // RunProgramList returns an error text, which is empty when the programs of the list ran; only
    // a non-empty text is shown.
    const QString runError = RunProgramList(QStringLiteral("RunStart"));
    if (!runError.isEmpty())
        ShowMessageBox(QStringLiteral("RunStart"), runError);
    const QDateTime now = AppClock().Now();
    m_startTime = now;
    m_logging = ReadIniBool(ProgramSection, QStringLiteral("Logging"), false);
    OpenLogFile();
    AppendLogLine(QStringLiteral("Versjon: 05.08.2025, startet ") + now.toString(QStringLiteral("dd.MM.yyyy")));

    ReadSettings();
    m_is840DSL = ReadIniBool(CimbusSection, QStringLiteral("840DSL"), false);
    // The extension is read in upper case with ".MPF" as default. It is added to saved program
    // names and passed to SplitProgramFile.
    m_defExt = ReadIniUpper(CimbusSection, QStringLiteral("DefExt"), QStringLiteral(".MPF"));
    m_lastLogDate = now.date();
    m_lastTelegramTime = now.addDays(-1);
}

MachineLink::~MachineLink()
{
    SaveLog();
    RunProgramList(QStringLiteral("RunClose"));
}

// Called from each Open, so parameters changed in the settings take effect on the next opening.
void MachineLink::ReadParameters()
{
    m_parameters = ReadCommParameters();
    // Without a folder of its own the link would put its files into the working folder.
    if (m_parameters.tempFolder.isEmpty())
        m_parameters.tempFolder = TempFolder();
}

void MachineLink::ReadSettings()
{
    m_settings = ReadLinkSettings();
}

// Returns at once in test mode or while the host is already enabled, so a second call on an open
// link does nothing. A failure while setting the connection values is shown, but the folder setup
// still runs, and HostEnabled then decides whether synchronisation follows. The wait polls every
// 100 ms for at most ConnectWaitMs. Its outcome is not checked, so Sync and the status request go
// out even when no connection came up. Together they hold Open for about three more seconds.
void MachineLink::Open()
{
    if (IsTestMode() || m_cnc->HostEnabled())
        return;
    try {
        ReadParameters();
        try {
            m_cnc->SetHostID(m_parameters.hostId);
            m_cnc->SetHostPort(m_parameters.HostPortNumber());
            m_cnc->SetMachineID(m_parameters.machineId);
            m_cnc->SetMachinePort(m_parameters.MachinePortNumber());
            m_cnc->SetMachineIP(m_parameters.machineIp);
            m_cnc->SetHostEnabled(true);
        } catch (const std::exception &error) {
            ShowMessageBox(QStringLiteral("Cimbus Connect"), QString::fromLocal8Bit(error.what()));
        }
        // The result of mkpath is not checked; the receive folder is set to this path either way.
        if (!m_parameters.tempFolder.isEmpty() && !QDir(m_parameters.tempFolder).exists())
            QDir().mkpath(m_parameters.tempFolder);
        m_cnc->SetReceiveFolder(m_parameters.tempFolder);
        // The active program, HMI code and control path left from an earlier session are cleared,
        // so the upload and HMI messages start from nothing.
        m_activeProgramName.clear();
        m_hmiCode = 0;
        m_currentControlPath.clear();
        if (m_cnc->HostEnabled()) {
            // The link opens in the background; synchronising before the control has
            // answered the greeting would only be refused as unreachable.
            AppClock().WaitFor([this] { return m_cnc->Connected(); }, ConnectWaitMs, 100);
            // Sync sleeps two seconds between its two telegrams and RequestMachineStatus sleeps
            // one more, all on the calling thread.
            Sync();
            RequestMachineStatus();
        }
    } catch (const std::exception &error) {
        ShowMessageBox(QStringLiteral("MaskinForm.Show"), QString::fromLocal8Bit(error.what()));
    }
}

// The log is written to its file line by line as it grows, so that the window can let old
// lines go and a crash loses nothing.
void MachineLink::OpenLogFile()
{
    if (!m_logging)
        return;
    // The file lives in the supervisor's temporary folder, is named by the start time, and is
    // truncated if it exists.
    m_logFile = std::make_unique<QFile>(TempFolder() + LogFileName(m_startTime) + QStringLiteral(".Txt"));
    // A log file that cannot be written is of no consequence to the run and is not reported.
    if (!m_logFile->open(QIODevice::WriteOnly | QIODevice::Truncate))
        m_logFile.reset();
}

// Does nothing without an open log file. Otherwise it always closes the file, and only outside
// test mode, with a file server configured, copies it. The copy goes to the machine's share under
// a name made of the start time and the current time, for example "2024-01-02-08-00-00 -
// 2024-01-02-16-30-00.Txt". The share connection uses empty credentials, and neither it nor mkpath
// is checked.
void MachineLink::SaveLog()
{
    if (!m_logFile)
        return;
    m_logFile->close();
    if (IsTestMode())
        return;
    if (m_settings.fileServer.isEmpty())
        return;
    const QString share = CommunicationLogShareFolder(m_settings.fileServer, m_settings.maskNo);
    ConnectShare(share, QString(), QString());
    const QString folder = NativeNetworkPath(share);
    QDir().mkpath(folder);
    // A failure of the copy is of no consequence to the run and is not reported.
    QFile::copy(m_logFile->fileName(), InFolder(folder, LogFileName(m_startTime) + QStringLiteral(" - ")
                                                            + LogFileName(AppClock().Now()) + QStringLiteral(".Txt")));
}

// ---- Log ---------------------------------------------------------------------------------

void MachineLink::AddLogLine(const QString &text)
{
    // An empty text writes one empty line without a time stamp. When the calendar day has moved on
    // since the last line, a date line is written before the text, so each day's lines sit under
    // its date. For the first line after midnight the log gets the date line and then "HH:mm:ss
    // text". For an empty text on a new day, the empty line comes before the date line.
    const QDateTime now = AppClock().Now();
    if (text.isEmpty())
        AppendLogLine(QString());
    if (now.date() > m_lastLogDate) {
        m_lastLogDate = now.date();
        AppendLogLine(now.toString(QStringLiteral("dd.MM.yyyy")));
    }
    if (!text.isEmpty())
        AppendLogLine(now.toString(QStringLiteral("HH:mm:ss")) + ' ' + text);
}

// A control can send texts of megabytes: the views get each line cut to a readable
// length, the log file keeps far more of it.
void MachineLink::AppendLogLine(const QString &line)
{
    // m_lines keeps at most LogLinesKept entries and drops the oldest first. The file gets the
    // longer cut encoded as CP1252 and is flushed after every line. Views receive the same
    // shortened text through LogLineAdded.
    const QString shown = CutLine(line, ShownLineChars);
    m_lines.append(shown);
    if (m_lines.size() > LogLinesKept)
        m_lines.removeFirst();
    if (m_logFile) {
        m_logFile->write(EncodeCp1252(CutLine(line, FileLineChars) + '\n'));
        m_logFile->flush();
    }
    emit LogLineAdded(shown);
}

// One entry per line of text, as a view shows them: a line may hold line breaks.
QStringList MachineLink::LogLines() const
{
    // An entry that holds line breaks becomes several entries: {"a\nb", "c"} gives {"a", "b",
    // "c"}. An empty log gives one empty entry, because splitting an empty text yields one empty
    // part.
    return m_lines.join('\n').split('\n');
}

// A non-zero result is added to the telegram name as its result text, and that text becomes the
// last error. Arguments are logged after EncodeControlNames, and an empty argument text drops the
// colon part.
void MachineLink::LogSent(int result, const QString &telegram, const QString &arguments)
{
    QString name = telegram;
    if (result != 0) {
        name = telegram + QStringLiteral(" = ") + ResultText(result);
        m_lastErrorText = name;
    }
    if (arguments.isEmpty())
        AddLogLine(QStringLiteral("Sendt ") + name);
    else
        AddLogLine(QStringLiteral("Sendt ") + name + QStringLiteral(": ") + EncodeControlNames(arguments));
}

// ---- Job state -----------------------------------------------------------------------------

void MachineLink::SetJobState(Job job, int state)
{
    // Stamps the state with the current time; JobTimedOut measures from this stamp.
    m_jobs[std::size_t(job)] = {state, AppClock().Now()};
}

void MachineLink::MarkJobState(Job job, int state)
{
    // Changes only the state and keeps the time of the last SetJobState. The incoming handlers use
    // it, so a reply does not move the time stamp.
    m_jobs[std::size_t(job)].state = state;
}

bool MachineLink::JobTimedOut(Job job, int seconds) const
{
    // True once the current time is later than the last SetJobState of the job plus the given
    // seconds.
    return AppClock().Now() > LastStateChange(job).addSecs(seconds);
}

void MachineLink::WaitWhileWaiting(Job job, int polls, int pollMs)
{
    // Waits at most polls × pollMs milliseconds and stops as soon as the job leaves JobWaiting.
    // After a timeout the job is still JobWaiting, and callers that test for JobDone treat that as
    // a failure.
    AppClock().WaitFor([this, job] { return JobState(job) != JobWaiting; }, polls * pollMs, pollMs);
}

template <class Telegram>
int MachineLink::SendAndMark(const QString &name, const Telegram &job, Job slot, const QString &suffix)
{
    // A result of 0 leaves the job waiting for the control's report. Any other result marks it
    // failed at once, so WaitWhileWaiting returns without waiting.
    const int result = m_cnc->Send(job);
    LogSent(result, name, job.ArgumentText() + suffix);
    SetJobState(slot, result == 0 ? JobWaiting : JobFailed);
    return result;
}

// The four overloads only forward to SendAndMark for each telegram type.
int MachineLink::SendJob(const QString &name, const OrderJob &job, Job slot, const QString &suffix)
{
    return SendAndMark(name, job, slot, suffix);
}

int MachineLink::SendJob(const QString &name, const DataRequestJob &job, Job slot, const QString &suffix)
{
    return SendAndMark(name, job, slot, suffix);
}

int MachineLink::SendJob(const QString &name, const VarJob &job, Job slot, const QString &suffix)
{
    return SendAndMark(name, job, slot, suffix);
}

int MachineLink::SendJob(const QString &name, const DdeJob &job, Job slot, const QString &suffix)
{
    return SendAndMark(name, job, slot, suffix);
}

int MachineLink::NextOrderNumber()
{
    // Each call returns one more than the last; the number is used for folder requests.
    return ++m_orderCounter;
}

// A missing file, or one without a valid modification time, is logged and gives 0. The local
// wall-clock time is read as if it were UTC, so a file changed at 12:00 local time in a UTC+2 zone
// counts as 12:00 UTC, 7200 seconds more than its true epoch time. The milliseconds are rounded to
// whole seconds.
int MachineLink::UnixFileTime(const QString &file)
{
    const QFileInfo info(file);
    const QDateTime modified = info.exists() ? info.lastModified() : QDateTime();
    if (!modified.isValid()) {
        AddLogLine(QStringLiteral("UnixTime feilet: ") + file);
        return 0;
    }
    // The local wall-clock time counted from 1970-01-01 00:00, as the control expects.
    const QDateTime wallClock(modified.date(), modified.time(), Qt::UTC);
    return int(std::llround(wallClock.toMSecsSinceEpoch() / 1000.0));
}

// ---- Program files ---------------------------------------------------------------------------

bool MachineLink::PrepareProgramFiles(bool toolCalculation, const QString &request, int prefixLength)
{
    // The text after the prefix is split at ';' and empty names are skipped; "1;A;;B" with prefix
    // 2 gives A and B. Each name is looked for in the source folder and then in the further
    // folders in order, and the first hit is split into m_pendingFiles. Only the last name's
    // search decides found. The result also needs at least as many pending files as names, and a
    // request with no names gives false.
    m_pendingFiles.clear();
    const QStringList names = request.mid(prefixLength).split(';', Qt::SkipEmptyParts);
    bool found = false;
    for (const QString &name : names) {
        QString path;
        found = FindProgramFile(m_parameters.sourceFolder, name, path);
        const QStringList &further = m_settings.furtherProgramFolders;
        for (qsizetype n = 0; !found && n < further.size(); ++n)
            found = FindProgramFile(further.at(n), name, path);
        if (found)
            SplitProgramFile(toolCalculation, path, m_parameters.tempFolder, m_pendingFiles, m_defExt, name);
    }
    return found && m_pendingFiles.size() >= names.size();
}

int MachineLink::SendNextFile(int orderNum)
{
    // Returns -400 when nothing is pending.
    if (m_pendingFiles.isEmpty())
        return -400;
    const QString first = m_pendingFiles.first();
    // An entry with a backslash is already a control path, and only its file name is used locally.
    // "X\A.MPF" is sent to X\A.MPF from the temporary folder's A.MPF, while "A.MPF" goes to the
    // control folder's A.MPF.
    const bool hasFolder = first.contains('\\');
    const QString controlPath = hasFolder ? first : m_parameters.controlFolder + first;
    const QString localPath = m_parameters.tempFolder + (hasFolder ? FileNamePart(first) : first);
    // The control path names the program for activation, loading and HMI messages. The local path
    // is what DeleteCurrentLocalFile removes after the control takes the file.
    m_currentControlPath = controlPath;
    m_currentLocalFile = localPath;
    const int fileTime = UnixFileTime(localPath);
    // The control is told the file is the last one when it is the only entry left.
    const bool last = m_pendingFiles.size() == 1;
    const int result = m_cnc->Send(ProgramFileSend(orderNum, controlPath, localPath, fileTime, last));
    LogSent(result, QStringLiteral("R_DATA_M"),
            controlPath + QStringLiteral(", ") + localPath + QStringLiteral(", ") + Num(fileTime)
                + QStringLiteral(", ") + Num(last ? 1 : 0) + QStringLiteral(" (")
                + Num(FileSizeBytes(localPath)) + QStringLiteral(" bytes)"));
    // The entry is removed whether the send was accepted or not.
    m_pendingFiles.removeFirst();
    return result;
}

void MachineLink::AnswerDdeRequest(int orderNum, const QString &data, const QString &message,
                                   const QString &topic, const QString &item)
{
    // The DDE answer always uses the configured DDE application; topic and item come from the
    // caller, which picks them by request.
    const int result = m_cnc->R_DDEDATA_M(orderNum, m_parameters.ddeApplication, topic, item, data);
    LogSent(result, QStringLiteral("R_DDEDATA_M"),
            QStringList{m_parameters.ddeApplication, topic, item, data}.join(QStringLiteral(", ")));
    if (!message.isEmpty())
        AddLogLine(message);
}

// Uses the Order job slot, the same one that uploads and log fetches use, and waits at most 100
// polls. The result is true only when a completed report has marked the slot done.
bool MachineLink::DeactivateProgram()
{
    AddLogLine(QStringLiteral("Deaktiverer partprogram"));
    const OrderJob job = DeactivateProgramJob();
    SendJob(QStringLiteral("C_ORDER_M"), job, Job::Order);
    WaitWhileWaiting(Job::Order, 100);
    if (JobState(Job::Order) == JobDone) {
        AddLogLine(QStringLiteral("Aktivt partprogram deaktivert"));
        return true;
    }
    AddLogLine(QStringLiteral("Deaktivering av aktivt partprogram feilet"));
    return false;
}

// Sleeps one second before the first check and one second before each further check, so a call
// with 30 waits up to 31 seconds and checks 31 times. A first miss is logged once.
bool MachineLink::WaitForFile(const QString &path, int seconds)
{
    AppClock().Sleep(1000);
    if (QFile::exists(path))
        return true;
    AddLogLine(QStringLiteral("Filen ") + path + QStringLiteral(" er ikke opprettet enda"));
    for (int i = 0; i < seconds; ++i) {
        AppClock().Sleep(1000);
        if (QFile::exists(path)) {
            AddLogLine(path + QStringLiteral(" opprettet, fortsetter"));
            return true;
        }
    }
    return false;
}

bool MachineLink::RequestFolderContent()
{
    // In test mode the folder job is only set waiting and nothing is sent.
    if (IsTestMode()) {
        SetJobState(Job::Folder, JobWaiting);
        return true;
    }
    const DataRequestJob job = ProgramFolderRequest(NextOrderNumber(), m_parameters.controlFolder);
    const int result = SendJob(QStringLiteral("T_DATA_M"), job, Job::Folder);
    return result == 0;
}

// Resends only while the control refuses with OrderListFull and sleeps 250 ms after each send. The
// last result is returned: -98, -98, 0 gives three sends and 0. Four refusals return -98.
int MachineLink::SendDelete(const QString &controlPath)
{
    const DeleteJob job = DeleteFileJob(controlPath);
    int result = 0;
    for (int sends = 1; sends <= DeleteSends; ++sends) {
        result = m_cnc->Send(job);
        LogSent(result, QStringLiteral("C_DELETE_M"), job.ArgumentText());
        AppClock().Sleep(250);
        if (result != OrderListFull)
            break;
    }
    return result;
}

// Keeps a copy of a folder content file in the temporary folder for the logs.
void MachineLink::KeepFolderFileCopy(const QString &file, const QString &copyName)
{
    // The copy always has the same name in the temporary folder, so each copy replaces the one
    // before.
    const QString copy = TempFolder() + copyName;
    if (CopyOver(file, copy))
        AddLogLine(QStringLiteral("Mappefil kopiert til: ") + copy);
    else
        AddLogLine(QStringLiteral("Kan ikke kopiere mappefil ") + file + QStringLiteral(" til ") + copy);
}

// The folder file is the one named by the last data telegram of function 10. m_folderEmpty stays
// true unless a file entry is found, and skipped names collect in m_skippedEntries, each after a
// line break. On an 840DSL control, except on machine MachineWithoutDeactivation, the active
// program is deactivated before every delete. The folder file is removed once it has been read,
// whatever the reading gave.
bool MachineLink::DeleteFolderContent()
{
    m_skippedEntries.clear();
    m_folderEmpty = true;
    if (IsTestMode())
        return true;
    const QString file = m_folderContentFile;
    if (!WaitForFile(file, 30)) {
        AddLogLine(QStringLiteral("Mappefil finnes ikke: ") + file);
        return false;
    }
    if (m_logging)
        KeepFolderFileCopy(file, QStringLiteral("MappeFil.txt"));
    QList<FolderEntry> entries;
    bool result = ReadFolderContent(file, entries);
    for (const FolderEntry &entry : std::as_const(entries)) {
        if (!IsFileEntry(entry))
            continue;
        m_folderEmpty = false;
        if (IsSkippedFolderEntry(entry.name)) {
            m_skippedEntries += '\n' + entry.name;
            continue;
        }
        if (m_is840DSL && m_settings.maskNo != MachineWithoutDeactivation)
            DeactivateProgram();
        SetJobState(Job::Delete, JobWaiting);
        // The send comes first in the expression, so every delete still goes out after result has
        // turned false. From then on result stays false and the waits for the delete reports are
        // skipped.
        result = SendDelete(m_parameters.controlFolder + entry.name) == 0 && result;
        if (result)
            WaitWhileWaiting(Job::Delete, 30);
    }
    QFile::remove(file);
    return result;
}

// The result of the folder request is not used. A refused send marks the folder job failed, and
// the job state after at most 300 polls decides. The delete step runs only after the content has
// been read.
bool MachineLink::ClearProgramFolder()
{
    m_skippedEntries.clear();
    m_folderEmpty = false;
    AddLogLine(QStringLiteral("Lese mappeinnhold start"));
    RequestFolderContent();
    WaitWhileWaiting(Job::Folder, 300);
    if (JobState(Job::Folder) != JobDone) {
        AddLogLine(QStringLiteral("Manuell programoverføring feilet, mappeinnhold ikke lest"));
        return false;
    }
    AddLogLine(QStringLiteral("Mappeinnhold lest, sletter filene"));
    const bool deleted = DeleteFolderContent();
    AddLogLine(deleted ? QStringLiteral("Mappeinnhold slettet") : QStringLiteral("Sletting av mappeinnhold feilet"));
    return deleted;
}

void MachineLink::RequestMachineStatus()
{
    // Asks for status with the status order number, then sleeps one second on the calling thread.
    const int result = m_cnc->T_MACHINE_M(OrderNumber::Status);
    LogSent(result, QStringLiteral("T_MACHINE_M"), QStringLiteral("0"));
    AppClock().Sleep(1000);
}

// Sends synchronisation with 1, waits two seconds, then sends it with 0; both results are only
// logged.
void MachineLink::Sync()
{
    int result = m_cnc->C_SYNCH_M(OrderNumber::Status, 1);
    LogSent(result, QStringLiteral("C_SYNCH_M"), QStringLiteral("1"));
    AppClock().Sleep(1000);
    AppClock().Sleep(1000);
    result = m_cnc->C_SYNCH_M(OrderNumber::Status, 0);
    LogSent(result, QStringLiteral("C_SYNCH_M"), QStringLiteral("0"));
}

// The three related jobs are reset without a new time stamp. The program text is saved as name
// plus default extension in the temporary folder and split into m_pendingFiles, and
// m_transferFiles keeps the whole list. The result is true when the first file went out, with the
// transfer job waiting. Otherwise it is the result of saving, with the transfer job failed. A
// program that saves but splits into no files gives true with the job failed.
bool MachineLink::StartProgramTransfer(const QString &name, const QString &program)
{
    MarkJobState(Job::OrderData, JobInactive);
    MarkJobState(Job::Program, JobInactive);
    MarkJobState(Job::CycleStart, JobInactive);
    if (IsTestMode()) {
        SetJobState(Job::Transfer, JobWaiting);
        return true;
    }
    m_pendingFiles.clear();
    m_transferFiles.clear();
    const QString saved = TempFolder() + name + m_defExt;
    QFile file(saved);
    const QByteArray bytes = TextToBytes(program);
    // The name comes from SAP or the operator; it must not lead out of the folder.
    const bool safeName = IsSafeProgramName(name);
    // The expression stops early, so the file is not opened for an unsafe name; the logged error
    // then says the name is invalid instead of giving the file's error.
    const bool ok = safeName && file.open(QIODevice::WriteOnly | QIODevice::Truncate)
                    && file.write(bytes) == bytes.size() && file.flush();
    file.close();
    if (!ok) {
        AddLogLine(QStringLiteral("Lagring av ") + saved + QStringLiteral(" feilet. Innhold = ")
                   + Num(program.size()) + QStringLiteral(" bytes (")
                   + (safeName ? file.errorString() : FileErrorText(FileInvalidName)) + ')');
    } else {
        const int error = SplitProgramFile(false, saved, m_parameters.tempFolder, m_pendingFiles, m_defExt, name);
        m_transferFiles = m_pendingFiles;
        if (error != 0)
            AddLogLine(QStringLiteral("Splittfil, IOResult = ") + Num(error) + QStringLiteral(" (")
                       + FileErrorText(error) + QStringLiteral("), ") + saved + QStringLiteral(" --> ")
                       + m_parameters.tempFolder + name + m_defExt);
    }
    // With no DDE request remembered, a file-taken acknowledgement makes HandleReportForDdeRequest
    // delete the local copy just sent. The Transfer report branch sends any further files.
    m_lastDdeRequest.clear();
    if (ok && !m_pendingFiles.isEmpty()) {
        AddLogLine(Num(m_pendingFiles.size()) + QStringLiteral(" program skal overføres til styringen (")
                   + Num(program.size()) + QStringLiteral(" bytes, første = ")
                   + Num(FileSizeBytes(m_parameters.tempFolder + m_pendingFiles.first()))
                   + QStringLiteral(" bytes)"));
        if (SendNextFile(OrderNumber::Transfer) == 0) {
            SetJobState(Job::Transfer, JobWaiting);
            return true;
        }
    }
    SetJobState(Job::Transfer, JobFailed);
    return ok;
}

// Waits at most 50 polls for the transfer. After a transfer marked done, only an 840DSL control
// has the program activated or loaded. The result is that of StartProgramTransfer, not of the
// transfer.
bool MachineLink::TransferProgram(const QString &name, const QString &program, bool activate)
{
    AddLogLine(QStringLiteral("Manuell programoverføring start"));
    const bool result = StartProgramTransfer(name, program);
    WaitWhileWaiting(Job::Transfer, 50);
    if (JobState(Job::Transfer) == JobDone) {
        AddLogLine(QStringLiteral("Manuell programoverføring slutt"));
        if (m_is840DSL) {
            if (activate)
                ActivateProgram();
            else
                LoadProgram();
        }
    } else {
        AddLogLine(QStringLiteral("Manuell programoverføring feilet"));
    }
    return result;
}

// Logs the start text with the current control path, then waits at most 50 polls on the Program
// job. The result only says that the control accepted the send; callers read Job::Program to learn
// the outcome.
bool MachineLink::RunProgramOrder(const OrderJob &job, const char *start, const char *done, const char *failed)
{
    AddLogLine(QString::fromUtf8(start) + m_currentControlPath);
    const int result = SendJob(QStringLiteral("C_ORDER_M"), job, Job::Program);
    WaitWhileWaiting(Job::Program, 50);
    AddLogLine(QString::fromUtf8(JobState(Job::Program) == JobDone ? done : failed));
    return result == 0;
}

bool MachineLink::ActivateProgram()
{
    const bool accepted = RunProgramOrder(ActivateProgramJob(m_currentControlPath), "Aktiverer program ",
                                          "Program aktivert", "Aktivering av program feilet");
    // The HMI code changes only when a completed report marked the activation done.
    if (JobState(Job::Program) == JobDone)
        m_hmiCode = 101;
    return accepted;
}

bool MachineLink::LoadProgram()
{
    return RunProgramOrder(LoadProgramJob(m_currentControlPath), "Laster ned partprogram fra harddisk til NC ",
                           "Program lastet", "Lasting av program feilet");
}

// ---- Order data --------------------------------------------------------------------------------

bool MachineLink::SendOrderData(const QString &order, const QString &batch, const QString &material,
                                const QString &operation, const QString &serialNumber,
                                const QString &workCentre, const QString &,
                                const QString &documentNumber, const QString &documentVersion,
                                const QString &documentName, int fixture, int individual, int palletId,
                                int dockLock, int support)
{
    // In test mode the order-data job is set waiting and nothing is sent. With a fixture above 0
    // the fixture telegram goes first, untracked by any job and followed by a 100 ms pause.
    // Without a fixture only a log line explains why it is missing. The unnamed parameter is not
    // used. The result needs every telegram sent to be accepted, and without a fixture only the
    // order-data send counts.
    if (IsTestMode()) {
        SetJobState(Job::OrderData, JobWaiting);
        return true;
    }
    bool fixtureSent = true;
    if (fixture > 0) {
        const VarJob job = FixtureDataJob(fixture, individual, palletId, dockLock, support);
        const int result = m_cnc->Send(job);
        LogSent(result, QStringLiteral("R_VAR_M"), job.ArgumentText());
        AppClock().Sleep(100);
        fixtureSent = result == 0;
    } else {
        AddLogLine(QStringLiteral("Fikstur mangler (PalettID ") + Num(palletId)
                   + QStringLiteral("), sender ikke PALDATA med avleste koder"));
    }
    const VarJob job = OrderDataJob(OrderData{order, batch, material, operation, serialNumber, workCentre,
                                              documentNumber, documentVersion, documentName});
    const int result = SendJob(QStringLiteral("R_VAR_M"), job, Job::OrderData);
    return fixtureSent && result == 0;
}

bool MachineLink::TransferOrderData(const QString &order, const QString &batch, const QString &material,
                                    const QString &operation, const QString &serialNumber,
                                    const QString &workCentre, const QString &unused,
                                    const QString &documentNumber, const QString &documentVersion,
                                    const QString &documentName)
{
    AddLogLine(QStringLiteral("Manuell ordreoverføring start"));
    // Fixture 0 makes SendOrderData leave out the fixture telegram; the -1 values go out only if a
    // pallet is read.
    int fixture = 0, individual = -1, palletId = -1, dockLock = -1, support = -1;
    TDBModule *db = DBModule();
    // Reads only with a station above 0 and an open internal database. It looks for the pallet
    // whose BufferNaa is this machine's station, and the query text is built from the station
    // number alone.
    if (m_machineStation > 0 && db && db->InternBase.IsOpen()) {
        Query pallet(db->InternBase, QStringLiteral("Select * From Palett Where BufferNaa = ") + Num(m_machineStation));
        if (pallet.Open() && pallet.RecordCount() > 0) {
            fixture = pallet.FieldInt(QStringLiteral("Fikstur"));
            individual = pallet.FieldInt(QStringLiteral("Individ"));
            palletId = pallet.FieldInt(QStringLiteral("PalettID"));
            dockLock = pallet.FieldInt(QStringLiteral("DockLock"));
            support = pallet.FieldInt(QStringLiteral("Support"));
            // The codes read from the chip belong to this one machining.
            pallet.Edit();
            for (const char *column : {"Fikstur", "Individ", "PalettID", "DockLock", "Support"})
                pallet.SetField(QString::fromLatin1(column), QVariant());
            // The codes are cleared and posted before the order data is sent, whether or not the
            // send later succeeds.
            pallet.Post();
        }
    }
    const bool result = SendOrderData(order, batch, material, operation, serialNumber, workCentre, unused,
                                      documentNumber, documentVersion, documentName, fixture, individual,
                                      palletId, dockLock, support);
    // Waits at most 50 polls for the order-data report; the result is still only that the sends
    // were accepted.
    WaitWhileWaiting(Job::OrderData, 50);
    AddLogLine(JobState(Job::OrderData) == JobDone ? QStringLiteral("Manuell ordreoverføring slutt")
                                         : QStringLiteral("Manuell ordreoverføring feilet"));
    return result;
}

// ---- HMI messages and uploads ----------------------------------------------------------------

bool MachineLink::SendHmiMessageDde()
{
    // Goes out on the Transfer order number with the first DDE topic and item. The data combines
    // the current HMI code and control path, and the Transfer job slot tracks the report.
    DdeJob job{OrderNumber::Transfer, m_parameters.ddeApplication, m_parameters.topic1, m_parameters.item1,
               HmiMessageDdeData(m_hmiCode, m_currentControlPath)};
    SendJob(QStringLiteral("R_DDEDATA_M"), job, Job::Transfer);
    WaitWhileWaiting(Job::Transfer, 50);
    const bool sent = JobState(Job::Transfer) == JobDone;
    AddLogLine(sent ? QStringLiteral("HMI-melding sendt") : QStringLiteral("HMI-melding feilet"));
    AddLogLine(QString());
    return sent;
}

bool MachineLink::SendHmiMessageVar()
{
    // Names the program by the file name of the current control path without folder or extension,
    // and sends it with the HMI code.
    const VarJob job = HmiMessageJob(WithoutExtension(FileNamePart(m_currentControlPath)), m_hmiCode);
    const int result = m_cnc->Send(job);
    LogSent(result, QStringLiteral("R_VAR_M"),
            QStringList{Num(job.orderNum), job.varSet, job.varDescr, job.varData}.join(QStringLiteral(", ")));
    SetJobState(Job::Transfer, result == 0 ? JobWaiting : JobFailed);
    WaitWhileWaiting(Job::Transfer, 50);
    const bool sent = JobState(Job::Transfer) == JobDone;
    AddLogLine(sent ? QStringLiteral("HMI-melding sendt") : QStringLiteral("HMI-melding feilet"));
    AddLogLine(QString());
    return sent;
}

void MachineLink::UploadProgram(int orderNum, const QString &request)
{
    // Takes copies of the order number and request, because the work may run later from the queue.
    RunOutsideHandlers(request, [this, orderNum, request] { RunUpload(orderNum, request); });
}

// Runs the work at once unless TMachine is delivering an event. During a delivery it queues the
// work, up to WaitingRequests entries. A request beyond that is logged with its text and refused
// with false; a run or a queued request gives true.
bool MachineLink::RunOutsideHandlers(const QString &request, std::function<void()> work)
{
    if (!m_cnc->Delivering()) {
        work();
        return true;
    }
    if (m_waitingRequests.size() >= WaitingRequests) {
        AddLogLine(QStringLiteral("Forespørsel fra styringen avvist, ") + Num(qint64(m_waitingRequests.size()))
                   + QStringLiteral(" forespørsler venter allerede: ") + request);
        return false;
    }
    m_waitingRequests.push_back(std::move(work));
    return true;
}

// One request per turn of the event loop, so that whoever waits around it (the
// supervisor's own operations, a test) is not held for the whole backlog.
void MachineLink::RunWaitingRequests()
{
    // m_requestRunning stops a second request from starting while one runs, for instance when a
    // Delivered signal arrives during its waits. The running request picks up the queue
    // afterwards.
    if (m_requestRunning || m_cnc->Delivering() || m_waitingRequests.empty())
        return;
    // The work is taken off the queue before it runs, so a call made while it runs cannot pick it
    // up a second time.
    const std::function<void()> work = std::move(m_waitingRequests.front());
    m_waitingRequests.pop_front();
    {
        m_requestRunning = true;
        // The guard clears the flag when the block ends, also when the work throws.
        const auto done = qScopeGuard([this] { m_requestRunning = false; });
        work();
    }
    // A queued call lets the next request run on a later turn of the event loop instead of inside
    // this one.
    if (!m_waitingRequests.empty())
        QMetaObject::invokeMethod(this, &MachineLink::RunWaitingRequests, Qt::QueuedConnection);
}

// The first four characters of the request are cut off, so "201:PART.MPF" names PART.MPF. The HMI
// code is 202 while the upload runs and becomes 201 only when the Order job is marked done within
// 100 polls. The HMI message is then sent only on the two machine numbers that have one.
void MachineLink::RunUpload(int orderNum, const QString &request)
{
    const QString name = request.mid(4);
    m_hmiCode = 202;
    m_currentControlPath = name;
    MarkJobState(Job::Order, JobDone);
    AddLogLine(QStringLiteral("Starter programoverføring til PC: ") + name);
    const DataRequestJob job = ProgramUploadRequest(orderNum, name, m_parameters.tempFolder);
    const int result = m_cnc->Send(job);
    // The log shows function 1, the program name and the local target name the request job holds.
    LogSent(result, QStringLiteral("T_DATA_M"), QStringLiteral("1, ") + name + QStringLiteral(", ") + job.name2);
    SetJobState(Job::Order, result == 0 ? JobWaiting : JobFailed);
    WaitWhileWaiting(Job::Order, 100);
    if (JobState(Job::Order) == JobDone) {
        AddLogLine(QStringLiteral("Programoverføring ferdig"));
        m_hmiCode = 201;
    } else {
        AddLogLine(QStringLiteral("Programoverføring feilet"));
    }
    if (m_settings.maskNo == MachineHmiByDde)
        SendHmiMessageDde();
    else if (m_settings.maskNo == MachineHmiByVar)
        SendHmiMessageVar();
}

// ---- Incoming telegrams ------------------------------------------------------------------------

void MachineLink::CNC_R_MACHINE_H(const MachineEvent &event)
{
    // A NUL program name from the control becomes empty. A last error containing "1722 " is
    // replaced by a note with the current time when a machine telegram arrives.
    m_lastTelegramTime = AppClock().Now();
    m_activeProgramName = LinkText(event.ncProgramm);
    if (m_lastErrorText.contains(QStringLiteral("1722 ")))
        m_lastErrorText = QStringLiteral("Kontakt gjenopprettet ") + DateTimeText(AppClock().Now());
    emit MachineEventHandled(event);
}

void MachineLink::DeleteCurrentLocalFile()
{
    // Without a remembered local file there is nothing to delete.
    if (m_currentLocalFile.isEmpty())
        return;
    QFile file(m_currentLocalFile);
    if (file.remove())
        AddLogLine(m_currentLocalFile + QStringLiteral(" slettet"));
    else
        AddLogLine(QStringLiteral("Sletting av ") + m_currentLocalFile + QStringLiteral(" feilet (")
                   + file.errorString() + ')');
    // The path is cleared whether removal worked or not, so a later acknowledgement does not try
    // again.
    m_currentLocalFile.clear();
}

// The last DDE request decides. For "1;" (change) and "2;" (tool calculation), a file-taken
// acknowledgement sends the next pending file, and once none is left it answers with the request
// on topic/item 1 or 2. A request "1;A" split into two files sends the first on arrival, the
// second on the first acknowledgement, and the answer on the second. For "11" the answer follows
// the nominal-life acknowledgement. With no request, a file-taken report that is not for the
// delete order deletes the local file.
void MachineLink::HandleReportForDdeRequest(int orderNum, int number)
{
    const QString &request = m_lastDdeRequest;
    const bool change = request.startsWith(QStringLiteral("1;"));
    if (change || request.startsWith(QStringLiteral("2;"))) {
        if (number == AckFileTaken) {
            if (m_pendingFiles.isEmpty())
                AnswerDdeRequest(orderNum, request, QString(), change ? m_parameters.topic1 : m_parameters.topic2,
                                 change ? m_parameters.item1 : m_parameters.item2);
            else
                SendNextFile(orderNum);
        } else if (number == AckDdeFinished) {
            AddLogLine(change ? QStringLiteral("Skifte aktivt partprogram slutt")
                              : QStringLiteral("Laste partprogram til mappe for verktøykalkulasjon slutt"));
        }
    } else if (request == QLatin1String("11")) {
        if (number == AckNominalLifeTaken)
            AnswerDdeRequest(orderNum, request, QString(), m_parameters.topic2, m_parameters.item2);
        else if (number == AckDdeFinished)
            AddLogLine(QStringLiteral("Nominell levetid fra verktøybibliotek slutt"));
    } else if (request.isEmpty() && orderNum != OrderNumber::Delete && number == AckFileTaken) {
        AddLogLine(QStringLiteral("Laste fil slutt"));
        DeleteCurrentLocalFile();
    }
}

// k is the event's first number: a result code in failed reports and an acknowledgement number
// otherwise. A failed report with non-zero k becomes the last error. Only failed, acknowledged and
// completed reports are logged, with failed ones showing k as its text. The checks below then mark
// job states by report type and order number. An acknowledgement on the Transfer order sends the
// next pending file, or marks the transfer done once none is left.
void MachineLink::CNC_R_REPORT_H(const ReportEvent &event)
{
    m_lastTelegramTime = AppClock().Now();
    const int typ = event.typ;
    const int n = event.orderNum;
    const int k = event.Number0();
    if (typ == ReportFailed && k != 0)
        m_lastErrorText = QStringLiteral("R_REPORT_H = ") + ResultText(k);
    if (typ == ReportFailed || typ == ReportAcknowledged || typ == ReportCompleted) {
        AddLogLine(QStringLiteral("Mottatt R_REPORT_H: OrderNum=") + Num(n) + QStringLiteral(", Typ=") + Num(typ)
                   + QStringLiteral(", Number(.0.)=") + (typ == ReportFailed ? ResultText(k) : Num(k)));
    }
    if (typ == ReportAcknowledged)
        HandleReportForDdeRequest(n, k);

    if (typ == ReportAcknowledged && n == OrderNumber::Delete)
        MarkJobState(Job::Delete, JobDone);
    if (typ == ReportAcknowledged && n == OrderNumber::OrderData)
        MarkJobState(Job::OrderData, JobDone);
    if (typ == ReportFailed && n == OrderNumber::OrderData)
        MarkJobState(Job::OrderData, JobFailed);
    if (typ == ReportAcknowledged && n == OrderNumber::Transfer) {
        if (!m_pendingFiles.isEmpty()) {
            AddLogLine(QStringLiteral("Sender også ") + m_pendingFiles.first());
            if (SendNextFile(OrderNumber::Transfer) != 0)
                SetJobState(Job::Transfer, JobFailed);
        } else {
            MarkJobState(Job::Transfer, JobDone);
        }
    }
    if (typ == ReportFailed && n == OrderNumber::Transfer)
        MarkJobState(Job::Transfer, JobFailed);
    if (typ == ReportCompleted && n == OrderNumber::Program)
        MarkJobState(Job::Program, JobDone);
    if (typ == ReportFailed && n == OrderNumber::Program)
        MarkJobState(Job::Program, JobFailed);
    // These two checks ignore the order number: any completed report marks the Order job done, and
    // any failed report marks both the Order and the Folder jobs failed.
    if (typ == ReportCompleted)
        MarkJobState(Job::Order, JobDone);
    if (typ == ReportFailed) {
        MarkJobState(Job::Order, JobFailed);
        MarkJobState(Job::Folder, JobFailed);
    }
    emit ReportHandled(event);
}

void MachineLink::CNC_T_DATA_H(const DataEvent &event)
{
    m_lastTelegramTime = AppClock().Now();
    AddLogLine(QStringLiteral("Mottatt T_DATA_H: ") + Num(event.sfkt) + ':' + event.name1);
    // Only function 1, the control asking for a file, is acted on; other functions are only
    // logged.
    if (event.sfkt != 1)
        return;
    AddLogLine(QString());
    AddLogLine(QStringLiteral("Laste DNC-fil start - ") + event.name1);
    const QString name = WithoutExtension(FileNamePart(event.name1));
    // "1;" is put in front so that PrepareProgramFiles, cutting two characters, sees the bare name
    // without folder or extension.
    if (PrepareProgramFiles(false, QStringLiteral("1;") + name, 2)) {
        AddLogLine(QStringLiteral("Fil som overføres: ") + m_pendingFiles.first());
        // With no DDE request remembered, the file-taken acknowledgements delete each local copy,
        // and the report handler sends no DDE answer.
        m_lastDdeRequest.clear();
        SendNextFile(event.orderNum);
    } else {
        AddLogLine(QStringLiteral("Finner ikke filen ") + name);
    }
}

// The order number chooses the target. A log file gets a time-stamped name in the log target
// folder that FetchLogFiles or FetchCrossReference set, and a cross-reference file keeps its name
// there. Anything else goes to the punchback folder and gets a log line and a trailing empty line.
// A failed copy marks the Order job failed, overriding the done mark CNC_R_DATA_H set just before.
void MachineLink::CopyReceivedFile(const DataEvent &event)
{
    const QString source = event.name2;
    const QString fileName = FileNamePart(source);
    const bool logFile = event.orderNum == OrderNumber::LogFile;
    const bool crossReference = event.orderNum == OrderNumber::CrossReference;
    QString target;
    if (logFile) {
        target = StampedLogTarget(m_logTargetFolder, fileName, AppClock().Now());
    } else if (crossReference) {
        target = InFolder(m_logTargetFolder, fileName);
    } else {
        target = InFolder(m_parameters.punchbackFolder, fileName);
        AddLogLine(QStringLiteral("Punchback - ") + event.name2);
    }
    int error = 0;
    if (CopyTextFile(source, target, error)) {
        AddLogLine(QStringLiteral("Filen ") + source + QStringLiteral(" ble kopiert til ") + target);
    } else {
        AddLogLine(QStringLiteral("Filen ") + source + QStringLiteral(" kunne ikke kopieres til ") + target
                   + QStringLiteral(": ") + Num(error));
        MarkJobState(Job::Order, JobFailed);
    }
    if (!logFile && !crossReference)
        AddLogLine(QString());
}

// Builds the nominal-life output from the received input file in the temporary folder. On success
// it sends the result back to the control. On failure it answers the DDE request with "11_0" and a
// message that it was stopped.
void MachineLink::AnswerNominalLife(const DataEvent &event)
{
    const QString input = m_parameters.tempFolder + QStringLiteral("TNomLT0.txt");
    const QString output = m_parameters.tempFolder + QStringLiteral("TNomLT.txt");
    QString error;
    if (BuildNominalLifeFile(m_parameters.MaskNoNumber(), input, output, error))
        m_cnc->Send(NominalLifeReturn(event.orderNum, event.name1, m_parameters.tempFolder, event.dateVal));
    else
        AnswerDdeRequest(event.orderNum, QStringLiteral("11_0"),
                         QStringLiteral("Nominell levetid fra verktøybibliotek avbrutt"), m_parameters.topic2,
                         m_parameters.item2);
}

// The function number decides. Function 10 marks the folder job done and remembers the content
// file for the folder readers. Function 90 outside a log order is a nominal-life file. Function 1,
// or 90 on a log order, is a received file to copy, and it marks the Order job done first. Other
// functions are only logged and passed on.
void MachineLink::CNC_R_DATA_H(const DataEvent &event)
{
    m_lastTelegramTime = AppClock().Now();
    const int n = event.orderNum;
    AddLogLine(QStringLiteral("Mottatt R_DATA_H: OrderNum=") + Num(n) + QStringLiteral(", SFkt=") + Num(event.sfkt)
               + QStringLiteral(", Name2=") + event.name2);
    const bool logOrder = n == OrderNumber::LogFile || n == OrderNumber::CrossReference;
    if (event.sfkt == 10) {
        MarkJobState(Job::Folder, JobDone);
        m_folderContentFile = event.name2;
    } else if (event.sfkt == 90 && !logOrder) {
        AnswerNominalLife(event);
    } else if (event.sfkt == 1 || (event.sfkt == 90 && logOrder)) {
        MarkJobState(Job::Order, JobDone);
        CopyReceivedFile(event);
    }
    emit DataHandled(event);
}

void MachineLink::HandleLogStatus(const QString &data)
{
    // A transfer request starts a log transfer of the given type, and given times are passed to
    // SetMachineTimes; one status may carry both.
    const LogStatus status = ParseLogStatus(data);
    if (status.transferRequested)
        StartLogTransfer(status.transferType);
    if (status.timesGiven)
        SetMachineTimes(status.machineTime, status.spindleTime, status.axisTime);
}

void MachineLink::CNC_R_VAR_H(const VarEvent &event)
{
    m_lastTelegramTime = AppClock().Now();
    AddLogLine(QStringLiteral("Mottatt R_VAR_H: ") + m_activeProgramName + QStringLiteral(", ") + event.varSet + '/'
               + event.varData);
    // Only the variable sets LOGGSTAT and PUPLOAD are acted on; others are logged and passed on.
    if (event.varSet == QLatin1String("LOGGSTAT")) {
        HandleLogStatus(event.varData);
    } else if (event.varSet == QLatin1String("PUPLOAD")) {
        const ProgramUploadRequestData request = ParseProgramUpload(event.varData);
        AddLogLine(QString());
        AddLogLine(QStringLiteral("Laste partprogram fra CNC start (") + request.programName + ')');
        // The request is rebuilt as code, colon and program name, the form RunUpload cuts after
        // four characters.
        UploadProgram(event.orderNum, request.code + ':' + request.programName);
    }
    emit VarHandled(event);
}

// The data prefix chooses the work. "1;" changes the active program, "2;" loads a program for tool
// calculation with tool calculation on, "11" asks the control for the nominal-life file, and
// "201:" uploads a program. The first three are remembered for the report handler, and "201:" is
// not. A program that cannot be prepared is answered at once with "1_0" or "2_0". Other data is
// only logged, and unlike the other handlers no signal is emitted.
void MachineLink::CNC_R_DDEDATA_H(const DdeEvent &event)
{
    m_lastTelegramTime = AppClock().Now();
    const QString &data = event.data;
    const int n = event.orderNum;
    AddLogLine(QStringLiteral("Mottatt R_DDEDATA_H: ") + data);
    if (data.startsWith(QStringLiteral("1;"))) {
        AddLogLine(QString());
        AddLogLine(QStringLiteral("Skifte aktivt partprogram start"));
        m_lastDdeRequest = data;
        if (PrepareProgramFiles(false, data, 2))
            SendNextFile(n);
        else
            AnswerDdeRequest(n, QStringLiteral("1_0"), QStringLiteral("Skifte aktivt partprogram avbrutt"),
                             m_parameters.topic1, m_parameters.item1);
    } else if (data.startsWith(QStringLiteral("2;"))) {
        AddLogLine(QString());
        AddLogLine(QStringLiteral("Laste partprogram for verktøykalkulasjon start"));
        m_lastDdeRequest = data;
        if (PrepareProgramFiles(true, data, 2))
            SendNextFile(n);
        else
            AnswerDdeRequest(n, QStringLiteral("2_0"),
                             QStringLiteral("Laste partprogram for verktøykalkulasjon avbrutt"), m_parameters.topic2,
                             m_parameters.item2);
    } else if (data == QLatin1String("11")) {
        AddLogLine(QString());
        AddLogLine(QStringLiteral("Nominell levetid fra verktøybibliotek start"));
        m_lastDdeRequest = data;
        // The answer comes back as a data telegram of function 90 and is handled by
        // AnswerNominalLife.
        m_cnc->Send(NominalLifeRequest(n, m_parameters.nominalFile, m_parameters.tempFolder));
    } else if (data.startsWith(QStringLiteral("201:"))) {
        AddLogLine(QString());
        AddLogLine(QStringLiteral("Laste partprogram fra CNC start"));
        UploadProgram(n, data);
    }
}

// ---- Log and data files of the control ----------------------------------------------------------

void MachineLink::StartLogTransfer(int type)
{
    // While a transfer is busy, only the first further request is kept: asking for types 2 and
    // then 3 keeps 2 and drops 3.
    if (m_logTransferBusy) {
        AddLogLine(QStringLiteral("Kan ikke starte overføring av logg- og ordrefiler da dette allerede pågår"));
        if (m_queuedLogTransfer < 0)
            m_queuedLogTransfer = type;
        return;
    }
    // Busy from the request on, so that further requests before its turn queue as they
    // would behind a running transfer.
    m_logTransferBusy = true;
    // If the request cannot be run or queued, the busy mark is dropped again so a later request
    // can start.
    if (!RunOutsideHandlers(QStringLiteral("LOGGSTAT"), [this, type] { RunLogTransfer(type); }))
        m_logTransferBusy = false;
}

// The next scheduled time is computed from the last recorded one and written to NesteDato on every
// run. The transfer counts as due when that time has passed. Only a type 0 run that was due
// records the current time in SisteDato. A request kept while this one ran starts afterwards
// through StartLogTransfer, which may run it straight away.
void MachineLink::RunLogTransfer(int type)
{
    const QDateTime now = AppClock().Now();
    // The time of the last scheduled transfer is the link's own record in the settings
    // file, written back below; it is read afresh each time.
    const QDateTime last = ParseLastTransferTime(ReadIniUpper(LoggingSection, QStringLiteral("SisteDato"), QString()), now);
    const QDateTime next = NextLogTransferTime(m_settings.logSchedule, last);
    WriteIniString(LoggingSection, QStringLiteral("NesteDato"), DateTimeText(next));
    const bool due = next < now;
    for (const LogFolderJob &job : PlanLogTransfer(m_settings.logTransferTable, type, due))
        TransferLogFolder(job.pcFolder, job.controlFolder, job.wanted);
    if (type == 0 && due)
        WriteIniString(LoggingSection, QStringLiteral("SisteDato"), DateTimeText(AppClock().Now()));
    m_logTransferBusy = false;
    if (m_queuedLogTransfer >= 0) {
        const int queued = m_queuedLogTransfer;
        m_queuedLogTransfer = -1;
        StartLogTransfer(queued);
    }
}

// Makes up to four passes and stops early once the control folder holds no log files. Files only
// on the hard disk are fetched from the control folder and deleted except the NC files. If not all
// were deleted, they are fetched again through the cross reference. From the second pass on, NC
// files are also fetched through the cross reference. NC files are then uploaded from the NC to
// disk, fetched and deleted. Success is judged by comparing the deleted list with the wanted one
// as text, and the result is that of the last such comparison.
bool MachineLink::TransferLogFolder(const QString &pcFolder, const QString &controlFolder, const QString &wanted)
{
    AddLogLine(QString());
    QString crossReference;
    // Cross-reference lookup only runs on controls that are not 840DSL; otherwise the
    // cross-reference text stays empty.
    if (!m_is840DSL) {
        FetchCrossReference(pcFolder);
        crossReference = LookUpCrossReference(pcFolder, controlFolder);
    }
    // Fetches the names and deletes on the control what arrived; the deleted names.
    auto fetchAndDelete = [&](LogSource source, const QString &names, const QString &keep) {
        QString fetched;
        QString deleted;
        FetchLogFiles(source, pcFolder, names, crossReference, controlFolder, fetched);
        // Nothing is deleted on the control unless something arrived, and the keep list is never
        // deleted.
        if (!fetched.isEmpty())
            DeleteLogFiles(controlFolder, fetched, keep, deleted);
        return deleted;
    };
    bool result = false;
    bool folderEmpty = false;
    for (int pass = 1; pass <= 4 && !folderEmpty; ++pass) {
        AddLogLine(QStringLiteral("Overføring av logg- og ordrefiler - ") + Num(pass) + QStringLiteral(": ")
                   + ListForLog(wanted));
        QString nc;
        QString hd;
        // A folder that cannot be read or parsed ends only this pass; the next pass tries again.
        if (!ReadLogFolder(controlFolder) || !ParseLogFolder(controlFolder, wanted, nc, hd))
            continue;
        if (nc.isEmpty() && hd.isEmpty()) {
            AddLogLine(QStringLiteral("Mappen ") + controlFolder
                       + QStringLiteral(" inneholder ingen loggfiler som kan lastes ned"));
            folderEmpty = true;
            break;
        }
        AddLogLine(QStringLiteral("Overføringsmodus, Last: ") + ListForLog(nc) + QStringLiteral(", Ikke last: ")
                   + ListForLog(hd));
        if (!hd.isEmpty()) {
            QString deleted = fetchAndDelete(LogSource::ControlFolder, hd, nc);
            result = deleted == hd;
            AddLogLine(result ? QStringLiteral("Alle bare hd-filer ble overført fra styring til PC")
                              : QStringLiteral("Alle bare hd-filer ble ikke lastet ned (") + ListForLog(deleted)
                                    + QStringLiteral(" <> ") + ListForLog(hd) + ')');
            if (!result) {
                deleted = fetchAndDelete(LogSource::CrossReference, hd, nc);
                result = deleted == hd;
                AddLogLine(result ? QStringLiteral("Alle bare hd2-filer ble overført fra styring til PC")
                                  : QStringLiteral("Alle bare hd2-filer ble ikke lastet ned (") + ListForLog(deleted)
                                        + QStringLiteral(" <> ") + ListForLog(hd) + ')');
            }
        }
        if (pass >= 2 && !nc.isEmpty())
            fetchAndDelete(LogSource::CrossReference, nc, QString());
        if (!nc.isEmpty()) {
            QString uploaded;
            if (UploadLogFiles(controlFolder, nc, uploaded)) {
                if (uploaded != nc)
                    AddLogLine(QStringLiteral("Kunne ikke laste alle datafiler fra NC til harddisk (")
                               + ListForLog(uploaded) + QStringLiteral(" <> ") + ListForLog(nc) + ')');
                const QString deleted = fetchAndDelete(LogSource::ControlFolder, uploaded, QString());
                result = deleted == nc;
                AddLogLine(result ? QStringLiteral("Alle NC-filer ble overført fra styring til PC")
                                  : QStringLiteral("Alle NC-filer ble ikke lastet ned (") + ListForLog(deleted)
                                        + QStringLiteral(" <> ") + ListForLog(nc) + ')');
            } else {
                AddLogLine(QStringLiteral("Kan ikke laste ") + ListForLog(nc) + QStringLiteral(" fra NC til harddisk"));
            }
        }
    }
    if (!folderEmpty)
        emit ImportantMessage(ImportantLogFailure);
    return result;
}

// Asks for the log folder's content and waits at most 200 polls for the function 10 data telegram
// to mark the folder job done.
bool MachineLink::ReadLogFolder(const QString &controlFolder)
{
    AddLogLine(QStringLiteral("Lese loggmappeinnhold start"));
    const DataRequestJob job = LogFolderRequest(controlFolder);
    SendJob(QStringLiteral("T_DATA_M"), job, Job::Folder);
    WaitWhileWaiting(Job::Folder, 200);
    const bool read = JobState(Job::Folder) == JobDone;
    AddLogLine(read ? QStringLiteral("Loggmappeinnhold lest") : QStringLiteral("Lese loggmappeinnhold feilet"));
    return read;
}

// The folder argument is not used. The file read is the one named by the last data telegram of
// function 10, and it is removed after reading whether the reading succeeded or not. The NC and
// hard-disk lists come from SelectLogFiles.
bool MachineLink::ParseLogFolder(const QString &, const QString &wanted, QString &ncFiles, QString &hdFiles)
{
    const QString file = m_folderContentFile;
    if (!WaitForFile(file, 30)) {
        AddLogLine(QStringLiteral("Kan ikke lese mappefilen ") + file + QStringLiteral(" (filen finnes ikke)"));
        const QString folder = QFileInfo(file).absolutePath();
        if (!QDir(folder).exists())
            AddLogLine(QStringLiteral("Mappen ") + folder + QStringLiteral(" eksisterer heller ikke"));
        return false;
    }
    if (m_logging)
        KeepFolderFileCopy(file, QStringLiteral("LoggMappeFil.txt"));
    QList<FolderEntry> entries;
    const bool read = ReadFolderContent(file, entries);
    QFile::remove(file);
    if (!read)
        return false;
    const LogFolderFiles files = SelectLogFiles(entries, wanted);
    ncFiles = files.ncFiles;
    hdFiles = files.hdFiles;
    return true;
}

// Uploads each name in turn with its own order and a wait of at most 50 polls. uploaded collects
// the names marked done as "a,b,", each followed by a comma. The result is true when at least one
// name was uploaded.
bool MachineLink::UploadLogFiles(const QString &controlFolder, const QString &names, QString &uploaded)
{
    AddLogLine(QStringLiteral("Laster opp loggfiler fra ") + controlFolder + QStringLiteral(": ") + ListForLog(names));
    uploaded.clear();
    for (const QString &name : ListNames(names)) {
        const OrderJob job = UploadLogFileJob(controlFolder, name);
        SendJob(QStringLiteral("C_ORDER_M"), job, Job::Order);
        WaitWhileWaiting(Job::Order, 50);
        if (JobState(Job::Order) == JobDone)
            uploaded += name + ',';
    }
    return !uploaded.isEmpty();
}

bool MachineLink::FetchLogFiles(LogSource source, const QString &pcFolder, const QString &names,
                                const QString &crossReference, const QString &controlFolder, QString &fetched)
{
    AddLogLine(QStringLiteral("Overfører loggfiler"));
    // The log target folder tells CopyReceivedFile where the arriving files go.
    m_logTargetFolder = pcFolder;
    fetched.clear();
    const bool fromControl = source == LogSource::ControlFolder;
    for (const QString &name : ListNames(names)) {
        // Function 1 fetches from the control folder and function 90 from the cross-reference
        // path, always into the temporary folder.
        const DataRequestJob job = LogFileRequest(fromControl ? 1 : 90, fromControl ? controlFolder : crossReference,
                                                  name, m_parameters.tempFolder);
        SendJob(QStringLiteral("T_DATA_M"), job, Job::Order);
        WaitWhileWaiting(Job::Order, 100);
        if (JobState(Job::Order) == JobDone)
            fetched += name + ',';
    }
    // fetched is built as each name followed by a comma and compared with names as text; a
    // mismatch logs both lists.
    if (fetched.isEmpty() || fetched != names) {
        AddLogLine(QStringLiteral("Filer ønsket overført:  ") + ListForLog(names));
        AddLogLine(QStringLiteral("Filer faktisk overført: ") + ListForLog(fetched));
    }
    return !fetched.isEmpty();
}

// Names in the keep list are skipped. deleted collects accepted deletes as "a,b,". After the first
// refused delete, the remaining deletes are still sent but no longer waited for, and the result is
// false.
bool MachineLink::DeleteLogFiles(const QString &controlFolder, const QString &names, const QString &keep,
                                 QString &deleted)
{
    QString line = QStringLiteral("Sletter loggfiler: ") + ListForLog(names);
    if (!keep.isEmpty())
        line += QStringLiteral(" untatt ") + ListForLog(keep);
    AddLogLine(line);
    deleted.clear();
    bool allSent = true;
    for (const QString &name : ListNames(names)) {
        if (ListContains(keep, name))
            continue;
        SetJobState(Job::Delete, JobWaiting);
        const int result = SendDelete(controlFolder + '\\' + name);
        if (result == 0)
            deleted += name + ',';
        allSent = allSent && result == 0;
        if (allSent)
            WaitWhileWaiting(Job::Delete, 30);
    }
    return allSent;
}

// Fetches the cross-reference folder into pcFolder and waits at most 100 polls. A failure adds a
// five-second pause before returning false.
bool MachineLink::FetchCrossReference(const QString &pcFolder)
{
    AddLogLine(QStringLiteral("Overfører mappe X-ref"));
    m_logTargetFolder = pcFolder;
    const DataRequestJob job = CrossReferenceRequest(m_parameters.tempFolder);
    SendJob(QStringLiteral("T_DATA_M"), job, Job::Order);
    WaitWhileWaiting(Job::Order, 100);
    if (JobState(Job::Order) == JobFailed)
        AppClock().Sleep(5000);
    return JobState(Job::Order) == JobDone;
}

// Falls back to f:\dh followed by the control folder. The file __dhinf.000, read from pcFolder
// where FetchCrossReference put it, gives a short name on its first line. Short name ABC gives
// f:\dh\wks.dir\ABC.wpd. A file that cannot be read, or a key not found, is logged and returns the
// fallback.
QString MachineLink::LookUpCrossReference(const QString &pcFolder, const QString &controlFolder)
{
    QString result = QStringLiteral("f:\\dh") + controlFolder;
    const QString file = InFolder(pcFolder, QStringLiteral("__dhinf.000"));
    const QString key = CrossReferenceKey(controlFolder);
    QByteArray bytes;
    QString shortName;
    if (!ReadFileBytes(file, bytes)) {
        AddLogLine(QStringLiteral("Kunne ikke lese mappefilen ") + file);
    } else {
        if (FindCrossReference(CrossReferenceFirstLine(bytes), key, shortName)) {
            result = QStringLiteral("f:\\dh\\wks.dir\\") + shortName + QStringLiteral(".wpd");
            AddLogLine(QStringLiteral("X-Ref for ") + controlFolder + QStringLiteral(" = ") + result);
            return result;
        }
    }
    AddLogLine(QStringLiteral("Fant ikke X-Ref for ") + key + QStringLiteral(" i ") + file);
    return result;
}

// ---- Direct load ------------------------------------------------------------------------------

void MachineLink::DirectLoadProgram(const QString &name, const QString &program)
{
    // A second call while one runs is logged, shown and dropped; the guard below clears the busy
    // mark on every return.
    if (m_directLoadBusy) {
        AddLogLine(QStringLiteral("Laste program direkte til styring avbrytes da det allerede pågår"));
        ShowMessageBox(QStringLiteral("Laste program"),
                       QStringLiteral("Lasting direkte til styring pågår allerede, avbrytes"));
        return;
    }
    m_directLoadBusy = true;
    const auto clearBusy = qScopeGuard([this] { m_directLoadBusy = false; });
    const bool clearFolder = m_settings.clearFolderOnDirectLoad;
    AddLogLine(QStringLiteral("Laste program direkte til styring, SlettMappe=") + (clearFolder ? '1' : '0'));
    // A log transfer of type 0 is started first. It runs at once, or is queued while an event is
    // being delivered, or is kept for later behind a running transfer.
    StartLogTransfer(0);
    // With folder clearing configured, a failed clear stops the load before any transfer.
    if (clearFolder && !ClearProgramFolder())
        return;
    // The program is transferred with activation; on an 840DSL control it is then activated.
    TransferProgram(name, program, true);
}

bool MachineLink::DirectOrderData(const QString &order, const QString &batch, const QString &material,
                                  const QString &operation, const QString &serialNumber,
                                  const QString &workCentre, const QString &documentNumber,
                                  const QString &documentVersion, const QString &documentName)
{
    // The machine number is passed in the parameter that SendOrderData does not use, and the
    // database supplies the pallet codes.
    return TransferOrderData(order, batch, material, operation, serialNumber, workCentre, Num(m_settings.maskNo),
                             documentNumber, documentVersion, documentName);
}

} // namespace zelt
