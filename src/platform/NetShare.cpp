/*
 * Connects and disconnects network folders through an external mount command and maps paths
 * written for Windows onto this platform's folders. ConnectNetworkFolder and
 * CancelNetworkConnection accept only UNC paths and hand them to RunMountCommand, whose exit code
 * is the answer and whose own failures answer NetBadNetName. NativeNetworkPath and NativeDrivePath
 * rewrite UNC and drive-letter paths below roots taken from environment variables, and
 * NetworkErrorText turns answer codes into messages.
 */
#include "NetShare.h"

#include "Platform.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>

namespace zelt {

namespace {

constexpr int MountTimeoutMs = 30000;

// The password travels only in the child's environment, added to a copy of this process's
// environment so the command keeps PATH and the other variables.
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
    // A command still running after 30 seconds is killed and waited for before NetBadNetName is
    // returned; a crash gives the same answer.
    if (!process.waitForFinished(MountTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        return NetBadNetName;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : NetBadNetName;
}

} // namespace

QString NetworkErrorText(int code)
{
    switch (code) {
    case NetOk: return QStringLiteral("The operation completed successfully.");
    case 5: return QStringLiteral("Access is denied.");
    case 53: return QStringLiteral("The network path was not found.");
    case NetBadNetName: return QStringLiteral("The network name cannot be found.");
    case 85: return QStringLiteral("The local device name is already in use.");
    case 86: return QStringLiteral("The specified network password is not correct.");
    case 1219:
        return QStringLiteral("Multiple connections to a server or shared resource by the same user, using more than "
                              "one user name, are not allowed.");
    case 1326: return QStringLiteral("The user name or password is incorrect.");
    case NetNotConnected: return QStringLiteral("This network connection does not exist.");
    // A code without a text of its own still gives a message that carries the number.
    default: return QStringLiteral("The network request failed with code %1.").arg(code);
    }
}

bool IsNetworkPath(const QString &path)
{
    // Both separator styles count, so \\srv\share and //srv/share are network paths; a single
    // leading separator is not.
    return path.startsWith("\\\\") || path.startsWith("//");
}

bool IsLocalDrivePath(const QString &path)
{
    // Blank text is neither kind; surrounding spaces are trimmed before the network test.
    return !path.trimmed().isEmpty() && !IsNetworkPath(path.trimmed());
}

int ConnectNetworkFolder(const QString &folder, const QString &user, const QString &password)
{
    if (!IsNetworkPath(folder))
        return NetBadNetName;
    QStringList arguments{QStringLiteral("connect"), folder};
    if (!user.isEmpty())
        arguments << user;
    // The password goes to the command only together with a user name; without one an empty
    // password is passed.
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
    // The two leading separators are dropped: \\srv\share\a.txt with the default root becomes
    // /mnt/srv/share/a.txt.
    QString rest = path.mid(2);
    rest.replace('\\', '/');
    return QDir::cleanPath(root + '/' + rest);
#endif
}

QString NativeDrivePath(const QString &path)
{
#ifdef Q_OS_WIN
    return path;
#else
    if (IsNetworkPath(path))
        return NativeNetworkPath(path);
    // Paths below C:\Brya take the default-folder mapping, so they never land under the drive
    // root.
    if (path.startsWith(QStringLiteral("C:\\Brya"), Qt::CaseInsensitive))
        return NativeDefaultPath(path);
    // A drive path needs a letter, a colon and a separator; "Y:" alone or "Y:file" is returned
    // unchanged.
    const bool lettered = path.size() >= 3 && path.at(0).isLetter() && path.at(1) == QLatin1Char(':')
        && (path.at(2) == QLatin1Char('\\') || path.at(2) == QLatin1Char('/'));
    if (!lettered)
        return path;
    QString root = qEnvironmentVariable("BRYA_DRIVE_ROOT");
    if (root.isEmpty())
        root = NativeDefaultPath(QStringLiteral("C:\\Brya\\drives"));
    QString rest = path.mid(3);
    rest.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // A trailing separator marks a folder; the callers append file names to it.
    const QString trailing = rest.endsWith(QLatin1Char('/')) ? QStringLiteral("/") : QString();
    return QDir::cleanPath(root + QLatin1Char('/') + path.at(0).toUpper() + QLatin1Char('/') + rest) + trailing;
#endif
}

} // namespace zelt
