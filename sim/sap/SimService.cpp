// The seven operations of the SAP service as the simulator answers them.

#include "SimData.h"

#include "soapH.h"

#include <QThread>

#include <sys/socket.h>

namespace zelt::sapsim {
namespace {

// fromStdString reads the gSOAP bytes as UTF-8, and Std converts back the same way.
QString Text(const std::string &value)
{
    return QString::fromStdString(value);
}

std::string Std(const QString &value)
{
    return value.toStdString();
}

// A null pointer or a non-positive size gives an empty array, so an absent attachment is recorded
// as zero bytes.
QByteArray Bytes(const xsd__base64Binary &value)
{
    return value.__ptr && value.__size > 0
        ? QByteArray(reinterpret_cast<const char *>(value.__ptr), value.__size)
        : QByteArray();
}

// The buffer comes from soap_malloc, so it belongs to the context rather than to the caller. The
// extra byte means an empty array still gets an allocated pointer.
void SetBytes(soap *context, xsd__base64Binary &target, const QByteArray &bytes)
{
    target.__size = int(bytes.size());
    target.__ptr = static_cast<unsigned char *>(soap_malloc(context, size_t(bytes.size()) + 1));
    memcpy(target.__ptr, bytes.constData(), size_t(bytes.size()));
}

// context->user must hold the SimData the server set up; every handler reaches the shared data
// through it.
SimData &Data(soap *context)
{
    return *static_cast<SimData *>(context->user);
}

// Ends the exchange without a SOAP answer: the connection is cut after the given
// bytes, so the client sees exactly those.
int CutConnection(soap *context, const QByteArray &bytes)
{
    // MSG_NOSIGNAL turns a write to a closed peer into an error instead of SIGPIPE. The bytes go
    // out raw, past gSOAP's own output.
    if (!bytes.isEmpty())
        ::send(context->socket, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
    ::shutdown(context->socket, SHUT_RDWR);
    // Returning SOAP_STOP ends the exchange, so gSOAP writes no answer after the cut.
    return SOAP_STOP;
}

// Shows the fault the test asked for. Answers SOAP_OK when the operation goes on;
// answerType and answerMessage then hold a forced response pair (or stay empty).
int ApplyFault(soap *context, const QString &operation, QString &answerType, QString &answerMessage)
{
    // Any nonzero return is passed straight back by the handler, which then builds no response.
    const Fault fault = Data(context).FaultFor(operation);
    switch (fault.kind) {
    case Fault::None:
        return SOAP_OK;
    case Fault::Answer:
        answerType = fault.responseType;
        answerMessage = fault.message;
        return SOAP_OK;
    case Fault::Slow:
        // Negative delays from the fault file are clamped to zero.
        QThread::msleep(ulong(qMax(0, fault.delayMs)));
        return SOAP_OK;
    case Fault::SoapFault:
        // The message is copied into context memory so it outlives the temporary UTF-8 array.
        return soap_receiver_fault(context, soap_strdup(context, fault.message.toUtf8().constData()),
                                   "Fault injected by sapsim");
    case Fault::Malformed:
        // Headers and an envelope that stops inside a tag, then the cut, so the client's parser
        // fails mid-document.
        return CutConnection(context,
                             "HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=utf-8\r\nConnection: close\r\n\r\n"
                             "<?xml version=\"1.0\"?><SOAP-ENV:Envelope xmlns:SOAP-ENV="
                             "\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body><broken");
    case Fault::Drop:
        return CutConnection(context, QByteArray());
    case Fault::Drip: {
        // An answer that never ends: one byte at a time, each in good time, for at most
        // a minute or until the client hangs up.
        const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: 100000\r\n\r\n"
                                "<?xml version=\"1.0\"?>";
        // A failed header send means the client is already gone, so the connection is cut at once.
        if (::send(context->socket, head.constData(), size_t(head.size()), MSG_NOSIGNAL) < 0)
            return CutConnection(context, QByteArray());
        // The count keeps the total near a minute: 250 ms gives 240 spaces. Even the largest
        // count, 60000 spaces at 1 ms, stays below the declared Content-Length, so the body never
        // completes.
        for (int sent = 0; sent < 60000 / fault.delayMs; ++sent) {
            QThread::msleep(ulong(fault.delayMs));
            if (::send(context->socket, " ", 1, MSG_NOSIGNAL) < 0)
                break;
        }
        return CutConnection(context, QByteArray());
    }
    case Fault::Reply: {
        // A canned answer, for envelopes written by hand in the forms other servers use.
        bool found = false;
        // The name passes ReadDataFile's IsSafeKey check and is read from the replies folder, not
        // files.
        const QByteArray body = Data(context).ReadDataFile(fault.message, &found, QStringLiteral("replies"));
        if (!found)
            return soap_receiver_fault(context, "sapsim: reply file not found", nullptr);
        // The body is sent byte for byte with its own length; the cut then ends the exchange.
        return CutConnection(context, "HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: "
                                          + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    }
    }
    return SOAP_OK;
}

// One text field of a record: its name on the wire and where it lives.
template <typename Record>
struct TextField
{
    // The wire name carries its "i_" or "o_" prefix.
    const char *name;
    // Points at the matching std::string member of the gSOAP type.
    std::string Record::*member;
};

// Fills the text fields of a response from a key file whose keys are the field names
// without the "o_" prefix.
template <typename Record, size_t N>
void FillTexts(Record &record, const TextField<Record> (&fields)[N], const QMap<QString, QString> &values)
{
    // Example: "o_OrderNo" reads key "OrderNo". Fields whose key is absent keep their current
    // value, so a key file may also set ResponseType and ResponseMessage.
    for (const auto &field : fields) {
        const QString key = QString::fromLatin1(field.name).mid(2);
        if (values.contains(key))
            record.*(field.member) = Std(values.value(key));
    }
}

template <typename Record, size_t N>
void AddTexts(Received &received, const Record &record, const TextField<Record> (&fields)[N])
{
    // Fields are recorded in table order under their wire names.
    for (const auto &field : fields)
        received.fields.append({QString::fromLatin1(field.name), Text(record.*(field.member))});
}

// A byte field of a response filled from the file of the data folder named by its key.
void FillBytes(soap *context, xsd__base64Binary &target, std::string &attachmentName,
               const QMap<QString, QString> &values, const QString &key, const QString &nameKey)
{
    // The key's value names a file in the files folder; an empty value or a missing file leaves
    // the byte field and its name untouched.
    const QString file = values.value(key);
    if (file.isEmpty())
        return;
    bool found = false;
    const QByteArray bytes = Data(context).ReadDataFile(file, &found);
    if (!found)
        return;
    SetBytes(context, target, bytes);
    // The file name becomes the attachment name only when the key file gives none; FillTexts has
    // already set any explicit one. Example: BinAttachment=part.nc with no AttachmentName sends
    // "part.nc".
    if (!values.contains(nameKey))
        attachmentName = Std(file);
}

void Answer(std::string &type, std::string &message, const QString &forcedType, const QString &forcedMessage)
{
    // Empty fields default to S and SUCCESS, but a type or message the handler already set, such
    // as an E for a missing record, is kept. A forced pair from the fault file then replaces both,
    // so "W:check" answers W with "check" even after a not-found E.
    if (type.empty())
        type = "S";
    if (message.empty())
        message = "SUCCESS";
    if (!forcedType.isEmpty()) {
        type = Std(forcedType);
        message = Std(forcedMessage);
    }
}

// gSOAP names an XML underscore _USCORE, so IN(OrderReq, System) becomes {"i_System",
// &OrderReq::i_USCORESystem}.
#define IN(Record, field) TextField<Record>{"i_" #field, &Record::i_USCORE##field}
#define OUT(Record, field) TextField<Record>{"o_" #field, &Record::o_USCORE##field}

using OrderReq = ns1__TRequestOrderRequest;
// Request tables decide which fields a record holds and in what order.
const TextField<OrderReq> orderRequestFields[] = {
    IN(OrderReq, System), IN(OrderReq, ConfirmationID), IN(OrderReq, OrderNo), IN(OrderReq, MessageLanguage)};

using OpReq = ns1__TRequestOrderOperationRequest;
const TextField<OpReq> operationRequestFields[] = {
    IN(OpReq, System), IN(OpReq, ConfirmationID), IN(OpReq, OrderNo), IN(OpReq, OpNo), IN(OpReq, SequenceNo),
    IN(OpReq, WorkCenterID), IN(OpReq, DocumentPart), IN(OpReq, DocumentType), IN(OpReq, Extension),
    IN(OpReq, Machine), IN(OpReq, FikstureNo), IN(OpReq, OperationMode), IN(OpReq, DLPW),
    IN(OpReq, MessageLanguage)};

using OpRes = ns1__TRequestOrderOperationResponse;
// A key file may fill any of these fields. The three document slots each have their own
// AttachmentName, while the bytes come from FillBytes.
const TextField<OpRes> operationResponseFields[] = {
    OUT(OpRes, WorkCenterID), OUT(OpRes, OrderNo), OUT(OpRes, BatchNo), OUT(OpRes, MaterialID),
    OUT(OpRes, MaterialName), OUT(OpRes, CustomersPartNumber), OUT(OpRes, SerialNo), OUT(OpRes, OrderOpnQty),
    OUT(OpRes, OpNo), OUT(OpRes, OpnDescription), OUT(OpRes, OpnStatus), OUT(OpRes, Extension),
    OUT(OpRes, ConfirmationID), OUT(OpRes, OpAltNo), OUT(OpRes, Group), OUT(OpRes, GroupCtr),
    OUT(OpRes, SuffixAndHeatCode), OUT(OpRes, FikstureNo), OUT(OpRes, ChangeNo), OUT(OpRes, ResponseType),
    OUT(OpRes, ResponseMessage), OUT(OpRes, PlanStartDate), OUT(OpRes, PlanStartTime),
    OUT(OpRes, PlanFinishDate), OUT(OpRes, PlanFinishTime), OUT(OpRes, OpnDuration),
    OUT(OpRes, OperationList), OUT(OpRes, MaterialList), OUT(OpRes, DocumentList), OUT(OpRes, DocumentType),
    OUT(OpRes, PWRequired), OUT(OpRes, PrtID), OUT(OpRes, DocumentPart), OUT(OpRes, ProgramID),
    OUT(OpRes, DocumentNumber), OUT(OpRes, DocumentVersion), OUT(OpRes, DocumentStatus),
    OUT(OpRes, DocumentDescription), OUT(OpRes, Application), OUT(OpRes, EcNumber), OUT(OpRes, AttachmentName),
    OUT(OpRes, PrtID2), OUT(OpRes, DocumentPart2), OUT(OpRes, ProgramID2), OUT(OpRes, DocumentNumber2),
    OUT(OpRes, DocumentVersion2), OUT(OpRes, DocumentStatus2), OUT(OpRes, DocumentDescription2),
    OUT(OpRes, Application2), OUT(OpRes, EcNumber2), OUT(OpRes, AttachmentName2), OUT(OpRes, PrtID3),
    OUT(OpRes, DocumentPart3), OUT(OpRes, ProgramID3), OUT(OpRes, DocumentNumber3),
    OUT(OpRes, DocumentVersion3), OUT(OpRes, DocumentStatus3), OUT(OpRes, DocumentDescription3),
    OUT(OpRes, Application3), OUT(OpRes, EcNumber3), OUT(OpRes, AttachmentName3)};

using RegReq = ns1__TRegisterMasterDocumentRequest;
const TextField<RegReq> registerRequestFields[] = {
    IN(RegReq, System), IN(RegReq, SourceSystem), IN(RegReq, Material), IN(RegReq, WorkCenterID),
    IN(RegReq, BatchNo), IN(RegReq, SerialNo), IN(RegReq, OrderNo), IN(RegReq, OrderOpnQty), IN(RegReq, OpNo),
    IN(RegReq, OpAltNo), IN(RegReq, OpnStatus), IN(RegReq, ProgramID), IN(RegReq, DocumentNumber),
    IN(RegReq, DocumentType), IN(RegReq, DocumentVersion), IN(RegReq, DocumentStatus),
    IN(RegReq, DocumentDescription), IN(RegReq, LinkDocument), IN(RegReq, DocumentPart), IN(RegReq, Machine),
    IN(RegReq, AttachmentName), IN(RegReq, AttachmentType), IN(RegReq, Extension),
    IN(RegReq, AttachmentName4Read), IN(RegReq, AttachmentType4Read), IN(RegReq, Extension4Read),
    IN(RegReq, UserID), IN(RegReq, MessageLanguage)};

using DocReq = ns1__TRequestMasterDocumentRequest;
const TextField<DocReq> documentRequestFields[] = {
    IN(DocReq, System), IN(DocReq, DocumentNumber), IN(DocReq, DocumentType), IN(DocReq, DocumentPart),
    IN(DocReq, DocumentVersion), IN(DocReq, DocumentStatus), IN(DocReq, ObjectID), IN(DocReq, WorkCenterID),
    IN(DocReq, Machine), IN(DocReq, Extension), IN(DocReq, DLPW), IN(DocReq, MessageLanguage)};

using DocRes = ns1__TRequestMasterDocumentResponse;
const TextField<DocRes> documentResponseFields[] = {
    OUT(DocRes, DocumentNumber), OUT(DocRes, DocumentVersion), OUT(DocRes, DocumentType),
    OUT(DocRes, DocumentPart), OUT(DocRes, DocumentStatus), OUT(DocRes, WorkCenterID), OUT(DocRes, Machine),
    OUT(DocRes, Extension), OUT(DocRes, PrtID), OUT(DocRes, ProgramID), OUT(DocRes, AttachmentName),
    OUT(DocRes, AttachmentType), OUT(DocRes, DocumentDescription), OUT(DocRes, Application),
    OUT(DocRes, ResponseType), OUT(DocRes, ResponseMessage)};

using ConfReq = ns1__TConfirmOperationRequest;
const TextField<ConfReq> confirmRequestFields[] = {
    IN(ConfReq, System), IN(ConfReq, TestRun), IN(ConfReq, ConfirmationID), IN(ConfReq, OrderNo),
    IN(ConfReq, OpNo), IN(ConfReq, SequenceNo), IN(ConfReq, DeleteIndicator), IN(ConfReq, CurrentDate),
    IN(ConfReq, CurrentTime), IN(ConfReq, SerialNo), IN(ConfReq, WorkCenterID), IN(ConfReq, Machine),
    IN(ConfReq, PersonnelNo), IN(ConfReq, FinishIndicator), IN(ConfReq, ClearReservations),
    IN(ConfReq, VarianceCode), IN(ConfReq, ConfText), IN(ConfReq, QtyUnit), IN(ConfReq, YieldQty),
    IN(ConfReq, ScrapQty), IN(ConfReq, TimeType), IN(ConfReq, TimeUnit), IN(ConfReq, RunTime),
    IN(ConfReq, MessageLanguage)};

using AlertReq = ns1__TAlertRequest;
const TextField<AlertReq> alertRequestFields[] = {
    IN(AlertReq, System), IN(AlertReq, AlertCategory), IN(AlertReq, AlertMessage)};

using StatusReq = ns1__TSetOperationStatusRequest;
const TextField<StatusReq> statusRequestFields[] = {
    IN(StatusReq, System), IN(StatusReq, WorkCenterID), IN(StatusReq, Machine), IN(StatusReq, ConfirmationID),
    IN(StatusReq, OrderNo), IN(StatusReq, OpNo), IN(StatusReq, OrderOpnQty), IN(StatusReq, OrderOpnStatus),
    IN(StatusReq, EmployeeNo), IN(StatusReq, Comment), IN(StatusReq, MessageLanguage)};

// Called before ApplyFault, so every request reaches the record folder, even one that is then
// dropped or faulted. A null request records only the extra fields and attachments.
template <typename Request, size_t N>
void RecordRequest(soap *context, const char *operation, const Request *request,
                   const TextField<Request> (&fields)[N], const Received &extra = Received())
{
    Received received;
    if (request)
        AddTexts(received, *request, fields);
    received.fields += extra.fields;
    received.attachments += extra.attachments;
    Data(context).Record(QString::fromLatin1(operation), received);
}

} // namespace
} // namespace zelt::sapsim

using namespace zelt::sapsim;

// Each handler follows the same order: record, apply the fault, allocate the response from the
// context, fill it, then settle type and message with Answer.
int isap__RequestOrder(soap *context, ns1__TRequestOrderRequest *Value, isap__RequestOrderResponse &result)
{
    RecordRequest(context, "RequestOrder", Value, orderRequestFields);
    QString forcedType;
    QString forcedMessage;
    if (const int error = ApplyFault(context, QStringLiteral("RequestOrder"), forcedType, forcedMessage))
        return error;
    auto *response = soap_new_ns1__TRequestOrderResponse(context);
    result.return_ = response;
    // A request without an order number finds its order by confirmation number, and Routing then
    // writes that order back.
    QString order = Value ? Text(Value->i_USCOREOrderNo) : QString();
    const QList<QStringList> routing = Data(context).Routing(order, Value ? Text(Value->i_USCOREConfirmationID) : QString());
    if (routing.isEmpty()) {
        response->o_USCOREResponseType = "E";
        // The message names the order as looked up, which is empty when neither number was given.
        response->o_USCOREResponseMessage = Std(QStringLiteral("Order %1 not found").arg(order));
    } else if (forcedType != QLatin1String("E")) {
        std::string *lists[] = {&response->o_USCORESequenceNos, &response->o_USCOREOpNos,
                                &response->o_USCOREWorkcenterIDs, &response->o_USCOREConfirmationNos,
                                &response->o_USCOREStatuses, &response->o_USCOREDescriptions,
                                &response->o_USCOREDescription2s, &response->o_USCORECostCenters,
                                &response->o_USCORECapacities, &response->o_USCOREFixtures,
                                &response->o_USCOREOpStatuses};
        // Each column becomes one ';'-joined list with one trimmed entry per routing line;
        // ReadRouting's padding makes all 11 columns present. Example: lines "1|0010|..." and
        // "2|0020|..." give SequenceNos "1;2" and OpNos "0010;0020".
        for (int column = 0; column < 11; ++column) {
            QStringList entries;
            for (const QStringList &entry : routing)
                entries << entry.at(column).trimmed();
            *lists[column] = Std(entries.join(QLatin1Char(';')));
        }
    }
    Answer(response->o_USCOREResponseType, response->o_USCOREResponseMessage, forcedType, forcedMessage);
    return SOAP_OK;
}

int isap__RequestOrderOperation(soap *context, ns1__TRequestOrderOperationRequest *Value,
                                isap__RequestOrderOperationResponse &result)
{
    RecordRequest(context, "RequestOrderOperation", Value, operationRequestFields);
    QString forcedType;
    QString forcedMessage;
    if (const int error = ApplyFault(context, QStringLiteral("RequestOrderOperation"), forcedType, forcedMessage))
        return error;
    auto *response = soap_new_ns1__TRequestOrderOperationResponse(context);
    result.return_ = response;
    // Only the mode "PROD-BARCODE" turns the confirmation ID into a barcode search; otherwise
    // order, operation and machine choose the file.
    const bool byBarcode = Value && Value->i_USCOREOperationMode == "PROD-BARCODE";
    bool found = false;
    const QMap<QString, QString> values = Value
        ? Data(context).Operation(Text(Value->i_USCOREOrderNo), Text(Value->i_USCOREOpNo),
                                  Text(Value->i_USCOREMachine), byBarcode ? Text(Value->i_USCOREConfirmationID) : QString(), &found)
        : QMap<QString, QString>();
    if (!found) {
        response->o_USCOREResponseType = "E";
        response->o_USCOREResponseMessage = byBarcode ? "Barcode not found" : "Operation not found";
    } else if (forcedType != QLatin1String("E")) {
        // Texts are filled before the password check, so a wrong password still returns them with
        // the E, but without attachments.
        FillTexts(*response, operationResponseFields, values);
        const QString password = values.value(QStringLiteral("DLPW"));
        // found is only true with a request, so Value is not null here. A file without DLPW needs
        // no password.
        if (!password.isEmpty() && Text(Value->i_USCOREDLPW) != password) {
            response->o_USCOREResponseType = "E";
            response->o_USCOREResponseMessage = "Wrong document password";
        } else {
            FillBytes(context, response->o_USCOREBinAttachment, response->o_USCOREAttachmentName, values,
                      QStringLiteral("BinAttachment"), QStringLiteral("AttachmentName"));
            FillBytes(context, response->o_USCOREBinAttachment2, response->o_USCOREAttachmentName2, values,
                      QStringLiteral("BinAttachment2"), QStringLiteral("AttachmentName2"));
            FillBytes(context, response->o_USCOREBinAttachment3, response->o_USCOREAttachmentName3, values,
                      QStringLiteral("BinAttachment3"), QStringLiteral("AttachmentName3"));
        }
    }
    Answer(response->o_USCOREResponseType, response->o_USCOREResponseMessage, forcedType, forcedMessage);
    return SOAP_OK;
}

int isap__RegisterMasterDocument(soap *context, ns1__TRegisterMasterDocumentRequest *Value,
                                 isap__RegisterMasterDocumentResponse &result)
{
    // Both byte fields are recorded even when absent, as zero-byte .bin files.
    Received bytes;
    if (Value) {
        bytes.attachments.append({QStringLiteral("i_Attachment"), Bytes(Value->i_USCOREAttachment)});
        bytes.attachments.append({QStringLiteral("i_Attachment4Read"), Bytes(Value->i_USCOREAttachment4Read)});
    }
    RecordRequest(context, "RegisterMasterDocument", Value, registerRequestFields, bytes);
    QString forcedType;
    QString forcedMessage;
    if (const int error = ApplyFault(context, QStringLiteral("RegisterMasterDocument"), forcedType, forcedMessage))
        return error;
    auto *response = soap_new_ns1__TRegisterMasterDocumentResponse(context);
    result.return_ = response;
    // The registration is only recorded; nothing in the data folder changes.
    Answer(response->o_USCOREResponseType, response->o_USCOREResponseMessage, forcedType, forcedMessage);
    return SOAP_OK;
}

int isap__RequestMasterDocument(soap *context, ns1__TRequestMasterDocumentRequest *Value,
                                isap__RequestMasterDocumentResponse &result)
{
    RecordRequest(context, "RequestMasterDocument", Value, documentRequestFields);
    QString forcedType;
    QString forcedMessage;
    if (const int error = ApplyFault(context, QStringLiteral("RequestMasterDocument"), forcedType, forcedMessage))
        return error;
    auto *response = soap_new_ns1__TRequestMasterDocumentResponse(context);
    result.return_ = response;
    bool found = false;
    // An empty number fails IsSafeKey, so the answer is "Document  not found".
    const QString number = Value ? Text(Value->i_USCOREDocumentNumber) : QString();
    const QMap<QString, QString> values = Data(context).MasterDocument(number, &found);
    if (!found) {
        response->o_USCOREResponseType = "E";
        response->o_USCOREResponseMessage = Std(QStringLiteral("Document %1 not found").arg(number));
    } else if (forcedType != QLatin1String("E")) {
        FillTexts(*response, documentResponseFields, values);
        FillBytes(context, response->o_USCOREAttachment, response->o_USCOREAttachmentName, values,
                  QStringLiteral("Attachment"), QStringLiteral("AttachmentName"));
    }
    Answer(response->o_USCOREResponseType, response->o_USCOREResponseMessage, forcedType, forcedMessage);
    return SOAP_OK;
}

int isap__ConfirmOperation(soap *context, ns1__TConfirmOperationRequest *Value,
                           isap__ConfirmOperationResponse &result)
{
    RecordRequest(context, "ConfirmOperation", Value, confirmRequestFields);
    QString forcedType;
    QString forcedMessage;
    if (const int error = ApplyFault(context, QStringLiteral("ConfirmOperation"), forcedType, forcedMessage))
        return error;
    auto *response = soap_new_ns1__TConfirmOperationResponse(context);
    result.return_ = response;
    // Order, operation and sequence numbers are echoed unchanged.
    if (Value) {
        response->o_USCOREOrderNo = Value->i_USCOREOrderNo;
        response->o_USCOREOpNo = Value->i_USCOREOpNo;
        response->o_USCORESequenceNo = Value->i_USCORESequenceNo;
    }
    // The counter advances only when no fault ended the exchange, so a dropped request uses no
    // number.
    response->o_USCOREConfirmationCounter = std::to_string(Data(context).NextConfirmationCounter());
    Answer(response->o_USCOREResponseType, response->o_USCOREResponseMessage, forcedType, forcedMessage);
    return SOAP_OK;
}

int isap__Alert(soap *context, ns1__TAlertRequest *Value, isap__AlertResponse &result)
{
    RecordRequest(context, "Alert", Value, alertRequestFields);
    QString forcedType;
    QString forcedMessage;
    if (const int error = ApplyFault(context, QStringLiteral("Alert"), forcedType, forcedMessage))
        return error;
    auto *response = soap_new_ns1__TAlertResponse(context);
    result.return_ = response;
    // Only recorded; the answer comes from Answer alone, S and SUCCESS unless a fault forces
    // another pair.
    Answer(response->o_USCOREResponseType, response->o_USCOREResponseMessage, forcedType, forcedMessage);
    return SOAP_OK;
}

int isap__SetOperationStatus(soap *context, ns1__TSetOperationStatusRequest *Value,
                             isap__SetOperationStatusResponse &result)
{
    RecordRequest(context, "SetOperationStatus", Value, statusRequestFields);
    QString forcedType;
    QString forcedMessage;
    if (const int error = ApplyFault(context, QStringLiteral("SetOperationStatus"), forcedType, forcedMessage))
        return error;
    auto *response = soap_new_ns1__TSetOperationStatusResponse(context);
    result.return_ = response;
    // As with Alert, nothing but the record and the answer pair.
    Answer(response->o_USCOREResponseType, response->o_USCOREResponseMessage, forcedType, forcedMessage);
    return SOAP_OK;
}
