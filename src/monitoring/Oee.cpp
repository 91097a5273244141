#include "Oee.h"

#include "Database.h"
#include "OeeSettings.h"

#include <QHash>

#include <algorithm>

namespace zelt {

namespace {

// The control's machine status while it machines (MS 2, "Maskin aktiv").
constexpr int ControlStatusActive = 2;
constexpr int IdealLookBackDays = 90;
constexpr double SecondsPerDay = 86400.0;

struct Span
{
    QDateTime start;
    QDateTime end;
};

struct PartRow
{
    QDateTime end;
    QString program;
    bool good = true;
};

// Everything of one machine the figures of a range are made of.
struct MachineRows
{
    std::vector<Span> plannedStops;
    std::vector<Span> runs;
    std::vector<PartRow> parts;
    QHash<QString, double> idealSeconds;
};

double OverlapSeconds(const Span &span, const QDateTime &from, const QDateTime &until)
{
    const QDateTime start = std::max(span.start, from);
    const QDateTime end = std::min(span.end, until);
    return start < end ? double(start.msecsTo(end)) / 1000.0 : 0.0;
}

// The shifts of the days fra..til that have begun by now, the last one cut at now.
std::vector<OeeFigures> ShiftWindows(const OeeSettings &settings, const QDate &fra, const QDate &til,
                                     const QDateTime &now)
{
    std::vector<OeeFigures> windows;
    for (QDate day = fra; day <= til; day = day.addDays(1)) {
        for (const ShiftTimes &shift : settings.shifts) {
            OeeFigures window;
            window.label = shift.name;
            window.day = day;
            window.from = QDateTime(day, shift.start);
            window.until = std::min(window.from.addSecs(shift.Seconds()), now);
            if (window.from >= now)
                continue;
            window.shiftSeconds = double(window.from.msecsTo(window.until)) / 1000.0;
            windows.push_back(window);
        }
    }
    std::sort(windows.begin(), windows.end(),
              [](const OeeFigures &a, const OeeFigures &b) { return a.from < b.from; });
    return windows;
}

// "<column> < '<until>' And (<end column> Is Null Or <end column> > '<from>')": the periods
// that overlap the range.
QString OverlapCondition(const SqlDialect &dialect, const QDateTime &from, const QDateTime &until)
{
    return QStringLiteral("%1 < %2 And (Slutt Is Null Or %3 > %4)")
        .arg(dialect.DateTimeOperand(QStringLiteral("Start")), dialect.DateTime(until),
             dialect.DateTimeOperand(QStringLiteral("Slutt")), dialect.DateTime(from));
}

QString EndedBetween(const SqlDialect &dialect, const QDateTime &from, const QDateTime &until)
{
    const QString column = dialect.DateTimeOperand(QStringLiteral("MaskineringSlutt"));
    return QStringLiteral("%1 >= %2 And %1 < %3").arg(column, dialect.DateTime(from), dialect.DateTime(until));
}

bool OpenQuery(Query &query, QString &errorText)
{
    if (query.Open())
        return true;
    errorText = query.LastError();
    return false;
}

// An open period lasts until now.
Span PeriodSpan(const Query &query, const QDateTime &now)
{
    const QDateTime end = query.IsNull(QStringLiteral("Slutt")) ? now : query.FieldDateTime(QStringLiteral("Slutt"));
    return {query.FieldDateTime(QStringLiteral("Start")), end};
}

bool ReadPlannedStops(Connection &connection, const OeeSettings &settings, int machine, const Span &range,
                      const QDateTime &now, MachineRows &rows, QString &errorText)
{
    if (settings.plannedStops.isEmpty())
        return true;
    Query query(connection, QStringLiteral("Select Start, Slutt, Beskrivelse From MaskinTid Where MaskNo = %1 "
                                           "And Driftsstatus = %2 And %3")
                                .arg(machine)
                                .arg(SqlQuote(QStringLiteral("Stopp")),
                                     OverlapCondition(connection.Dialect(), range.start, range.end)));
    if (!OpenQuery(query, errorText))
        return false;
    for (; !query.Eof(); query.Next())
        if (settings.plannedStops.contains(query.FieldText(QStringLiteral("Beskrivelse"))))
            rows.plannedStops.push_back(PeriodSpan(query, now));
    return true;
}

bool ReadRuns(Connection &connection, int machine, const Span &range, const QDateTime &now, MachineRows &rows,
              QString &errorText)
{
    Query query(connection, QStringLiteral("Select Start, Slutt From MaskinTilstand Where MaskNo = %1 And Status = %2 And %3")
                                .arg(machine)
                                .arg(ControlStatusActive)
                                .arg(OverlapCondition(connection.Dialect(), range.start, range.end)));
    if (!OpenQuery(query, errorText))
        return false;
    for (; !query.Eof(); query.Next())
        rows.runs.push_back(PeriodSpan(query, now));
    return true;
}

bool ReadParts(Connection &connection, int machine, const Span &range, MachineRows &rows, QString &errorText)
{
    Query query(connection, QStringLiteral("Select MaskineringSlutt, Material, Operasjon, Stopp From Produsert "
                                           "Where MaskNo = %1 And %2")
                                .arg(machine)
                                .arg(EndedBetween(connection.Dialect(), range.start, range.end)));
    if (!OpenQuery(query, errorText))
        return false;
    for (; !query.Eof(); query.Next()) {
        rows.parts.push_back({query.FieldDateTime(QStringLiteral("MaskineringSlutt")),
                              ProgramKey(query.FieldText(QStringLiteral("Material")), query.FieldText(QStringLiteral("Operasjon"))),
                              query.FieldInt(QStringLiteral("Stopp")) != 1});
    }
    return true;
}

// The shortest completed machining of each program in the look-back before the end;
// the settings win over it.
bool ReadIdealCycles(Connection &connection, const OeeSettings &settings, int machine, const QDateTime &end,
                     MachineRows &rows, QString &errorText)
{
    Query query(connection, QStringLiteral("Select Material, Operasjon, Min(Maskineringstid) As Kortest From Produsert "
                                           "Where MaskNo = %1 And (Stopp Is Null Or Stopp <> 1) And Maskineringstid > 0 "
                                           "And %2 Group By Material, Operasjon")
                                .arg(machine)
                                .arg(EndedBetween(connection.Dialect(), end.addDays(-IdealLookBackDays), end)));
    if (!OpenQuery(query, errorText))
        return false;
    for (; !query.Eof(); query.Next()) {
        const QString program = ProgramKey(query.FieldText(QStringLiteral("Material")), query.FieldText(QStringLiteral("Operasjon")));
        rows.idealSeconds.insert(program, query.FieldDouble(QStringLiteral("Kortest")) * SecondsPerDay);
    }
    for (auto it = settings.idealCycleSeconds.cbegin(); it != settings.idealCycleSeconds.cend(); ++it)
        rows.idealSeconds.insert(it.key(), it.value());
    return true;
}

void FillWindow(const MachineRows &rows, OeeFigures &window)
{
    for (const Span &stop : rows.plannedStops)
        window.plannedStopSeconds += OverlapSeconds(stop, window.from, window.until);
    for (const Span &run : rows.runs)
        window.runSeconds += OverlapSeconds(run, window.from, window.until);
    for (const PartRow &part : rows.parts) {
        if (part.end < window.from || part.end >= window.until)
            continue;
        ++window.parts;
        if (part.good)
            ++window.goodParts;
        window.idealSeconds += rows.idealSeconds.value(part.program, 0.0);
    }
}

bool ComputeMachine(Connection &connection, const OeeSettings &settings, int machine,
                    std::vector<OeeFigures> &windows, const QDateTime &now, QString &errorText)
{
    if (windows.empty())
        return true;
    Span range{windows.front().from, windows.front().until};
    for (const OeeFigures &window : windows)
        range.end = std::max(range.end, window.until);
    MachineRows rows;
    if (!ReadPlannedStops(connection, settings, machine, range, now, rows, errorText)
        || !ReadRuns(connection, machine, range, now, rows, errorText)
        || !ReadParts(connection, machine, range, rows, errorText)
        || !ReadIdealCycles(connection, settings, machine, range.end, rows, errorText))
        return false;
    for (OeeFigures &window : windows)
        FillWindow(rows, window);
    return true;
}

bool ReadMachines(Connection &connection, std::vector<int> &machines, QString &errorText)
{
    Query query(connection, QStringLiteral("Select MaskNo From Maskiner Where MaskNo > 0 And MaskNo < 9000 Order By MaskNo"));
    if (!OpenQuery(query, errorText))
        return false;
    for (; !query.Eof(); query.Next())
        machines.push_back(query.FieldInt(QStringLiteral("MaskNo")));
    return true;
}

std::vector<OeeFigures> DayFigures(const std::vector<OeeFigures> &shifts)
{
    std::vector<OeeFigures> days;
    for (const OeeFigures &shift : shifts) {
        if (days.empty() || days.back().day != shift.day) {
            OeeFigures day;
            day.label = DayLabel;
            day.day = shift.day;
            day.from = shift.from;
            day.until = shift.until;
            days.push_back(day);
        }
        days.back().Add(shift);
    }
    return days;
}

std::optional<double> Ratio(double numerator, double denominator)
{
    if (denominator <= 0)
        return std::nullopt;
    return numerator / denominator;
}

} // namespace

std::optional<double> OeeFigures::Availability() const
{
    return Ratio(runSeconds, PlannedSeconds());
}

std::optional<double> OeeFigures::Performance() const
{
    return Ratio(idealSeconds, runSeconds);
}

std::optional<double> OeeFigures::Quality() const
{
    return Ratio(goodParts, parts);
}

std::optional<double> OeeFigures::Oee() const
{
    if (PlannedSeconds() <= 0)
        return std::nullopt;
    // A x P x Q with the run time cancelled out, so a shift without run time or parts has
    // OEE 0 instead of no figure.
    return idealSeconds / PlannedSeconds() * Quality().value_or(1.0);
}

void OeeFigures::Add(const OeeFigures &other)
{
    from = std::min(from, other.from);
    until = std::max(until, other.until);
    shiftSeconds += other.shiftSeconds;
    plannedStopSeconds += other.plannedStopSeconds;
    runSeconds += other.runSeconds;
    idealSeconds += other.idealSeconds;
    parts += other.parts;
    goodParts += other.goodParts;
}

QDate ProductionDay(const OeeSettings &settings, const QDateTime &now)
{
    QTime earliest(23, 59, 59);
    for (const ShiftTimes &shift : settings.shifts)
        earliest = std::min(earliest, shift.start);
    return now.time() < earliest ? now.date().addDays(-1) : now.date();
}

bool ComputeOee(Connection &connection, const OeeSettings &settings, int machine, const QDate &fra,
                const QDate &til, const QDateTime &now, OeeReport &report, QString &errorText)
{
    report = {};
    std::vector<int> machines;
    if (machine > 0)
        machines.push_back(machine);
    else if (!ReadMachines(connection, machines, errorText))
        return false;

    const std::vector<OeeFigures> windows = ShiftWindows(settings, fra, til, now);
    for (OeeFigures window : windows) {
        window.shiftSeconds = 0;
        report.shifts.push_back(window);
    }
    for (int each : machines) {
        std::vector<OeeFigures> machineWindows = windows;
        if (!ComputeMachine(connection, settings, each, machineWindows, now, errorText))
            return false;
        for (size_t i = 0; i < machineWindows.size(); ++i)
            report.shifts[i].Add(machineWindows[i]);
    }
    report.days = DayFigures(report.shifts);
    return true;
}

} // namespace zelt
