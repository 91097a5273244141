#pragma once
// FileUtil: whole-file reads and writes in the Windows code page.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace zelt {

// Whole-file reads and writes. Texts are read and written byte for byte in the
// Windows code page, as the control and the other programs of the plant write them.
QString JoinLines(const QStringList &lines);
bool WriteTextFile(const QString &path, const QString &text);
bool ReadTextFile(const QString &path, QString &text);
bool ReadFileChars(const QString &path, QString &text);
void DeleteFilesInFolder(const QString &folder);
bool ReadFileBytes(const QString &path, QByteArray &bytes);
QByteArray TextToBytes(const QString &text);
QString BytesToText(const QByteArray &bytes);

} // namespace zelt
