#pragma once
// SqlScript: the statements of an SQL script file.
#include <QString>
#include <QStringList>

#include <functional>

namespace zelt {

class Connection;

// The statements of a script file and the text after the last ";", which is not run.
struct SqlScript
{
    QStringList statements;
    QString leftover;
};

// Splits a script file of the SQL runner (the schema scripts have rules of their own):
// lines beginning with "--" in the first column and empty lines are
// skipped, the other lines are collected, and a line ending with ";" closes a statement
// (without its ";").
SqlScript SplitRunnerScript(const QString &text);

// Asked with the engine's error when a statement fails; true goes on with the next one.
using ContinueScript = std::function<bool(const QString &error)>;

// Runs the statements one after another, each on its own; returns how many succeeded.
int RunSqlScript(Connection &connection, const QStringList &statements, const ContinueScript &ask);

} // namespace zelt
