#pragma once
// Util: the settings file: where it is, reading and writing its values, the program folder.
#include <QString>
#include <QStringList>

namespace zelt {

struct RegistryValues;

// Where the settings file and the program folder were found at start-up.
struct SettingsLocation
{
    QString settingsPath;
    QString programFolder;   // without the [Program] ExeKatalog override; see ResolveProgramFolder
};

// Finds the settings file from the registry values, the program file's folder and the
// command line arguments (without the program name).
SettingsLocation LocateSettingsFile(const QString &programFile, const QStringList &arguments,
                                    const RegistryValues &registry);

// Runs the location and reads the start-up globals in their order: program folder,
// test mode, firm name (with the legacy migration), temporary folder.
void InitialiseSettings(const QString &programFile, const QStringList &arguments);

// The active settings file; tests point it at a file of their own.
QString SettingsFilePath();
void SetSettingsFilePath(const QString &path);

// Start-up globals.
QString ProgramFolder();
bool IsTestMode();
QString FirmName();
void SetTestMode(bool testMode);

// Reads of the active settings file. None raises; a missing key gives the default.
QString ReadIniString(const QString &section, const QString &key, const QString &defaultValue,
                      bool decodeControlNames = false);
QString ReadIniUpper(const QString &section, const QString &key, const QString &defaultValue);
bool ReadIniBool(const QString &section, const QString &key, bool defaultValue);
int ReadIniInt(const QString &section, const QString &key, int defaultValue);

// A setting that names a PC-side file or folder: upper case where file names ignore
// case (Windows), as written where they do not.
QString ReadIniPath(const QString &section, const QString &key, const QString &defaultValue);

// Writes report nothing to the operator; false when the file could not be written,
// which leaves it as it was.
bool WriteIniString(const QString &section, const QString &key, const QString &value);
bool WriteIniBool(const QString &section, const QString &key, bool value);

// Reads any INI file (side files such as XRef.ini).
QString ReadIniFileString(const QString &file, const QString &section, const QString &key,
                          const QString &defaultValue);

// The integer rule of ReadIniInt: blanks and a sign allowed, "$", "X" or "0X" marks
// hexadecimal; anything else malformed gives the default.
int ParseIniInt(const QString &text, int defaultValue);

// [Program] Ext in upper case, ".NC" by default.
QString DefaultNcExtension();

// The legacy firm name rule: the migrated name when the stored one holds VINDVERK
// starting at the seventh character, else empty.
QString MigratedFirmName(const QString &storedFirmName);

} // namespace zelt
