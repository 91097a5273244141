#pragma once
// Cp1252: the Windows code page of the settings file and the control's text files.
#include <QByteArray>
#include <QString>

namespace zelt {

// The Windows code page of the settings file and of the control's text files. Every
// byte decodes to one character and back, so a file read and written again keeps its
// bytes even where it holds bytes the code page leaves undefined.
QString DecodeCp1252(const QByteArray &bytes);

// Characters outside the code page become "?".
QByteArray EncodeCp1252(const QString &text);

} // namespace zelt
