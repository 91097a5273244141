/*
 * Takes names apart from paths with either separator: "C:\P/ab.nc" gives the file name "ab.nc" and
 * then the stem "ab".
 */
#include "ControlPath.h"

namespace zelt {

int LastSeparator(const QString &path)
{
    return qMax(path.lastIndexOf('/'), path.lastIndexOf('\\'));
}

QString FileNamePart(const QString &path)
{
    return path.mid(LastSeparator(path) + 1);
}

QString WithoutExtension(const QString &name)
{
    const int dot = name.lastIndexOf('.');
    return dot < 0 ? name : name.left(dot);
}

} // namespace zelt
