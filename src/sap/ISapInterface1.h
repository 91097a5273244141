#pragma once
// ISapInterface1: the SAP service's SOAP client.
#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

struct soap;
struct ns1__TRequestOrderRequest;
struct ns1__TRequestOrderResponse;
struct ns1__TRequestOrderOperationRequest;
struct ns1__TRequestOrderOperationResponse;
struct ns1__TRegisterMasterDocumentRequest;
struct ns1__TRegisterMasterDocumentResponse;
struct ns1__TRequestMasterDocumentRequest;
struct ns1__TRequestMasterDocumentResponse;
struct ns1__TConfirmOperationRequest;
struct ns1__TConfirmOperationResponse;
struct ns1__TAlertRequest;
struct ns1__TAlertResponse;
struct ns1__TSetOperationStatusRequest;
struct ns1__TSetOperationStatusResponse;

namespace zelt {

// The path under which the web server serves the SAP service.
inline constexpr const char *SapServicePath = "/scripts/sapintf04.dll/soap/ISapInterface";
inline constexpr const char *SapWsdlFileName = "ISapInterface.wsdl";
inline constexpr const char *SapWsdlService = "ISapInterfaceservice";
inline constexpr const char *SapWsdlPort = "ISapInterfacePort";

// Plain HTTP to [SAP] Host (host or host:port, "localhost" by default) on the
// service path.
QString DefaultSapEndpoint();

// The WSDL file used when OpenSapService is asked for one without a name.
QString DefaultWsdlFile();

// The endpoint that the WSDL file gives for service ISapInterfaceservice, port
// ISapInterfacePort; empty with a reason in error when the file has none.
QString EndpointFromWsdl(const QString &wsdlFile, QString *error);

// The body of a raw HTTP answer: interim 1xx answers skipped, the header cut off and a
// chunked body joined. What cannot be read as HTTP is returned as it is.
QByteArray HttpBody(const QByteArray &raw);

// A gSOAP context in the mode the client speaks to the SAP service in (texts as UTF-8,
// the service's namespaces, answers up to SapClient::MaxAnswerBytes); the caller frees
// it (soap_destroy, soap_end, soap_free).
soap *NewSapContext();

// The reason a call on the context failed, as the operator is shown it: the SOAP fault
// the service sent, or the transport error (time-out, lost connection, unreadable answer).
QString SoapFaultText(soap *context);

// The receiver of every SOAP message exchanged (the SOAP analysis window).
class SoapMessageHooks
{
public:
    virtual ~SoapMessageHooks() = default;
    virtual void SetWsdlLocation(const QString &location) = 0;
    // Called with the request envelope before it is sent.
    virtual void RequestHook(const QString &operation, const QByteArray &xml) = 0;
    // Called with the answer as received, before it is judged; not called when no
    // answer arrived.
    virtual void ResponseHook(const QString &operation, const QByteArray &xml) = 0;
};

// Time-outs of one call in milliseconds: [Program] SoapConnectTimeout (15000) and
// [Program] SoapTimeout (120000, for sending and for receiving).
struct SoapTimeouts
{
    int connectMs = 15000;
    int sendMs = 120000;
    int receiveMs = 120000;
};
SoapTimeouts ReadSoapTimeouts();

// One client of the SAP service. Each call sends its request once and waits at most
// the time-outs; an answer larger than MaxAnswerBytes is refused, so that a faulty
// server can neither hang nor exhaust the supervisor.
class SapClient
{
public:
    static constexpr qint64 MaxAnswerBytes = 256LL * 1024 * 1024;

    SapClient(SoapMessageHooks *hooks, const SoapTimeouts &timeouts);
    ~SapClient();
    SapClient(const SapClient &) = delete;
    SapClient &operator=(const SapClient &) = delete;

    // Addresses the client through the WSDL file named by address (the default WSDL
    // file when empty), or directly at the URL address (the default endpoint when
    // empty). False, with ErrorText, when the WSDL file gives no endpoint.
    bool OpenSapService(bool useWsdl, const QString &address);

    QString Endpoint() const { return m_endpoint; }

    // The reason of the last failure: transport error, time-out or SOAP fault.
    QString ErrorText() const { return m_error; }

    // True when the last call was answered without a response record.
    bool ResultMissing() const { return m_resultMissing; }

    // Request records belong to the caller. The response records belong to the client
    // and live until its next call. A failed call answers nullptr and sets ErrorText.
    ns1__TRequestOrderResponse *RequestOrder(ns1__TRequestOrderRequest *request);
    ns1__TRequestOrderOperationResponse *RequestOrderOperation(ns1__TRequestOrderOperationRequest *request);
    ns1__TRegisterMasterDocumentResponse *RegisterMasterDocument(ns1__TRegisterMasterDocumentRequest *request);
    ns1__TRequestMasterDocumentResponse *RequestMasterDocument(ns1__TRequestMasterDocumentRequest *request);
    ns1__TConfirmOperationResponse *ConfirmOperation(ns1__TConfirmOperationRequest *request);
    ns1__TAlertResponse *Alert(ns1__TAlertRequest *request);
    ns1__TSetOperationStatusResponse *SetOperationStatus(ns1__TSetOperationStatusRequest *request);

private:
    template <typename Wrapper, typename Answer, typename Request, typename Response>
    Response *Call(const char *operation, Request *request,
                   int (*send)(soap *, const char *, const char *, Request *),
                   int (*receive)(soap *, Answer &),
                   void (*serialize)(soap *, const Wrapper *),
                   int (*put)(soap *, const Wrapper *, const char *, const char *),
                   Response *Answer::*result);
    QByteArray RenderRequest(const std::function<int(soap *)> &putBody) const;
    void BeginCall();

    static size_t CapturingReceive(soap *context, char *buffer, size_t length);

    SoapMessageHooks *m_hooks = nullptr;
    soap *m_soap = nullptr;
    size_t (*m_receive)(soap *, char *, size_t) = nullptr;
    QByteArray m_received;
    QByteArray m_endpointUtf8;
    QString m_endpoint;
    QString m_error;
    QString m_openError;
    bool m_resultMissing = false;
};

// A new client with the hooks and the time-outs of the settings.
std::unique_ptr<SapClient> CreateSoapClient(SoapMessageHooks *hooks);

} // namespace zelt
