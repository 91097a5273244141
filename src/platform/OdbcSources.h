#pragma once
// OdbcSources: the data sources of the ODBC driver manager.
#include <QList>
#include <QString>

namespace zelt {

// One data source of the ODBC driver manager and the driver it names.
struct OdbcDataSource
{
    QString name;
    QString driver;
};

// The data sources of the current user and of the system, sorted by name without regard
// to case; a user source hides a system source of the same name, as in the driver
// manager. Read anew at every call, so that a source added meanwhile is listed.
QList<OdbcDataSource> ListOdbcDataSources();

// The driver of a data source; empty when no source of that name is configured.
QString OdbcDataSourceDriver(const QString &name);

// The file that holds the current user's data sources: the environment variable ODBCINI,
// else .odbc.ini in the home folder.
QString UserOdbcSourceFile();

// Opens the current user's data source file in the desktop's editor, the way the data
// source administrator is opened where the platform has one; the file is created empty
// when it does not exist. Returns the shell's result code.
int OpenOdbcAdministrator();

} // namespace zelt
