#pragma once
// MachineLink: the link engine of TMaskinForm: link component, log, job slots, file transfers.
#include "CimbusPar.h"
#include "LinkSettings.h"
#include "Telegram.h"

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <deque>
#include <functional>
#include <memory>

class QFile;

namespace zelt {

class TMachine;
struct MachineEvent;
struct ReportEvent;
struct DataEvent;
struct VarEvent;
struct DdeEvent;

// The link engine of the machine communication window (TMaskinForm): owns the CNC link
// component, keeps the communication log, one job state slot per kind of job, sends
// programs and order data, clears the control's program folder, fetches the control's
// log files and answers the requests the control starts itself. The machine automation
// extends its telegram handlers through the ...Handled signals, which each handler emits
// when it has done its own work.
// The handlers run one at a time and must not wait for the control: the link delivers no
// telegram while one runs, so a handler that waited would hold back its own answer. Work
// that waits goes through RunOutsideHandlers.
class MachineLink : public QObject
{
    Q_OBJECT

public:
    explicit MachineLink(QObject *parent = nullptr);
    ~MachineLink() override;

    // The CNC link component.
    TMachine *CNC() const { return m_cnc; }

    // Reads the link settings again, as the settings window's save asks; the engine read
    // them when it was made.
    void ReadSettings();

    // Connects the link with the parameters of the settings file, synchronises and asks
    // for the machine status. Outside test mode and only once: a link already enabled
    // stays as it is.
    void Open();

    // ---- Log -------------------------------------------------------------------------
    // Every line is kept in full in the log file (with logging on); the engine keeps the
    // last lines, each cut to a readable length, for its views.
    void AddLogLine(const QString &text);
    // A line that carries its own time of day (the machine status window's), as it stands.
    void AppendLogLine(const QString &line);
    void LogSent(int result, const QString &telegram, const QString &arguments);
    QStringList LogLines() const;

    // ---- Job state slots ---------------------------------------------------------------
    // The kinds of job whose state the link follows, one slot each. The link moves the
    // first seven; the automation the others.
    enum class Job {
        Transfer,    // order number 1: program files and HMI messages
        OrderData,   // order number 4: order data
        Program,     // order number 3: load and activate
        Order,       // deactivate, uploads, log and cross-reference files
        Folder,      // program and log folder content
        Delete,      // order number 11: deleting files
        CycleStart,  // order number 2
        Reset,       // order number 12
        PalletData,  // order number 4: pallet positions
        StationRead, // order number 14
        Transport,   // order number 13
        ToolData,    // tool data request
    };
    static constexpr int JobCount = int(Job::ToolData) + 1;

    int JobState(Job job) const { return m_jobs[std::size_t(job)].state; }
    // Sets a slot and its time of last change. Each slot keeps its own time, so that a
    // job's time-out runs from its own last change, whatever other jobs do meanwhile.
    void SetJobState(Job job, int state);
    // Sets a slot as an incoming report does: the time of its last change stays.
    void MarkJobState(Job job, int state);
    QDateTime LastStateChange(Job job) const { return m_jobs[std::size_t(job)].changed; }
    // The job's slot has not changed for longer than the seconds.
    bool JobTimedOut(Job job, int seconds) const;
    // Polls a slot every 100 ms (or the given interval) while it is "Venter", at most
    // the given number of times, letting events run.
    void WaitWhileWaiting(Job job, int polls, int pollMs = 100);

    // Sends a job, logs it with its arguments and the suffix, and marks the slot waiting
    // for the control's report, or failed when the send failed; gives the send's result.
    int SendJob(const QString &name, const OrderJob &job, Job slot, const QString &suffix = QString());
    int SendJob(const QString &name, const DataRequestJob &job, Job slot, const QString &suffix = QString());
    int SendJob(const QString &name, const VarJob &job, Job slot, const QString &suffix = QString());
    int SendJob(const QString &name, const DdeJob &job, Job slot, const QString &suffix = QString());

    int NextOrderNumber();
    int UnixFileTime(const QString &file);

    // Runs work that waits for the control: at once, or, when a telegram handler asks,
    // after that handler, one request at a time in the order asked. False when the
    // request was refused because too many wait already (which the log says).
    bool RunOutsideHandlers(const QString &request, std::function<void()> work);

    // ---- Program files -------------------------------------------------------------------
    bool PrepareProgramFiles(bool toolCalculation, const QString &request, int prefixLength);
    int SendNextFile(int orderNum);
    void AnswerDdeRequest(int orderNum, const QString &data, const QString &message,
                          const QString &topic, const QString &item);
    bool DeactivateProgram();
    bool WaitForFile(const QString &path, int seconds);
    bool RequestFolderContent();
    bool DeleteFolderContent();
    bool ClearProgramFolder();
    void RequestMachineStatus();
    // The synchronisation of the "Sync" button and of the opening.
    void Sync();
    bool StartProgramTransfer(const QString &name, const QString &program);
    bool TransferProgram(const QString &name, const QString &program, bool activate);
    bool SendOrderData(const QString &order, const QString &batch, const QString &material,
                       const QString &operation, const QString &serialNumber,
                       const QString &workCentre, const QString &unused,
                       const QString &documentNumber, const QString &documentVersion,
                       const QString &documentName, int fixture, int individual, int palletId,
                       int dockLock, int support);
    bool TransferOrderData(const QString &order, const QString &batch, const QString &material,
                           const QString &operation, const QString &serialNumber,
                           const QString &workCentre, const QString &unused,
                           const QString &documentNumber, const QString &documentVersion,
                           const QString &documentName);
    bool ActivateProgram();
    bool LoadProgram();
    bool SendHmiMessageDde();
    bool SendHmiMessageVar();
    void UploadProgram(int orderNum, const QString &request);

    // ---- Log and data files of the control ---------------------------------------------
    // Type 0 the current files, 1 the machine data files, 2 the order data files.
    void StartLogTransfer(int type);
    bool TransferLogFolder(const QString &pcFolder, const QString &controlFolder, const QString &wanted);
    bool ReadLogFolder(const QString &controlFolder);
    bool ParseLogFolder(const QString &controlFolder, const QString &wanted, QString &ncFiles,
                        QString &hdFiles);
    bool UploadLogFiles(const QString &controlFolder, const QString &names, QString &uploaded);
    enum class LogSource { ControlFolder, CrossReference };
    bool FetchLogFiles(LogSource source, const QString &pcFolder, const QString &names,
                       const QString &crossReference, const QString &controlFolder, QString &fetched);
    bool DeleteLogFiles(const QString &controlFolder, const QString &names, const QString &keep,
                        QString &deleted);
    bool FetchCrossReference(const QString &pcFolder);
    QString LookUpCrossReference(const QString &pcFolder, const QString &controlFolder);
    bool LogTransferRunning() const { return m_logTransferBusy; }

    // ---- Direct load from the mounting station ----------------------------------------------
    void DirectLoadProgram(const QString &name, const QString &program);
    bool DirectOrderData(const QString &order, const QString &batch, const QString &material,
                         const QString &operation, const QString &serialNumber,
                         const QString &workCentre, const QString &documentNumber,
                         const QString &documentVersion, const QString &documentName);

    // ---- State read by the automation and the windows ---------------------------------------
    // The link parameters as the opening read them from the settings file.
    const CommParameters &Parameters() const { return m_parameters; }
    const QStringList &PendingFiles() const { return m_pendingFiles; }
    void ClearPendingFiles() { m_pendingFiles.clear(); }
    // Every file the last program transfer split the program into, sent or not.
    const QStringList &TransferFiles() const { return m_transferFiles; }
    QString CurrentControlPath() const { return m_currentControlPath; }
    QString LastDdeRequest() const { return m_lastDdeRequest; }
    void SetLastDdeRequest(const QString &request) { m_lastDdeRequest = request; }
    // The local folder content file named by the control's last answer to a folder
    // request; the next deletion or log folder pass reads it.
    QString FolderContentFile() const { return m_folderContentFile; }
    void SetFolderContentFile(const QString &file) { m_folderContentFile = file; }
    int HmiCode() const { return m_hmiCode; }
    QString ActiveProgramName() const { return m_activeProgramName; }
    QString LastErrorText() const { return m_lastErrorText; }
    void SetLastErrorText(const QString &text) { m_lastErrorText = text; }
    QString SkippedEntries() const { return m_skippedEntries; }
    bool FolderEmpty() const { return m_folderEmpty; }
    // The cell database's station number of the machine spindle, set at start-up.
    int MachineStation() const { return m_machineStation; }
    void SetMachineStation(int station) { m_machineStation = station; }
    QDateTime LastTelegramTime() const { return m_lastTelegramTime; }
    QDateTime StartTime() const { return m_startTime; }
    bool Logging() const { return m_logging; }
    bool Is840DSL() const { return m_is840DSL; }
    QString DefExt() const { return m_defExt; }
    int MaskNo() const { return m_settings.maskNo; }

    // ---- Telegram handlers -------------------------------------------------------------------
    // The component's events; each ends by emitting its ...Handled signal. Virtual so
    // that a test can watch how deep they nest.
    virtual void CNC_R_MACHINE_H(const MachineEvent &event);
    virtual void CNC_R_REPORT_H(const ReportEvent &event);
    virtual void CNC_T_DATA_H(const DataEvent &event);
    virtual void CNC_R_DATA_H(const DataEvent &event);
    virtual void CNC_R_VAR_H(const VarEvent &event);
    virtual void CNC_R_DDEDATA_H(const DdeEvent &event);

signals:
    // Every line added to the log, as the views show it.
    void LogLineAdded(const QString &line);
    // A message that must not be missed, for the important-messages window.
    void ImportantMessage(const QString &text);
    // The link's own handling of an event is done; the machine automation's runs now.
    void MachineEventHandled(const MachineEvent &event);
    void ReportHandled(const ReportEvent &event);
    void DataHandled(const DataEvent &event);
    void VarHandled(const VarEvent &event);

private:
    void ReadParameters();
    void OpenLogFile();
    void SaveLog();
    void RunWaitingRequests();
    void RunUpload(int orderNum, const QString &request);
    void RunLogTransfer(int type);
    int SendDelete(const QString &controlPath);
    void KeepFolderFileCopy(const QString &file, const QString &copyName);
    void HandleReportForDdeRequest(int orderNum, int number);
    void DeleteCurrentLocalFile();
    void CopyReceivedFile(const DataEvent &event);
    void AnswerNominalLife(const DataEvent &event);
    void HandleLogStatus(const QString &data);
    template <class Telegram>
    int SendAndMark(const QString &name, const Telegram &job, Job slot, const QString &suffix);
    // Loading and activating differ only in the job and the log texts.
    bool RunProgramOrder(const OrderJob &job, const char *start, const char *done, const char *failed);

    struct JobSlot
    {
        int state = JobInactive;
        QDateTime changed;
    };

    TMachine *m_cnc = nullptr;
    CommParameters m_parameters;
    LinkSettings m_settings;
    std::array<JobSlot, JobCount> m_jobs;
    QDate m_lastLogDate;
    int m_orderCounter = OrderNumber::FolderCounterStart;
    bool m_logTransferBusy = false;
    int m_queuedLogTransfer = -1;
    bool m_directLoadBusy = false;
    std::deque<std::function<void()>> m_waitingRequests;
    bool m_requestRunning = false;
    std::unique_ptr<QFile> m_logFile;
    // The last lines of the log as the views show them.
    QStringList m_lines;

    QStringList m_pendingFiles;
    QStringList m_transferFiles;
    QString m_currentControlPath;
    QString m_currentLocalFile;
    QString m_lastDdeRequest;
    QString m_folderContentFile;
    QString m_logTargetFolder;
    int m_hmiCode = 0;
    QString m_activeProgramName;
    QString m_lastErrorText;
    QString m_skippedEntries;
    bool m_folderEmpty = false;
    int m_machineStation = 0;
    QDateTime m_lastTelegramTime;
    QDateTime m_startTime;
    bool m_logging = false;
    bool m_is840DSL = false;
    QString m_defExt;
};

// The folder on the plant's file server that receives a machine's communication logs.
QString CommunicationLogShareFolder(const QString &fileServer, int maskNo);

// Lines of the log the engine keeps for its views; the log file keeps every line.
inline constexpr int LogLinesKept = 10000;

} // namespace zelt
