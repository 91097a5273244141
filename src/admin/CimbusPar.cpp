/*
 * Reads and writes the Cimbus section of the settings file as a CommParameters value, and turns
 * its port and machine number texts into numbers. Reading upper-cases most texts, falls back from
 * newer folder keys to older ones, and appends separators to folders. Writing stores each text
 * under its key and writes the 840DSL flag last. It returns false if any single write failed.
 */
#include "CimbusPar.h"

#include "Platform.h"
#include "Util.h"

namespace zelt {

namespace {

const QString Cimbus = QStringLiteral("Cimbus");

// A key read upper-cased; a missing key gives its default as written.
QString ReadUpperOrDefault(const QString &key, const QString &defaultValue)
{
    // A one-character text of code point 1 marks a missing key, so "absent" can be told apart from
    // any stored text. An absent key returns the default unchanged and not upper-cased, so
    // "C:\OEE.Txt" keeps its case.
    const QString missing(QChar(1));
    const QString value = ReadIniString(Cimbus, key, missing);
    return value == missing ? defaultValue : value.toUpper();
}

// The control's folders keep the control's separator.
QString WithControlSeparator(const QString &folder)
{
    // "D:\PROG" becomes "D:\PROG\". An empty folder stays empty, so no key still means no folder.
    return folder.isEmpty() || folder.endsWith('\\') ? folder : folder + '\\';
}

QString WithPcSeparator(const QString &folder)
{
    // An empty folder stays empty instead of becoming a bare separator.
    return folder.isEmpty() ? folder : WithTrailingSeparator(folder);
}

int NumberOr(const QString &text, int defaultValue)
{
    bool ok = false;
    // Surrounding whitespace is ignored, so " 3012 " gives 3012, while "abc" or an empty text
    // gives the default.
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : defaultValue;
}

} // namespace

int CommParameters::HostPortNumber() const
{
    // The fallback is the same number as the default hostPort text.
    return NumberOr(hostPort, 3010);
}

int CommParameters::MachinePortNumber() const
{
    return NumberOr(machinePort, 3011);
}

int CommParameters::MaskNoNumber() const
{
    return NumberOr(maskNo, 0);
}

CommParameters ReadCommParameters()
{
    const CommParameters defaults;
    CommParameters p;
    p.hostId = ReadIniUpper(Cimbus, QStringLiteral("HostID"), defaults.hostId);
    p.hostPort = ReadIniUpper(Cimbus, QStringLiteral("HostPort"), defaults.hostPort);
    p.machineId = ReadIniUpper(Cimbus, QStringLiteral("MachineID"), defaults.machineId);
    p.machinePort = ReadIniUpper(Cimbus, QStringLiteral("MachinePort"), defaults.machinePort);
    p.machineIp = ReadIniUpper(Cimbus, QStringLiteral("MachineIP"), defaults.machineIp);
    p.is840DSL = ReadIniBool(Cimbus, QStringLiteral("840DSL"), false);
    // MaskNo defaults to empty, which MaskNoNumber reads as machine number 0.
    p.maskNo = ReadIniUpper(Cimbus, QStringLiteral("MaskNo"), QString());
    p.ddeApplication = ReadIniUpper(Cimbus, QStringLiteral("Application"), defaults.ddeApplication);
    p.topic1 = ReadIniUpper(Cimbus, QStringLiteral("Topic1"), defaults.topic1);
    p.item1 = ReadIniUpper(Cimbus, QStringLiteral("Item1"), defaults.item1);
    p.topic2 = ReadIniUpper(Cimbus, QStringLiteral("Topic2"), defaults.topic2);
    p.item2 = ReadIniUpper(Cimbus, QStringLiteral("Item2"), defaults.item2);
    // The older key "KelKatalog" is the fallback of "Katalog", and "Katalog" that of "Katalog2".
    p.sourceFolder = ReadIniPath(Cimbus, QStringLiteral("KelKatalog"), QString());
    // Katalog wins when it is present, otherwise KelKatalog, otherwise empty. Katalog2 then
    // defaults to whichever source folder this gives.
    p.sourceFolder = ReadIniPath(Cimbus, QStringLiteral("Katalog"), p.sourceFolder);
    p.punchbackFolder = ReadIniPath(Cimbus, QStringLiteral("Katalog2"), p.sourceFolder);
    // The control folder is read upper-cased rather than as a PC path, and it gets a backslash
    // appended.
    p.controlFolder = WithControlSeparator(ReadIniUpper(Cimbus, QStringLiteral("CimbusKatalog"), QString()));
    p.tempFolder = WithPcSeparator(ReadIniPath(Cimbus, QStringLiteral("TempKatalog"), QString()));
    p.serviceFolder = WithPcSeparator(ReadIniPath(Cimbus, QStringLiteral("ServiceKatalog"), QString()));
    p.nominalFile = ReadIniUpper(Cimbus, QStringLiteral("NomFil"), QString());
    p.oeeFile = ReadUpperOrDefault(QStringLiteral("OEEFil"), defaults.oeeFile);
    return p;
}

bool WriteCommParameters(const CommParameters &p)
{
    const std::pair<const char *, const QString *> texts[] = {
        {"HostID", &p.hostId},           {"HostPort", &p.hostPort},
        {"MachineID", &p.machineId},     {"MachinePort", &p.machinePort},
        {"MachineIP", &p.machineIp},     {"MaskNo", &p.maskNo},
        {"Application", &p.ddeApplication}, {"Topic1", &p.topic1},
        {"Item1", &p.item1},             {"Topic2", &p.topic2},
        {"Item2", &p.item2},             {"Katalog", &p.sourceFolder},
        {"Katalog2", &p.punchbackFolder}, {"CimbusKatalog", &p.controlFolder},
        {"TempKatalog", &p.tempFolder},  {"ServiceKatalog", &p.serviceFolder},
        {"NomFil", &p.nominalFile},      {"OEEFil", &p.oeeFile},
    };
    bool saved = true;
    // Keeping "saved" on the right of && makes every key be written even after a failure.
    for (const auto &[key, text] : texts)
        saved = WriteIniString(Cimbus, QString::fromLatin1(key), *text) && saved;
    // The flag is written as a boolean, after all the texts.
    return WriteIniBool(Cimbus, QStringLiteral("840DSL"), p.is840DSL) && saved;
}

} // namespace zelt
