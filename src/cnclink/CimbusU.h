#pragma once

#include "Telegram.h"

#include <QDate>
#include <QDateTime>
#include <QMainWindow>
#include <QString>
#include <QStringList>

class QAction;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace zelt {

class TMachine;
struct MachineEvent;
struct ReportEvent;
struct DataEvent;
struct VarEvent;
struct DdeEvent;

// The link parameters the window copies from the communication parameters at its first
// show: the component's addresses, the DDE names and the folders on both sides.
struct CommParameters
{
    QString hostId;
    QString hostPort;
    QString machineId;
    QString machinePort;
    QString machineIp;
    QString ddeApplication;
    QString topic1, item1, topic2, item2;
    QString sourceFolder;      // where part programs are looked up
    QString punchbackFolder;   // where programs uploaded from the control go
    QString controlFolder;     // the control's program folder, with a trailing "\"
    QString tempFolder;        // with a trailing separator
    QString serviceFolder;
    int maskNo = 0;
    QString nominalFile;
};

// The machine communication window: owns the CNC link component, writes the log the
// operator reads, keeps one job state slot per kind of job, sends programs and order
// data, clears the control's program folder, fetches the control's log files and
// answers the requests the control starts itself. The automation forms derive from it
// and extend its component event handlers, each first running the handler below it.
class TMaskinForm : public QMainWindow
{
    Q_OBJECT

public:
    explicit TMaskinForm(QWidget *parent = nullptr);
    ~TMaskinForm() override;

    TMachine *CNC = nullptr;

    // ---- Log -------------------------------------------------------------------------
    void AddLogLine(const QString &text);
    void LogSent(int result, const QString &telegram, const QString &arguments);
    QStringList LogLines() const;

    // ---- Job state slots ---------------------------------------------------------------
    int TransferState = JobInactive;   // order number 1: program files and HMI messages
    int OrderDataState = JobInactive;  // order number 4: order data
    int ProgramState = JobInactive;    // order number 3: load and activate
    int OrderState = JobInactive;      // deactivate, uploads, log and cross-reference files
    int FolderState = JobInactive;     // program and log folder content
    int DeleteState = JobInactive;     // order number 11: deleting files
    int CycleStartState = JobInactive; // order number 2: driven by the automation layer
    void SetJobState(int &slot, int state);
    QDateTime LastStateChange() const { return m_lastStateChange; }

    int NextOrderNumber();
    int UnixFileTime(const QString &file);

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

    // ---- State read by the other forms -------------------------------------------------------
    const CommParameters &Parameters() const { return m_parameters; }
    QStringList PendingFiles;
    QString CurrentControlPath;
    QString CurrentLocalFile;
    QString LastDdeRequest;
    QString FolderContentFile;
    QString LogTargetFolder;
    int HmiCode = 0;
    QString ActiveProgramName;
    QString LastErrorText;
    QString SkippedEntries;
    bool FolderEmpty = false;
    int MachineStation = 0;
    QDateTime LastTelegramTime;
    QDateTime StartTime;
    bool Logging = false;
    bool Is840DSL = false;
    QString DefExt;
    int MaskNo = 0;

    // ---- Buttons and menu items ------------------------------------------------------------
    void SyncClick();
    void FeilkoderClick();
    void Oppsett1Click();
    void Database1Click();
    void AvsluttClick();
    void LesDatafilerClick(int tag);

signals:
    // Every line added to the log, as it stands in the log.
    void LogLineAdded(const QString &line);
    // The operator asked for the database connection setup of a settings section.
    void DatabaseSetupRequested(const QString &section, const QString &sourceKind, const QString &proposedFile);

protected:
    // Every show; the first connects the link. The derived forms extend it, running this
    // first.
    virtual void FormShow();
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

    // Component events; each extension first runs the handler of the level below.
    virtual void CNC_R_MACHINE_H(const MachineEvent &event);
    virtual void CNC_R_REPORT_H(const ReportEvent &event);
    virtual void CNC_T_DATA_H(const DataEvent &event);
    virtual void CNC_R_DATA_H(const DataEvent &event);
    virtual void CNC_R_VAR_H(const VarEvent &event);
    virtual void CNC_R_DDEDATA_H(const DdeEvent &event);

    // Polls a slot every 100 ms (or the given interval) while it is "Venter", at most
    // the given number of times, letting events run.
    void WaitWhileWaiting(const int &slot, int polls, int pollMs = 100);

private:
    void BuildWindow();
    void FormCreate();
    void FormDestroy();
    void FormResize();
    void ReadParameters();
    void SaveLog();
    QString ProgramFolderPath(const QString &entry) const;
    int SendDelete(const QString &controlPath);
    void KeepFolderFileCopy(const QString &file, const QString &copyName);
    void HandleReportForDdeRequest(int orderNum, int number);
    void DeleteCurrentLocalFile();
    void CopyReceivedFile(const DataEvent &event);
    void AnswerNominalLife(const DataEvent &event);
    void HandleLogStatus(const QString &data);

    CommParameters m_parameters;
    QDateTime m_lastStateChange;
    QDate m_lastLogDate;
    int m_orderCounter = OrderNumber::FolderCounterStart;
    bool m_logTransferBusy = false;
    int m_queuedLogTransfer = -1;
    bool m_directLoadBusy = false;

    QWidget *m_bottomPanel = nullptr;
    QPushButton *m_sync = nullptr;
    QPushButton *m_feilkoder = nullptr;
    QPushButton *m_avslutt = nullptr;
    QWidget *m_memoPanel = nullptr;
    QLabel *m_memoHeading = nullptr;
    QPlainTextEdit *m_status = nullptr;
};

// The folder on the plant's file server that receives a machine's communication logs.
QString CommunicationLogShareFolder(const QString &fileServer, int maskNo);

} // namespace zelt
