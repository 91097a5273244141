#pragma once
// Platform: the registry stand-in and the default folders of the platform.
#include <QString>

namespace zelt {

// What the Windows registry key Software\Brya gave the program: the settings file
// named after the program (or "INI-Fil") and the program folder. Elsewhere the same
// values come from the environment variable BRYA_INI and the pointer files
// /etc/brya/brya.conf (machine-wide) and ~/.config/brya/brya.conf (per user).
struct RegistryValues
{
    bool found = false;
    QString settingsPath;
    QString programFolder;
};

RegistryValues LookUpRegistry(const QString &programBaseName);

// Reads one pointer file: "key=value" lines; the keys are the program's base name,
// "INI-Fil" and "ExeKatalog", matched without regard to case.
RegistryValues ReadPointerFile(const QString &path, const QString &programBaseName);

// Full path of the running program file.
QString ProgramFilePath();
// The folder of the program's pictures and scripts: beside the program, except for a
// program installed as PREFIX/bin/NAME, whose files lie in PREFIX/share/zelt.
QString ProgramDataFolder(const QString &programFileFolder);

// The folder separator of PC-side paths ('\' on Windows, '/' elsewhere).
QChar PathSeparator();

// A path with a trailing separator (either kind counts as one).
QString WithTrailingSeparator(const QString &path);

// True where file names are compared without regard to case, as on Windows.
bool CaseInsensitiveFileSystem();

// A path in the case the system compares paths in: upper case where file names ignore
// case (so that path settings compare as they always have), unchanged where they do not.
QString PlatformPathCase(const QString &path);

// The existing file or folder that a relative path (with '/' or '\' between its
// parts) names below a folder, each part matched without regard to case, so that
// names written for Windows are found here too; empty when there is none.
QString FindPathIgnoringCase(const QString &folder, const QString &relativePath);

// A default folder given in its Windows form below C:\Brya ("C:\Brya\Temp\") in the
// form of this platform: unchanged on Windows, elsewhere below the data root
// (environment variable BRYA_ROOT, else ~/brya).
QString NativeDefaultPath(const QString &windowsPath);

// The operating system's temporary folder with a trailing separator.
QString SystemTempFolder();

// The log-on name of the user the program runs for; empty when it cannot be found.
QString LoggedOnUserName();

} // namespace zelt
