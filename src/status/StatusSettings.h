#pragma once

#include <QHostAddress>
#include <QString>

namespace zelt {

class IniFile;

// Section [Status] of the settings file, read once at start-up. The service is off unless
// Port is set; Adresse defaults to 127.0.0.1; a Token is required on an address that is
// not a loopback one; Sertifikat and Nokkel (PEM files) switch on TLS.
struct StatusSettings
{
    int port = 0;                    // 0: the service is off
    QHostAddress address = QHostAddress(QHostAddress::LocalHost);
    QString token;
    QString certificateFile;
    QString keyFile;
    QString name;                    // [Status] Navn: the cell's name on the page

    bool Enabled() const { return port > 0; }
    bool Tls() const { return !certificateFile.isEmpty() || !keyFile.isEmpty(); }
    // Why the service cannot start with these settings; empty when it can.
    QString Problem() const;
};

StatusSettings ReadStatusSettings(const IniFile &ini);
// The same from the active settings file.
StatusSettings ReadStatusSettings();

} // namespace zelt
