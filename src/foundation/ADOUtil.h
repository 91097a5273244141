#pragma once

#include <QString>

namespace zelt {

// The five keys of a connection section, each read with the 254-character limit.
struct ConnectionSettings
{
    QString kilde;
    QString server;
    QString dataBase;
    QString bruker;
    QString passord;
};

ConnectionSettings ReadConnectionSettings(const QString &iniFile, const QString &section);

// The connection string of a section of an INI file.
QString BuildConnectionString(const QString &iniFile, const QString &section);
QString BuildConnectionString(const ConnectionSettings &settings);

// The connection string with its password replaced by "*****", for logs and windows.
QString MaskPassword(const QString &connectionString);

} // namespace zelt
