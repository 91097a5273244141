#pragma once
// CellSchema: the schema scripts of the cell, tool and production log databases.
#include "SqlDialect.h"

#include <QString>
#include <QStringList>

namespace zelt {

class Connection;

// The three databases the supervisor reaches, each with its own schema script per engine.
enum class SchemaKind { Cell, Tools, Logg };

// The tables of a database, in the order the script creates them.
QStringList SchemaTables(SchemaKind kind);

// The indexes the engine's script of a database creates, in script order.
QStringList SchemaIndexes(SqlEngine engine, SchemaKind kind);

// The schema script of a database for an engine.
QString SchemaScript(SqlEngine engine, SchemaKind kind);

// The statements of a script: comment lines dropped, split at a ";" that ends a line.
QStringList SplitSqlScript(const QString &script);

// The tables of the database that do not exist on the connection.
QStringList MissingTables(Connection &connection, SchemaKind kind);

// The indexes of the database's script that do not exist on the connection.
QStringList MissingIndexes(Connection &connection, SchemaKind kind);

// Creates the tables and indexes that are missing and leaves existing ones untouched;
// false with the failing statement's error in *error.
bool CreateSchema(Connection &connection, SchemaKind kind, QString *error);

} // namespace zelt
