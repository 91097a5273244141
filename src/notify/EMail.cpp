/*
 * Builds and sends one alarm mail over SMTP with libcurl. SendSmtpMail turns the server, addresses
 * and subject into a URL, an envelope sender, a recipient list and To, From and Subject headers.
 * The body goes as one quoted-printable text/plain part. SingleLine and EncodeSubject keep header
 * values on one line and ASCII, and the deleters tie each libcurl object to a unique_ptr so every
 * return path frees it.
 */
#include "EMail.h"

#include "CurlGlobal.h"
#include "Util.h"

#include <curl/curl.h>

#include <memory>

namespace zelt {

namespace {

struct CurlDeleter
{
    void operator()(CURL *handle) const { curl_easy_cleanup(handle); }
};
struct SlistDeleter
{
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};
struct MimeDeleter
{
    void operator()(curl_mime *mime) const { curl_mime_free(mime); }
};

using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

// curl_slist_append returns the list head, which for a non-empty list is the same pointer as
// before. Calling release() first keeps reset() from freeing that live list. After a failed append
// the list stays as it was and the line is dropped.
void Append(Slist &list, const QByteArray &line)
{
    curl_slist *grown = curl_slist_append(list.get(), line.constData());
    if (grown) {
        list.release();
        list.reset(grown);
    }
}

QByteArray AngleAddress(const QString &address)
{
    // Line breaks become spaces before trimming, so " ops@x\n" gives "<ops@x>".
    return '<' + SingleLine(address).trimmed().toUtf8() + '>';
}

QByteArray MailboxHeader(const QString &name, const QString &address)
{
    const QString cleanName = SingleLine(name).trimmed();
    // A name equal to the address adds nothing, so only the bracketed address is written.
    // SendAlarm passes the return address as both name and address, which ends here.
    if (cleanName.isEmpty() || cleanName == SingleLine(address).trimmed())
        return AngleAddress(address);
    return EncodeSubject(cleanName) + ' ' + AngleAddress(address);
}

} // namespace

QStringList AlarmMailBody()
{
    return {QStringLiteral("Dette er en automatisk generert melding."),
            QStringLiteral("Sendes fordi en maskin i en celle har stoppet i ubemannet kjøring."), QString(),
            QStringLiteral("Hilsen ZELT")};
}

QString SingleLine(const QString &text)
{
    QString line = text;
    line.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return line;
}

QByteArray EncodeSubject(const QString &subject)
{
    const QString line = SingleLine(subject);
    bool ascii = true;
    for (const QChar c : line)
        ascii = ascii && c.unicode() < 0x80;
    if (ascii)
        return line.toLatin1();
    // The UTF-8 bytes in base64, placed between "=?UTF-8?B?" and "?=".
    return "=?UTF-8?B?" + line.toUtf8().toBase64() + "?=";
}

TMailModul::TMailModul(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("MailModul"));
}

SmtpServer TMailModul::ServerFromSettings(const QString &host)
{
    SmtpServer server;
    server.host = host;
    server.port = ReadIniInt(QStringLiteral("Program"), QStringLiteral("SmtpPort"), 25);
    server.timeoutMs = ReadIniInt(QStringLiteral("Program"), QStringLiteral("AlarmTidsavbruddMs"), 30000);
    return server;
}

MailResult TMailModul::SendSmtpMail(const SmtpServer &server, const QString &recipient, const QString &sender,
                                    const QString &senderName, const QString &subject, const QStringList &body)
{
    // An empty sender falls back to the recipient for both the envelope and the From header.
    const QString from = sender.isEmpty() ? recipient : sender;
    EnsureCurlInitialised();
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    // This failure returns before any connection is tried.
    if (!curl)
        return {false, QStringLiteral("Mail client could not be started")};

    const QByteArray url = "smtp://" + server.host.toUtf8() + ':' + QByteArray::number(server.port);
    const QByteArray mailFrom = AngleAddress(from);
    Slist recipients;
    Append(recipients, AngleAddress(recipient));
    Slist headers;
    Append(headers, "To: " + AngleAddress(recipient));
    // The display name falls back to the sender address, which MailboxHeader then reduces to
    // "<address>".
    Append(headers, "From: " + MailboxHeader(senderName.isEmpty() ? from : senderName, from));
    Append(headers, "Subject: " + EncodeSubject(subject));

    std::unique_ptr<curl_mime, MimeDeleter> mime(curl_mime_init(curl.get()));
    curl_mimepart *part = curl_mime_addpart(mime.get());
    // Lines are joined with CRLF, and the body ends with one, as mail lines require.
    const QByteArray text = body.join(QStringLiteral("\r\n")).toUtf8() + "\r\n";
    curl_mime_data(part, text.constData(), size_t(text.size()));
    curl_mime_type(part, "text/plain; charset=utf-8");
    curl_mime_encoder(part, "quoted-printable");

    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.constData());
    // Only the smtp protocol is allowed for this transfer.
    curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "smtp");
    curl_easy_setopt(curl.get(), CURLOPT_MAIL_FROM, mailFrom.constData());
    curl_easy_setopt(curl.get(), CURLOPT_MAIL_RCPT, recipients.get());
    // For SMTP these lines become the message's own headers above the MIME part.
    curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl.get(), CURLOPT_MIMEPOST, mime.get());
    curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, long(server.timeoutMs));
    // The single time-out setting limits both the connect phase and the whole transfer.
    curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT_MS, long(server.timeoutMs));
    // Keeps libcurl from using signals for its time-outs.
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    const CURLcode code = curl_easy_perform(curl.get());
    if (code != CURLE_OK)
        return {false, errorBuffer[0] ? QString::fromUtf8(errorBuffer) : QString::fromUtf8(curl_easy_strerror(code))};
    return {true, QString()};
}

} // namespace zelt
