/*
 * Sends SMS alarms as an HTTP GET to a gateway read from the settings. SmsUrl builds the request
 * from the host, port, number and message, escaping the number lightly and the message fully as
 * the bytes EncodeCp1252 gives. SendSmsRequest performs it with basic authentication and turns
 * transport errors and HTTP statuses of 400 and up into failures. SendSms is the same call reduced
 * to its reply or error text.
 */
#include "Netcom.h"

#include "Cp1252.h"
#include "CurlGlobal.h"
#include "Util.h"

#include <curl/curl.h>

#include <memory>

namespace zelt {

namespace {

bool IsPlainAlphanumeric(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

QByteArray PercentByte(unsigned char c)
{
    // High nibble then low nibble, so byte 0x21 gives "%21".
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out("%");
    out.append(hex[c >> 4]);
    out.append(hex[c & 0x0F]);
    return out;
}

// The number is not re-encoded as the message is, but a character that would change
// the shape of the request (a second parameter, a fragment) must not pass unescaped.
QByteArray NumberParameter(const QString &number)
{
    QByteArray out;
    for (const char c : number.toUtf8()) {
        const auto byte = static_cast<unsigned char>(c);
        // Spaces, control bytes, non-ASCII bytes and the listed URL delimiters are escaped. "+47
        // 12" becomes "+47%2012"; the plus and the digits pass unchanged.
        if (byte <= 0x20 || byte >= 0x7F || c == '&' || c == '#' || c == '%' || c == '?' || c == '=')
            out.append(PercentByte(byte));
        else
            out.append(c);
    }
    return out;
}

size_t AppendBody(char *data, size_t size, size_t count, void *target)
{
    // Collects the reply body. Returning the full byte count tells libcurl that all data was
    // taken; a smaller value would abort the transfer.
    static_cast<QByteArray *>(target)->append(data, qsizetype(size * count));
    return size * count;
}

struct CurlDeleter
{
    void operator()(CURL *handle) const { curl_easy_cleanup(handle); }
};

} // namespace

SmsGateway SmsGatewayFromSettings()
{
    SmsGateway gateway;
    gateway.host = ReadIniString(QStringLiteral("Program"), QStringLiteral("SmsVertsmaskin"), QString()).trimmed();
    gateway.port = ReadIniInt(QStringLiteral("Program"), QStringLiteral("SmsPort"), 8080);
    gateway.timeoutMs = ReadIniInt(QStringLiteral("Program"), QStringLiteral("AlarmTidsavbruddMs"), 30000);
    return gateway;
}

QByteArray EncodeSmsText(const QString &text)
{
    QByteArray out;
    for (const char c : EncodeCp1252(text)) {
        const auto byte = static_cast<unsigned char>(c);
        // Space becomes '+', letters and digits stay, and every other byte is percent-escaped, so
        // "Stopp M3!" gives "Stopp+M3%21".
        if (c == ' ')
            out.append('+');
        else if (IsPlainAlphanumeric(byte))
            out.append(c);
        else
            out.append(PercentByte(byte));
    }
    return out;
}

QByteArray SmsUrl(const SmsGateway &gateway, const QString &number, const QString &text)
{
    return "http://" + gateway.host.toUtf8() + ':' + QByteArray::number(gateway.port) + "/sms/send?number="
           + NumberParameter(number) + "&message=" + EncodeSmsText(text);
}

SmsResult SendSmsRequest(const SmsGateway &gateway, const QString &user, const QString &password,
                         const QString &number, const QString &text)
{
    // A missing host fails before libcurl is started.
    if (gateway.host.isEmpty())
        return {false, QStringLiteral("Ingen SMS-vertsmaskin er satt ([Program] SmsVertsmaskin)")};
    EnsureCurlInitialised();
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl)
        return {false, QStringLiteral("HTTP client could not be started")};
    const QByteArray url = SmsUrl(gateway, number, text);
    const QByteArray userBytes = user.toUtf8();
    const QByteArray passwordBytes = password.toUtf8();
    QByteArray body;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.constData());
    curl_easy_setopt(curl.get(), CURLOPT_HTTPGET, 1L);
    // Credentials go as HTTP basic authentication, not in the URL.
    curl_easy_setopt(curl.get(), CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC));
    curl_easy_setopt(curl.get(), CURLOPT_USERNAME, userBytes.constData());
    curl_easy_setopt(curl.get(), CURLOPT_PASSWORD, passwordBytes.constData());
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, AppendBody);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, long(gateway.timeoutMs));
    curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT_MS, long(gateway.timeoutMs));
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    // Only plain HTTP is allowed for this transfer.
    curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http");
    const CURLcode code = curl_easy_perform(curl.get());
    if (code != CURLE_OK)
        return {false, errorBuffer[0] ? QString::fromUtf8(errorBuffer) : QString::fromUtf8(curl_easy_strerror(code))};
    long status = 0;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    // A reply that arrives with an error status counts as a failure, and its trimmed body goes
    // into the text.
    if (status >= 400)
        return {false, QStringLiteral("HTTP %1: %2").arg(status).arg(QString::fromUtf8(body).trimmed())};
    // On success the gateway's own reply is returned, and SendAlarm shows it to the operator.
    return {true, QString::fromUtf8(body)};
}

QString SendSms(const QString &user, const QString &password, const QString &number, const QString &text)
{
    // Only the text is returned; the ok flag is dropped.
    return SendSmsRequest(SmsGatewayFromSettings(), user, password, number, text).text;
}

} // namespace zelt
