#pragma once
// FilUtil: network folders: logon and logoff of the share a folder lies on.
#include <QString>

namespace zelt {

// Network folders: logon and logoff of the share a folder lies on.
bool IsLocalDrive(const QString &path);
int ConnectShare(const QString &folder, const QString &user, const QString &password);
void DisconnectShare(const QString &folder);

} // namespace zelt
