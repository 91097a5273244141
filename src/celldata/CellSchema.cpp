/*
 * Loads each database's schema script from the Qt resources at :/db/<engine>/<kind>.sql. Regular
 * expressions pull the table and index names out of it, and MissingTables and MissingIndexes
 * compare those names with what the connection reports. CreateSchema runs the whole script one
 * statement at a time, as split by SplitSqlScript, and stops at the first statement that fails.
 */
#include "CellSchema.h"

#include "Database.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>

namespace zelt {

namespace {

// An engine outside the switch gives an empty folder, so the resource path matches no file and
// SchemaScript returns an empty string.
QString EngineFolder(SqlEngine engine)
{
    switch (engine) {
    case SqlEngine::SqlServer: return QStringLiteral("sqlserver");
    case SqlEngine::PostgreSql: return QStringLiteral("postgresql");
    case SqlEngine::Sqlite: return QStringLiteral("sqlite");
    }
    return {};
}

QString ScriptName(SchemaKind kind)
{
    switch (kind) {
    case SchemaKind::Cell: return QStringLiteral("cell");
    case SchemaKind::Tools: return QStringLiteral("tools");
    case SchemaKind::Logg: return QStringLiteral("logg");
    }
    return {};
}

} // namespace

QStringList SchemaTables(SchemaKind kind)
{
    // Table names are always taken from the SQLite script, whatever the connection's engine; a
    // missing script gives an empty list.
    static const QRegularExpression createTable(QStringLiteral("CREATE TABLE (?:IF NOT EXISTS )?(\\w+)"));
    QStringList tables;
    auto matches = createTable.globalMatch(SchemaScript(SqlEngine::Sqlite, kind));
    while (matches.hasNext())
        tables << matches.next().captured(1);
    return tables;
}

QStringList SchemaIndexes(SqlEngine engine, SchemaKind kind)
{
    // Only a name that follows CREATE INDEX directly is matched, in upper case, so a CREATE UNIQUE
    // INDEX line is not listed.
    static const QRegularExpression createIndex(QStringLiteral("CREATE INDEX (?:IF NOT EXISTS )?(\\w+)"));
    QStringList indexes;
    auto matches = createIndex.globalMatch(SchemaScript(engine, kind));
    while (matches.hasNext())
        indexes << matches.next().captured(1);
    return indexes;
}

QString SchemaScript(SqlEngine engine, SchemaKind kind)
{
    QFile file(QStringLiteral(":/db/%1/%2.sql").arg(EngineFolder(engine), ScriptName(kind)));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

QStringList SplitSqlScript(const QString &script)
{
    QStringList statements;
    QString current;
    // A statement ends only at a line whose trimmed text ends in ';'. So "CREATE TABLE A (\n  x
    // INT\n);" becomes "CREATE TABLE A (\n  x INT\n)", and two statements on one line stay one
    // statement.
    for (const QString &line : script.split('\n')) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QStringLiteral("--")))
            continue;
        // Lines are kept with their indentation; only blank lines and whole -- comment lines are
        // dropped, so a -- after code stays in the statement.
        current += line + '\n';
        if (trimmed.endsWith(';')) {
            statements << current.trimmed().chopped(1);
            current.clear();
        }
    }
    // Text after the last ending semicolon becomes a final statement of its own.
    if (!current.trimmed().isEmpty())
        statements << current.trimmed();
    return statements;
}

QStringList MissingTables(Connection &connection, SchemaKind kind)
{
    QStringList present;
    // Both sides are compared in upper case, so a table the engine reports in another case than
    // the script still counts as present.
    for (const QString &table : connection.Handle().tables())
        present << table.toUpper();
    QStringList missing;
    for (const QString &table : SchemaTables(kind)) {
        if (!present.contains(table.toUpper()))
            missing << table;
    }
    return missing;
}

QStringList MissingIndexes(Connection &connection, SchemaKind kind)
{
    // Names that cannot be read leave every index counted as missing: the script creates
    // only what is not there, so that costs nothing.
    QStringList present;
    Query names(connection, connection.Dialect().IndexNamesSql());
    if (names.Open()) {
        for (; !names.Eof(); names.Next())
            present << names.FieldAt(0).toString().toUpper();
    }
    QStringList missing;
    for (const QString &index : SchemaIndexes(connection.Dialect().Engine(), kind)) {
        if (!present.contains(index.toUpper()))
            missing << index;
    }
    return missing;
}

bool CreateSchema(Connection &connection, SchemaKind kind, QString *error)
{
    const QString script = SchemaScript(connection.Dialect().Engine(), kind);
    // A missing resource gives an empty script, which is reported as an error instead of running
    // nothing and returning true.
    if (script.isEmpty()) {
        if (error)
            *error = QStringLiteral("No schema script for this database engine");
        return false;
    }
    for (const QString &statement : SplitSqlScript(script)) {
        if (!connection.Exec(statement)) {
            // Only the first line of the failing statement is added, so a multi-line CREATE shows
            // just its opening line.
            if (error)
                *error = connection.LastError() + QStringLiteral("\n") + statement.section('\n', 0, 0);
            return false;
        }
    }
    return true;
}

} // namespace zelt
