/*
 * Finds and reads the program's INI settings file. InitialiseSettings must run before any read. It
 * locates the file through LocateSettingsFile, stores the path in a file-level global, then reads
 * the program folder, test mode and firm name and resolves the temporary folder. Every ReadIni
 * helper loads the file again through IniFile on each call and builds on ReadIniString:
 * upper-casing, path checks, booleans and integers. A write loads, changes and saves the whole
 * file.
 */
#include "Util.h"

#include "Common.h"
#include "IniFile.h"
#include "Operator.h"
#include "Platform.h"
#include "TempKat.h"

#include <QDir>
#include <QFileInfo>

namespace zelt {

namespace {

// State shared by this file's functions, filled by InitialiseSettings or the setters; the
// accessors below only return it.
QString settingsFilePath;
QString programFolder;
bool testMode = false;
QString firmName;

QString FolderOf(const QString &file)
{
    return WithTrailingSeparator(QDir::toNativeSeparators(QFileInfo(file).absolutePath()));
}

// A name with neither kind of slash is taken as relative to the program file's folder.
bool HoldsFolder(const QString &path)
{
    return path.contains('\\') || path.contains('/');
}

// A read while no settings file is known is a programming fault worth a visible warning.
bool WarnWithoutSettingsFile(const QString &section, const QString &key, const QString &defaultValue)
{
    // Returns false while a settings file is known. After the warning it returns true, so the
    // caller hands back the default without touching any file.
    if (!settingsFilePath.isEmpty())
        return false;
    ShowStyledMessageBox(nullptr, QStringLiteral("Advarsel"),
                         QStringLiteral("Programfeil - ingen aktiv ini-fil:\n[") + section + QStringLiteral("], ")
                             + key + QStringLiteral(" = ") + defaultValue,
                         MbIconWarning);
    return true;
}

// The option "name" (written -name or /name) followed by a settings name in the INI
// folder below the program file's folder.
QString NamedSettingsFile(const QString &programFolderPath, const QStringList &arguments)
{
    QString chosen;
    // The loop stops one short of the end because the option needs a following value. A later
    // match whose file exists replaces an earlier one, and a name whose file is missing is
    // ignored.
    for (int i = 0; i + 1 < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (argument.size() < 2 || (argument[0] != '-' && argument[0] != '/'))
            continue;
        if (argument.mid(1).compare(QStringLiteral("name"), Qt::CaseInsensitive) != 0)
            continue;
        // For example, -name Line2 with program folder P/ gives P/INI/Line2.ini.
        const QString candidate = programFolderPath + QStringLiteral("INI") + PathSeparator() + arguments[i + 1]
                                  + QStringLiteral(".ini");
        if (QFileInfo::exists(candidate))
            chosen = candidate;
    }
    return chosen;
}

} // namespace

SettingsLocation LocateSettingsFile(const QString &programFile, const QStringList &arguments,
                                    const RegistryValues &registry)
{
    const QString programFileFolder = FolderOf(programFile);
    // Each later step overrides the earlier one. The order is: the registry path or the default; a
    // bare name made relative to the program file; the INI file beside the program when the
    // candidate is missing; an existing .ini given as the first argument; and finally the -name
    // option.
    QString candidate = registry.settingsPath;
    if (candidate.isEmpty())
        candidate = NativeDefaultPath(QStringLiteral("C:\\Brya\\Brya.ini"));
    if (!HoldsFolder(candidate))
        candidate = programFileFolder + candidate;
    const QString besideProgram = programFileFolder + QStringLiteral("Brya.ini");
    if (!QFileInfo::exists(candidate) && QFileInfo::exists(besideProgram))
        candidate = besideProgram;
    // The extension test is case-insensitive, so a first argument ending in .INI counts too, but
    // only when that file exists.
    if (!arguments.isEmpty() && arguments[0].right(4).toLower() == QStringLiteral(".ini")
        && QFileInfo::exists(arguments[0]))
        candidate = arguments[0];
    const QString named = NamedSettingsFile(programFileFolder, arguments);
    if (!named.isEmpty())
        candidate = named;

    SettingsLocation location;
    location.settingsPath = candidate;
    // The registry's program folder wins; otherwise ProgramDataFolder derives one from the program
    // file's folder.
    location.programFolder = registry.programFolder.isEmpty() ? ProgramDataFolder(programFileFolder)
                                                              : registry.programFolder;
    return location;
}

void InitialiseSettings(const QString &programFile, const QStringList &arguments)
{
    // section drops the last extension, so app.exe gives app. A name without a dot yields empty,
    // and then the full file name is used.
    const QString baseName = QFileInfo(programFile).fileName().section('.', 0, -2);
    const QString programName = baseName.isEmpty() ? QFileInfo(programFile).fileName() : baseName;
    const SettingsLocation location = LocateSettingsFile(programFile, arguments, LookUpRegistry(programName));
    settingsFilePath = location.settingsPath;
    // settingsFilePath must be set before this read, or ReadIniPath would warn and return only the
    // default. The folder always ends in a separator.
    programFolder = WithTrailingSeparator(ReadIniPath(QStringLiteral("Program"), QStringLiteral("ExeKatalog"),
                                                      PlatformPathCase(location.programFolder)));
    testMode = ReadIniBool(QStringLiteral("Program"), QStringLiteral("TestModus"), false);
    firmName = ReadIniUpper(QStringLiteral("Program"), QStringLiteral("Firma"), QStringLiteral("TANVEK"));
    // When the stored name needs migrating, the new name is written back to the file and kept
    // upper-cased like any ReadIniUpper value.
    const QString migrated = MigratedFirmName(firmName);
    if (!migrated.isEmpty()) {
        WriteIniString(QStringLiteral("Program"), QStringLiteral("Firma"), migrated);
        firmName = migrated.toUpper();
    }
    // Resolved last because ResolveTempFolder reads [Program] and [Cimbus] keys from the file just
    // located.
    SetTempFolder(ResolveTempFolder());
}

QString SettingsFilePath() { return settingsFilePath; }
void SetSettingsFilePath(const QString &path) { settingsFilePath = path; }
QString ProgramFolder() { return programFolder; }
bool IsTestMode() { return testMode; }
QString FirmName() { return firmName; }
void SetTestMode(bool mode) { testMode = mode; }

QString MigratedFirmName(const QString &storedFirmName)
{
    // Returns a replacement only when a particular text begins at the seventh character of the
    // upper-cased name; the empty result means nothing to migrate.
    if (storedFirmName.toUpper().indexOf(QStringLiteral("VINDVERK")) == 6)
        return QStringLiteral("Ravnåsen Motorverk AS");
    return {};
}

QString ReadIniFileString(const QString &file, const QString &section, const QString &key,
                          const QString &defaultValue)
{
    IniFile ini;
    // A file that cannot be loaded yields the default, just as a missing key does.
    if (!ini.Load(file))
        return defaultValue;
    return ini.Value(section, key, defaultValue);
}

QString ReadIniString(const QString &section, const QString &key, const QString &defaultValue,
                      bool decodeControlNames)
{
    if (WarnWithoutSettingsFile(section, key, defaultValue))
        return defaultValue;
    // The decode step turns bracket tokens such as [CR] back into characters only when the caller
    // asks for it.
    QString value = ReadIniFileString(settingsFilePath, section, key, defaultValue);
    if (decodeControlNames)
        DecodeControlNames(value);
    return value;
}

QString ReadIniUpper(const QString &section, const QString &key, const QString &defaultValue)
{
    // Upper-casing also applies to the default, so callers compare against upper-case text.
    return ReadIniString(section, key, defaultValue).toUpper();
}

QString ReadIniPath(const QString &section, const QString &key, const QString &defaultValue)
{
    const QString value = ReadIniString(section, key, defaultValue);
    // The file system reads a path only up to a NUL: the rest would silently be lost and
    // another file or folder used than the one written.
    if (value.contains(QChar(0))) {
        ShowStyledMessageBox(nullptr, QStringLiteral("Ugyldig innstilling"),
                             QStringLiteral("[") + section + QStringLiteral("] ") + key
                                 + QStringLiteral(" inneholder tegnet NUL og kan ikke brukes som sti:\n")
                                 + EncodeControlNames(value)
                                 + (defaultValue.isEmpty() ? QString()
                                                           : QStringLiteral("\nStandardverdien brukes: ") + defaultValue),
                             MbIconError);
        // The default is used when the value holds a NUL, after the operator has been shown the
        // value in bracket notation.
        return PlatformPathCase(defaultValue);
    }
    return PlatformPathCase(value);
}

bool ReadIniBool(const QString &section, const QString &key, bool defaultValue)
{
    const QString text = ReadIniUpper(section, key, defaultValue ? QStringLiteral("True") : QStringLiteral("False"));
    // Only TRUE and 1 count as true after upper-casing, so yes or on read as false. A missing key
    // reads the default as True or False.
    return text == QStringLiteral("TRUE") || text == QStringLiteral("1");
}

int ParseIniInt(const QString &text, int defaultValue)
{
    // Accepts leading blanks or tabs, an optional sign, then decimal digits or hex digits after a
    // $, X or 0X prefix. An empty rest or any other character returns defaultValue.
    QString rest = text;
    while (rest.startsWith(' ') || rest.startsWith('\t'))
        rest.remove(0, 1);
    bool negative = false;
    if (rest.startsWith('-') || rest.startsWith('+')) {
        negative = rest.startsWith('-');
        rest.remove(0, 1);
    }
    int base = 10;
    const QString upper = rest.toUpper();
    if (upper.startsWith('$') || upper.startsWith('X')) {
        base = 16;
        rest.remove(0, 1);
    } else if (upper.startsWith(QStringLiteral("0X"))) {
        base = 16;
        rest.remove(0, 2);
    }
    if (rest.isEmpty())
        return defaultValue;
    for (const QChar c : rest) {
        // The bounds on unicode reject digits outside ASCII that isDigit would accept; ReadIniInt
        // has already upper-cased hex letters.
        if (base == 10 ? !c.isDigit() || c.unicode() > '9' : !isxdigit(c.unicode()) || c.unicode() > 'f')
            return defaultValue;
    }
    bool ok = false;
    const qint64 magnitude = rest.toLongLong(&ok, base);
    if (!ok)
        return defaultValue;
    if (base == 16) {
        // Hexadecimal spans the 32 bits as an unsigned pattern: $FFFFFFFF is -1.
        if (magnitude > 0xFFFFFFFFLL)
            return defaultValue;
        const qint32 value = qint32(quint32(magnitude));
        // The sign applies after the 32-bit view, so -$10 gives -16.
        return negative ? -value : value;
    }
    const qint64 value = negative ? -magnitude : magnitude;
    // Decimal values outside the 32-bit range, e.g. 3000000000, return the default instead of
    // wrapping.
    if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
        return defaultValue;
    return int(value);
}

int ReadIniInt(const QString &section, const QString &key, int defaultValue)
{
    // The default is passed as text, so a missing key parses back to exactly defaultValue.
    return ParseIniInt(ReadIniUpper(section, key, QString::number(defaultValue)), defaultValue);
}

bool WriteIniString(const QString &section, const QString &key, const QString &value)
{
    if (settingsFilePath.isEmpty())
        return false;
    IniFile ini;
    // A missing file starts empty and is created by Save. An existing file that fails to load is
    // left untouched and false is returned.
    if (!ini.Load(settingsFilePath) && QFileInfo::exists(settingsFilePath))
        return false;
    ini.SetValue(section, key, value);
    return ini.Save(settingsFilePath);
}

bool WriteIniBool(const QString &section, const QString &key, bool value)
{
    return WriteIniString(section, key, value ? QStringLiteral("True") : QStringLiteral("False"));
}

QString DefaultNcExtension()
{
    // The default extension is upper-cased like a stored one, so callers always compare with
    // upper-case text.
    return ReadIniUpper(QStringLiteral("Program"), QStringLiteral("Ext"), QStringLiteral(".NC"));
}

} // namespace zelt
