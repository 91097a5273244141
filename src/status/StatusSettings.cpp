/*
 * Reads the [Status] section into StatusSettings and checks it. ReadStatusSettings fills the
 * fields from the ini file, and Problem returns the first reason the settings cannot be used, or
 * an empty string when there is none.
 */
#include "StatusSettings.h"

#include "IniFile.h"
#include "Util.h"

namespace zelt {

namespace {
const QString Section = QStringLiteral("Status");
}

QString StatusSettings::Problem() const
{
    // A disabled service is never a problem. The checks run in order and the first failing one is
    // reported.
    if (!Enabled())
        return {};
    // Start casts the port to quint16, so larger values would wrap around.
    if (port > 65535)
        return QStringLiteral("[Status] Port %1 er ikke en port").arg(port);
    // Adresse text that QHostAddress cannot parse leaves a null address and ends up here.
    if (address.isNull())
        return QStringLiteral("[Status] Adresse er ikke en IP-adresse");
    if (!address.isLoopback() && token.isEmpty())
        return QStringLiteral("[Status] Token mangler: den kreves når adressen ikke er en lokal (loopback) adresse");
    if (Tls() && (certificateFile.isEmpty() || keyFile.isEmpty()))
        return QStringLiteral("[Status] Sertifikat og Nokkel må begge være satt for TLS");
    return {};
}

StatusSettings ReadStatusSettings(const IniFile &ini)
{
    StatusSettings settings;
    settings.port = ParseIniInt(ini.Value(Section, QStringLiteral("Port"), QString()), 0);
    const QString address = ini.Value(Section, QStringLiteral("Adresse"), QString());
    // An absent Adresse keeps the struct's default address.
    if (!address.isEmpty())
        settings.address = QHostAddress(address);
    settings.token = ini.Value(Section, QStringLiteral("Token"), QString());
    settings.certificateFile = ini.Value(Section, QStringLiteral("Sertifikat"), QString());
    settings.keyFile = ini.Value(Section, QStringLiteral("Nokkel"), QString());
    settings.name = ini.Value(Section, QStringLiteral("Navn"), QString());
    return settings;
}

StatusSettings ReadStatusSettings()
{
    IniFile ini;
    ini.Load(SettingsFilePath());
    return ReadStatusSettings(ini);
}

} // namespace zelt
