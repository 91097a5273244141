/*
 * Reads the data source names of the ODBC driver manager and opens the user's source file for
 * editing. OdbcEnvironment holds the environment handle a listing needs; ListOdbcDataSources
 * collects user sources before system ones through AppendSources, which skips names already
 * listed, and then sorts them. OdbcDataSourceDriver runs a full listing for each lookup, and
 * OpenOdbcAdministrator makes sure the user file exists before handing it to the shell.
 */
#include "OdbcSources.h"

#include "Shell.h"

#include <QDir>
#include <QFile>

#include <sql.h>
#include <sqlext.h>

#include <algorithm>

namespace zelt {

namespace {

// An environment handle of the driver manager, freed with its owner.
class OdbcEnvironment
{
public:
    OdbcEnvironment()
    {
        // A failed allocation leaves the null handle, which ListOdbcDataSources tests before
        // making any other call.
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_handle)))
            m_handle = SQL_NULL_HENV;
        else
            SQLSetEnvAttr(m_handle, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    }
    ~OdbcEnvironment()
    {
        if (m_handle != SQL_NULL_HENV)
            SQLFreeHandle(SQL_HANDLE_ENV, m_handle);
    }
    // Copying is deleted so that only one object ever frees the handle.
    OdbcEnvironment(const OdbcEnvironment &) = delete;
    OdbcEnvironment &operator=(const OdbcEnvironment &) = delete;

    SQLHENV Handle() const { return m_handle; }

private:
    SQLHENV m_handle = SQL_NULL_HENV;
};

QString FromOdbc(const SQLWCHAR *text)
{
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(text));
}

// The sources of one scope (SQL_FETCH_FIRST_USER or SQL_FETCH_FIRST_SYSTEM).
void AppendSources(SQLHENV environment, SQLUSMALLINT first, QList<OdbcDataSource> &sources)
{
    SQLWCHAR name[SQL_MAX_DSN_LENGTH * 4 + 1];
    SQLWCHAR driver[1024];
    SQLSMALLINT nameLength = 0;
    SQLSMALLINT driverLength = 0;
    SQLUSMALLINT direction = first;
    // The first call uses the scope's first-fetch direction and every later one SQL_FETCH_NEXT;
    // the loop ends when the driver manager reports no more sources or an error.
    while (SQL_SUCCEEDED(SQLDataSourcesW(environment, direction, name, SQLSMALLINT(std::size(name)), &nameLength,
                                         driver, SQLSMALLINT(std::size(driver)), &driverLength))) {
        direction = SQL_FETCH_NEXT;
        const QString sourceName = FromOdbc(name);
        // Names compare without case, so a user source found first hides a system source that
        // differs only in case, such as user "Prod" over system "PROD".
        const bool known = std::any_of(sources.cbegin(), sources.cend(), [&](const OdbcDataSource &source) {
            return source.name.compare(sourceName, Qt::CaseInsensitive) == 0;
        });
        if (!known)
            sources.append({sourceName, FromOdbc(driver)});
    }
}

} // namespace

QList<OdbcDataSource> ListOdbcDataSources()
{
    QList<OdbcDataSource> sources;
    const OdbcEnvironment environment;
    if (environment.Handle() == SQL_NULL_HENV)
        return sources;
    // The user pass must run before the system pass for the user source to win a duplicate name;
    // sorting only afterwards puts both in name order.
    AppendSources(environment.Handle(), SQL_FETCH_FIRST_USER, sources);
    AppendSources(environment.Handle(), SQL_FETCH_FIRST_SYSTEM, sources);
    std::sort(sources.begin(), sources.end(), [](const OdbcDataSource &a, const OdbcDataSource &b) {
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    return sources;
}

QString OdbcDataSourceDriver(const QString &name)
{
    // Every lookup lists all sources anew, so a source added since the last call is found.
    for (const OdbcDataSource &source : ListOdbcDataSources()) {
        if (source.name.compare(name, Qt::CaseInsensitive) == 0)
            return source.driver;
    }
    return {};
}

QString UserOdbcSourceFile()
{
    const QString configured = qEnvironmentVariable("ODBCINI");
    return configured.isEmpty() ? QDir::home().filePath(QStringLiteral(".odbc.ini")) : configured;
}

int OpenOdbcAdministrator()
{
    const QString path = UserOdbcSourceFile();
    QFile file(path);
    // A missing file is created empty; when it cannot be created the shell is not called and
    // ShellAccessDenied is returned.
    if (!file.exists() && !file.open(QIODevice::WriteOnly))
        return ShellAccessDenied;
    file.close();
    return ShellOpen(path, QString(), QString(), WindowMode::Normal);
}

} // namespace zelt
