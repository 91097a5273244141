#pragma once
// Netcom: alarms by SMS through the operator's HTTP gateway.
#include <QByteArray>
#include <QString>

namespace zelt {

// Where the SMS operator's gateway answers, and how long a request may take.
struct SmsGateway
{
    QString host;
    int port = 8080;
    int timeoutMs = 30000;
};

// The gateway from the settings: [Program] SmsVertsmaskin, SmsPort (8080) and
// AlarmTidsavbruddMs (30000).
SmsGateway SmsGatewayFromSettings();

// The message text as the gateway expects it: a blank becomes "+", digits and ASCII
// letters stay, every other byte of the text in code page 1252 becomes "%" and two
// upper-case hexadecimal digits.
QByteArray EncodeSmsText(const QString &text);

// "http://host:port/sms/send?number=<number>&message=<encoded text>". The number goes
// in as typed in the settings, except that characters which would end or extend the
// query (blank, "&", "#", "%" and the like) are escaped.
QByteArray SmsUrl(const SmsGateway &gateway, const QString &number, const QString &text);

// The outcome of one request to the gateway: its body, or the error's message text.
struct SmsResult
{
    bool ok = false;
    QString text;
};

// Sends one SMS by HTTP GET with basic authentication; never raises. The password is
// only handed to the HTTP library; it appears in no URL, log or message.
SmsResult SendSmsRequest(const SmsGateway &gateway, const QString &user, const QString &password,
                         const QString &number, const QString &text);

// The response body, or the error text, through the gateway of the settings.
QString SendSms(const QString &user, const QString &password, const QString &number, const QString &text);

} // namespace zelt
