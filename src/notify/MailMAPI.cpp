/*
 * Hands one message to the desktop mail command from the settings, shows a failed send in a "Mapi
 * Mail" box, and returns the command's result code to the caller.
 */
#include "MailMAPI.h"

#include "Common.h"
#include "DesktopMail.h"
#include "Util.h"

namespace zelt {

QString DesktopMailCommand()
{
    return ReadIniString(QStringLiteral("Program"), QStringLiteral("MailKommando"), QStringLiteral("/usr/sbin/sendmail -t -i"));
}

int SendMapiMail(const QString &subject, const QString &body, const QString &attachmentPath,
                 const QString &recipientAddress, const QString &recipientName, const QString &senderAddress,
                 const QString &senderName)
{
    DesktopMailMessage message;
    message.subject = subject;
    message.body = body;
    message.attachmentPath = attachmentPath;
    message.toAddress = recipientAddress;
    // Empty display names fall back to the addresses.
    message.toName = recipientName.isEmpty() ? recipientAddress : recipientName;
    message.fromAddress = senderAddress;
    message.fromName = senderName.isEmpty() ? senderAddress : senderName;
    // Shares the alarm time-out setting with the SMTP and SMS routes: 30000 ms when unset.
    const int timeoutMs = ReadIniInt(QStringLiteral("Program"), QStringLiteral("AlarmTidsavbruddMs"), 30000);
    const int result = SendDesktopMail(DesktopMailCommand(), message, timeoutMs);
    if (result != DesktopMailSent)
        ShowMessageBox(QStringLiteral("Mapi Mail"), QStringLiteral("Error sending mail (%1).").arg(result));
    return result;
}

} // namespace zelt
