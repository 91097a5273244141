#pragma once
// DesktopMail: the desktop mail system through a sendmail-compatible command.
#include <QByteArray>
#include <QString>

namespace zelt {

// One message for the desktop mail system.
struct DesktopMailMessage
{
    QString subject;
    QString body;
    QString attachmentPath;
    QString toAddress;
    QString toName;
    QString fromAddress;
    QString fromName;
};

// Result codes of the desktop mail system: 0 sent; -1 the mail program could not be
// started; 2 it failed or did not finish in time; any other code is the program's own
// exit status.
inline constexpr int DesktopMailSent = 0;
inline constexpr int DesktopMailNotLoaded = -1;
inline constexpr int DesktopMailFailure = 2;

// The message as RFC 5322 text; with an attachment a MIME multipart message. Names
// default to their addresses; line breaks in header values are flattened.
QByteArray ComposeDesktopMail(const DesktopMailMessage &message);

// Hands the message to a sendmail-compatible command (for example "sendmail -t -i")
// on its standard input and waits at most timeoutMs for it to finish. The command is
// run directly, never through a shell.
int SendDesktopMail(const QString &command, const DesktopMailMessage &message, int timeoutMs);

} // namespace zelt
