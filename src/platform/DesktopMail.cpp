/*
 * Builds a mail message as bytes and pipes it to an external mail program. ComposeDesktopMail
 * turns names and subjects into single header lines through Flat, HeaderWord and Mailbox, and the
 * body through CrLfLines; an attachment adds a multipart layout whose file part goes through
 * Base64Lines. SendDesktopMail splits the command, starts it, writes the composed text to its
 * standard input and maps start failure, timeout and abnormal exit to the result codes of the
 * header.
 */
#include "DesktopMail.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUuid>

namespace zelt {

namespace {

// Each CR and LF becomes a space, so a header value can never start a new header line; the ends
// are then trimmed.
QString Flat(const QString &text)
{
    QString line = text;
    line.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return line.trimmed();
}

// Any non-ASCII character, quote, '<' or comma would be misread in a header, so the whole
// flattened text is then sent as one UTF-8 base64 encoded word; text without them, such as "Lager
// A", stays plain Latin-1.
QByteArray HeaderWord(const QString &text)
{
    const QString line = Flat(text);
    for (const QChar c : line) {
        if (c.unicode() >= 0x80 || c == QLatin1Char('"') || c == QLatin1Char('<') || c == QLatin1Char(','))
            return "=?UTF-8?B?" + line.toUtf8().toBase64() + "?=";
    }
    return line.toLatin1();
}

QByteArray Mailbox(const QString &name, const QString &address)
{
    const QString shownName = Flat(name).isEmpty() ? Flat(address) : Flat(name);
    return HeaderWord(shownName) + " <" + Flat(address).toUtf8() + '>';
}

// CRLF is first turned into LF so existing pairs are not doubled, then every LF becomes the CRLF
// that mail lines need.
QByteArray CrLfLines(const QString &text)
{
    QString normal = text;
    normal.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return normal.toUtf8().replace("\n", "\r\n");
}

// Mail lines of base64 hold at most 76 characters: 100 input bytes give 136 characters, written as
// one line of 76 and one of 60, each ended by CRLF.
QByteArray Base64Lines(const QByteArray &data)
{
    const QByteArray encoded = data.toBase64();
    QByteArray out;
    for (qsizetype i = 0; i < encoded.size(); i += 76)
        out += encoded.mid(i, 76) + "\r\n";
    return out;
}

} // namespace

QByteArray ComposeDesktopMail(const DesktopMailMessage &message)
{
    QByteArray text;
    text += "From: " + Mailbox(message.fromName, message.fromAddress) + "\r\n";
    text += "To: " + Mailbox(message.toName, message.toAddress) + "\r\n";
    if (!message.subject.isEmpty())
        text += "Subject: " + HeaderWord(message.subject) + "\r\n";
    text += "MIME-Version: 1.0\r\n";
    const QByteArray plainType = "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n";
    if (message.attachmentPath.isEmpty()) {
        text += plainType + "\r\n" + CrLfLines(message.body);
        return text;
    }
    // A fresh random boundary for each message, so it is unlikely to occur in the body or the
    // attachment data.
    const QByteArray boundary = "zelt-" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    text += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    text += "--" + boundary + "\r\n" + plainType + "\r\n" + CrLfLines(message.body) + "\r\n";
    QFile file(message.attachmentPath);
    // A file that cannot be opened gives an empty attachment part, not an error.
    const QByteArray content = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    text += "--" + boundary + "\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n";
    text += "Content-Disposition: attachment; filename=\"" + HeaderWord(QFileInfo(message.attachmentPath).fileName()) + "\"\r\n\r\n";
    text += Base64Lines(content);
    text += "--" + boundary + "--\r\n";
    return text;
}

int SendDesktopMail(const QString &command, const DesktopMailMessage &message, int timeoutMs)
{
    // The command is split into program and arguments with shell-like quoting, but no shell runs
    // it; an empty or blank command answers DesktopMailNotLoaded.
    QStringList arguments = QProcess::splitCommand(command);
    if (arguments.isEmpty())
        return DesktopMailNotLoaded;
    QProcess process;
    process.setProgram(arguments.takeFirst());
    process.setArguments(arguments);
    // Standard error goes to this process's own, and standard output is discarded, so the
    // program's output cannot fill a pipe and stall it.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(timeoutMs))
        return DesktopMailNotLoaded;
    process.write(ComposeDesktopMail(message));
    // Closing standard input marks the end of the message for a program that reads until end of
    // input.
    process.closeWriteChannel();
    // On timeout the program is killed and given one more second to end before DesktopMailFailure
    // is returned.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
        return DesktopMailFailure;
    }
    if (process.exitStatus() != QProcess::NormalExit)
        return DesktopMailFailure;
    // After a normal exit the program's own code is passed through, so 0 means sent.
    return process.exitCode();
}

} // namespace zelt
