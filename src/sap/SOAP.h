#pragma once
// SOAP: the SOAP message window TSOAPForm, which also logs the messages.
#include "ISapInterface1.h"

#include <QDateTime>
#include <QDialog>

class QPlainTextEdit;
class QTabWidget;

namespace zelt {

// The SOAP message analysis window: keeps the last request and answer of the SAP
// service for the operator and, with [Program] Logging on, writes every message to a
// numbered file in the temporary folder.
class TSOAPForm : public QDialog, public SoapMessageHooks
{
    Q_OBJECT

public:
    explicit TSOAPForm(QWidget *parent = nullptr);

    void SetWsdlLocation(const QString &location) override;
    void RequestHook(const QString &operation, const QByteArray &xml) override;
    void ResponseHook(const QString &operation, const QByteArray &xml) override;

    // Opens the window modally with the last request and answer.
    void ShowSoapMessages();

    QByteArray LastRequest() const { return m_lastRequest; }
    QByteArray LastResponse() const { return m_lastResponse; }
    QString WsdlLocation() const { return m_wsdlLocation; }
    int CallCounter() const { return m_callCounter; }

    // The log file of the current call with the given ending ("-Request.xml").
    QString LogFileName(const QString &ending) const;

private:
    void WriteLogFile(const QString &ending, const QByteArray &xml) const;

    QTabWidget *m_pages = nullptr;
    QPlainTextEdit *m_requestView = nullptr;
    QPlainTextEdit *m_responseView = nullptr;
    QByteArray m_lastRequest;
    QByteArray m_lastResponse;
    bool m_hasRequest = false;
    bool m_hasResponse = false;
    QString m_wsdlLocation;
    int m_callCounter = 0;
    QDateTime m_callTime;
    bool m_logging = false;
};

} // namespace zelt
