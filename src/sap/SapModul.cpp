/*
 * Turns the module's settings and the callers' records into SOAP requests to the SAP service, and
 * turns the answers back into FilRetur and OrderRouting records. Each operation that calls the
 * service fills a generated request struct and opens a fresh SapCall: a client from
 * CreateSoapClient, pointed at whatever FindWsdlFile finds. SapCall::Answered then sets
 * responseType and message, so a missing answer always reads as type "E". ReadSapSettings must run
 * first, because the requests take their system name, work centre, machine and folders from
 * m_settings. In test mode SaveDocument and FetchDocument write or read local files instead of
 * calling the service.
 */
#include "SapModul.h"

#include "Clock.h"
#include "Common.h"
#include "Cursor.h"
#include "FileUtil.h"
#include "ISapInterface1.h"
#include "Operator.h"
#include "Platform.h"
#include "Util.h"

#include "soapH.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <cmath>

namespace zelt {

namespace {

// The ini section that holds most of the module's keys; the Maskin sections only supply fallbacks.
const QString ProgramSection = QStringLiteral("Program");

// Converts between QString and the std::string fields of the generated SOAP structs, through UTF-8
// in both directions.
std::string Std(const QString &text)
{
    return text.toStdString();
}

QString Text(const std::string &text)
{
    return QString::fromStdString(text);
}

// A null pointer or a non-positive size gives an empty array; otherwise the bytes are copied, so
// the result outlives the answer struct.
QByteArray Bytes(const xsd__base64Binary &value)
{
    return value.__ptr && value.__size > 0
        ? QByteArray(reinterpret_cast<const char *>(value.__ptr), value.__size)
        : QByteArray();
}

// Points a byte field of a request at bytes the caller keeps alive during the call.
void SetBytes(xsd__base64Binary &target, QByteArray &bytes)
{
    // No copy is made: the request points at bytes.data() directly, which is why RegisterDocument
    // keeps local QByteArray objects alive until its call returns.
    target.__ptr = reinterpret_cast<unsigned char *>(bytes.data());
    target.__size = int(bytes.size());
}

// The fields of the master document that the answers of both document requests carry.
template <class Response>
void TakeDocumentFields(const Response &answer, FilRetur &result)
{
    result.ProgramID = Text(answer.o_USCOREProgramID);
    result.PrtID = Text(answer.o_USCOREPrtID);
    result.DocumentNumber = Text(answer.o_USCOREDocumentNumber);
    result.DocumentType = Text(answer.o_USCOREDocumentType);
    result.DocumentPart = Text(answer.o_USCOREDocumentPart);
    result.DocumentVersion = Text(answer.o_USCOREDocumentVersion);
    result.DocumentStatus = Text(answer.o_USCOREDocumentStatus);
    // Only the attachment name is cut to a plain name; e.g. "dir\sub\P1.DNC" becomes "P1.DNC",
    // while the other fields stay as SAP sent them.
    result.AttachmentName = PlainDocumentName(Text(answer.o_USCOREAttachmentName));
}

// Surrounding whitespace is ignored: " 12 " gives 12, while "", "1.5" or "abc" give the fallback.
int IntegerOr(const QString &text, int fallback)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : fallback;
}

// Converts an hours text into days for FilRetur::MachiningTime: "6" gives 0.25. A text that does
// not read as a finite number gives 0.15 days, not the struct's default of 1/24.
double MachiningDays(const QString &hours)
{
    constexpr double unknownDays = 0.15;
    bool ok = false;
    const double value = hours.trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? value / 24 : unknownDays;
}

bool HasSeparator(const QString &path)
{
    return path.contains(QLatin1Char('\\')) || path.contains(QLatin1Char('/'));
}

// Both separators count, so Windows and Unix paths split alike. The result is -1 when neither
// separator occurs. In a mixed path such as a/b\c, qMax picks the later one, index 3.
qsizetype LastSeparator(const QString &path)
{
    return qMax(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
}

// Default for m_chooser. It builds a choice prompt from the ";"-separated list; a trailing ";"
// would leave an empty last item, so "a;b;" yields two items, not three. It returns the chosen
// index, or -1 when the operator does not accept.
int DefaultChooser(const QString &caption, const QString &listText, const QString &preselect)
{
    Prompt prompt;
    prompt.kind = PromptKind::Choice;
    prompt.caption = caption;
    prompt.items = listText.split(QLatin1Char(';'));
    if (listText.endsWith(QLatin1Char(';')))
        prompt.items.removeLast();
    prompt.defaultText = preselect;
    const Answer answer = Operator().Ask(prompt, nullptr);
    return answer.Accepted() ? answer.index : -1;
}

} // namespace

// Only a value that starts with "IIS" and contains a dash is split, and at its first dash.
// "IIS-PROD" gives system "PROD" and folder "IIS"; "IIS2-QA-X" gives "QA-X" and "IIS2". Any other
// value, "PROD" or "IISPROD" alike, is taken as the system itself, with folder "IIS".
void SplitWsdlKatalog(const QString &value, QString &sapSystem, QString &wsdlFolder)
{
    const qsizetype dash = value.indexOf(QLatin1Char('-'));
    if (value.startsWith(QLatin1String("IIS")) && dash >= 0) {
        sapSystem = value.mid(dash + 1);
        wsdlFolder = value.left(dash);
    } else {
        sapSystem = value;
        wsdlFolder = QStringLiteral("IIS");
    }
}

// "C:\a\b.ini" gives "C:\a\"; a bare "b.ini" or an already terminated "C:\a\" comes back
// unchanged.
QString FolderOf(const QString &path)
{
    const qsizetype last = LastSeparator(path);
    if (last < 0 || last == path.size() - 1)
        return path;
    return path.left(last + 1);
}

QString RunTimeMinutes(const QDateTime &start, const QDateTime &now)
{
    // Day 10 of the old date scale (day 0 is 30.12.1899): a start time up to then means
    // "no start time set".
    static const QDateTime realDatesBegin(QDate(1900, 1, 9), QTime(0, 0));
    if (!start.isValid() || start <= realDatesBegin)
        return QString();
    // msecsTo counts from start to now, so a start after now gives a negative count. Examples: 90
    // 000 ms is 1.5 minutes and gives "2"; 150 000 ms is 2.5 minutes and also gives "2".
    const double minutes = double(start.msecsTo(now)) / 60000.0;
    return QString::number(qint64(std::nearbyint(minutes)));
}

QString PlainDocumentName(const QString &name)
{
    // Cuts after the last "\", "/" or ":", so drive prefixes go as well: "C:\x\..\P1.NC" gives
    // "P1.NC" and "D:P2" gives "P2". The rest is then trimmed.
    QString plain = name.mid(qMax(LastSeparator(name), name.lastIndexOf(QLatin1Char(':'))) + 1).trimmed();
    // A single control character rejects the whole name instead of being stripped.
    for (const QChar c : plain) {
        if (c.unicode() < 0x20)
            return QString();
    }
    // "." and ".." would name the folder itself or its parent, so they count as unusable.
    if (plain == QLatin1String(".") || plain == QLatin1String(".."))
        return QString();
    return plain;
}

// Copies the nine lists verbatim; no list is split or checked here.
OrderRouting RoutingOfAnswer(const ns1__TRequestOrderResponse &answer)
{
    OrderRouting routing;
    routing.SequenceNos = Text(answer.o_USCORESequenceNos);
    routing.OpNos = Text(answer.o_USCOREOpNos);
    routing.WorkcenterIDs = Text(answer.o_USCOREWorkcenterIDs);
    routing.ConfirmationNos = Text(answer.o_USCOREConfirmationNos);
    routing.Statuses = Text(answer.o_USCOREStatuses);
    routing.Descriptions = Text(answer.o_USCOREDescriptions);
    routing.Description2s = Text(answer.o_USCOREDescription2s);
    routing.Capacities = Text(answer.o_USCORECapacities);
    routing.Fixtures = Text(answer.o_USCOREFixtures);
    return routing;
}

void TakeOperationAnswer(const ns1__TRequestOrderOperationResponse &answer, FilRetur &result)
{
    // The answer's three attachment slots have numbered field names. These parallel pointer arrays
    // let one loop fill Files[n] from the nth entry of each array, in order.
    const xsd__base64Binary *attachments[] = {&answer.o_USCOREBinAttachment, &answer.o_USCOREBinAttachment2,
                                              &answer.o_USCOREBinAttachment3};
    const std::string *names[] = {&answer.o_USCOREAttachmentName, &answer.o_USCOREAttachmentName2,
                                  &answer.o_USCOREAttachmentName3};
    const std::string *versions[] = {&answer.o_USCOREDocumentVersion, &answer.o_USCOREDocumentVersion2,
                                     &answer.o_USCOREDocumentVersion3};
    const std::string *descriptions[] = {&answer.o_USCOREDocumentDescription,
                                         &answer.o_USCOREDocumentDescription2,
                                         &answer.o_USCOREDocumentDescription3};
    const std::string *parts[] = {&answer.o_USCOREDocumentPart, &answer.o_USCOREDocumentPart2,
                                  &answer.o_USCOREDocumentPart3};
    for (int n = 0; n < 3; ++n) {
        FilReturFile &file = result.Files[size_t(n)];
        file.Name = PlainDocumentName(Text(*names[n]));
        file.Content = Bytes(*attachments[n]);
        file.Version = Text(*versions[n]);
        file.Description = Text(*descriptions[n]);
        file.DocumentPart = Text(*parts[n]);
    }
    result.WorkCenter = Text(answer.o_USCOREWorkCenterID);
    result.OrderNo = Text(answer.o_USCOREOrderNo);
    result.BatchNo = Text(answer.o_USCOREBatchNo);
    result.MaterialID = Text(answer.o_USCOREMaterialID);
    result.MaterialName = Text(answer.o_USCOREMaterialName);
    result.SerialNo = Text(answer.o_USCORESerialNo);
    result.OrderOpnQty = Text(answer.o_USCOREOrderOpnQty);
    result.OpNo = Text(answer.o_USCOREOpNo);
    result.OpnStatus = Text(answer.o_USCOREOpnStatus);
    result.Extension = Text(answer.o_USCOREExtension);
    result.ConfirmationID = Text(answer.o_USCOREConfirmationID);
    result.OpAltNo = Text(answer.o_USCOREOpAltNo);
    result.Group = Text(answer.o_USCOREGroup);
    result.GroupCtr = Text(answer.o_USCOREGroupCtr);
    result.OpnDuration = Text(answer.o_USCOREOpnDuration);
    // Runs after the operation fields and sets the record-level document fields; it does not touch
    // Files.
    TakeDocumentFields(answer, result);
    // Both values come from the texts just taken: OrderOpnQty "4" gives 4 and "" gives 1;
    // OpnDuration "3" gives 0.125 days.
    result.Quantity = IntegerOr(result.OrderOpnQty, 1);
    result.MachiningTime = MachiningDays(result.OpnDuration);
    // A fixture number that cannot be read gives 0.
    result.FixtureNo = IntegerOr(Text(answer.o_USCOREFikstureNo), 0);
    result.OperationList = Text(answer.o_USCOREOperationList);
    result.DocumentList = Text(answer.o_USCOREDocumentList);
    result.ChangeNo = Text(answer.o_USCOREChangeNo);
    // Only the exact text "1" sets PasswordRequired; " 1" or "Y" leave it false.
    // UseLocalProgramFile reads this flag.
    result.PasswordRequired = answer.o_USCOREPWRequired == "1";
}

void TakeMasterDocumentAnswer(const ns1__TRequestMasterDocumentResponse &answer, FilRetur &result)
{
    result.Machine = Text(answer.o_USCOREMachine);
    result.Extension = Text(answer.o_USCOREExtension);
    TakeDocumentFields(answer, result);
    result.AttachmentType = Text(answer.o_USCOREAttachmentType);
    // A master document carries one attachment, in Files[0], with no name of its own; its name is
    // in AttachmentName. Files[1] and Files[2] are left as the caller had them.
    result.Files[0].Name.clear();
    result.Files[0].Content = Bytes(answer.o_USCOREAttachment);
    result.Files[0].Version = Text(answer.o_USCOREDocumentVersion);
    result.Files[0].Description = Text(answer.o_USCOREDocumentDescription);
    // Cleared so that the record holds no order, material, serial, operation or change number,
    // whatever the caller passed in.
    result.OrderNo.clear();
    result.MaterialID.clear();
    result.SerialNo.clear();
    result.OpNo.clear();
    result.ChangeNo.clear();
}

bool WriteDocumentFile(const QString &folder, const QString &name, const QByteArray &contents)
{
    // Without a folder the name would land in the file system's root.
    if (folder.isEmpty() || name.isEmpty() || PlainDocumentName(name) != name)
        return false;
    // QSaveFile writes to a temporary file and only commit() puts it at the target path, so an
    // existing file of that name stays intact when any step fails.
    QSaveFile file(WithTrailingSeparator(folder) + name);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // A short write counts as failure; cancelWriting discards the temporary file, so commit is
    // never reached.
    if (file.write(contents) != contents.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

// One call to the SAP service: a fresh client addressed through the WSDL file when
// one is found, else at the default endpoint.
class TSAPDataModul::SapCall
{
public:
    // Every SapCall makes its own client with the module's hooks, so each message of the call
    // reaches the SOAP window when one is set. FindWsdlFile searches anew for every call.
    explicit SapCall(TSAPDataModul &module)
        : m_client(CreateSoapClient(module.m_hooks))
    {
        const QString wsdl = module.FindWsdlFile(QLatin1String(SapWsdlFileName));
        m_client->OpenSapService(!wsdl.isEmpty(), wsdl);
    }

    // The client is owned by m_client and destroyed with this SapCall, so each operation reads its
    // answer inside the same scope as the call.
    SapClient *operator->() { return m_client.get(); }

    // Takes the answer's response type and message; without an answer, "E" and the
    // failure prefix before the client's error text. True when there was an answer.
    template <class Response>
    bool Answered(const Response *answer, const QString &failurePrefix, QString &responseType, QString &message) const
    {
        if (!answer) {
            responseType = QStringLiteral("E");
            // E.g. prefix "RO SAP Exception: " and client error text "timeout" give the message
            // "RO SAP Exception: timeout".
            message = failurePrefix + m_client->ErrorText();
            return false;
        }
        responseType = Text(answer->o_USCOREResponseType);
        message = Text(answer->o_USCOREResponseMessage);
        return true;
    }

private:
    std::unique_ptr<SapClient> m_client;
};

// m_chooser starts as DefaultChooser, so PickNewestFile can ask the operator without
// SetDocumentChooser. m_settings stays empty until ReadSapSettings runs.
TSAPDataModul::TSAPDataModul(QObject *parent)
    : QObject(parent)
    , m_chooser(&DefaultChooser)
{
    setObjectName(QStringLiteral("SAPDataModul"));
}

void TSAPDataModul::ReadSapSettings()
{
    SapSettings settings;
    // Without a WsdlKatalog key the default "IIS-PROD" gives system "PROD" and folder "IIS".
    SplitWsdlKatalog(ReadIniString(ProgramSection, QStringLiteral("WsdlKatalog"), QStringLiteral("IIS-PROD")),
                     settings.SapSystem, settings.WsdlFolder);
    settings.WorkCenter = ReadIniUpper(ProgramSection, QStringLiteral("WorkCenter"), QString());
    const QString upe = ReadIniUpper(ProgramSection, QStringLiteral("UPE"), QString());
    // MaskNo of section Maskin1 is the fallback only when UPE is empty; with any UPE value the
    // fallback is empty text.
    const QString machineDefault =
        upe.isEmpty() ? ReadIniUpper(QStringLiteral("Maskin1"), QStringLiteral("MaskNo"), QString()) : QString();
    settings.MachineNumber = ReadIniUpper(ProgramSection, QStringLiteral("MaskNo"), machineDefault);
    // Machine defaults to the machine number just read.
    settings.Machine = ReadIniUpper(ProgramSection, QStringLiteral("Machine"), settings.MachineNumber);
    const QString katalog = QStringLiteral("Katalog");
    // The folder is read in three layers, each passing the value before it as its default: the
    // folder part of Katalog in Maskin1, then Katalog in a second section, then Katalog in
    // [Program]. Only the first layer goes through FolderOf.
    settings.Folder = FolderOf(ReadIniPath(QStringLiteral("Maskin1"), katalog, QString()));
    settings.Folder = ReadIniPath(QStringLiteral("Cimbus"), katalog, settings.Folder);
    settings.Folder = ReadIniPath(ProgramSection, katalog, settings.Folder);
    // DocTypeSave defaults to DocType, which itself defaults to "PRD". NcExtension is the
    // extension that RequestOperationDocuments treats as a local program file.
    settings.DocumentType = ReadIniUpper(ProgramSection, QStringLiteral("DocType"), QStringLiteral("PRD"));
    settings.DocumentTypeSave = ReadIniUpper(ProgramSection, QStringLiteral("DocTypeSave"), settings.DocumentType);
    settings.NcExtension = ReadIniUpper(ProgramSection, QStringLiteral("DNC"), QStringLiteral("DNC"));
    // Replaces the whole record, so values set earlier through SetFolder or SetMachineNumber are
    // lost here.
    m_settings = settings;
}

void TSAPDataModul::SendAlert(const QString &text, QString &responseType, QString &message)
{
    ns1__TAlertRequest request;
    request.i_USCORESystem = Std(m_settings.SapSystem);
    request.i_USCOREAlertCategory = "PI_MSG_ALERT";
    request.i_USCOREAlertMessage = Std(text);
    // The wait cursor stays for the rest of the function and so covers the SOAP call below.
    CursorOverride wait(Qt::WaitCursor);
    SapCall call(*this);
    call.Answered(call->Alert(&request), QStringLiteral("Alert SAP Exception: "), responseType, message);
}

void TSAPDataModul::RequestOrderRouting(const QString &barcode, const QString &order, QString &responseType,
                                        QString &message, OrderRouting &routing)
{
    ns1__TRequestOrderRequest request;
    request.i_USCORESystem = Std(m_settings.SapSystem);
    request.i_USCOREConfirmationID = Std(barcode);
    request.i_USCOREOrderNo = Std(order);
    CursorOverride wait(Qt::WaitCursor);
    SapCall call(*this);
    const ns1__TRequestOrderResponse *answer = call->RequestOrder(&request);
    // On failure the routing keeps whatever the caller passed in; only a real answer replaces it.
    if (!call.Answered(answer, QStringLiteral("RO SAP Exception: "), responseType, message))
        return;
    routing = RoutingOfAnswer(*answer);
}

void TSAPDataModul::SendOperationStatus(bool started, bool finished, const QDateTime &startTime,
                                        const QString &operation, const QString &order, const QString &machine,
                                        const QString &workCenter, QString &responseType, QString &message)
{
    // One clock reading serves the date, the time and the run time, so all three agree.
    const QDateTime now = AppClock().Now();
    ns1__TConfirmOperationRequest request;
    request.i_USCORESystem = Std(m_settings.SapSystem);
    request.i_USCOREOrderNo = Std(order);
    // Operation numbers are left-padded to four characters: "10" becomes "0010", and a longer text
    // is kept whole.
    request.i_USCOREOpNo = Std(operation.rightJustified(4, QLatin1Char('0')));
    request.i_USCORESequenceNo = "000000";
    request.i_USCORECurrentDate = Std(now.date().toString(QStringLiteral("yyyy-MM-dd")));
    request.i_USCORECurrentTime = Std(now.time().toString(QStringLiteral("HH:mm:ss")));
    // An empty work centre or machine falls back to the settings.
    request.i_USCOREWorkCenterID = Std(workCenter.isEmpty() ? m_settings.WorkCenter : workCenter);
    request.i_USCOREMachine = Std(machine.isEmpty() ? m_settings.Machine : machine);
    // finished takes precedence: it sends "M005" even when started is also true, and neither flag
    // gives "M001".
    request.i_USCOREVarianceCode = finished ? "M005" : started ? "M004" : "M001";
    request.i_USCORETimeType = "6";
    request.i_USCORETimeUnit = "MIN";
    // Only a finished operation carries a run time, and that run time is still empty when no real
    // start time was given.
    if (finished)
        request.i_USCORERunTime = Std(RunTimeMinutes(startTime, now));
    SapCall call(*this);
    call.Answered(call->ConfirmOperation(&request), QStringLiteral("SOS SAP Exception: "), responseType, message);
}

void TSAPDataModul::RegisterDocument(const MasterDocument &document, QString &responseType, QString &message)
{
    // Kept as local copies because SetBytes needs non-const bytes and points the request at their
    // buffers; both arrays must live until the call below returns.
    QByteArray contents = document.Contents;
    QByteArray nothing;
    ns1__TRegisterMasterDocumentRequest request;
    request.i_USCORESystem = Std(m_settings.SapSystem);
    request.i_USCORESourceSystem = "MCS";
    request.i_USCOREMaterial = Std(document.Material);
    request.i_USCOREWorkCenterID = Std(document.WorkCenter);
    request.i_USCOREMachine = Std(document.Machine);
    request.i_USCOREOrderNo = Std(document.OrderNo);
    request.i_USCOREOpNo = Std(document.OpNo);
    request.i_USCOREProgramID = Std(document.ProgramID);
    request.i_USCORESerialNo = Std(document.SerialNo);
    request.i_USCOREBatchNo = Std(document.BatchNo);
    // An empty document type falls back to DocTypeSave, not to DocType.
    request.i_USCOREDocumentType =
        Std(document.DocumentType.isEmpty() ? m_settings.DocumentTypeSave : document.DocumentType);
    request.i_USCOREDocumentPart = Std(document.DocumentPart);
    request.i_USCOREDocumentDescription = Std(document.Description);
    request.i_USCOREExtension = Std(document.Extension);
    SetBytes(request.i_USCOREAttachment, contents);
    request.i_USCOREAttachmentName = Std(document.FileName);
    // The read attachment is sent as an empty field.
    SetBytes(request.i_USCOREAttachment4Read, nothing);
    CursorOverride wait(Qt::WaitCursor);
    SapCall call(*this);
    call.Answered(call->RegisterMasterDocument(&request), QStringLiteral("Proxy Exception RegMD: "), responseType,
                  message);
}

void TSAPDataModul::SaveDocument(const MasterDocument &document, QString &responseType, QString &message)
{
    MasterDocument completed = document;
    if (completed.WorkCenter.isEmpty())
        completed.WorkCenter = m_settings.WorkCenter;
    if (completed.Machine.isEmpty())
        completed.Machine = m_settings.Machine;
    // Outside test mode the completed document goes to SAP; only test mode writes a local file.
    if (!IsTestMode())
        return RegisterDocument(completed, responseType, message);

    // E.g. material "A123", operation "0010" and extension "NC" give "A1230010.NC". A name with a
    // separator or a control character is refused by WriteDocumentFile.
    const QString name = completed.Material + completed.OpNo + QLatin1Char('.') + completed.Extension;
    const QString path = WithTrailingSeparator(m_settings.Folder) + name;
    // After a successful commit, the exists check confirms that the file is at the very path the
    // message names.
    if (WriteDocumentFile(m_settings.Folder, name, completed.Contents) && QFileInfo::exists(path)) {
        responseType = QStringLiteral("S");
        message = QStringLiteral("SUCCESS, Saved ") + name;
    } else {
        responseType = QStringLiteral("E");
        message = QStringLiteral("Filen \"") + path + QStringLiteral("\" kunne ikke lagres!");
    }
}

void TSAPDataModul::InitDocumentResult(const QString &documentPart, const QString &extension, FilRetur &result,
                                       const QString &workCenter) const
{
    // Starts from a default FilRetur, so everything except the fields set below is reset,
    // including Files, Quantity 1 and MachiningTime 1/24 day.
    FilRetur initial;
    initial.WorkCenter = workCenter.isEmpty() ? m_settings.WorkCenter : workCenter;
    initial.Extension = extension;
    initial.DocumentPart = documentPart;
    // AttachmentType starts as the requested extension; TakeMasterDocumentAnswer overwrites it
    // later.
    initial.AttachmentType = extension;
    // LatestStart is set to one hour after the module clock's present time.
    initial.LatestStart = AppClock().Now().addSecs(3600);
    // The two lists keep what an earlier answer left in them.
    initial.OperationList = result.OperationList;
    initial.DocumentList = result.DocumentList;
    result = initial;
}

void TSAPDataModul::RequestOperationDocuments(const DocumentRequest &request, QString &responseType,
                                              QString &message, FilRetur &result)
{
    InitDocumentResult(request.DocumentPart, request.Extension, result, request.WorkCenter);
    QString documentPart = request.DocumentPart;
    // When a machine is given, a document part without "*" is widened to "*", while an empty part
    // stays empty. result.DocumentPart keeps the requested part either way.
    if (!request.Machine.isEmpty() && !documentPart.isEmpty() && !documentPart.contains(QLatin1Char('*')))
        documentPart = QStringLiteral("*");
    // A barcode of "0" counts as none, so "0" and "" both select PROD-ORDER mode, yet the barcode
    // text is still sent as ConfirmationID.
    const bool byBarcode = !request.Barcode.isEmpty() && request.Barcode != QLatin1String("0");

    ns1__TRequestOrderOperationRequest soapRequest;
    soapRequest.i_USCORESystem = Std(m_settings.SapSystem);
    soapRequest.i_USCOREConfirmationID = Std(request.Barcode);
    soapRequest.i_USCORESequenceNo = Std(request.SequenceNo);
    soapRequest.i_USCOREOrderNo = Std(request.OrderNo);
    soapRequest.i_USCOREOpNo = Std(request.OpNo);
    soapRequest.i_USCOREWorkCenterID = Std(request.WorkCenter);
    soapRequest.i_USCOREMachine = Std(request.Machine);
    soapRequest.i_USCOREFikstureNo = Std(request.FixtureNo);
    soapRequest.i_USCOREDocumentPart = Std(documentPart);
    soapRequest.i_USCOREDocumentType = Std(m_settings.DocumentType);
    soapRequest.i_USCOREExtension = Std(request.Extension);
    // Only the first six characters of the password are sent.
    soapRequest.i_USCOREDLPW = Std(request.Password.left(6));
    soapRequest.i_USCOREOperationMode = byBarcode ? "PROD-BARCODE" : "PROD-ORDER";

    SapCall call(*this);
    const ns1__TRequestOrderOperationResponse *answer = call->RequestOrderOperation(&soapRequest);
    // The step digit in the failure text shows whether the client reported its result as missing
    // ("2") or not ("1").
    const QString step = call->ResultMissing() ? QStringLiteral("2") : QStringLiteral("1");
    if (!call.Answered(answer, QStringLiteral("Proxy Exception ROO ") + step + QStringLiteral(": "), responseType,
                       message))
        return;

    TakeOperationAnswer(*answer, result);
    result.Machine = request.Machine;

    // The local look-up needs every condition to hold: it was asked for, the machine number has
    // four characters, the type is not "E", there is a folder, SAP sent no first document, a
    // material is known, and the extension is the NC one. E.g. a "W" answer with an empty Files[0]
    // still looks locally.
    const bool lookLocally = request.LocalLookup && m_settings.MachineNumber.size() == 4
        && responseType != QLatin1String("E") && !m_settings.Folder.isEmpty() && result.Files[0].Content.isEmpty()
        && !result.MaterialID.isEmpty() && request.Extension == m_settings.NcExtension;
    if (lookLocally)
        UseLocalProgramFile(request, responseType, message, result);
}

void TSAPDataModul::UseLocalProgramFile(const DocumentRequest &request, QString &responseType, QString &message,
                                        FilRetur &result)
{
    // The machine's own section supplies the number and the folder, falling back to the settings;
    // e.g. MachineSuffix "2" reads [Maskin2].
    const QString section = QStringLiteral("Maskin") + request.MachineSuffix;
    const QString machineNumber = ReadIniUpper(section, QStringLiteral("MaskNo"), m_settings.MachineNumber);
    const QString folder = FolderOf(ReadIniPath(section, QStringLiteral("Katalog"), m_settings.Folder));
    const QString mask = XRefFileMask(folder, result.MaterialID, result.OpNo, m_settings.NcExtension, machineNumber);
    // Material and operation come from SAP; a path hidden in them must not lead the
    // look-up to files outside the program folder.
    const bool plainKey = PlainDocumentName(result.MaterialID) == result.MaterialID
        && PlainDocumentName(result.OpNo) == result.OpNo;
    // A key that is not plain yields no file, so the branch below treats it as not found.
    const QString file = plainKey ? PickNewestFile(mask) : QString();
    QByteArray contents;
    if (!file.isEmpty() && ReadFileBytes(file, contents)) {
        result.Files[0].Content = contents;
        result.Files[0].Name = QFileInfo(file).fileName();
        result.AttachmentName = result.Files[0].Name;
        // A local file gets version "00", both in the record and in Files[0].
        result.DocumentVersion = QStringLiteral("00");
        result.Files[0].Version = result.DocumentVersion;
        const QFileInfo info(file);
        // A listing with the same base name and the extension .lst, beside the program, is
        // recorded when it exists: "P1_3.DNC" gives "P1_3.lst".
        const QString listFile = info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".lst");
        if (QFileInfo::exists(listFile))
            result.ListFile = listFile;
    } else if (request.FileRequired && !result.PasswordRequired) {
        responseType = QStringLiteral("E");
        message = QStringLiteral("Fil ble ikke funnet på disk: ") + mask;
    }
}

void TSAPDataModul::RequestDocument(const DocumentRequest &request, QString &responseType, QString &message,
                                    FilRetur &result)
{
    // An empty document type falls back to DocType, unlike RegisterDocument, which uses
    // DocTypeSave.
    const QString documentType = request.DocumentType.isEmpty() ? m_settings.DocumentType : request.DocumentType;
    InitDocumentResult(request.DocumentPart, request.Extension, result, request.WorkCenter);

    ns1__TRequestMasterDocumentRequest soapRequest;
    soapRequest.i_USCORESystem = Std(m_settings.SapSystem);
    soapRequest.i_USCOREDocumentNumber = Std(request.DocumentNumber);
    soapRequest.i_USCOREDocumentType = Std(documentType);
    soapRequest.i_USCOREDocumentPart = Std(request.DocumentPart);
    soapRequest.i_USCOREDocumentVersion = Std(request.Version);
    soapRequest.i_USCOREObjectID = Std(request.ObjectID);
    soapRequest.i_USCOREWorkCenterID = Std(request.WorkCenter);
    soapRequest.i_USCOREMachine = Std(request.Machine);
    soapRequest.i_USCOREExtension = Std(request.Extension);
    soapRequest.i_USCOREDLPW = Std(request.Password.left(6));

    SapCall call(*this);
    const ns1__TRequestMasterDocumentResponse *answer = call->RequestMasterDocument(&soapRequest);
    if (!call.Answered(answer, QStringLiteral("Proxy Exception ReqMD: "), responseType, message))
        return;
    TakeMasterDocumentAnswer(*answer, result);
}

QString TSAPDataModul::TestDocumentFile()
{
#ifdef Q_OS_WIN
    return QStringLiteral("C:\\SicMarkTestFil.txt");
#else
    return NativeDefaultPath(QStringLiteral("C:\\Brya\\SicMarkTestFil.txt"));
#endif
}

void TSAPDataModul::FetchDocument(const DocumentRequest &request, QString &responseType, QString &message,
                                  FilRetur &result)
{
    DocumentRequest completed = request;
    if (completed.WorkCenter.isEmpty())
        completed.WorkCenter = m_settings.WorkCenter;
    // A PDF request keeps an empty machine; any other extension gets the configured machine.
    if (completed.Machine.isEmpty() && completed.Extension != QLatin1String("PDF"))
        completed.Machine = m_settings.Machine;

    if (IsTestMode()) {
        // Test mode fills the result from TestDocumentFile and a fixed serial number, without any
        // SAP call.
        InitDocumentResult(completed.DocumentPart, completed.Extension, result, completed.WorkCenter);
        result.SerialNo = QStringLiteral("12345678");
        const QString path = TestDocumentFile();
        QByteArray contents;
        if (QFileInfo(path).isFile() && ReadFileBytes(path, contents)) {
            const QFileInfo info(path);
            responseType = QStringLiteral("S");
            message = QStringLiteral("SUCCESS, Loaded ") + info.fileName();
            result.Files[0].Content = contents;
            // Files[0].Name is the base name without its extension, while the message shows the
            // full file name.
            result.Files[0].Name = info.completeBaseName();
        } else if (completed.FileRequired) {
            responseType = QStringLiteral("E");
            message = QStringLiteral("Filen \"") + path + QStringLiteral("\" finnes ikke!");
        }
        // This check fires only when the file was read but was empty. A file that cannot be read
        // already gave "E" when FileRequired is set; without FileRequired the caller's type is
        // left untouched.
        if (completed.FileRequired && responseType != QLatin1String("E") && result.Files[0].Content.isEmpty()) {
            responseType = QStringLiteral("E");
            message = QStringLiteral("Ingen fil er tilgjengelig i SAP");
        }
        return;
    }
    // Without a barcode, an operation and an order number the request names a master document; any
    // one of them makes it an operation request.
    if (completed.Barcode.isEmpty() && completed.OpNo.isEmpty() && completed.OrderNo.isEmpty())
        RequestDocument(completed, responseType, message, result);
    else
        RequestOperationDocuments(completed, responseType, message, result);
}

bool TSAPDataModul::CheckResponse(const QString &message, QString &responseType)
{
    QString text = message;
    text.replace(QLatin1Char(';'), QLatin1Char('\n'));
    // The exact message "SUCCESS" counts as success whatever the type; it is tested on the
    // original message, not on the converted text.
    const bool success = message == QLatin1String("SUCCESS");
    if (responseType != QLatin1String("S") && !success) {
        // "W" asks a yes/no question and becomes "S" or "E"; "I" informs and becomes "S". Any
        // other non-"S" type, empty included, shows an error and is kept as it is.
        if (responseType == QLatin1String("W")) {
            const int answer = AskOperator(QStringLiteral("SAP advarsel"), text, MbYesNo | MbIconQuestion);
            responseType = answer == IdYes ? QStringLiteral("S") : QStringLiteral("E");
        } else if (responseType == QLatin1String("I")) {
            AskOperator(QStringLiteral("SAP informasjon"), text, MbOk | MbIconInformation);
            responseType = QStringLiteral("S");
        } else {
            AskOperator(QStringLiteral("SAP feilmelding"), text, MbOk | MbIconError);
        }
    }
    // No "W" survives the dialogs, so the result is true exactly when the type is not "S" and the
    // message is not "SUCCESS". E.g. type "E" with "SUCCESS" gives false and shows no dialog.
    return responseType != QLatin1String("S") && !success && responseType != QLatin1String("W");
}

void TSAPDataModul::ShowSapMessage(const QString &message, const QString &responseType)
{
    QString text = message;
    text.replace(QLatin1Char(';'), QLatin1Char('\n'));
    // Any type other than "E" or "W" gets the plain caption. Unlike CheckResponse, this only shows
    // the text and never asks.
    const QString caption = responseType == QLatin1String("E")   ? QStringLiteral("SAP feilmelding")
                            : responseType == QLatin1String("W") ? QStringLiteral("SAP advarsel")
                                                                 : QStringLiteral("SAP Melding");
    ShowMessageBox(caption, text);
}

QString TSAPDataModul::FindWsdlFile(const QString &fileName)
{
    const QString programFolder = WithTrailingSeparator(QFileInfo(ProgramFilePath()).absolutePath());
    // The program's own folder is tried first.
    QString candidate = programFolder + fileName;
    if (!QFileInfo::exists(candidate)) {
        const QString folder = m_settings.WsdlFolder;
        // A WsdlFolder without a drive colon or "\\" that is also not absolute counts as a folder
        // name on the file server's share; anything else is used as a path on its own.
        const bool plainName = !folder.contains(QLatin1Char(':')) && !folder.contains(QLatin1String("\\\\"))
            && !QDir::isAbsolutePath(folder);
        const QString fileServer = ReadIniString(ProgramSection, QStringLiteral("FilServer"), QString());
        if (plainName)
            candidate = QStringLiteral("\\\\") + fileServer + QStringLiteral("\\KELprog\\program\\DNC\\WSDL\\")
                + folder + QLatin1Char('\\') + fileName;
        else
            candidate = WithTrailingSeparator(folder) + fileName;
    }
    const QString bryaWsdl = NativeDefaultPath(QStringLiteral("C:\\Brya\\WSDL"));
    // Next come the local default WSDL folder's WsdlFolder subfolder, then that folder itself,
    // then the WsdlServer share; each is tried only while nothing exists yet.
    if (!QFileInfo::exists(candidate) && QFileInfo(bryaWsdl + QLatin1Char('/') + m_settings.WsdlFolder).isDir())
        candidate = bryaWsdl + QLatin1Char('/') + m_settings.WsdlFolder + QLatin1Char('/') + fileName;
    if (!QFileInfo::exists(candidate) && QFileInfo(bryaWsdl).isDir())
        candidate = bryaWsdl + QLatin1Char('/') + fileName;
    if (!QFileInfo::exists(candidate)) {
        const QString wsdlServer = ReadIniString(ProgramSection, QStringLiteral("WsdlServer"), QString());
        candidate = QStringLiteral("\\\\") + wsdlServer + QStringLiteral("\\PES\\wsdl\\") + fileName;
    }
    // Nothing found gives empty text, which SapCall passes on as "no WSDL file".
    if (!QFileInfo::exists(candidate))
        candidate.clear();
    // The hooks learn the result of every search, even an empty one.
    if (m_hooks)
        m_hooks->SetWsdlLocation(candidate);
    return candidate;
}

QString TSAPDataModul::PickNewestFile(const QString &mask)
{
    // The mask is split at its last separator: "C:\p\A1_*.DNC" gives folder "C:\p\" and pattern
    // "A1_*.DNC". Without a separator the folder is empty and the current directory is searched.
    const qsizetype split = LastSeparator(mask);
    const QString folder = mask.left(split + 1);
    const QString pattern = mask.mid(split + 1);
    const QFileInfoList files = QDir(folder.isEmpty() ? QStringLiteral(".") : folder)
                                    .entryInfoList({pattern}, QDir::Files | QDir::Hidden, QDir::Name);
    if (files.isEmpty())
        return QString();
    // A single match is taken without asking the operator.
    if (files.size() == 1)
        return folder + files.first().fileName();
    QStringList names;
    qsizetype newest = 0;
    for (qsizetype i = 0; i < files.size(); ++i) {
        names << files.at(i).fileName();
        // Only a strictly newer file replaces the pick, so among equal times the first by name
        // stays preselected.
        if (files.at(i).lastModified() > files.at(newest).lastModified())
            newest = i;
    }
    const int chosen = m_chooser(QStringLiteral("Velg dokument"), names.join(QLatin1Char(';')), names.at(newest));
    // An index outside the list counts as cancelled, just as -1 does.
    if (chosen < 0 || chosen >= names.size())
        return QString();
    return folder + names.at(chosen);
}

QString TSAPDataModul::XRefFileMask(const QString &folder, const QString &material, const QString &operation,
                                    const QString &extension, const QString &machineNumber) const
{
    // The key takes six characters of the material, starting at its second: material "X123456789",
    // operation "0010" and machine "M001" give "123456_0010_M001".
    const QString key = material.mid(1, 6) + QLatin1Char('_') + operation + QLatin1Char('_') + machineNumber;
    const QString withSeparator = WithTrailingSeparator(folder);
    // XRef.ini in the folder may map the key, under the machine number's section, to another
    // prefix; without an entry the key itself is the prefix.
    QString value = ReadIniFileString(withSeparator + QStringLiteral("XRef.ini"), machineNumber, key, key);
    // A value without separators is placed in the folder: with folder "C:\p" and extension "DNC"
    // the key above gives "C:\p\123456_0010_M001_*.DNC".
    if (!HasSeparator(value))
        value = withSeparator + value;
    return value + QStringLiteral("_*.") + extension;
}

} // namespace zelt
