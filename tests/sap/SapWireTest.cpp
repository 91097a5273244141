// The wire contract: envelopes written by hand from the contract reach sapsim and get
// correct answers, and the client speaks the same contract.

#include "FuzzCorpus.h"
#include "SapTestSupport.h"
#include "SoapAnswerCheck.h"

#include "ISapInterface1.h"
#include "SapModul.h"

#include "soapH.h"

#include <QProcess>
#include <QRegularExpression>

namespace zelt::test {
namespace {

// Every answer the fuzzer ever found troublesome stays in its corpus and is replayed here,
// with the real answers of sapsim it started from.
TEST(SoapAnswerFuzzCorpus, Replays)
{
    ReplayFuzzCorpus(QStringLiteral("tests/sap/fuzz-corpus-soap"), CheckSoapAnswer);
}

// A service whose answer claims a body larger than the client takes: the claim is refused
// at the header, before any room is taken for the body (gSOAP would take all of it at once
// for an unexpected status) and without waiting for bytes that never come.
TEST(SapClientLimits, AnAnswerClaimingMoreThanTheLimitIsRefusedAtItsHeader)
{
    // A one-shot server binds a free port, prints it, and reads until the closing Envelope> tag
    // has arrived. It then sends status 521 with a Content-Length of 1073741824 (1 GiB) but only
    // one body byte, and drains the socket until the client closes it.
    const QString server = QStringLiteral(R"(
import socket
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen(1)
print(s.getsockname()[1], flush=True)
c, _ = s.accept()
request = b""
while b"Envelope>" not in request:
    request += c.recv(65536)
c.sendall(b"HTTP/1.1 521 Odd\r\nContent-Length: 1073741824\r\nConnection: close\r\n\r\n<")
while c.recv(65536):
    pass
)");
    QProcess service;
    // -u and the flush make the port line arrive at once rather than sit in a buffer.
    service.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-u"), QStringLiteral("-c"), server});
    ASSERT_TRUE(service.waitForReadyRead(10000));
    const int port = service.readLine().trimmed().toInt();
    SapClient client(nullptr, SoapTimeouts{5000, 5000, 5000});
    ASSERT_TRUE(client.OpenSapService(false, QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(QLatin1String(SapServicePath))));
    ns1__TAlertRequest request;
    EXPECT_EQ(client.Alert(&request), nullptr);
    // The status alone: nothing of the body was read into the fault's detail.
    EXPECT_EQ(client.ErrorText(), QStringLiteral("HTTP Error"));
    // The server ends only once the client has closed its connection, so this shows the client let
    // go rather than waiting for the promised bytes.
    EXPECT_TRUE(service.waitForFinished(10000));
}

class SapWireTest : public SapTest
{
protected:
    // Posts a fixture envelope with curl and answers the HTTP status and body.
    QByteArray Post(const QString &fixture, const QString &operation, int *status)
    {
        // -w appends a line break and the HTTP status after the body, and -s keeps progress output
        // away. --data-binary sends the fixture bytes unchanged, and --max-time 20 ends curl
        // before the 30 s wait runs out.
        QProcess curl;
        curl.start(QStringLiteral("curl"),
                   {QStringLiteral("-s"), QStringLiteral("-w"), QStringLiteral("\n%{http_code}"),
                    QStringLiteral("--max-time"), QStringLiteral("20"),
                    QStringLiteral("-H"), QStringLiteral("Content-Type: text/xml; charset=utf-8"),
                    QStringLiteral("-H"), QStringLiteral("SOAPAction: \"urn:SapInterfaceIntf-ISapInterface#%1\"").arg(operation),
                    QStringLiteral("--data-binary"), QStringLiteral("@") + QStringLiteral(SAP_FIXTURES) + QLatin1Char('/') + fixture,
                    Sim().Endpoint()});
        EXPECT_TRUE(curl.waitForFinished(30000));
        QByteArray output = curl.readAllStandardOutput();
        // The last line break is the one -w added, so the status follows it and the body precedes
        // it, even when the body has line breaks of its own.
        const qsizetype lastLine = output.lastIndexOf('\n');
        *status = output.mid(lastLine + 1).toInt();
        return output.left(lastLine);
    }

    static QString Field(const QByteArray &body, const QString &name)
    {
        // Takes the text of the first element with that name; an absent element, or one holding
        // child elements, gives an empty string.
        const QRegularExpression pattern(QStringLiteral("<%1[^>]*>([^<]*)</%1>").arg(name));
        return pattern.match(QString::fromUtf8(body)).captured(1);
    }
};

TEST_F(SapWireTest, HandWrittenMultiReferenceRequestGetsTheOperation)
{
    int status = 0;
    const QByteArray body = Post(QStringLiteral("RequestOrderOperation.xml"), QStringLiteral("RequestOrderOperation"), &status);
    ASSERT_EQ(status, 200) << body.toStdString();
    EXPECT_TRUE(body.contains("RequestOrderOperationResponse")) << body.toStdString();
    EXPECT_TRUE(body.contains("urn:SapInterfaceIntf-ISapInterface"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("<return xsi:type=\"\\w+:TRequestOrderOperationResponse\""))
                    .match(QString::fromUtf8(body)).hasMatch()) << body.toStdString();
    EXPECT_EQ(Field(body, QStringLiteral("o_ResponseType")), QStringLiteral("S"));
    EXPECT_EQ(Field(body, QStringLiteral("o_MaterialID")), QStringLiteral("A123456B"));
    EXPECT_EQ(Field(body, QStringLiteral("o_OpnDuration")), QStringLiteral("2.5"));
    // The attachment comes back base64 encoded and has to equal the sample program file byte for
    // byte.
    const QByteArray program = QByteArray::fromBase64(Field(body, QStringLiteral("o_BinAttachment")).toLatin1());
    EXPECT_EQ(program, ReadAll(QStringLiteral(SAP_SAMPLE_DATA "/files/123456_0020_7_03.DNC")));

    // The simulator's record of the request shows how it read the envelope.
    const auto record = Sim().LastRecord(QStringLiteral("RequestOrderOperation"));
    EXPECT_EQ(record.value(QStringLiteral("i_System")), QStringLiteral("PROD"));
    EXPECT_EQ(record.value(QStringLiteral("i_OrderNo")), QStringLiteral("1000001"));
    EXPECT_EQ(record.value(QStringLiteral("i_OpNo")), QStringLiteral("0020"));
}

TEST_F(SapWireTest, HandWrittenInlineAlertIsRecordedAndAnswered)
{
    int status = 0;
    const QByteArray body = Post(QStringLiteral("Alert.xml"), QStringLiteral("Alert"), &status);
    ASSERT_EQ(status, 200) << body.toStdString();
    EXPECT_TRUE(body.contains("AlertResponse"));
    EXPECT_EQ(Field(body, QStringLiteral("o_ResponseType")), QStringLiteral("S"));
    const auto record = Sim().LastRecord(QStringLiteral("Alert"));
    EXPECT_EQ(record.value(QStringLiteral("i_AlertCategory")), QStringLiteral("PI_MSG_ALERT"));
    // The recorded message keeps its å, so UTF-8 text survives the request.
    EXPECT_EQ(record.value(QStringLiteral("i_AlertMessage")), QStringLiteral("Spindel stoppet på maskin 1468"));
}

TEST_F(SapWireTest, InjectedFaultIsASoapFaultOnTheWire)
{
    // A line of the form operation=fault:text makes the simulator answer that operation with HTTP
    // 500 and the text as faultstring.
    Sim().SetFaults(QStringLiteral("Alert=fault:SAP nede"));
    int status = 0;
    const QByteArray body = Post(QStringLiteral("Alert.xml"), QStringLiteral("Alert"), &status);
    EXPECT_EQ(status, 500);
    EXPECT_TRUE(body.contains("Fault")) << body.toStdString();
    EXPECT_EQ(Field(body, QStringLiteral("faultstring")), QStringLiteral("SAP nede"));
}

TEST_F(SapWireTest, HandWrittenMultiReferenceAnswerIsRead)
{
    // A file under replies/ plus a line operation=reply:file makes the simulator send that file as
    // its answer.
    Sim().WriteDataFile(QStringLiteral("replies/master.xml"),
                        ReadAll(QStringLiteral(SAP_FIXTURES "/RequestMasterDocumentResponse.xml")));
    Sim().SetFaults(QStringLiteral("RequestMasterDocument=reply:master.xml"));
    TSAPDataModul module;
    module.ReadSapSettings();
    DocumentRequest request;
    request.DocumentNumber = QStringLiteral("DOC-9");
    QString type;
    QString message;
    FilRetur result;
    module.FetchDocument(request, type, message, result);
    EXPECT_EQ(type, QStringLiteral("W"));
    EXPECT_EQ(message, QStringLiteral("Dokument hentet;ikke frigitt"));
    EXPECT_EQ(result.Files[0].Content, QByteArray("N10 G0 X0\r\nN20 M30\r\n"));
    EXPECT_EQ(result.Files[0].Description, QStringLiteral("Program med æøå"));
    EXPECT_EQ(result.Files[0].Version, QStringLiteral("02"));
    // Besides the file, the result takes the attachment name, program and machine from the answer,
    // and the document number from the request.
    EXPECT_EQ(result.AttachmentName, QStringLiteral("9_0010_1468_02.DNC"));
    EXPECT_EQ(result.DocumentNumber, QStringLiteral("DOC-9"));
    EXPECT_EQ(result.ProgramID, QStringLiteral("P9"));
    EXPECT_EQ(result.Machine, QStringLiteral("1468"));
}

// Answers that are well-formed SOAP but not what the contract promises become "E"
// answers; an answer without its result record is told apart (step 2).
TEST_F(SapWireTest, AnswersOutsideTheContractBecomeErrors)
{
    const QByteArray envelopeStart =
        "<?xml version=\"1.0\"?><SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
        "xmlns:a=\"urn:SapInterfaceIntf-ISapInterface\" xmlns:t=\"urn:SapInterfaceIntf\"><SOAP-ENV:Body>";
    const QByteArray envelopeEnd = "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
    // Only the missing result record has a fixed step number, 2. A reference to an element that
    // does not exist, and 20000 nested elements, only have to be reported as some proxy exception.
    const struct { const char *name; QByteArray body; const char *prefix; } cases[] = {
        {"no result", "<a:RequestOrderOperationResponse/>", "Proxy Exception ROO 2: "},
        {"dangling reference", "<a:RequestOrderOperationResponse><return href=\"#9\"/></a:RequestOrderOperationResponse>",
         "Proxy Exception ROO "},
        {"deep nesting", QByteArray("<a:RequestOrderOperationResponse><return>") + QByteArray("<x>").repeated(20000)
                             + QByteArray("</x>").repeated(20000) + "</return></a:RequestOrderOperationResponse>",
         "Proxy Exception ROO "},
    };
    TSAPDataModul module;
    module.ReadSapSettings();
    // Each case overwrites the same reply file and fault line, so one module serves all three.
    for (const auto &c : cases) {
        Sim().WriteDataFile(QStringLiteral("replies/odd.xml"), envelopeStart + c.body + envelopeEnd);
        Sim().SetFaults(QStringLiteral("RequestOrderOperation=reply:odd.xml"));
        DocumentRequest request;
        request.OrderNo = QStringLiteral("1000001");
        request.OpNo = QStringLiteral("0020");
        QString type;
        QString message;
        FilRetur result;
        module.FetchDocument(request, type, message, result);
        EXPECT_EQ(type, QStringLiteral("E")) << c.name << ": " << message.toStdString();
        EXPECT_TRUE(message.startsWith(QString::fromUtf8(c.prefix))) << c.name << ": " << message.toStdString();
        // Nothing of an odd answer reaches the result.
        EXPECT_TRUE(result.MaterialID.isEmpty()) << c.name;
    }
}

// Records the envelopes the client sends.
class RecordingHooks : public SoapMessageHooks
{
public:
    void SetWsdlLocation(const QString &) override {}
    void RequestHook(const QString &operation, const QByteArray &xml) override
    {
        // Operation and request are appended together, so index i of both lists belongs to the
        // same call. Responses grow only when an answer arrives.
        operations << operation;
        requests << xml;
    }
    void ResponseHook(const QString &, const QByteArray &xml) override { responses << xml; }

    QStringList operations;
    QList<QByteArray> requests;
    QList<QByteArray> responses;
};

TEST_F(SapWireTest, ClientEnvelopeFollowsTheContract)
{
    RecordingHooks hooks;
    SapClient client(&hooks, ReadSoapTimeouts());
    // An empty endpoint falls back to the default built from [SAP] Host, which the fixture points
    // at the simulator, as the next check confirms.
    ASSERT_TRUE(client.OpenSapService(false, QString()));
    EXPECT_EQ(client.Endpoint(), Sim().Endpoint());
    // What each operation sends: its element in the interface namespace, the part
    // Value typed with the record's name in the record namespace.
    const struct { const char *operation, *record; } operations[] = {
        {"RequestOrder", "TRequestOrderRequest"},
        {"RequestOrderOperation", "TRequestOrderOperationRequest"},
        {"RegisterMasterDocument", "TRegisterMasterDocumentRequest"},
        {"RequestMasterDocument", "TRequestMasterDocumentRequest"},
        {"ConfirmOperation", "TConfirmOperationRequest"},
        {"Alert", "TAlertRequest"},
        {"SetOperationStatus", "TSetOperationStatusRequest"},
    };
    ns1__TRequestOrderRequest order;
    ns1__TRequestOrderOperationRequest operation;
    ns1__TRegisterMasterDocumentRequest registration;
    ns1__TRequestMasterDocumentRequest document;
    ns1__TConfirmOperationRequest confirmation;
    ns1__TAlertRequest alert;
    ns1__TSetOperationStatusRequest status;
    // Apart from these two numbers, the request records stay at their defaults.
    order.i_USCOREOrderNo = "1000001";
    document.i_USCOREDocumentNumber = "DOC-1001";
    // The calls go in the order of the table, so hook entry i belongs to operations[i].
    EXPECT_NE(client.RequestOrder(&order), nullptr) << client.ErrorText().toStdString();
    EXPECT_NE(client.RequestOrderOperation(&operation), nullptr) << client.ErrorText().toStdString();
    EXPECT_NE(client.RegisterMasterDocument(&registration), nullptr) << client.ErrorText().toStdString();
    EXPECT_NE(client.RequestMasterDocument(&document), nullptr) << client.ErrorText().toStdString();
    EXPECT_NE(client.ConfirmOperation(&confirmation), nullptr) << client.ErrorText().toStdString();
    EXPECT_NE(client.Alert(&alert), nullptr) << client.ErrorText().toStdString();
    EXPECT_NE(client.SetOperationStatus(&status), nullptr) << client.ErrorText().toStdString();
    // Seven requests and seven responses: every call reached the simulator and was answered.
    ASSERT_EQ(hooks.requests.size(), 7);
    ASSERT_EQ(hooks.responses.size(), 7);
    for (int i = 0; i < 7; ++i) {
        const QString xml = QString::fromUtf8(hooks.requests.at(i));
        const QString name = QString::fromUtf8(operations[i].operation);
        EXPECT_EQ(hooks.operations.at(i), name);
        EXPECT_TRUE(xml.contains(QStringLiteral("xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\""))) << xml.toStdString();
        EXPECT_TRUE(xml.contains(QStringLiteral("encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"")));
        EXPECT_TRUE(xml.contains(QStringLiteral("<isap:") + name + QLatin1Char('>')));
        EXPECT_TRUE(xml.contains(QStringLiteral("xmlns:isap=\"urn:SapInterfaceIntf-ISapInterface\"")));
        EXPECT_TRUE(xml.contains(QStringLiteral("xmlns:ns1=\"urn:SapInterfaceIntf\"")));
        EXPECT_TRUE(xml.contains(QStringLiteral("<Value xsi:type=\"ns1:") + QString::fromUtf8(operations[i].record) + QLatin1Char('"')))
            << xml.toStdString();
        EXPECT_TRUE(xml.contains(QStringLiteral("<i_System xsi:type=\"xsd:string\"")));
        EXPECT_TRUE(QString::fromUtf8(hooks.responses.at(i)).contains(name + QStringLiteral("Response"))) << name.toStdString();
    }
    // Index 4 is ConfirmOperation and index 2 is RegisterMasterDocument; their date, time and
    // attachment fields carry their own XML types.
    const QString confirm = QString::fromUtf8(hooks.requests.at(4));
    EXPECT_TRUE(confirm.contains(QStringLiteral("<i_CurrentDate xsi:type=\"xsd:date\"")));
    EXPECT_TRUE(confirm.contains(QStringLiteral("<i_CurrentTime xsi:type=\"xsd:time\"")));
    EXPECT_TRUE(QString::fromUtf8(hooks.requests.at(2)).contains(QStringLiteral("<i_Attachment xsi:type=\"xsd:base64Binary\"")));
}

TEST(SapSimCommandLine, RefusesIncompleteOrUnknownOptions)
{
    // The cases are: no options, only one of --port and --data, a non-numeric port, an unknown
    // option, and --data without a value. Each is expected to end with exit code 2 and a message
    // pointing at --help.
    const QStringList cases[] = {
        {},
        {QStringLiteral("--port"), QStringLiteral("0")},
        {QStringLiteral("--data"), QStringLiteral("/tmp")},
        {QStringLiteral("--port"), QStringLiteral("x"), QStringLiteral("--data"), QStringLiteral("/tmp")},
        {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"), QStringLiteral("/tmp"), QStringLiteral("--what"), QStringLiteral("1")},
        {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data")},
    };
    for (const QStringList &arguments : cases) {
        QProcess sim;
        sim.start(QStringLiteral(SAPSIM_PATH), arguments);
        // The process is expected to exit on its own rather than start listening.
        ASSERT_TRUE(sim.waitForFinished(10000)) << arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(sim.exitCode(), 2) << arguments.join(QLatin1Char(' ')).toStdString();
        const QByteArray error = sim.readAllStandardError();
        EXPECT_TRUE(error.startsWith("sapsim: ") && error.contains("Try 'sapsim --help'")) << error.toStdString();
    }
}

TEST_F(SapWireTest, UnreachableServiceFailsWithoutAnAnswer)
{
    RecordingHooks hooks;
    SapClient client(&hooks, ReadSoapTimeouts());
    // A port nobody listens on: connection refused at once.
    ASSERT_TRUE(client.OpenSapService(false, QStringLiteral("http://127.0.0.1:1/scripts/sapintf04.dll/soap/ISapInterface")));
    ns1__TAlertRequest alert;
    EXPECT_EQ(client.Alert(&alert), nullptr);
    EXPECT_FALSE(client.ErrorText().isEmpty());
    EXPECT_EQ(hooks.requests.size(), 1) << "the request hook runs before sending";
    EXPECT_TRUE(hooks.responses.isEmpty());
}

TEST_F(SapWireTest, WsdlWithoutAddressFailsTheCall)
{
    const QString wsdl = Folder() + QStringLiteral("/bad.wsdl");
    WriteFile(wsdl, "<definitions/>");
    SapClient client(nullptr, ReadSoapTimeouts());
    // Opening reports the missing address, and a later call still fails, with an error text naming
    // the WSDL file.
    EXPECT_FALSE(client.OpenSapService(true, wsdl));
    ns1__TAlertRequest alert;
    EXPECT_EQ(client.Alert(&alert), nullptr);
    EXPECT_TRUE(client.ErrorText().contains(QStringLiteral("bad.wsdl"))) << client.ErrorText().toStdString();
}

} // namespace
} // namespace zelt::test
