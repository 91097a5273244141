/*
 * A gSOAP client of the SAP service. OpenSapService fixes the endpoint from a WSDL file or a URL.
 * Each operation expands ZELT_SAP_CALL into Call, which clears the previous call's state and may
 * render the request for the hooks in a separate context. It then runs send and receive on another
 * thread and hands the captured raw answer, stripped by HttpBody, to ResponseHook. The context's
 * receive and header parsing are wrapped: CapturingReceive records every byte, and
 * ParseAnswerHeader refuses oversized Content-Length claims before the library parser runs.
 * Response records live in the context's memory until BeginCall frees them.
 */
#include "ISapInterface1.h"

#include "OffThread.h"

#include "Platform.h"
#include "Util.h"

#include "soapH.h"
#include "ISapInterface.nsmap"

#include <QFile>
#include <QXmlStreamReader>

#include <sys/socket.h>

#include <cstdlib>
#include <sstream>

namespace zelt {

namespace {

// gSOAP takes a negative time-out as microseconds.
int GsoapMicroseconds(int milliseconds)
{
    // 2,000,000 ms × 1000 = 2×10⁹, below INT_MAX (2,147,483,647). A setting of 0 or below still
    // gives 1 ms; 15000 becomes -15,000,000.
    constexpr int maxMs = 2'000'000;   // keeps the microseconds inside an int
    return -qBound(1, milliseconds, maxMs) * 1000;
}

QString Utf8(const char *text)
{
    return text ? QString::fromUtf8(text) : QString();
}

} // namespace

QString DefaultSapEndpoint()
{
    const QString host = ReadIniString(QStringLiteral("SAP"), QStringLiteral("Host"), QStringLiteral("localhost"));
    return QStringLiteral("http://") + host + QLatin1String(SapServicePath);
}

QString DefaultWsdlFile()
{
    return NativeDefaultPath(QStringLiteral("C:\\Brya\\Server\\ISapInterface.wsdl"));
}

QString EndpointFromWsdl(const QString &wsdlFile, QString *error)
{
    QFile file(wsdlFile);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("WSDL file %1 cannot be read").arg(wsdlFile);
        return QString();
    }
    QXmlStreamReader xml(&file);
    // Names are compared without namespace prefixes, since name() is the local name. A port counts
    // only inside the matching service, and the first address inside it with a non-empty location
    // wins.
    bool inService = false;
    bool inPort = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement()) {
            if (xml.name() == QLatin1String("service"))
                inService = false;
            else if (xml.name() == QLatin1String("port"))
                inPort = false;
            continue;
        }
        if (!xml.isStartElement())
            continue;
        const auto name = xml.attributes().value(QLatin1String("name"));
        if (xml.name() == QLatin1String("service"))
            inService = name == QLatin1String(SapWsdlService);
        else if (xml.name() == QLatin1String("port"))
            inPort = inService && name == QLatin1String(SapWsdlPort);
        else if (inPort && xml.name() == QLatin1String("address")) {
            const QString location = xml.attributes().value(QLatin1String("location")).toString();
            if (!location.isEmpty())
                return location;
        }
    }
    // Reached at the end of the document or at the first XML error, since atEnd is then true as
    // well.
    if (error) {
        *error = xml.hasError()
            ? QStringLiteral("WSDL file %1 is not readable XML: %2").arg(wsdlFile, xml.errorString())
            : QStringLiteral("WSDL file %1 has no address for port %2 of service %3")
                  .arg(wsdlFile, QLatin1String(SapWsdlPort), QLatin1String(SapWsdlService));
    }
    return QString();
}

namespace {

// Each chunk is a hex size line (extensions after ';' dropped), then the data, then CRLF;
// "5\r\nhello\r\n0\r\n\r\n" gives "hello". Joining stops at the zero-size last chunk, at an
// unreadable size or at a missing line end, keeping what was joined so far; trailers are ignored.
QByteArray JoinChunks(const QByteArray &body)
{
    QByteArray joined;
    qsizetype at = 0;
    while (at < body.size()) {
        const qsizetype lineEnd = body.indexOf("\r\n", at);
        if (lineEnd < 0)
            break;
        bool ok = false;
        const qlonglong size = body.mid(at, lineEnd - at).split(';').first().trimmed().toLongLong(&ok, 16);
        if (!ok || size <= 0)
            break;
        joined += body.mid(lineEnd + 2, size);
        at = lineEnd + 2 + size + 2;
    }
    return joined;
}

} // namespace

QByteArray HttpBody(const QByteArray &raw)
{
    QByteArray rest = raw;
    while (rest.startsWith("HTTP/")) {
        const qsizetype headerEnd = rest.indexOf("\r\n\r\n");
        // With an incomplete header the text is returned as it is, status line included.
        if (headerEnd < 0)
            return rest;
        const QByteArray header = rest.left(headerEnd);
        rest = rest.mid(headerEnd + 4);
        const qsizetype statusEnd = header.indexOf("\r\n");
        // The status code is the second space-separated field: "HTTP/1.1 100 Continue" gives
        // "100".
        const QList<QByteArray> status = (statusEnd < 0 ? header : header.left(statusEnd)).split(' ');
        if (status.size() > 1 && status.at(1).startsWith('1'))
            continue;   // an interim answer such as 100 Continue; the real one follows
        // Lowercasing matches any spelling of the header, but only with one space after the colon.
        if (header.toLower().contains("transfer-encoding: chunked"))
            return JoinChunks(rest);
        return rest;
    }
    return rest;
}

SoapTimeouts ReadSoapTimeouts()
{
    SoapTimeouts timeouts;
    const QString program = QStringLiteral("Program");
    timeouts.connectMs = ReadIniInt(program, QStringLiteral("SoapConnectTimeout"), timeouts.connectMs);
    timeouts.receiveMs = ReadIniInt(program, QStringLiteral("SoapTimeout"), timeouts.receiveMs);
    // Sending has no setting of its own and takes the receive time-out.
    timeouts.sendMs = timeouts.receiveMs;
    return timeouts;
}

namespace {

using HeaderParser = int (*)(soap *, const char *, const char *);

// The library's own parser is read once from a fresh context and kept in a function-local static.
// It cannot be taken from a context made by NewSapContext, whose fparsehdr is ParseAnswerHeader
// itself.
HeaderParser LibraryHeaderParser()
{
    static const HeaderParser parser = [] {
        soap *probe = soap_new();
        const HeaderParser found = probe->fparsehdr;
        soap_free(probe);
        return found;
    }();
    return parser;
}

// gSOAP takes room for the body of some answers (an unexpected HTTP status) as their
// Content-Length claims, before a byte of it has come: a claim beyond the answer limit is
// refused at once instead of being allocated.
int ParseAnswerHeader(soap *context, const char *key, const char *value)
{
    // Applies only when a limit is set. With 256 MiB (268,435,456 bytes) a claim of 300000000 is
    // refused; a value strtoull cannot read gives 0 and passes.
    if (soap_tag_cmp(key, "Content-Length") == 0 && context->recv_maxlength > 0) {
        const unsigned long long length = std::strtoull(value, nullptr, 10);
        if (length > context->recv_maxlength)
            return context->error = SOAP_LENGTH;
    }
    return LibraryHeaderParser()(context, key, value);
}

} // namespace

soap *NewSapContext()
{
    soap *context = soap_new1(SOAP_C_UTFSTRING);
    soap_set_namespaces(context, namespaces);
    // 256 MiB; gSOAP checks it while reading, and ParseAnswerHeader checks it against
    // Content-Length.
    context->recv_maxlength = SapClient::MaxAnswerBytes;
    context->fparsehdr = &ParseAnswerHeader;
    return context;
}

SapClient::SapClient(SoapMessageHooks *hooks, const SoapTimeouts &timeouts)
    : m_hooks(hooks)
    , m_soap(NewSapContext())
{
    // Lets the static CapturingReceive find this client from the context.
    m_soap->user = this;
    m_soap->connect_timeout = GsoapMicroseconds(timeouts.connectMs);
    m_soap->send_timeout = GsoapMicroseconds(timeouts.sendMs);
    m_soap->recv_timeout = GsoapMicroseconds(timeouts.receiveMs);
    // The time-outs above apply to each socket operation; a server dripping its answer
    // byte by byte would pass them all. The transfer time-out bounds the whole answer.
    // It counts whole seconds (gSOAP misreads a negative, microsecond value here).
    m_soap->transfer_timeout = (qBound(1, timeouts.receiveMs, 2'000'000) + 999) / 1000;
    // A write to a connection the server closed then fails with an error instead of raising
    // SIGPIPE.
    m_soap->socket_flags = MSG_NOSIGNAL;
    // The library's receive function is kept so that CapturingReceive can forward to it.
    m_receive = m_soap->frecv;
    m_soap->frecv = &SapClient::CapturingReceive;
}

SapClient::~SapClient()
{
    // Managed objects first, then temporary data, then the context itself.
    soap_destroy(m_soap);
    soap_end(m_soap);
    soap_free(m_soap);
}

bool SapClient::OpenSapService(bool useWsdl, const QString &address)
{
    // An empty endpoint with no reason here makes Call report the generic "No address" text.
    m_openError.clear();
    if (useWsdl) {
        const QString wsdl = address.isEmpty() ? DefaultWsdlFile() : address;
        m_endpoint = EndpointFromWsdl(wsdl, &m_openError);
    } else {
        m_endpoint = address.isEmpty() ? DefaultSapEndpoint() : address;
    }
    // Kept as bytes because send takes a char pointer that must stay valid for the whole call.
    m_endpointUtf8 = m_endpoint.toUtf8();
    return !m_endpoint.isEmpty();
}

size_t SapClient::CapturingReceive(soap *context, char *buffer, size_t length)
{
    auto *client = static_cast<SapClient *>(context->user);
    // Everything received is recorded, HTTP header included; HttpBody strips it for ResponseHook.
    // A zero-byte read appends nothing.
    const size_t received = client->m_receive(context, buffer, length);
    client->m_received.append(buffer, qsizetype(received));
    return received;
}

void SapClient::BeginCall()
{
    // Frees the previous call's response records, which is why a response lives only until the
    // next call.
    soap_destroy(m_soap);
    soap_end(m_soap);
    m_received.clear();
    m_error.clear();
    m_resultMissing = false;
}

// Answers an empty text when any step of putBody fails.
QByteArray SapClient::RenderRequest(const std::function<int(soap *)> &putBody) const
{
    // A context of its own, so that rendering leaves the call's state untouched; its
    // mode is the client's, so the text is what goes on the wire.
    soap *render = NewSapContext();
    std::ostringstream out;
    render->os = &out;
    soap_begin(render);
    // Version 1 selects SOAP 1.1.
    soap_set_version(render, 1);
    render->encodingStyle = "";
    soap_serializeheader(render);
    const int failed = putBody(render);
    // Cleared before the context is freed, so that it no longer points at the local stream.
    render->os = nullptr;
    soap_destroy(render);
    soap_end(render);
    soap_free(render);
    return failed ? QByteArray() : QByteArray::fromStdString(out.str());
}

QString SoapFaultText(soap *context)
{
    // Turns transport errors (time-out, lost connection, unreadable answer) into fault
    // texts as well; a SOAP fault from the server already is one.
    soap_set_fault(context);
    // gSOAP reports an answer with a good HTTP status but no readable envelope by
    // that status.
    if (context->error >= 200 && context->error < 300)
        return QStringLiteral("The answer is no readable SOAP envelope (HTTP %1)").arg(context->error);
    // Utf8 maps a null string to empty, so a missing fault string falls back to the error number.
    QString text = Utf8(soap_fault_string(context));
    if (text.isEmpty())
        text = QStringLiteral("SOAP error %1").arg(context->error);
    const QString detail = Utf8(soap_fault_detail(context));
    if (!detail.isEmpty())
        text += QStringLiteral(" (") + detail + QLatin1Char(')');
    return text;
}

template <typename Wrapper, typename Answer, typename Request, typename Response>
Response *SapClient::Call(const char *operation, Request *request,
                          int (*send)(soap *, const char *, const char *, Request *),
                          int (*receive)(soap *, Answer &),
                          void (*serialize)(soap *, const Wrapper *),
                          int (*put)(soap *, const Wrapper *, const char *, const char *),
                          Response *Answer::*result)
{
    // Cleared first, so an early return leaves only this call's error and missing-result flag.
    BeginCall();
    const QString name = QString::fromLatin1(operation);
    if (m_endpoint.isEmpty()) {
        m_error = m_openError.isEmpty() ? QStringLiteral("No address of the SAP service") : m_openError;
        return nullptr;
    }
    if (m_hooks) {
        // The request pointer is wrapped in the operation element and rendered under the tag
        // "isap:<operation>".
        Wrapper wrapper;
        wrapper.Value = request;
        const QByteArray tag = QByteArray("isap:") + operation;
        m_hooks->RequestHook(name, RenderRequest([&](soap *render) {
            serialize(render, &wrapper);
            // || stops at the first gSOAP step that fails; RenderRequest then yields an empty
            // text.
            return soap_begin_send(render) || soap_envelope_begin_out(render)
                || soap_putheader(render) || soap_body_begin_out(render)
                || put(render, &wrapper, tag.constData(), "") || soap_body_end_out(render)
                || soap_envelope_end_out(render) || soap_end_send(render);
        }));
    }
    Answer answer;
    // The exchange waits on the network, up to the time-outs: it runs on a thread of its
    // own with this call's own context, while the event loop goes on serving the link to
    // the control. Nothing else touches the context meanwhile.
    bool failed = true;
    // The lambda captures answer and failed by reference; both are read below once RunOffThread
    // returns.
    RunOffThread(QStringLiteral("Venter på svar fra SAP (%1)").arg(name), [&] {
        failed = send(m_soap, m_endpointUtf8.constData(), nullptr, request) != SOAP_OK
            || receive(m_soap, answer) != SOAP_OK;
    });
    // Called before failure is judged, so an answer that could not be read is shown as well.
    if (m_hooks && !m_received.isEmpty())
        m_hooks->ResponseHook(name, HttpBody(m_received));
    if (failed) {
        m_error = SoapFaultText(m_soap);
        // The socket is closed after a failure, so the next call connects again.
        soap_closesock(m_soap);
        return nullptr;
    }
    // A readable answer with a null return_ field sets ResultMissing, which sets it apart from a
    // transport failure.
    if (!(answer.*result)) {
        m_resultMissing = true;
        m_error = QStringLiteral("The answer of %1 holds no result").arg(name);
        return nullptr;
    }
    return answer.*result;
}

// Pastes the operation name into gSOAP's generated names: Alert gives Call<isap__Alert,
// isap__AlertResponse> with soap_send_isap__Alert and the rest, plus the member return_. Request
// and Response are deduced from these.
#define ZELT_SAP_CALL(Operation, request)                                                   \
    Call<isap__##Operation, isap__##Operation##Response>(                                   \
        #Operation, request, &soap_send_isap__##Operation, &soap_recv_isap__##Operation,    \
        &soap_serialize_isap__##Operation, &soap_put_isap__##Operation,                      \
        &isap__##Operation##Response::return_)

ns1__TRequestOrderResponse *SapClient::RequestOrder(ns1__TRequestOrderRequest *request)
{
    return ZELT_SAP_CALL(RequestOrder, request);
}

ns1__TRequestOrderOperationResponse *
SapClient::RequestOrderOperation(ns1__TRequestOrderOperationRequest *request)
{
    return ZELT_SAP_CALL(RequestOrderOperation, request);
}

ns1__TRegisterMasterDocumentResponse *
SapClient::RegisterMasterDocument(ns1__TRegisterMasterDocumentRequest *request)
{
    return ZELT_SAP_CALL(RegisterMasterDocument, request);
}

ns1__TRequestMasterDocumentResponse *
SapClient::RequestMasterDocument(ns1__TRequestMasterDocumentRequest *request)
{
    return ZELT_SAP_CALL(RequestMasterDocument, request);
}

ns1__TConfirmOperationResponse *SapClient::ConfirmOperation(ns1__TConfirmOperationRequest *request)
{
    return ZELT_SAP_CALL(ConfirmOperation, request);
}

ns1__TAlertResponse *SapClient::Alert(ns1__TAlertRequest *request)
{
    return ZELT_SAP_CALL(Alert, request);
}

ns1__TSetOperationStatusResponse *
SapClient::SetOperationStatus(ns1__TSetOperationStatusRequest *request)
{
    return ZELT_SAP_CALL(SetOperationStatus, request);
}

#undef ZELT_SAP_CALL

std::unique_ptr<SapClient> CreateSoapClient(SoapMessageHooks *hooks)
{
    // The settings are read again for each new client.
    return std::make_unique<SapClient>(hooks, ReadSoapTimeouts());
}

} // namespace zelt
