#pragma once
// ControlPath: path names of the control's side and the PC's side.
#include <QString>

namespace zelt {

// Names taken apart from paths of either side: the control writes "\", the PC "/" or
// "\", and both reach the telegrams.

// The position of the last folder separator of either kind, -1 when there is none.
int LastSeparator(const QString &path);
// The file name part of a PC or control path (either separator).
QString FileNamePart(const QString &path);
// A file name without its last extension.
QString WithoutExtension(const QString &name);

} // namespace zelt
