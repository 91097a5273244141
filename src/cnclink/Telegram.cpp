/*
 * Builds the job records sent to the control and reads the texts the control sends back. Factory
 * functions fill OrderJob, DeleteJob, DataRequestJob, DataSendJob and VarJob with fixed order
 * numbers, sub-function numbers and file names. Each job's ArgumentText shows the fields of the
 * telegram that ToTelegram makes of it. Text inside variable data travels as coded text, CP1252
 * byte values between colons, converted both ways by EncodeCodedText and DecodeCodedText. The
 * Parse and Data functions read and write the '|'-separated data of pallets, stations and log
 * status, and result codes become readable texts from the table first and the operating system
 * second.
 */
#include "Telegram.h"

#include "ControlPath.h"
#include "Cp1252.h"
#include "LinkWire.h"
#include "TextUtil.h"

#include <cstring>
#include <initializer_list>

namespace zelt {

namespace {

// Pairs a result code with its text; ResultDescription searches the table from the start.
struct ResultEntry
{
    int code;
    const char *text;
};

// The texts the operators know from the control's documentation.
const ResultEntry resultTexts[] = {
    {1722, "CNC ikke tilgjengelig"},
    {-70, "ERR_WAIT_TIMEOUT = Tidsoverløp ved sending av RPC-oppdrag"},
    {-97, "ERR_RESTARTING = Når det kom en RPC under start sending av RPC-oppdrag"},
    {-98, "ERR_ORDERLIST_FULL = Når den interne oppdragslisten i RPC SINUMERIK er full, .vent og gjenta deretter oppdrag"},
    {-99, "ERR_NOT_SUPPORTED = Når RPC telegram ikke er tillatt"},
    {-100, "ERR_WRONG_MACHINE =  Maskin navn ikke funnet"},
    {-110, "ERR_WRONG_HOST = Host navn ikke funnet"},
    {-200, "ERR_FUNCT_BUSY = Når den samme funksjonen allerede er i gang med R_REPORT_H, når C_TPORDER_M kom før det foregående transportoppdraget er ferdigstilt"},
    {-203, "ERR_R_NC4WPC_M = Ved feil på R_NC4WPC_M"},
    {-250, "ERR_DEL_FILE = R_REPORT_H, når aktuell fil i DH-Server (Sinumerik filsystem) ikke kan slettes"},
    {-262, "ERR_NCPROGRAM_LOAD = R_REPORT_H når aktuell fil i DH-Server (Sinumerik filsystem) ikke kan lastes ned til NC"},
    {-263, "ERR_NCPROGRAM_LOAD_SELECT = R_REPORT_H når aktuell fil i DH-Server (Sinumerik filsystem) ikke kan lastes ned til NC og settes til aktivt program i NC"},
    {-264, "ERR_NCPROGRAM_UNLOAD = R_REPORT_H når aktuell fil i DH-Server (Sinumerik filsystem) ikke kan lastes opp fra NC"},
    {-265, "ERR_NCPROGRAM_SELECT = R_REPORT_H når aktuell fil i DH-Server (Sinumerik filsystem) ikke kan settes til aktivt program i NC"},
    {-266, "ERR_NCPROGRAM_DESELECT = R_REPORT_H når aktuell fil i DH-Server (Sinumerik filsystem) ikke kan settes til deaktivt program i NC"},
    {-270, "ERR_C_ORDER_M_TIME = R_REPORT_H når tid/dato ikke kan settes"},
    {-271, "ERR_SET_PASSORD_FEILET"},
    {-272, "ERR_RESET_AV_PASSORD_FEILET"},
    {-300, "ERR_GET_FILE = Når aktuell fil ikke kan overføres til PC"},
    {-301, "ERR_NC_RENAME = R_REPORT_H når lange filnavn blir kuttet ned til 8.3 format"},
    {-302, "ERR_NC_FILESTATUS = R_REPORT_H når fil egenskap settes ved R_DATA_M (SFkt=1)"},
    {-310, "ERR_DH_CREATE = R_REPORT_H når det er feil med oppretting av fil i DH-Server (Sinumerik filsystem)"},
    {-320, "ERR_DH_GETFILE = R_REPORT_H når fil ikke er tilgjengelig i DH-Server (Sinumerik filsystem)"},
    {-400, "ERR_PUT_FILE = Når fil ikke kan overføres til DH-Server (Sinumerik filsystem)"},
    {-500, "ERR_DDE_CONNECT = R_REPORT_H når det har oppstått DDE-Connect feil ved R_DDEDATA_M()"},
    {-510, "ERR_DDE_POKE = R_REPORT_H Når det har oppstått DDE-Poke feil ved R_DDEDATA_M()"},
    {-600, "ERR_TOOLDATADESCR = R_REPORT_H når verktøyoppdrag har feil data struktur"},
    {-610, "ERR_GET_TOOLDATA = R_REPORT_H ved verktøydata lesefeil under verktøyoppdrag"},
    {-700, "ERR_TRANSPORTOPPDRAG_FEIL = R_REPORT_H dersom TPS kvitterer negativt for en TPA ved feil"},
    {-800, "ERR_FEIL_MED_T_VAR_M = R_REPORT_H ved feil i T_VAR_M"},
    {-805, "ERR_FEIL_MED_R_VAR_M = R_REPORT_H ved feil i R_VAR_M"},
    {-810, "ERR_VARIABELSETT_IKKE_DEFINERT = R_REPORT_H ved ukjent variabel set (CBVARSET.INI)"},
    {-820, "ERR_FEIL_I_VARIABELSETT = R_REPORT_H ved feil i variabel set"},
    {-6003, "ERR_T_DATA_M_MED_FSCT_10_NAVN1_ER_FEIL = 1. R_REPORT_H etter T_DATA_M (SFct=10), name1 er trolig feil"},
    {-6020, "ERR_T_DATA_H_FSCT_21-23_VERKTØY_IKKE_FUNET = R_REPORT_M etter T_DATA_H (SFct=21…23), dersom valgt verktøy ikke finnes"},
};

// The operating system's text for a code; empty where the system has none.
QString SystemText(int code)
{
    // strerror gives a text for any code. A text starting with "Unknown error" counts as none, so
    // ResultText falls back to the bare number.
    const char *text = std::strerror(code);
    if (!text || std::strncmp(text, "Unknown error", 13) == 0)
        return QString();
    return QString::fromLocal8Bit(text);
}

// A job's arguments as the communication log shows them: the fields of its telegram.
QString Arguments(const LinkTelegram &telegram)
{
    return telegram.fields.join(QStringLiteral(", "));
}

QString Number(int value)
{
    return QString::number(value);
}

} // namespace

QString JobStateText(int state)
{
    switch (state) {
    case JobInactive: return QStringLiteral("Inaktiv");
    case JobWaiting: return QStringLiteral("Venter");
    case JobFailed: return QStringLiteral("Feil");
    case JobDone: return QStringLiteral("OK");
    // A state outside the four known ones is shown as its number.
    default: return QString::number(state);
    }
}

QString NulText()
{
    // A string of one NUL character, passed by the requests below in a name field they leave
    // without a name.
    return QString(QChar(0));
}

int StationCode(int station, int bufferOfs)
{
    // Example: with bufferOfs 10, station 14 gives code 4, which is sent as StationChanger, and
    // station 12 gives 2.
    const int code = station - bufferOfs;
    return code == 4 ? StationChanger : code;
}

int StationFromCode(int code, int bufferOfs)
{
    // The inverse of StationCode: StationChanger maps back to bufferOfs + 4, codes from
    // StationMachine to StationBuffer get the offset added, and any other code gives 0.
    if (code == StationChanger)
        return bufferOfs + 4;
    if (code >= StationMachine && code <= StationBuffer)
        return bufferOfs + code;
    return 0;
}

int StationIndexCode(int index)
{
    // The same mapping as StationCode, for an index that carries no offset.
    return index == 4 ? StationChanger : index;
}

int TransportTargetCode(int toCode)
{
    return toCode == StationMachine ? StationChanger : toCode;
}

int ControlPalletNumber(int pallet, int palettOfs)
{
    // Only numbers above the offset are reduced: with palettOfs 100, pallet 103 gives 3, while 100
    // and 7 stay as they are.
    return pallet > palettOfs ? pallet - palettOfs : pallet;
}

QString EncodeCodedText(const QString &text, int width)
{
    // The text is cut or padded with spaces to exactly width characters, a negative width counting
    // as 0, so every field has a fixed length. Example: "AB" with width 3 gives the bytes 65, 66
    // and 32 and the text ":65:66:32:|".
    QString padded = text.left(qMax(width, 0));
    padded = padded.leftJustified(qMax(width, 0), ' ');
    const QByteArray codes = EncodeCp1252(padded);
    QString coded = QStringLiteral(":");
    coded.reserve(1 + codes.size() * 4 + 1);
    for (const char byte : codes) {
        coded += QString::number(quint8(byte));
        coded += ':';
    }
    coded += '|';
    return coded;
}

QString DecodeCodedText(const QString &coded)
{
    // Text before the first colon is ignored, and so is anything after the last colon, such as the
    // closing "|".
    const int first = coded.indexOf(':');
    if (first < 0)
        return QString();
    QByteArray bytes;
    int from = first + 1;
    for (int colon = coded.indexOf(':', from); colon >= 0; colon = coded.indexOf(':', from)) {
        bool ok = false;
        const int code = coded.mid(from, colon - from).trimmed().toInt(&ok);
        // A code that is no number or no byte cannot stand for a character; it is left out
        // rather than guessed.
        if (ok && code >= 0 && code <= 255)
            bytes.append(char(code));
        from = colon + 1;
    }
    // Trimming removes the padding EncodeCodedText added, but also any spaces the text itself had
    // at either end: ":65:66:32:|" gives "AB".
    return DecodeCp1252(bytes).trimmed();
}

QString ResultDescription(int code)
{
    // 0 is success, never an error to be explained.
    if (code == 0)
        return QString();
    // A code in the table hides the system text for the same number.
    for (const ResultEntry &entry : resultTexts) {
        if (entry.code == code)
            return QString::fromUtf8(entry.text);
    }
    return SystemText(code);
}

QString ResultText(int code)
{
    const QString description = ResultDescription(code);
    if (description.isEmpty())
        return QString::number(code);
    // A code found in neither source gives just the number; a code with a description gives the
    // number followed by the description in parentheses.
    return QString::number(code) + QStringLiteral(" (") + description + ')';
}

QString OrderJob::ArgumentText() const
{
    return Arguments(ToTelegram(*this));
}

namespace {

OrderJob MakeOrderJob(int orderNum, int function, const QString &name, int value2)
{
    OrderJob job;
    job.orderNum = orderNum;
    job.function = function;
    // A null name leaves names[0] untouched, so DeactivateProgramJob carries no name.
    if (!name.isNull())
        job.names[0] = name;
    // Only values[1] is set; every other value keeps what OrderJob starts with.
    job.values[1] = value2;
    return job;
}

} // namespace

OrderJob DeactivateProgramJob()
{
    return MakeOrderJob(OrderNumber::OrderData, 6, QString(), 1);
}

OrderJob LoadProgramJob(const QString &controlPath)
{
    return MakeOrderJob(OrderNumber::Program, 2, controlPath, 0);
}

OrderJob ActivateProgramJob(const QString &controlPath, int function)
{
    return MakeOrderJob(OrderNumber::Program, function, controlPath, 1);
}

OrderJob UploadLogFileJob(const QString &logFolder, const QString &fileName)
{
    return MakeOrderJob(OrderNumber::OrderData, 4, logFolder + '\\' + fileName, 0);
}

QString DeleteJob::ArgumentText() const
{
    return Arguments(ToTelegram(*this));
}

DeleteJob DeleteFileJob(const QString &controlPath)
{
    DeleteJob job;
    job.name1 = controlPath;
    return job;
}

QString DataRequestJob::ArgumentText() const
{
    return Arguments(ToTelegram(*this));
}

namespace {

DataRequestJob MakeRequest(int orderNum, int sfkt, const QString &name1, const QString &name2)
{
    DataRequestJob job;
    job.orderNum = orderNum;
    job.sfkt = sfkt;
    job.name1 = name1;
    job.name2 = name2;
    return job;
}

} // namespace

DataRequestJob ProgramFolderRequest(int counter, const QString &programFolder)
{
    // The folder's last character is dropped, so the folder must end with a separator: "WKS\" is
    // sent as "WKS".
    return MakeRequest(counter, 10, programFolder.left(programFolder.size() - 1), NulText());
}

DataRequestJob LogFolderRequest(const QString &logFolder)
{
    return MakeRequest(OrderNumber::LogFolder, 10, logFolder, NulText());
}

DataRequestJob LogFileRequest(int sfkt, const QString &sourceFolder, const QString &fileName,
                              const QString &tempFolder)
{
    // name1 joins the control folder and file with a backslash, while name2 appends the file to
    // tempFolder directly. tempFolder must therefore end with a separator, here and in every
    // request below.
    return MakeRequest(OrderNumber::LogFile, sfkt, sourceFolder + '\\' + fileName,
                       tempFolder + fileName);
}

DataRequestJob CrossReferenceRequest(const QString &tempFolder)
{
    return MakeRequest(OrderNumber::CrossReference, 90,
                       QStringLiteral("f:\\dh\\wks.dir\\__dhinf.000"),
                       tempFolder + QStringLiteral("__dhinf.000"));
}

DataRequestJob ToolDataRequest(const QString &tempFolder)
{
    return MakeRequest(OrderNumber::ToolData, 20, NulText(), tempFolder + QStringLiteral("Tool.Txt"));
}

DataRequestJob ProgramUploadRequest(int orderNum, const QString &programName,
                                    const QString &tempFolder)
{
    // The local copy keeps only the file name part of the control path, placed in the temporary
    // folder.
    return MakeRequest(orderNum, 1, programName, tempFolder + FileNamePart(programName));
}

DataRequestJob NominalLifeRequest(int orderNum, const QString &nominalFile,
                                  const QString &tempFolder)
{
    return MakeRequest(orderNum, 90, nominalFile, tempFolder + QStringLiteral("TNomLT0.txt"));
}

QString DataSendJob::ArgumentText() const
{
    return Arguments(ToTelegram(*this, QByteArray()));
}

DataSendJob ProgramFileSend(int orderNum, const QString &controlPath, const QString &localPath,
                            int fileTime, bool lastFile)
{
    DataSendJob job;
    job.orderNum = orderNum;
    job.name1 = controlPath;
    job.name2 = localPath;
    job.dateVal = fileTime;
    job.lastFile = lastFile ? 1 : 0;
    return job;
}

DataSendJob NominalLifeReturn(int orderNum, const QString &name1, const QString &tempFolder,
                              int dateVal)
{
    DataSendJob job;
    job.orderNum = orderNum;
    job.sfkt = 90;
    job.name1 = name1;
    job.name2 = tempFolder + QStringLiteral("TNomLT.txt");
    job.dateVal = dateVal;
    job.lastFile = 1;
    return job;
}

QString VarJob::ArgumentText() const
{
    return Arguments(ToTelegram(*this));
}

namespace {

VarJob MakeVarJob(int orderNum, const QString &set, const QString &data)
{
    VarJob job;
    job.orderNum = orderNum;
    job.varSet = set;
    job.varData = data;
    return job;
}

// The machine whose control expects a second DNCREM1 field.
constexpr int ExtendedRemoteMachine = 5081;

QString RemoteCommand(const QString &command, int maskNo)
{
    // For that machine, command "1" is sent as "1|0".
    return maskNo == ExtendedRemoteMachine ? command + QStringLiteral("|0") : command;
}

} // namespace

VarJob ResetJob(int maskNo)
{
    return MakeVarJob(OrderNumber::Reset, QStringLiteral("DNCREM1"), RemoteCommand(QStringLiteral("1"), maskNo));
}

VarJob CycleStartJob(int maskNo)
{
    return MakeVarJob(OrderNumber::CycleStart, QStringLiteral("DNCREM1"), RemoteCommand(QStringLiteral("4"), maskNo));
}

VarJob FixtureDataJob(int fixture, int individual, int palletId, int dockLock, int support)
{
    // The first four fields are sent as -1, and fixture and individual are packed into one number:
    // fixture 12 and individual 3 give 1203. An individual above 99 therefore runs into the
    // fixture's digits.
    const QString data = QStringLiteral("-1|-1|-1|-1|") + Number(fixture * 100 + individual) + '|'
        + Number(palletId) + '|' + Number(dockLock) + '|' + Number(support);
    return MakeVarJob(OrderNumber::FixtureData, QStringLiteral("PALDATA"), data);
}

VarJob OrderDataJob(const OrderData &data)
{
    QString text;
    // Nine fixed-width coded fields, each ending in "|", then "1", give ten '|'-separated fields.
    // Coded text holds only digits and colons, so no field carries a stray "|". Text longer than a
    // field's width is cut.
    text += EncodeCodedText(data.order, 12);
    text += EncodeCodedText(data.batch, 10);
    text += EncodeCodedText(data.material, 18);
    text += EncodeCodedText(data.operation, 4);
    text += EncodeCodedText(data.serialNumber, 18);
    text += EncodeCodedText(data.workCentre, 8);
    text += EncodeCodedText(data.documentNumber, 18);
    text += EncodeCodedText(data.documentVersion, 2);
    // The document name is sent without its extension, so ParseOrderData also returns it without
    // one.
    text += EncodeCodedText(WithoutExtension(data.documentName), 24);
    text += '1';
    return MakeVarJob(OrderNumber::OrderData, QStringLiteral("ORDREVAR"), text);
}

bool ParseOrderData(const QString &data, OrderData &out)
{
    const QStringList fields = data.split('|');
    // Only the layout OrderDataJob writes is accepted: exactly ten fields with "1" last.
    if (fields.size() != 10 || fields.last() != QLatin1String("1"))
        return false;
    QString *const texts[] = {&out.order, &out.batch, &out.material, &out.operation, &out.serialNumber,
                              &out.workCentre, &out.documentNumber, &out.documentVersion, &out.documentName};
    // When a later field fails the colon check and false is returned, out may already hold the
    // earlier fields.
    for (int i = 0; i < 9; ++i) {
        if (!fields.at(i).startsWith(':'))
            return false;
        *texts[i] = DecodeCodedText(fields.at(i));
    }
    return true;
}

VarJob HmiMessageJob(const QString &programName, int hmiCode)
{
    // The program name is coded to 32 characters, and hmiCode follows the closing "|" as plain
    // digits.
    return MakeVarJob(OrderNumber::Transfer, QStringLiteral("PDOWNLOAD"),
                      EncodeCodedText(programName, 32) + Number(hmiCode));
}

VarJob PalletPositionJob(int changer, int machine, int mounting, int buffer, int palettOfs)
{
    QString data;
    // Negative changer, mounting or buffer values leave their fields out. With a changer the data
    // goes to PALDATA, without one to PALETT1 with the machine first. Example: changer -1, machine
    // 103, mounting -1, buffer 105 and offset 100 give "3|5|-1|-1|-1|-1" for PALETT1.
    if (changer >= 0)
        data += Number(ControlPalletNumber(changer, palettOfs)) + '|';
    data += Number(ControlPalletNumber(machine, palettOfs));
    if (mounting >= 0)
        data += '|' + Number(ControlPalletNumber(mounting, palettOfs));
    if (buffer >= 0)
        data += '|' + Number(ControlPalletNumber(buffer, palettOfs));
    data += QStringLiteral("|-1|-1|-1|-1");
    return MakeVarJob(OrderNumber::OrderData,
                      changer >= 0 ? QStringLiteral("PALDATA") : QStringLiteral("PALETT1"), data);
}

VarJob TransportJob(int pallet, int fromStation, int toStation, int bufferOfs)
{
    // Stations are sent as codes through StationCode, but the pallet number is sent unchanged,
    // without the offset ControlPalletNumber would take off.
    const QString data = Number(StationCode(fromStation, bufferOfs)) + '|'
        + Number(StationCode(toStation, bufferOfs)) + '|' + Number(pallet);
    return MakeVarJob(OrderNumber::Transport, QStringLiteral("PALTRANS"), data);
}

VarJob StationReadJob(int stationIndex)
{
    return MakeVarJob(OrderNumber::StationRead, QStringLiteral("PSTLESE"),
                      Number(StationIndexCode(stationIndex)));
}

QString DdeJob::ArgumentText() const
{
    return Arguments(ToTelegram(*this));
}

QString DataField(const QString &data, int number)
{
    const QStringList fields = data.split('|');
    // Number counts from 1; 0, a negative number or one past the last field gives an empty string.
    return number >= 1 && number <= fields.size() ? fields.at(number - 1) : QString();
}

namespace {

int FieldInt(const QString &data, int number)
{
    bool ok = false;
    const int value = DataField(data, number).trimmed().toInt(&ok);
    // A missing or non-numeric field reads as 0, so every flag parsed from it is false.
    return ok ? value : 0;
}

bool Bit(int bits, int bit)
{
    return (bits >> bit) & 1;
}

} // namespace

PalletSystemStatus ParsePalletSystemStatus(const QString &data)
{
    PalletSystemStatus status;
    // Example: "12289" is 8192 + 4096 + 1, so systemReady, readyForPalletChange and programEnd are
    // set and the other flags are clear.
    status.bits = FieldInt(data, 1);
    status.systemReady = Bit(status.bits, 0);
    status.changerReadyForLoading = Bit(status.bits, 1);
    status.loadingFinished = Bit(status.bits, 3);
    status.changeAreaSafe = Bit(status.bits, 6);
    status.fixtureSystemDisconnected = Bit(status.bits, 7);
    status.readyForPalletChange = Bit(status.bits, 12);
    status.programEnd = Bit(status.bits, 13);
    return status;
}

QString PalletSystemStatusData(const PalletSystemStatus &status)
{
    // Rebuilt from the seven flags only, so bits held in status.bits outside them are dropped when
    // the status is parsed and written back.
    const int bits = (status.systemReady << 0) | (status.changerReadyForLoading << 1)
        | (status.loadingFinished << 3) | (status.changeAreaSafe << 6)
        | (status.fixtureSystemDisconnected << 7) | (status.readyForPalletChange << 12)
        | (status.programEnd << 13);
    return Number(bits);
}

namespace {

// The leading numbers of a "|" list in their order; 0 where one is missing or no number.
void ReadNumbers(const QString &data, std::initializer_list<int *> numbers)
{
    QString rest = data;
    for (int *number : numbers)
        *number = SplitFirstInt('|', rest, 0);
}

QString NumberList(std::initializer_list<int> numbers)
{
    QStringList texts;
    for (const int number : numbers)
        texts.append(Number(number));
    return texts.join('|');
}

} // namespace

PalletPositions ParsePalletPositions(const QString &data)
{
    PalletPositions positions;
    // The order matches PalletPositionsData, so the four values are read back from the fields they
    // were written to.
    ReadNumbers(data, {&positions.changer, &positions.machine, &positions.mounting, &positions.buffer});
    return positions;
}

QString PalletPositionsData(const PalletPositions &positions)
{
    return NumberList({positions.changer, positions.machine, positions.mounting, positions.buffer});
}

StationData ParseStationData(const QString &data)
{
    StationData station;
    // Read in the same order StationDataText writes.
    ReadNumbers(data, {&station.station, &station.pallet, &station.fixture, &station.individual});
    return station;
}

QString StationDataText(const StationData &data)
{
    return NumberList({data.station, data.pallet, data.fixture, data.individual});
}

double LogStatusTime(const QString &field)
{
    const int n = int(field.size());
    auto part = [&field](int position, int length) {
        bool ok = false;
        const int value = field.mid(qMax(position, 1) - 1, length).toInt(&ok);
        return ok ? value : 0;
    };
    // The last two characters are seconds, the two before them minutes, and the rest hours; the
    // sum is in days. Example: "1020304" is 102 h, 3 min and 4 s, giving 4.25 + 3/1440 + 4/86400
    // days. A field of four characters or fewer has no hours.
    const int hours = n > 4 ? part(1, n - 4) : 0;
    const int minutes = part(n - 3, 2);
    const int seconds = part(n - 1, 2);
    return hours / 24.0 + minutes / 1440.0 + seconds / 86400.0;
}

LogStatus ParseLogStatus(const QString &data)
{
    LogStatus status;
    status.flags = FieldInt(data, 1);
    // Any of bits 0 to 2 asks for a transfer.
    status.transferRequested = (status.flags & 0x7) != 0;
    bool ok = false;
    // The type is read from the whole data, so it is set only when the data is a single number
    // from 0 to 2, such as "2". Data containing a "|" reads as type 0.
    const int whole = data.trimmed().toInt(&ok);
    status.transferType = ok && whole >= 0 && whole <= 2 ? whole : 0;
    // Bit 3 says the three times follow in fields 2 to 4; without it they keep their defaults.
    status.timesGiven = Bit(status.flags, 3);
    if (status.timesGiven) {
        status.machineTime = LogStatusTime(DataField(data, 2));
        status.spindleTime = LogStatusTime(DataField(data, 3));
        status.axisTime = LogStatusTime(DataField(data, 4));
    }
    return status;
}

ProgramUploadRequestData ParseProgramUpload(const QString &data)
{
    ProgramUploadRequestData request;
    const int bar = data.indexOf('|');
    // Without a "|" the whole data is the code and programName stays empty.
    request.code = bar < 0 ? data : data.left(bar);
    if (bar >= 0)
        request.programName = DecodeCodedText(data.mid(bar + 1));
    return request;
}

DdeFailureAnswer FailureAnswerFor(DdeRequestKind kind)
{
    switch (kind) {
    case DdeRequestKind::ChangeProgram: return {QStringLiteral("1_0"), 1};
    case DdeRequestKind::ToolCalculation: return {QStringLiteral("2_0"), 2};
    case DdeRequestKind::NominalLife: return {QStringLiteral("11_0"), 2};
    // Any other kind gets a default-constructed answer.
    default: return {};
    }
}

QString HmiMessageDdeData(int hmiCode, const QString &controlPath)
{
    return QString::number(hmiCode) + ':' + WithoutExtension(FileNamePart(controlPath));
}

DdeRequestKind ClassifyDdeRequest(const QString &data)
{
    // "1;" and "2;" are prefix tests that "11" and "201:" data never meet, while "11" must be the
    // whole data.
    if (data.startsWith(QStringLiteral("1;")))
        return DdeRequestKind::ChangeProgram;
    if (data.startsWith(QStringLiteral("2;")))
        return DdeRequestKind::ToolCalculation;
    if (data == QStringLiteral("11"))
        return DdeRequestKind::NominalLife;
    if (data.startsWith(QStringLiteral("201:")))
        return DdeRequestKind::Upload;
    return DdeRequestKind::Unknown;
}

} // namespace zelt
