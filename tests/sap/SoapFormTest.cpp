// The SOAP analysis window: its hooks, its log files and its two pages.

#include "SapTestSupport.h"

#include "FakeClock.h"
#include "SOAP.h"
#include "SapModul.h"
#include "TempKat.h"
#include "ScriptedOperator.h"

#include <QDir>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTimer>

namespace zelt::test {
namespace {

// Turns logging on, so each call through a hooked module writes its log files into the temporary
// folder.
class SoapFormTest : public SapTest
{
protected:
    void SetUp() override
    {
        SapTest::SetUp();
        SetSetting(QStringLiteral("Program"), QStringLiteral("Logging"), QStringLiteral("True"));
    }

    QStringList LogFiles() const
    {
        // Sorted by name; the hyphen in the pattern matches the numbered call logs but not
        // SOAPRequest.xml or SOAPResponse.xml.
        return QDir(TempFolderPath()).entryList({QStringLiteral("*-Re*.xml")}, QDir::Files, QDir::Name);
    }

    // Sends one alert through a module that reports its calls to the window; the
    // response type of the answer.
    static QString SendAlert(TSOAPForm &form, const QString &text)
    {
        TSAPDataModul module;
        // The hooks are set before the call so the window sees both its request and its answer.
        module.SetSoapHooks(&form);
        module.ReadSapSettings();
        QString type;
        QString message;
        module.SendAlert(text, type, message);
        return type;
    }

    // What the window's pages held while it was shown.
    struct Shown
    {
        QString request;
        QString response;
        QString activePage;
    };

    // Opens the window, reads its pages while it is shown and closes it.
    static Shown ShowAndRead(TSOAPForm &form)
    {
        Shown shown;
        // Fires from the event loop that runs while ShowSoapMessages has the window open; reject
        // closes it so the call returns. The captured references stay valid because the call does
        // not return before then.
        QTimer::singleShot(0, &form, [&] {
            shown.request = form.findChild<QPlainTextEdit *>(QStringLiteral("RequestView"))->toPlainText();
            shown.response = form.findChild<QPlainTextEdit *>(QStringLiteral("ResponseView"))->toPlainText();
            // The window's only tab widget; its current tab text names the page shown.
            auto *pages = form.findChild<QTabWidget *>();
            shown.activePage = pages->tabText(pages->currentIndex());
            form.reject();
        });
        form.ShowSoapMessages();
        return shown;
    }
};

TEST_F(SoapFormTest, CallWithLoggingWritesAPairOfFiles)
{
    // The fixed time yields the file name prefix year-month-day-hour-minute-second, followed by
    // the call number 1.
    FakeClock clock(QDateTime(QDate(2026, 3, 2), QTime(9, 5, 7)));
    TSOAPForm form;
    TSAPDataModul module;
    module.SetSoapHooks(&form);
    module.ReadSapSettings();
    QString type;
    QString message;
    module.SendAlert(QStringLiteral("første"), type, message);
    ASSERT_EQ(type, QStringLiteral("S"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("SOAP-meldingsanalyse, metode Alert ()"));
    EXPECT_EQ(form.CallCounter(), 1);
    EXPECT_EQ(LogFiles(), QStringList({QStringLiteral("2026-03-02-09-05-07-1-Request.xml"),
                                       QStringLiteral("2026-03-02-09-05-07-1-Response.xml")}));
    const QByteArray request = ReadAll(TempFolderPath() + QStringLiteral("2026-03-02-09-05-07-1-Request.xml"));
    EXPECT_EQ(request, form.LastRequest());
    EXPECT_TRUE(request.contains("<isap:Alert>"));
    EXPECT_TRUE(QString::fromUtf8(request).contains(QStringLiteral("første")));
    const QByteArray response = ReadAll(TempFolderPath() + QStringLiteral("2026-03-02-09-05-07-1-Response.xml"));
    EXPECT_EQ(response, form.LastResponse());
    // The response log holds only the XML body, without the HTTP header.
    EXPECT_TRUE(response.startsWith("<?xml")) << "the body without the HTTP header";
    EXPECT_TRUE(response.contains("AlertResponse"));

    // Advancing 2000 ms moves the seconds from 07 to 09, and the second call takes number 2.
    clock.Advance(2000);
    OrderRouting routing;
    module.RequestOrderRouting(QString(), QStringLiteral("1000001"), type, message, routing);
    EXPECT_EQ(form.CallCounter(), 2);
    EXPECT_TRUE(LogFiles().contains(QStringLiteral("2026-03-02-09-05-09-2-Request.xml")));
    EXPECT_TRUE(LogFiles().contains(QStringLiteral("2026-03-02-09-05-09-2-Response.xml")));
    EXPECT_TRUE(form.windowTitle().endsWith(QStringLiteral("RequestOrder ()")));
}

TEST_F(SoapFormTest, CallWithoutAnswerLeavesOnlyTheRequest)
{
    FakeClock clock;
    TSOAPForm form;
    // The simulated service sends no answer to Alert, so only the request is logged.
    Sim().SetFaults(QStringLiteral("Alert=drop"));
    const QString type = SendAlert(form, QStringLiteral("tapt"));
    EXPECT_EQ(type, QStringLiteral("E"));
    const QStringList files = LogFiles();
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files.first().endsWith(QStringLiteral("-1-Request.xml")));

    ScriptedOperator op;
    const auto [request, response, page] = ShowAndRead(form);
    EXPECT_TRUE(request.contains(QStringLiteral("tapt")));
    // With no answer, the response page is empty and the window opens on the request page without
    // a message box.
    EXPECT_EQ(response, QString());
    EXPECT_EQ(page, QStringLiteral("Request"));
    EXPECT_EQ(op.Count(), 0);
    // Showing the window writes the last request to SOAPRequest.xml; with no answer, no
    // SOAPResponse.xml is written.
    EXPECT_EQ(ReadAll(TempFolderPath() + QStringLiteral("SOAPRequest.xml")), form.LastRequest());
    EXPECT_FALSE(QFile::exists(TempFolderPath() + QStringLiteral("SOAPResponse.xml")));
}

TEST_F(SoapFormTest, MalformedAnswerIsKeptForTheOperator)
{
    TSOAPForm form;
    Sim().SetFaults(QStringLiteral("Alert=malformed"));
    const QString type = SendAlert(form, QStringLiteral("x"));
    EXPECT_EQ(type, QStringLiteral("E"));
    // The unparsable answer is kept verbatim for the window.
    EXPECT_TRUE(form.LastResponse().contains("<broken")) << form.LastResponse().toStdString();

    const auto [request, response, page] = ShowAndRead(form);
    EXPECT_TRUE(response.contains(QStringLiteral("<broken")));
    EXPECT_EQ(ReadAll(TempFolderPath() + QStringLiteral("SOAPResponse.xml")), form.LastResponse());
}

TEST_F(SoapFormTest, NothingToShowBeforeTheFirstCall)
{
    TSOAPForm form;
    form.SetWsdlLocation(QStringLiteral("/srv/ISapInterface.wsdl"));
    ScriptedOperator op;
    // Before any call, a message box replaces the window, captioned with the WSDL location.
    form.ShowSoapMessages();
    ASSERT_EQ(op.Count(), 1);
    EXPECT_EQ(op.Last().text, QStringLiteral("Ingen SOAP-melding har blitt generert"));
    EXPECT_EQ(op.Last().caption, QStringLiteral("/srv/ISapInterface.wsdl"));
    EXPECT_EQ(op.Last().style & MbIconMask, MbIconInformation);
    EXPECT_FALSE(form.isVisible());
}

TEST_F(SoapFormTest, WithoutLoggingNothingIsWritten)
{
    SetSetting(QStringLiteral("Program"), QStringLiteral("Logging"), QStringLiteral("False"));
    TSOAPForm form;
    const QString type = SendAlert(form, QStringLiteral("x"));
    EXPECT_EQ(type, QStringLiteral("S"));
    EXPECT_TRUE(LogFiles().isEmpty());
    // Without logging no files are written and the counter stays 0, yet the last request and
    // answer are still kept for the window.
    EXPECT_EQ(form.CallCounter(), 0);
    EXPECT_FALSE(form.LastRequest().isEmpty());
    EXPECT_FALSE(form.LastResponse().isEmpty());
}

TEST_F(SoapFormTest, UnwritableTemporaryFolderDoesNotStopTheCall)
{
    // The folder does not exist, so the log files cannot be written; the call still succeeds and
    // is counted.
    SetTempFolder(Folder() + QStringLiteral("/no/such/folder/"));
    TSOAPForm form;
    const QString type = SendAlert(form, QStringLiteral("x"));
    EXPECT_EQ(type, QStringLiteral("S"));
    EXPECT_EQ(form.CallCounter(), 1);
    const auto [request, response, page] = ShowAndRead(form);
    EXPECT_FALSE(request.isEmpty());
}

} // namespace
} // namespace zelt::test
