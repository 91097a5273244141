/*
 * Turns database reads into the JSON answers of the status service. Production selects the
 * Produsert rows whose end time falls in a day range, reading one row past the cap to tell whether
 * the answer was cut. Oee and TodayFigures pass a day range to ComputeOee and convert its shift
 * and day figures with ToJson. Plant walks the Maskiner table and builds one tile per machine from
 * its cell status and today's figures. Each method reports a failure as false with the error text
 * and leaves answer untouched, since answer is assigned only at the end; all reads go through the
 * one connection and settings given at construction.
 */
#include "StatusQueries.h"

#include "CellStatus.h"
#include "CellStatusReader.h"
#include "Clock.h"
#include "Database.h"
#include "Oee.h"

#include <QJsonArray>

#include <optional>

namespace zelt {

namespace {

// An empty optional becomes JSON null, so the key is still present but carries no number.
QJsonValue Figure(const std::optional<double> &value)
{
    return value ? QJsonValue(*value) : QJsonValue();
}

// Machine 0 or below adds no condition, so every machine is read; machine 7 gives "MaskNo = 7 And
// ", which the caller puts in front of its first date condition.
QString MachineCondition(int machine)
{
    return machine > 0 ? QStringLiteral("MaskNo = %1 And ").arg(machine) : QString();
}

// Null columns become JSON null, and integer and double columns become JSON numbers. They go
// through double, so a 64-bit value beyond 2^53 loses precision. Any other type goes out as its
// string form.
QJsonValue JsonField(const Query &query, const QString &column)
{
    if (query.IsNull(column))
        return QJsonValue();
    const QVariant value = query.Field(column);
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
        return value.toDouble();
    default: return value.toString();
    }
}

} // namespace

QJsonObject ToJson(const OeeFigures &figures)
{
    return {
        {"label", figures.label},
        {"day", figures.day.toString(Qt::ISODate)},
        {"from", JsonTime(figures.from)},
        {"until", JsonTime(figures.until)},
        {"shiftSeconds", figures.shiftSeconds},
        {"plannedStopSeconds", figures.plannedStopSeconds},
        {"plannedSeconds", figures.PlannedSeconds()},
        {"runSeconds", figures.runSeconds},
        {"idealSeconds", figures.idealSeconds},
        {"parts", figures.parts},
        {"goodParts", figures.goodParts},
        {"availability", Figure(figures.Availability())},
        {"performance", Figure(figures.Performance())},
        {"quality", Figure(figures.Quality())},
        {"oee", Figure(figures.Oee())},
    };
}

bool StatusQueries::Production(const QDate &from, const QDate &to, QJsonObject &answer, QString &errorText)
{
    // The columns by the schema's names, whatever case the engine reports them in.
    static const QStringList columns = {"MaskNo", "MaskineringSlutt", "MaskineringStart", "Maskineringstid",
                                        "PlanlagtMaskineringstid", "Liggetid", "Material", "Ordre", "Operasjon",
                                        "SerieNr", "Stopp", "Maskintid", "Spindeltid", "Aksetid"};
    static const QStringList dateColumns = {"MaskineringSlutt", "MaskineringStart"};
    const SqlDialect &dialect = m_connection.Dialect();
    const QString end = dialect.DateTimeOperand(QStringLiteral("MaskineringSlutt"));
    // The range is half open on the next day's start: from day D to day D+1 selects end >= start
    // of D and end < start of D+2, so the whole 'to' day is included.
    const QString rest = QStringLiteral("From Produsert Where %1%2 >= %3 And %2 < %4 Order By MaskineringSlutt")
                             .arg(MachineCondition(m_machine), end, dialect.DateTime(from.startOfDay()),
                                  dialect.DateTime(to.addDays(1).startOfDay()));
    // One row more than the cap is asked for, so the loop can tell whether more rows exist. With
    // 5001 matching rows, 5000 are written and Eof is still false afterwards, so "truncated" is
    // true.
    Query query(m_connection, dialect.SelectTop(MaxProductionRows + 1, columns.join(QStringLiteral(", ")), rest));
    if (!query.Open()) {
        errorText = query.LastError();
        return false;
    }
    QJsonArray rows;
    for (; !query.Eof() && rows.size() < MaxProductionRows; query.Next()) {
        QJsonObject row;
        for (const QString &column : columns)
            row.insert(column, dateColumns.contains(column) ? JsonTime(query.FieldDateTime(column)) : JsonField(query, column));
        rows.append(row);
    }
    answer = {{"from", from.toString(Qt::ISODate)}, {"to", to.toString(Qt::ISODate)},
              {"rows", rows}, {"truncated", !query.Eof()}};
    return true;
}

bool StatusQueries::Oee(const QDate &from, const QDate &to, const QString &shift, QJsonObject &answer, QString &errorText)
{
    OeeReport report;
    // ComputeOee is given the current time from AppClock along with the range and this object's
    // machine.
    if (!ComputeOee(m_connection, m_settings, m_machine, from, to, AppClock().Now(), report, errorText))
        return false;
    QJsonArray shifts;
    // A shift name keeps only the shifts whose label matches it, ignoring case. An empty name
    // keeps all of them.
    for (const OeeFigures &figures : report.shifts)
        if (shift.isEmpty() || figures.label.compare(shift, Qt::CaseInsensitive) == 0)
            shifts.append(ToJson(figures));
    QJsonArray days;
    // Day figures are filled only when no shift is named; with a shift, "days" is an empty array.
    if (shift.isEmpty())
        for (const OeeFigures &figures : report.days)
            days.append(ToJson(figures));
    answer = {{"from", from.toString(Qt::ISODate)}, {"to", to.toString(Qt::ISODate)}, {"shifts", shifts}, {"days", days}};
    // Settings problems go out next to the figures instead of failing the request.
    if (!m_settings.problems.isEmpty())
        answer.insert("settingsProblems", QJsonArray::fromStringList(m_settings.problems));
    return true;
}

// Finds the production day that contains now under the settings and runs ComputeOee for that
// single day for the given machine, which may differ from m_machine. If the report has no day,
// today keeps its default values and the call still succeeds.
bool StatusQueries::TodayFigures(int machine, OeeFigures &today, QString &errorText)
{
    const QDateTime now = AppClock().Now();
    const QDate day = ProductionDay(m_settings, now);
    OeeReport report;
    if (!ComputeOee(m_connection, m_settings, machine, day, day, now, report, errorText))
        return false;
    if (!report.days.empty())
        today = report.days.front();
    return true;
}

bool StatusQueries::Plant(QJsonObject &answer, QString &errorText)
{
    // Machines 1 to 8999 in ascending order; the others in the table get no tile.
    Query machines(m_connection, QStringLiteral("Select MaskNo From Maskiner Where MaskNo > 0 And MaskNo < 9000 Order By MaskNo"));
    if (!machines.Open()) {
        errorText = machines.LastError();
        return false;
    }
    QJsonArray tiles;
    // Each machine costs one cell status read plus one OEE computation, so the time grows with the
    // machine count. Any failure fails the whole answer, with no partial tiles.
    for (; !machines.Eof(); machines.Next()) {
        const int machine = machines.FieldInt(QStringLiteral("MaskNo"));
        CellStatus cell;
        CellStatusReader reader(m_connection, machine);
        if (!reader.Read(cell, errorText))
            return false;
        OeeFigures today;
        if (!TodayFigures(machine, today, errorText))
            return false;
        QJsonObject tile = ToJson(cell);
        tile.insert("today", ToJson(today));
        tiles.append(tile);
    }
    answer = {{"machines", tiles}, {"updated", JsonTime(AppClock().Now())}};
    return true;
}

} // namespace zelt
