/*
 * Keeps the last SOAP request and response, which the hooks receive around each call, and shows
 * them in a read-only two-tab dialog. When Logging is set under [Program], each request advances a
 * counter and a timestamp and writes the XML to the temp folder under a name built from both. The
 * response is written under the same name with its own ending. ShowSoapMessages copies the last
 * pair to fixed file names and displays them modally.
 */
#include "SOAP.h"

#include "Clock.h"
#include "Operator.h"
#include "TempKat.h"
#include "Util.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QVBoxLayout>

namespace zelt {

namespace {

QPlainTextEdit *NewPage(QTabWidget *pages, const QString &name)
{
    auto *view = new QPlainTextEdit(pages);
    view->setObjectName(name + QStringLiteral("View"));
    view->setReadOnly(true);
    view->setLineWrapMode(QPlainTextEdit::NoWrap);
    pages->addTab(view, name);
    return view;
}

// Log and display files are a help for the operator; a file that cannot be written
// must not stop a call or the window, so failures are ignored here on purpose.
void WriteIgnoringFailure(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

} // namespace

// The logging switch is read once, at construction. The call time starts at construction and is
// renewed only for a request that is logged.
TSOAPForm::TSOAPForm(QWidget *parent)
    : QDialog(parent)
    , m_callTime(AppClock().Now())
    , m_logging(ReadIniBool(QStringLiteral("Program"), QStringLiteral("Logging"), false))
{
    setObjectName(QStringLiteral("SOAPForm"));
    setWindowTitle(QStringLiteral("SOAP-meldingsanalyse"));
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl"));
    m_requestView = NewPage(m_pages, QStringLiteral("Request"));
    m_responseView = NewPage(m_pages, QStringLiteral("Response"));
    m_pages->setCurrentIndex(0);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pages);
    resize(800, 600);
}

void TSOAPForm::SetWsdlLocation(const QString &location)
{
    m_wsdlLocation = location;
}

// The counter is 3 and the ending "-Request.xml" give <temp>yyyy-MM-dd-HH-mm-ss-3-Request.xml. The
// response hook does not change the counter or the time, so a response file shares the name of its
// request.
QString TSOAPForm::LogFileName(const QString &ending) const
{
    return TempFolder() + m_callTime.toString(QStringLiteral("yyyy-MM-dd-HH-mm-ss"))
        + QLatin1Char('-') + QString::number(m_callCounter) + ending;
}

void TSOAPForm::WriteLogFile(const QString &ending, const QByteArray &xml) const
{
    WriteIgnoringFailure(LogFileName(ending), xml);
}

void TSOAPForm::RequestHook(const QString &operation, const QByteArray &xml)
{
    setWindowTitle(QStringLiteral("SOAP-meldingsanalyse, metode ") + operation + QStringLiteral(" (")
                   + m_wsdlLocation + QLatin1Char(')'));
    m_lastRequest = xml;
    m_hasRequest = true;
    // The previous response is dropped so that it is never shown beside a newer request.
    m_lastResponse.clear();
    m_hasResponse = false;
    if (!m_logging)
        return;
    ++m_callCounter;
    m_callTime = AppClock().Now();
    WriteLogFile(QStringLiteral("-Request.xml"), xml);
}

void TSOAPForm::ResponseHook(const QString &, const QByteArray &xml)
{
    m_lastResponse = xml;
    m_hasResponse = true;
    if (m_logging)
        WriteLogFile(QStringLiteral("-Response.xml"), xml);
}

void TSOAPForm::ShowSoapMessages()
{
    // Before the first request there is nothing to show, so only a notice appears and the dialog
    // does not open.
    if (!m_hasRequest) {
        AskOperator(m_wsdlLocation, QStringLiteral("Ingen SOAP-melding har blitt generert"),
                    MbOk | MbIconInformation);
        return;
    }
    WriteIgnoringFailure(TempFolder() + QStringLiteral("SOAPRequest.xml"), m_lastRequest);
    m_requestView->setPlainText(QString::fromUtf8(m_lastRequest));
    if (m_hasResponse) {
        WriteIgnoringFailure(TempFolder() + QStringLiteral("SOAPResponse.xml"), m_lastResponse);
        m_responseView->setPlainText(QString::fromUtf8(m_lastResponse));
    } else {
        // A request that has no response yet is shown with an empty response page.
        m_responseView->clear();
    }
    exec();
}

} // namespace zelt
