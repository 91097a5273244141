#pragma once
// Telegram: the control's telegrams as values, with their job states.
#include <QString>
#include <QStringList>

namespace zelt {

// Order numbers that tie a report of the control to the job that caused it.
namespace OrderNumber {
inline constexpr int Status = 0;          // T_MACHINE_M, C_SYNCH_M
inline constexpr int Transfer = 1;        // program files to the control, HMI messages
inline constexpr int CycleStart = 2;
inline constexpr int Program = 3;         // load or activate
inline constexpr int OrderData = 4;       // deactivate, log uploads, ORDREVAR, pallet positions
inline constexpr int LogFolder = 10;
inline constexpr int Delete = 11;
inline constexpr int Reset = 12;
inline constexpr int Transport = 13;
inline constexpr int StationRead = 14;
inline constexpr int LogFile = 15;
inline constexpr int CrossReference = 16;
inline constexpr int FixtureData = 17;
inline constexpr int ToolData = 20;
inline constexpr int FolderCounterStart = 100;  // program folder requests count up from here
} // namespace OrderNumber

// Report types of R_REPORT_H.
inline constexpr int ReportFailed = 4;
inline constexpr int ReportAcknowledged = 5;
inline constexpr int ReportCompleted = 6;

// Element 0 of Number in an acknowledgement.
inline constexpr int AckFileTaken = 1;
inline constexpr int AckNominalLifeTaken = 90;
inline constexpr int AckDdeFinished = 1000;

// The result code of a send to a control that cannot be reached.
inline constexpr int ResultUnreachable = 1722;

// Job states of the communication form's slots.
enum JobState { JobInactive = 0, JobWaiting = 1, JobFailed = 2, JobDone = 3 };
QString JobStateText(int state);

// Station codes of the control.
inline constexpr int StationMachine = 1;
inline constexpr int StationMounting = 2;
inline constexpr int StationBuffer = 3;
inline constexpr int StationChanger = 100;

// The text argument that carries nothing: one NUL character, never an empty text.
QString NulText();

// A cell database station number (BufferOfs+1 .. BufferOfs+4) as the control's code.
int StationCode(int station, int bufferOfs);
// A station code of the control as a cell database station number (0 for unknown codes).
int StationFromCode(int code, int bufferOfs);
// Station index 1..4 of the cell picture as a station code (4 is the changer).
int StationIndexCode(int index);
// Where a transport counts as arrived: a pallet for the spindle arrives at the changer.
int TransportTargetCode(int toCode);
// Pallet numbers in the pallet position telegram: above PalettOfs they lose the offset.
int ControlPalletNumber(int pallet, int palettOfs);

// Coded text of fixed width: ":" then each character's Windows code page code and ":",
// closed by "|". The text is padded with blanks or cut to the width.
QString EncodeCodedText(const QString &text, int width);
// Decodes ":65:66:32:|" (whatever precedes the first ":" is skipped) to "AB".
QString DecodeCodedText(const QString &coded);

// The text shown for a result code: "-98 (ERR_ORDERLIST_FULL = ...)", or the code alone
// when no text is known.
QString ResultText(int code);
// The bare description of a code; empty when none is known.
QString ResultDescription(int code);

// ---- Outgoing telegrams -----------------------------------------------------------

// C_ORDER_M: order number, function code, four names, four integers.
struct OrderJob
{
    int orderNum = 0;
    int function = 0;
    QString names[4] = {NulText(), NulText(), NulText(), NulText()};
    int values[4] = {0, 0, 0, 0};
    QString ArgumentText() const;
};
OrderJob DeactivateProgramJob();
OrderJob LoadProgramJob(const QString &controlPath);
// Function code 3 activates a main program, 5 the pallet transport programs.
OrderJob ActivateProgramJob(const QString &controlPath, int function = 3);
OrderJob UploadLogFileJob(const QString &logFolder, const QString &fileName);

// C_DELETE_M: order number, function code, two names.
struct DeleteJob
{
    int orderNum = OrderNumber::Delete;
    int function = 1;
    QString name1;
    QString name2 = NulText();
    QString ArgumentText() const;
};
DeleteJob DeleteFileJob(const QString &controlPath);

// T_DATA_M: order number, SFkt, Name1, Name2.
struct DataRequestJob
{
    int orderNum = 0;
    int sfkt = 0;
    QString name1 = NulText();
    QString name2 = NulText();
    QString ArgumentText() const;
};
// The program folder is given with its trailing "\", which the request leaves out.
DataRequestJob ProgramFolderRequest(int counter, const QString &programFolder);
DataRequestJob LogFolderRequest(const QString &logFolder);
// sfkt 1 reads from the control folder, 90 through the cross-reference path.
DataRequestJob LogFileRequest(int sfkt, const QString &sourceFolder, const QString &fileName,
                              const QString &tempFolder);
DataRequestJob CrossReferenceRequest(const QString &tempFolder);
DataRequestJob ToolDataRequest(const QString &tempFolder);
DataRequestJob ProgramUploadRequest(int orderNum, const QString &programName,
                                    const QString &tempFolder);
DataRequestJob NominalLifeRequest(int orderNum, const QString &nominalFile,
                                  const QString &tempFolder);

// R_DATA_M: order number, SFkt, Name1, Name2, DateVal, LastFile.
struct DataSendJob
{
    int orderNum = 0;
    int sfkt = 1;
    QString name1;
    QString name2;
    int dateVal = 0;
    int lastFile = 1;
    QString ArgumentText() const;
};
DataSendJob ProgramFileSend(int orderNum, const QString &controlPath, const QString &localPath,
                            int fileTime, bool lastFile);
DataSendJob NominalLifeReturn(int orderNum, const QString &name1, const QString &tempFolder,
                              int dateVal);

// R_VAR_M: order number, VarMode, VarSet, VarDescr, VarData.
struct VarJob
{
    int orderNum = 0;
    int varMode = 0;
    QString varSet;
    QString varDescr = NulText();
    QString varData;
    QString ArgumentText() const;
};
// Machine number 5081 takes "|0" after both DNCREM1 texts.
VarJob ResetJob(int maskNo);
VarJob CycleStartJob(int maskNo);
VarJob FixtureDataJob(int fixture, int individual, int palletId, int dockLock, int support);

// The nine texts of ORDREVAR in their order.
struct OrderData
{
    QString order, batch, material, operation, serialNumber, workCentre, documentNumber,
        documentVersion, documentName;
};
VarJob OrderDataJob(const OrderData &data);
// Reads the data of ORDREVAR back: nine coded texts and the closing "1"; false when the
// data has another shape.
bool ParseOrderData(const QString &data, OrderData &out);
VarJob HmiMessageJob(const QString &programName, int hmiCode);
// A negative pallet is "not given"; the machine pallet is always sent.
VarJob PalletPositionJob(int changer, int machine, int mounting, int buffer, int palettOfs);
// Stations as cell database numbers; the pallet unconverted.
VarJob TransportJob(int pallet, int fromStation, int toStation, int bufferOfs);
VarJob StationReadJob(int stationIndex);

// R_DDEDATA_M: order number, DDE application, topic, item, data.
struct DdeJob
{
    int orderNum = 0;
    QString application, topic, item, data;
    QString ArgumentText() const;
};

// ---- Incoming variable sets and requests ---------------------------------------------

// PSTATUS: the pallet system's status bits.
struct PalletSystemStatus
{
    int bits = 0;
    bool systemReady = false;             // bit 0
    bool changerReadyForLoading = false;  // bit 1
    bool loadingFinished = false;         // bit 3
    bool changeAreaSafe = false;          // bit 6
    bool fixtureSystemDisconnected = false; // bit 7
    bool readyForPalletChange = false;    // bit 12: axes in safe position
    bool programEnd = false;              // bit 13: M30
};
PalletSystemStatus ParsePalletSystemStatus(const QString &data);
// The data of a PSTATUS for the given status bits (the simulator's side).
QString PalletSystemStatusData(const PalletSystemStatus &status);

// PALPOS: the pallets at the changer, spindle, mounting station and buffer (0 empty).
struct PalletPositions
{
    int changer = 0, machine = 0, mounting = 0, buffer = 0;
};
PalletPositions ParsePalletPositions(const QString &data);
QString PalletPositionsData(const PalletPositions &positions);

// PSTDATA: the chip read at one station.
struct StationData
{
    int station = 0, pallet = 0, fixture = 0, individual = 0;
};
StationData ParseStationData(const QString &data);
QString StationDataText(const StationData &data);
// A chip whose fixture reads this high or more was not read at all.
inline constexpr int UnreadChipFixture = 99999999;
// The chip was read: fixture and individual at least 1 and the fixture below the unread value.
inline bool ChipRead(int fixture, int individual)
{
    return fixture >= 1 && individual >= 1 && fixture < UnreadChipFixture;
}

// LOGGSTAT: a log transfer request and the machine's time counters (days).
struct LogStatus
{
    int flags = 0;
    bool transferRequested = false;  // any of bits 0..2
    int transferType = 0;            // the whole data as a number when 0..2, else 0
    bool timesGiven = false;         // bit 3
    double machineTime = 0, spindleTime = 0, axisTime = 0;
};
LogStatus ParseLogStatus(const QString &data);
// A time field of LOGGSTAT: [hours]MMSS in days.
double LogStatusTime(const QString &field);

// PUPLOAD: a request code and the coded name of a program to upload.
struct ProgramUploadRequestData
{
    QString code;
    QString programName;
};
ProgramUploadRequestData ParseProgramUpload(const QString &data);

// The DDE requests a control sends.
enum class DdeRequestKind { ChangeProgram, ToolCalculation, NominalLife, Upload, Unknown };
DdeRequestKind ClassifyDdeRequest(const QString &data);

// The answer to a DDE request that could not be carried out: its data and the topic and
// item number (1 or 2) of the communication parameters it goes to. Uploads get none.
struct DdeFailureAnswer
{
    QString data;
    int topicItem = 0;
};
DdeFailureAnswer FailureAnswerFor(DdeRequestKind kind);

// The data of an HMI message by DDE: the code, ":" and the program's name without folder
// and extension.
QString HmiMessageDdeData(int hmiCode, const QString &controlPath);

// A field of a "|" list, counted from 1; empty when missing.
QString DataField(const QString &data, int number);

} // namespace zelt
