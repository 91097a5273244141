#pragma once
// MailMAPI: alarms through the desktop mail system.
#include <QString>

namespace zelt {

// Sends one message through the desktop mail system (the sendmail-compatible command
// of [Program] MailKommando); a result other than 0 is shown in the box "Mapi Mail".
// Returns the result code (-1 when the mail system cannot be loaded).
int SendMapiMail(const QString &subject, const QString &body, const QString &attachmentPath,
                 const QString &recipientAddress, const QString &recipientName, const QString &senderAddress,
                 const QString &senderName);

// The command of the settings, "/usr/sbin/sendmail -t -i" when none is set.
QString DesktopMailCommand();

} // namespace zelt
