/*
 * Reads fuzzed bytes as the SAP service's HTTP answer to one of seven operations, chosen by the
 * first byte, through a gSOAP client context. A Reader wraps a context whose receive callback
 * pulls from an Input cursor over the bytes and whose send callback drops everything. CheckAnswer
 * receives the answer. A refused answer must leave fault text. An accepted one with a return
 * record must pass its operation's rule and survive a round trip: Written turns it into an HTTP
 * 200 answer, which is read and written again, and both writings must match byte for byte.
 */
#include "SoapAnswerCheck.h"

#include "ISapInterface1.h"
#include "SapModul.h"

#include "soapH.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>
#include <functional>
#include <sstream>

namespace zelt::test {

namespace {

// Cursor over borrowed bytes; at never passes size because ReadInput advances by at most what
// remains.
struct Input
{
    const char *data = nullptr;
    std::size_t size = 0;
    std::size_t at = 0;
};

// Copies up to length bytes from the cursor and advances it; once everything is consumed it
// returns 0, which gSOAP takes as end of input. Example: size 10, at 8, length 4 gives count 2 and
// at 10, and the next call returns 0.
std::size_t ReadInput(soap *context, char *buffer, std::size_t length)
{
    // Only contexts made by Reader set user to an Input, so this callback is valid only for them.
    auto *input = static_cast<Input *>(context->user);
    const std::size_t count = std::min(length, input->size - input->at);
    std::memcpy(buffer, input->data + input->at, count);
    input->at += count;
    return count;
}

// An answer that looks like a request makes gSOAP answer it; with no socket that would
// go to the standard output.
int DiscardOutput(soap *, const char *, std::size_t)
{
    return SOAP_OK;
}

// A client context that reads from bytes instead of a socket and sends nowhere; what it
// read lives as long as the reader.
class Reader
{
public:
    // The bytes are borrowed, not copied, so the QByteArray must outlive the Reader.
    explicit Reader(const QByteArray &bytes)
        : m_input{bytes.constData(), std::size_t(bytes.size())}
    {
        m_soap->user = &m_input;
        m_soap->frecv = &ReadInput;
        m_soap->fsend = &DiscardOutput;
    }
    // Deserialized objects are released first, then temporary data, then the context itself.
    ~Reader()
    {
        soap_destroy(m_soap);
        soap_end(m_soap);
        soap_free(m_soap);
    }
    // A copy would free the same context twice.
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;

    soap *Context() const { return m_soap; }

private:
    Input m_input;
    // Declared after m_input, so it is created second; the constructor body then points it at
    // m_input.
    soap *m_soap = NewSapContext();
};

// The operations of one answer kind: reading it, and writing it as the service does.
template <typename Answer>
struct AnswerWire
{
    // receive reads a whole response; serialize marks the object graph before output; put writes
    // the element under tag.
    int (*receive)(soap *, Answer &);
    void (*serialize)(soap *, const Answer *);
    int (*put)(soap *, const Answer *, const char *, const char *);
    const char *tag;
};

// Token pasting builds everything from one name: Alert gives isap__AlertResponse,
// soap_recv_isap__Alert and the tag "isap:AlertResponse".
#define ZELT_ANSWER_WIRE(Operation)                                                          \
    AnswerWire<isap__##Operation##Response>                                                  \
    {                                                                                        \
        &soap_recv_isap__##Operation, &soap_serialize_isap__##Operation##Response,           \
            &soap_put_isap__##Operation##Response, "isap:" #Operation "Response"             \
    }

// Writes the answer as a SOAP 1.1 envelope into a string stream; the send steps stop at the first
// nonzero result. On any failure it returns empty; otherwise it prepends a fixed HTTP 200 header
// so a Reader can take the result as a client takes an answer.
template <typename Answer>
QByteArray Written(const AnswerWire<Answer> &wire, const Answer &answer)
{
    soap *context = NewSapContext();
    std::ostringstream out;
    context->os = &out;
    soap_begin(context);
    soap_set_version(context, 1);
    context->encodingStyle = "";
    // The serialize phase for header and body has to run before soap_begin_send starts output.
    soap_serializeheader(context);
    wire.serialize(context, &answer);
    const bool failed = soap_begin_send(context) || soap_envelope_begin_out(context) || soap_putheader(context)
        || soap_body_begin_out(context) || wire.put(context, &answer, wire.tag, "") || soap_body_end_out(context)
        || soap_envelope_end_out(context) || soap_end_send(context);
    context->os = nullptr;
    soap_destroy(context);
    soap_end(context);
    soap_free(context);
    if (failed)
        return QByteArray();
    return QByteArray("HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=utf-8\r\n\r\n")
        + QByteArray::fromStdString(out.str());
}

template <typename Answer, typename Record>
bool CheckAnswer(const QByteArray &raw, const AnswerWire<Answer> &wire,
                 const std::function<bool(const Record &)> &rule)
{
    Reader reader(raw);
    Answer answer;
    // A refused answer takes the client's error path: the operator is shown its fault.
    if (wire.receive(reader.Context(), answer) != SOAP_OK)
        return !SoapFaultText(reader.Context()).isEmpty();
    // Without a return record there is nothing to check.
    if (!answer.return_)
        return true;
    if (!rule(*answer.return_))
        return false;
    const QByteArray written = Written(wire, answer);
    // An answer that was read but cannot be written fails the check.
    if (written.isEmpty())
        return false;
    Reader again(written);
    Answer reread;
    // Catches fields that read in but write out differently: the reread must succeed, carry a
    // record and give identical bytes.
    return wire.receive(again.Context(), reread) == SOAP_OK && reread.return_ && Written(wire, reread) == written;
}

// A name passes only when PlainDocumentName leaves it unchanged.
bool IsPlainName(const QString &name)
{
    return PlainDocumentName(name) == name;
}

bool OperationNamesArePlain(const ns1__TRequestOrderOperationResponse &answer)
{
    FilRetur result;
    TakeOperationAnswer(answer, result);
    return IsPlainName(result.AttachmentName)
        && std::all_of(result.Files.begin(), result.Files.end(),
                       [](const FilReturFile &file) { return IsPlainName(file.Name); });
}

bool DocumentNameIsPlain(const ns1__TRequestMasterDocumentResponse &answer)
{
    FilRetur result;
    TakeMasterDocumentAnswer(answer, result);
    return IsPlainName(result.AttachmentName);
}

// Passes whenever taking the routing returns; only a crash or a sanitizer report makes it fail.
bool RoutingIsRead(const ns1__TRequestOrderResponse &answer)
{
    RoutingOfAnswer(answer);
    return true;
}

// Used by operations whose record only needs the round trip.
template <typename Record>
bool NoRule(const Record &)
{
    return true;
}

} // namespace

bool CheckSoapAnswer(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return true;
    // Byte 0 selects the operation; the rest is the answer. Input of size 1 gives an empty answer.
    const QByteArray raw(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    // What the analysis window is shown of the answer.
    if (HttpBody(raw).size() > raw.size())
        return false;
    // Example: byte 9 gives 2, RegisterMasterDocument; 6, 13 and so on fall to SetOperationStatus.
    switch (data[0] % 7) {
    case 0:
        return CheckAnswer<isap__RequestOrderResponse, ns1__TRequestOrderResponse>(
            raw, ZELT_ANSWER_WIRE(RequestOrder), RoutingIsRead);
    case 1:
        return CheckAnswer<isap__RequestOrderOperationResponse, ns1__TRequestOrderOperationResponse>(
            raw, ZELT_ANSWER_WIRE(RequestOrderOperation), OperationNamesArePlain);
    case 2:
        return CheckAnswer<isap__RegisterMasterDocumentResponse, ns1__TRegisterMasterDocumentResponse>(
            raw, ZELT_ANSWER_WIRE(RegisterMasterDocument), NoRule<ns1__TRegisterMasterDocumentResponse>);
    case 3:
        return CheckAnswer<isap__RequestMasterDocumentResponse, ns1__TRequestMasterDocumentResponse>(
            raw, ZELT_ANSWER_WIRE(RequestMasterDocument), DocumentNameIsPlain);
    case 4:
        return CheckAnswer<isap__ConfirmOperationResponse, ns1__TConfirmOperationResponse>(
            raw, ZELT_ANSWER_WIRE(ConfirmOperation), NoRule<ns1__TConfirmOperationResponse>);
    case 5:
        return CheckAnswer<isap__AlertResponse, ns1__TAlertResponse>(raw, ZELT_ANSWER_WIRE(Alert),
                                                                     NoRule<ns1__TAlertResponse>);
    default:
        return CheckAnswer<isap__SetOperationStatusResponse, ns1__TSetOperationStatusResponse>(
            raw, ZELT_ANSWER_WIRE(SetOperationStatus), NoRule<ns1__TSetOperationStatusResponse>);
    }
}

} // namespace zelt::test
