/*
 * Finds the program's settings and folders and evens out path and user-name differences between
 * Windows and other systems. LookUpRegistry takes the settings file from BRYA_INI or else from the
 * first pointer file that opens, read by ReadPointerFile. The path helpers map Windows-style
 * default folders below the data root, add trailing separators and find files whose names differ
 * in case, and LoggedOnUserName asks the system for the account on either platform.
 */
#include "Platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTextStream>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <pwd.h>
#include <unistd.h>
#endif

namespace zelt {

RegistryValues ReadPointerFile(const QString &path, const QString &programBaseName)
{
    RegistryValues values;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return values;
    // An opened file counts as found even with no usable line, which stops LookUpRegistry from
    // trying the per-user file.
    values.found = true;
    QString namedSettings;
    QString genericSettings;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        const int equals = line.indexOf('=');
        // Lines without '=' or with nothing before it are skipped; a later line with the same key
        // replaces an earlier one.
        if (equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        if (key.compare(programBaseName, Qt::CaseInsensitive) == 0)
            namedSettings = value;
        else if (key.compare("INI-Fil", Qt::CaseInsensitive) == 0)
            genericSettings = value;
        else if (key.compare("ExeKatalog", Qt::CaseInsensitive) == 0)
            values.programFolder = value;
    }
    // The entry named after the program beats "INI-Fil" wherever the lines stand: with
    // "INI-Fil=a.ini" and "zelt=b.ini", program zelt gets b.ini and every other program a.ini.
    values.settingsPath = namedSettings.isEmpty() ? genericSettings : namedSettings;
    return values;
}

RegistryValues LookUpRegistry(const QString &programBaseName)
{
    const QString fromEnvironment = qEnvironmentVariable("BRYA_INI");
    // BRYA_INI overrides both pointer files and gives only a settings path, no program folder.
    if (!fromEnvironment.isEmpty()) {
        RegistryValues values;
        values.found = true;
        values.settingsPath = fromEnvironment;
        return values;
    }
    // The machine-wide file wins when it exists, as the machine-wide registry root does.
    for (const QString &pointer : {QStringLiteral("/etc/brya/brya.conf"),
                                   QDir::homePath() + QStringLiteral("/.config/brya/brya.conf")}) {
        RegistryValues values = ReadPointerFile(pointer, programBaseName);
        if (values.found)
            return values;
    }
    return {};
}

QString ProgramFilePath()
{
    // Without an application object the path cannot be asked for, so it is empty.
    return QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
}

QString ProgramDataFolder(const QString &programFileFolder)
{
    const QDir folder(programFileFolder);
    // Only a folder named exactly "bin" is checked for an installed layout: /usr/bin gives
    // /usr/share/zelt/ when that folder exists, else /usr/bin itself.
    if (folder.dirName() != QLatin1String("bin"))
        return programFileFolder;
    const QString installed = QDir::cleanPath(folder.absoluteFilePath(QStringLiteral("../share/zelt")));
    return QFileInfo(installed).isDir() ? installed + QLatin1Char('/') : programFileFolder;
}

QChar PathSeparator()
{
    return QDir::separator();
}

QString WithTrailingSeparator(const QString &path)
{
    // Either separator counts, so a Windows-style path is not given a second one.
    if (path.endsWith('\\') || path.endsWith('/'))
        return path;
    return path + PathSeparator();
}

bool CaseInsensitiveFileSystem()
{
#ifdef Q_OS_WIN
    return true;
#else
    return false;
#endif
}

QString PlatformPathCase(const QString &path)
{
    return CaseInsensitiveFileSystem() ? path.toUpper() : path;
}

QString FindPathIgnoringCase(const QString &folder, const QString &relativePath)
{
    QString current = folder;
    const QStringList parts = QString(relativePath).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        const QDir dir(current);
        if (!dir.exists())
            return {};
        // Hidden entries are listed too, so names that start with a dot are found.
        const QStringList entries = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        // An exact match wins over one that differs only in case.
        QString found = entries.contains(part) ? part : QString();
        for (int i = 0; found.isEmpty() && i < entries.size(); ++i) {
            if (entries[i].compare(part, Qt::CaseInsensitive) == 0)
                found = entries[i];
        }
        if (found.isEmpty())
            return {};
        current = dir.filePath(found);
    }
    // A relative path with no parts returns the folder itself when it exists; data\Pics\a.png
    // under /opt can find /opt/Data/pics/A.PNG.
    return QFileInfo::exists(current) ? current : QString();
}

QString NativeDefaultPath(const QString &windowsPath)
{
#ifdef Q_OS_WIN
    return windowsPath;
#else
    static const QString windowsRoot = QStringLiteral("C:\\Brya");
    QString root = qEnvironmentVariable("BRYA_ROOT");
    if (root.isEmpty())
        root = QDir::homePath() + QStringLiteral("/brya");
    if (!windowsPath.startsWith(windowsRoot, Qt::CaseInsensitive))
        return windowsPath;
    QString rest = windowsPath.mid(windowsRoot.size());
    rest.replace('\\', '/');
    return QDir::cleanPath(root) + rest;
#endif
}

QString SystemTempFolder()
{
    // Native separators first, so the added trailing separator is of the same kind.
    return WithTrailingSeparator(QDir::toNativeSeparators(QDir::tempPath()));
}

QString LoggedOnUserName()
{
#ifdef Q_OS_WIN
    wchar_t name[256 + 1];
    DWORD size = sizeof(name) / sizeof(name[0]);
    // The name is empty when it does not fit the buffer of 257 characters or the call fails for
    // another reason.
    return GetUserNameW(name, &size) ? QString::fromWCharArray(name) : QString();
#else
    // The account the process runs under, not an environment variable anyone can set.
    struct passwd entry {};
    struct passwd *found = nullptr;
    char buffer[4096];
    // Reentrant lookup of the effective user's account entry; any failure or a missing entry gives
    // an empty name.
    if (getpwuid_r(geteuid(), &entry, buffer, sizeof(buffer), &found) != 0 || !found || !found->pw_name)
        return QString();
    return QString::fromLocal8Bit(found->pw_name);
#endif
}

} // namespace zelt
