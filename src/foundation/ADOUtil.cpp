#include "ADOUtil.h"

#include "IniFile.h"

#include <QRegularExpression>

namespace zelt {

namespace {
constexpr int ConnectionValueLimit = 254;
}

ConnectionSettings ReadConnectionSettings(const QString &iniFile, const QString &section)
{
    IniFile ini;
    ini.Load(iniFile);
    auto read = [&](const char *key) { return ini.Value(section, QLatin1String(key), QString()).left(ConnectionValueLimit); };
    ConnectionSettings settings;
    settings.kilde = read("Kilde");
    settings.server = read("Server");
    settings.dataBase = read("DataBase");
    settings.bruker = read("Bruker");
    settings.passord = read("Passord");
    return settings;
}

QString BuildConnectionString(const ConnectionSettings &settings)
{
    if (settings.kilde.toUpper() == QStringLiteral("CONNECTIONBUILDER"))
        return settings.dataBase;
    const bool sqlServer = !settings.server.isEmpty() && !settings.dataBase.isEmpty();
    QString text = sqlServer ? QStringLiteral("Provider=SQLOLEDB.1") : QStringLiteral("Provider=MSDASQL.1");
    text += QStringLiteral(";Persist Security Info=True");
    text += QStringLiteral(";Data Source=") + (sqlServer ? settings.server : settings.kilde);
    if (!settings.dataBase.isEmpty())
        text += QStringLiteral(";Initial Catalog=") + settings.dataBase;
    if (!settings.bruker.isEmpty())
        text += QStringLiteral(";User ID=") + settings.bruker;
    if (!settings.passord.isEmpty())
        text += QStringLiteral(";Password=") + settings.passord;
    return text;
}

QString BuildConnectionString(const QString &iniFile, const QString &section)
{
    return BuildConnectionString(ReadConnectionSettings(iniFile, section));
}

QString MaskPassword(const QString &connectionString)
{
    static const QRegularExpression password(QStringLiteral("((?:^|;)\\s*(?:Password|PWD)\\s*=)[^;]*"),
                                             QRegularExpression::CaseInsensitiveOption);
    QString masked = connectionString;
    masked.replace(password, QStringLiteral("\\1*****"));
    return masked;
}

} // namespace zelt
