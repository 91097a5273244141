/*
 * Reads and writes whole files, converting text through the cp1252 helpers. Writes go through
 * QSaveFile, so the target is replaced only when the commit succeeds, and ReadTextFile turns any
 * mix of line breaks into lines ended by a single CR.
 */
#include "FileUtil.h"

#include "Cp1252.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace zelt {

QString JoinLines(const QStringList &lines)
{
    QString text;
    for (const QString &line : lines)
        text += line + QStringLiteral("\r\n");
    return text;
}

bool WriteTextFile(const QString &path, const QString &text)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(EncodeCp1252(text)) < 0) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool ReadTextFile(const QString &path, QString &text)
{
    QString chars;
    if (!ReadFileChars(path, chars))
        return false;
    // CR LF and lone CR both become LF, the empty piece after a final break is dropped, and each
    // line then ends in CR. So "a\r\nb\n" becomes "a\rb\r", and an empty file gives a single "\r".
    chars.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    chars.replace('\r', '\n');
    QStringList lines = chars.split('\n');
    if (chars.endsWith('\n'))
        lines.removeLast();
    text.clear();
    for (const QString &line : lines)
        text += line + '\r';
    return true;
}

bool ReadFileChars(const QString &path, QString &text)
{
    QByteArray bytes;
    if (!ReadFileBytes(path, bytes))
        return false;
    text = DecodeCp1252(bytes);
    return true;
}

void DeleteFilesInFolder(const QString &folder)
{
    QDir dir(folder);
    // Files only, hidden and system ones included; subfolders stay, and a file that cannot be
    // removed is passed over silently.
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        dir.remove(name);
}

bool ReadFileBytes(const QString &path, QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bytes = file.readAll();
    // A read error after a successful open still counts as failure, though bytes then holds what
    // was read.
    return file.error() == QFileDevice::NoError;
}

QByteArray TextToBytes(const QString &text)
{
    return EncodeCp1252(text);
}

QString BytesToText(const QByteArray &bytes)
{
    return DecodeCp1252(bytes);
}

} // namespace zelt
