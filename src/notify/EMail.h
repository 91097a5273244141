#pragma once
// EMail: alarms by SMTP mail (TMailModul).
#include <QObject>
#include <QString>
#include <QStringList>

namespace zelt {

// The SMTP server an alarm mail goes to.
struct SmtpServer
{
    QString host;
    int port = 25;
    int timeoutMs = 30000;
};

// The fixed body of an alarm mail.
QStringList AlarmMailBody();

// The outcome of one mail: empty error text on success.
struct MailResult
{
    bool ok = false;
    QString error;
};

// A header value on one line: line breaks in it would start headers of their own.
QString SingleLine(const QString &text);

// A subject as a header value: plain when it is ASCII, else an RFC 2047 encoded word.
QByteArray EncodeSubject(const QString &subject);

// Sends e-mail through an SMTP server as a MIME message; one connection per mail.
class TMailModul : public QObject
{
    Q_OBJECT

public:
    explicit TMailModul(QObject *parent = nullptr);

    // The port ([Program] SmtpPort, 25) and time-out ([Program] AlarmTidsavbruddMs) of
    // the settings with the given host.
    static SmtpServer ServerFromSettings(const QString &host);

    // An empty sender is replaced by the recipient. The mail goes without SMTP login: the
    // only login name there is (the recipient's local part) has no password, and offering
    // it to a relay that advertises authentication would make the relay refuse the mail.
    MailResult SendSmtpMail(const SmtpServer &server, const QString &recipient, const QString &sender,
                            const QString &senderName, const QString &subject, const QStringList &body);
};

} // namespace zelt
