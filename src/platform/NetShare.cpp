#include "NetShare.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>

namespace zelt {

namespace {

constexpr int MountTimeoutMs = 30000;

int RunMountCommand(const QStringList &arguments, const QString &password)
{
    const QString command = qEnvironmentVariable("BRYA_MOUNT_COMMAND");
    if (command.isEmpty())
        return NetBadNetName;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("BRYA_SHARE_PASSWORD", password);
    process.setProcessEnvironment(environment);
    process.start(command, arguments);
    if (!process.waitForFinished(MountTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        return NetBadNetName;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : NetBadNetName;
}

} // namespace

bool IsNetworkPath(const QString &path)
{
    return path.startsWith("\\\\") || path.startsWith("//");
}

bool IsLocalDrivePath(const QString &path)
{
    return !path.trimmed().isEmpty() && !IsNetworkPath(path.trimmed());
}

int ConnectNetworkFolder(const QString &folder, const QString &user, const QString &password)
{
    if (!IsNetworkPath(folder))
        return NetBadNetName;
    QStringList arguments{QStringLiteral("connect"), folder};
    if (!user.isEmpty())
        arguments << user;
    return RunMountCommand(arguments, user.isEmpty() ? QString() : password);
}

int CancelNetworkConnection(const QString &folder)
{
    if (!IsNetworkPath(folder))
        return NetNotConnected;
    return RunMountCommand({QStringLiteral("disconnect"), folder}, QString());
}

QString NativeNetworkPath(const QString &path)
{
#ifdef Q_OS_WIN
    return path;
#else
    if (!IsNetworkPath(path))
        return path;
    QString root = qEnvironmentVariable("BRYA_SHARE_ROOT");
    if (root.isEmpty())
        root = QStringLiteral("/mnt");
    QString rest = path.mid(2);
    rest.replace('\\', '/');
    return QDir::cleanPath(root + '/' + rest);
#endif
}

} // namespace zelt
