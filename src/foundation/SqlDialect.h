#pragma once
// SqlDialect: the pieces of SQL text that differ between the database engines.
#include <QString>
#include <QVariant>

class QDateTime;

namespace zelt {

enum class SqlEngine { SqlServer, PostgreSql, Sqlite };

// Renders the few pieces of SQL text that differ between the engines. On SQL Server
// every statement is the classic text (day-month-year literals, GetDate(), date
// differences by subtraction); PostgreSQL and SQLite get their equivalents.
class SqlDialect
{
public:
    explicit SqlDialect(SqlEngine engine = SqlEngine::SqlServer) : m_engine(engine) {}

    SqlEngine Engine() const { return m_engine; }

    // A date-time literal with its quotes: '12.12.2026 21:05:00' on SQL Server,
    // '2026-12-12 21:05:00' elsewhere.
    QString DateTime(const QDateTime &value) const;

    // The same without quotes: how a date-time is written as text that the engine reads
    // back (table exports).
    QString DateTimeText(const QDateTime &value) const;

    // The server's current time.
    QString Now() const;

    // The difference later minus earlier in days, as a float expression.
    QString DaysBetween(const QString &later, const QString &earlier) const;

    // An ascending sort key with NULL first, as SQL Server and SQLite sort by default.
    QString AscendingNullsFirst(const QString &column) const;

    // The statement run right after connecting so that day-month-year literals read
    // correctly; empty where nothing is needed.
    QString DateFormatStatement() const;

    // "Select Top n ..." on SQL Server, "... Limit n" elsewhere: the select list and the
    // rest of the statement from "From" on.
    QString SelectTop(int count, const QString &selectList, const QString &fromAndRest) const;

    // A named point inside a transaction to which a failed statement is rolled back
    // without losing the transaction (PostgreSQL aborts the whole transaction on an
    // error otherwise); releasing is empty where the engine has no such statement.
    QString SavepointStatement(const QString &name) const;
    QString RollbackToSavepointStatement(const QString &name) const;
    QString ReleaseSavepointStatement(const QString &name) const;

    // A date-time column as the operand of a comparison with date-time literals over many
    // rows. SQLite gives a DATETIME column numeric affinity and so tries every stored
    // text as a number before comparing it; "+column" has no affinity and compares the
    // text as stored, with the same result, in half the time. (It also keeps SQLite from
    // using an index on the column for the range.)
    QString DateTimeOperand(const QString &column) const;

    // A date-time column as the whole seconds of its wall-clock reading since 1970-01-01
    // 00:00, the time zone left out (NULL stays NULL). A year of periods then arrives as
    // integers: no date text is parsed and no local time converted per row.
    QString WallClockSeconds(const QString &column) const;

    // A query of the names of the indexes of the connected database, one a row.
    QString IndexNamesSql() const;

    // The value to bind for a parameter of this engine (date-times in the text form the
    // engine compares correctly).
    QVariant BindValue(const QVariant &value) const;

private:
    SqlEngine m_engine;
};

// A text value as an SQL literal: in single quotes, with every quote doubled. The one
// way a text value enters SQL text.
QString SqlQuote(const QString &text);

// "DD.MM.YYYY HH:NN:SS" for date literals inside SQL text on SQL Server.
QString SqlDateTime(const QDateTime &value);

} // namespace zelt
