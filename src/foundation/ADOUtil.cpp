/*
 * Reads the five connection keys of an INI section, turns them into an OLE DB connection string,
 * and parses or masks such strings. ReadConnectionSettings feeds BuildConnectionString, which
 * quotes each value through ConnectionStringValue. ParseConnectionString reads that quoting back,
 * a doubled quote becoming one. MaskPassword hides the password value in any of the quoting forms.
 */
#include "ADOUtil.h"

#include "IniFile.h"

#include <QRegularExpression>

namespace zelt {

ConnectionSettings ReadConnectionSettings(const QString &iniFile, const QString &section)
{
    IniFile ini;
    ini.Load(iniFile);
    // A key missing from the section reads as an empty string, which later leaves its part out of
    // the connection string.
    auto read = [&](const char *key) { return ini.Value(section, QLatin1String(key), QString()); };
    ConnectionSettings settings;
    settings.kilde = read("Kilde");
    settings.server = read("Server");
    settings.dataBase = read("DataBase");
    settings.bruker = read("Bruker");
    settings.passord = read("Passord");
    return settings;
}

QString ConnectionStringValue(const QString &value)
{
    // A value needs quoting when it holds ";", starts with a quote or has leading or trailing
    // blanks that the parser would trim; e.g. ab;c becomes "ab;c", while a"b stays as it is
    // because it neither starts with a quote nor holds ";".
    const bool plain = !value.contains(';') && !value.startsWith('"') && !value.startsWith('\'')
        && value.trimmed() == value;
    if (plain)
        return value;
    QString quoted = value;
    quoted.replace('"', QStringLiteral("\"\""));
    return '"' + quoted + '"';
}

QMap<QString, QString> ParseConnectionString(const QString &text)
{
    QMap<QString, QString> parts;
    int at = 0;
    while (at < text.size()) {
        const int equals = text.indexOf('=', at);
        const int semicolon = text.indexOf(';', at);
        // No "=" is left, or a ";" comes before it: the text up to that ";" is a part without a
        // key.
        if (equals < 0 || (semicolon >= 0 && semicolon < equals)) {
            // A part without "=" says nothing; go on after it.
            if (semicolon < 0)
                break;
            at = semicolon + 1;
            continue;
        }
        // Keys are compared in upper case without any blanks, so "Data Source" and "data source"
        // both give DATASOURCE.
        QString key = text.mid(at, equals - at).trimmed().toUpper();
        key.remove(' ');
        at = equals + 1;
        while (at < text.size() && text.at(at) == ' ')
            ++at;
        QString value;
        // A null QChar stands for the end of the text right after "=", which leaves the value
        // empty.
        const QChar quote = at < text.size() ? text.at(at) : QChar();
        if (quote == '"' || quote == '\'') {
            ++at;
            while (at < text.size()) {
                if (text.at(at) == quote) {
                    // Inside quotes a doubled quote character is one literal quote; a single one
                    // closes the value, and a quote never closed runs the value to the end of the
                    // text.
                    if (at + 1 < text.size() && text.at(at + 1) == quote) {
                        value += quote;
                        at += 2;
                        continue;
                    }
                    ++at;
                    break;
                }
                value += text.at(at++);
            }
            // Anything between the closing quote and the next ";" is skipped.
            const int end = text.indexOf(';', at);
            at = end < 0 ? int(text.size()) : end + 1;
        } else {
            const int end = text.indexOf(';', at);
            // An unquoted value runs to the next ";" or the end and loses its surrounding blanks.
            value = text.mid(at, end < 0 ? -1 : end - at).trimmed();
            at = end < 0 ? int(text.size()) : end + 1;
        }
        // A part with an empty key such as "=x" is dropped; a repeated key keeps its last value.
        if (!key.isEmpty())
            parts.insert(key, value);
    }
    return parts;
}

QString BuildConnectionString(const ConnectionSettings &settings, bool persistSecurityInfo)
{
    // Kilde set to CONNECTIONBUILDER, in any case, makes DataBase hold the whole connection
    // string, which is returned as it stands.
    if (settings.kilde.toUpper() == QStringLiteral("CONNECTIONBUILDER"))
        return settings.dataBase;
    // Server and DataBase both set choose the SQL Server provider with Server as data source;
    // otherwise the ODBC provider is used with Kilde as the data source.
    const bool sqlServer = !settings.server.isEmpty() && !settings.dataBase.isEmpty();
    QString text = sqlServer ? QStringLiteral("Provider=SQLOLEDB.1") : QStringLiteral("Provider=MSDASQL.1");
    text += persistSecurityInfo ? QStringLiteral(";Persist Security Info=True") : QStringLiteral(";Persist Security Info=False");
    text += QStringLiteral(";Data Source=") + ConnectionStringValue(sqlServer ? settings.server : settings.kilde);
    if (!settings.dataBase.isEmpty())
        text += QStringLiteral(";Initial Catalog=") + ConnectionStringValue(settings.dataBase);
    if (!settings.bruker.isEmpty())
        text += QStringLiteral(";User ID=") + ConnectionStringValue(settings.bruker);
    if (!settings.passord.isEmpty())
        text += QStringLiteral(";Password=") + ConnectionStringValue(settings.passord);
    return text;
}

QString BuildConnectionString(const QString &iniFile, const QString &section)
{
    // Uses the default of Persist Security Info=True.
    return BuildConnectionString(ReadConnectionSettings(iniFile, section));
}

// Group 1 keeps the key with its "=", and only the value is replaced, so "Server=a;PWD='x;y';User
// ID=u" becomes "Server=a;PWD=*****;User ID=u".
QString MaskPassword(const QString &connectionString)
{
    // A quoted or braced value may hold ";" itself.
    static const QRegularExpression password(
        QStringLiteral("((?:^|;)\\s*(?:Password|PWD)\\s*=\\s*)(?:\"(?:[^\"]|\"\")*\"|'(?:[^']|'')*'|\\{(?:[^}]|\\}\\})*\\}|[^;]*)"),
                                             QRegularExpression::CaseInsensitiveOption);
    QString masked = connectionString;
    masked.replace(password, QStringLiteral("\\1*****"));
    return masked;
}

} // namespace zelt
