/*
 * Logs on to and off from the network share a folder lies on by walking the folder's path upward
 * one step at a time and calling the platform's network functions at each step. Paths on a local
 * drive are left alone in both directions.
 */
#include "FilUtil.h"

#include "NetShare.h"
#include "Platform.h"

namespace zelt {

namespace {

int LastSeparator(const QString &path)
{
    // Either separator counts; the result is -1 when there is none.
    return qMax(path.lastIndexOf('\\'), path.lastIndexOf('/'));
}

// One step up: the first step drops only the trailing separator, later steps the last part.
QString DropLastPart(const QString &path)
{
    if (path.endsWith('\\') || path.endsWith('/'))
        return path.left(path.size() - 1);
    // Without a separator this is left(qMax(0, -1)), an empty text, whose length ends the walks
    // below.
    return path.left(qMax(0, LastSeparator(path)));
}

} // namespace

bool IsLocalDrive(const QString &path)
{
    return IsLocalDrivePath(path);
}

int ConnectShare(const QString &folder, const QString &user, const QString &password)
{
    if (IsLocalDrive(folder))
        return NetOk;
    const QString path = WithTrailingSeparator(folder.trimmed());
    QString candidate = path;
    int answer = NetBadNetName;
    // Each path from the folder upward is tried until one connects. For example, the folder with
    // the trailing separator "\\srv\share\dir\" gives the tries "\\srv\share\dir", "\\srv\share",
    // "\\srv" and "\".
    while (candidate.size() > 3) {
        candidate = DropLastPart(candidate);
        answer = ConnectNetworkFolder(candidate, user, password);
        if (answer == NetOk)
            break;
    }
    // When no step names a network resource and the folder is not a network path at all, there is
    // no share to log on to, and that counts as success.
    if (answer == NetBadNetName && !IsNetworkPath(path))
        return NetOk;
    return answer;
}

void DisconnectShare(const QString &folder)
{
    if (IsLocalDrive(folder))
        return;
    QString candidate = WithTrailingSeparator(folder.trimmed());
    while (candidate.size() > 3) {
        candidate = DropLastPart(candidate);
        CancelNetworkConnection(candidate);
    }
    CancelNetworkConnection(candidate.mid(2));
}

} // namespace zelt
