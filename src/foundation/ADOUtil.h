#pragma once
// ADOUtil: the connection settings of the settings file and the connection string they give.
#include <QMap>
#include <QString>

namespace zelt {

// The five keys of a connection section, read whole: a value cut short would lead to
// another server or fail to log on without saying why.
struct ConnectionSettings
{
    QString kilde;
    QString server;
    QString dataBase;
    QString bruker;
    QString passord;
};

ConnectionSettings ReadConnectionSettings(const QString &iniFile, const QString &section);

// The connection string of a section of an INI file. The connection window builds its
// own with "Persist Security Info=False".
QString BuildConnectionString(const QString &iniFile, const QString &section);
QString BuildConnectionString(const ConnectionSettings &settings, bool persistSecurityInfo = true);

// A value as it stands in a connection string: unchanged when it is plain, else in double
// quotes with each double quote doubled, so that a ";" in a password cannot end it.
QString ConnectionStringValue(const QString &value);

// Splits "Key=Value;Key=Value" into keys in upper case without blanks and their values;
// a value in double or single quotes is read to its closing quote.
QMap<QString, QString> ParseConnectionString(const QString &text);

// The connection string with its password replaced by "*****", for logs and windows.
QString MaskPassword(const QString &connectionString);

} // namespace zelt
