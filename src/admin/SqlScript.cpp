/*
 * Splits a script's text into statements at lines ending in ";", and runs a list of statements one
 * at a time on a connection. After each failure, a callback decides whether to go on.
 */
#include "SqlScript.h"

#include "Database.h"

namespace zelt {

namespace {

// Only trailing blanks are cut, so indentation stays. A line that starts with blanks before "--"
// is therefore kept as SQL.
QString WithoutTrailingBlanks(const QString &line)
{
    int end = int(line.size());
    while (end > 0 && line.at(end - 1).isSpace())
        --end;
    return line.left(end);
}

} // namespace

SqlScript SplitRunnerScript(const QString &text)
{
    SqlScript script;
    QStringList collected;
    QString normalised = text;
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (const QString &rawLine : normalised.split('\n')) {
        const QString line = WithoutTrailingBlanks(rawLine);
        if (line.trimmed().isEmpty() || line.startsWith(QStringLiteral("--")))
            continue;
        // A ";" inside a line does not end a statement; only one at the very end (after trailing
        // blanks) does. For example, "a;" followed by "b" keeps "b" collecting.
        if (!line.endsWith(';')) {
            collected << line;
            continue;
        }
        collected << line.left(line.size() - 1);
        script.statements << collected.join('\n');
        collected.clear();
    }
    script.leftover = collected.join('\n');
    return script;
}

int RunSqlScript(Connection &connection, const QStringList &statements, const ContinueScript &ask)
{
    int succeeded = 0;
    for (const QString &statement : statements) {
        if (connection.Exec(statement)) {
            ++succeeded;
            continue;
        }
        // A false answer stops before the next statement; the returned count covers only
        // statements that succeeded.
        if (!ask(connection.LastError()))
            break;
    }
    return succeeded;
}

} // namespace zelt
