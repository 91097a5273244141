#pragma once
// NetShare: logon and logoff of network shares.
#include <QString>

namespace zelt {

// Answer codes of network folder requests, as the Windows networking calls give them.
constexpr int NetOk = 0;
constexpr int NetBadNetName = 67;
constexpr int NetNotConnected = 2250;

// The system's text for an answer code of a network folder request.
QString NetworkErrorText(int code);

// True for a UNC-style path (\\server\share or //server/share).
bool IsNetworkPath(const QString &path);

// True when the path lies on a local disk (a removable, fixed, CD or RAM drive).
bool IsLocalDrivePath(const QString &path);

// Connects one network folder as a disk resource. A path that names no network folder
// answers NetBadNetName. A network path is handed to the mount command in the environment variable
// BRYA_MOUNT_COMMAND (run as: command connect FOLDER [USER], the password in the
// environment variable BRYA_SHARE_PASSWORD, never on the command line); its exit code
// is the answer. Without a mount command, a network path answers NetBadNetName.
int ConnectNetworkFolder(const QString &folder, const QString &user, const QString &password);

// Cancels the connection to one network folder (command disconnect FOLDER); a path
// that names no network folder answers NetNotConnected.
int CancelNetworkConnection(const QString &folder);

// Where a network path is opened on this platform: unchanged on Windows; elsewhere a
// UNC path \\server\share\rest lies below the mount root (environment variable
// BRYA_SHARE_ROOT, else /mnt) as ROOT/server/share/rest, where the mount command mounts
// the share. Other paths are returned unchanged.
QString NativeNetworkPath(const QString &path);

// Where a path on a plant drive letter ("Y:\PROD\...") is opened on this platform:
// unchanged on Windows; elsewhere the drive lies below the drive root (environment
// variable BRYA_DRIVE_ROOT, else the folder "drives" of the data root) as ROOT/Y/rest.
// Paths below C:\Brya go where the default folders go, network paths where
// NativeNetworkPath puts them; other paths are returned unchanged.
QString NativeDrivePath(const QString &path);

} // namespace zelt
