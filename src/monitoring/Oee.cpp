#include "Oee.h"

#include "Database.h"
#include "LocalTimeLine.h"
#include "OeeSettings.h"

#include <QHash>

#include <algorithm>
#include <limits>

namespace zelt {

namespace {

// The control's machine status while it machines (MS 2, "Maskin aktiv").
constexpr int ControlStatusActive = 2;
constexpr int IdealLookBackDays = 90;
constexpr double SecondsPerDay = 86400.0;

// A period or a shift as wall-clock seconds (WallClockSeconds), from start up to end.
struct Span
{
    qint64 start = 0;
    qint64 end = 0;
};

struct PartRow
{
    qint64 end = 0;
    double idealSeconds = 0;
    bool good = true;
};

// Periods by their start, each with the latest end of it and all before it: the periods
// that overlap a window lie between two binary searches, so every period is visited only
// by the windows it overlaps, and a year of periods against a year of shifts stays linear.
class SortedSpans
{
public:
    explicit SortedSpans(std::vector<Span> spans) : m_spans(std::move(spans))
    {
        std::sort(m_spans.begin(), m_spans.end(), [](const Span &a, const Span &b) { return a.start < b.start; });
        m_latestEnd.reserve(m_spans.size());
        qint64 latest = std::numeric_limits<qint64>::min();
        for (const Span &span : m_spans)
            m_latestEnd.push_back(latest = std::max(latest, span.end));
    }

    // The seconds that passed inside the window in any of the periods (each counted on its
    // own, as overlapping periods are rows of their own).
    double SecondsInside(const Span &window, const LocalTimeLine &line) const
    {
        const auto first = std::upper_bound(m_latestEnd.begin(), m_latestEnd.end(), window.start);
        const auto last = std::lower_bound(m_spans.begin(), m_spans.end(), window.end,
                                           [](const Span &span, qint64 end) { return span.start < end; });
        qint64 seconds = 0;
        for (auto span = m_spans.begin() + (first - m_latestEnd.begin()); span < last; ++span) {
            const qint64 start = std::max(span->start, window.start);
            const qint64 end = std::min(span->end, window.end);
            if (start < end)
                seconds += line.Elapsed(start, end);
        }
        return double(seconds);
    }

private:
    std::vector<Span> m_spans;
    std::vector<qint64> m_latestEnd;
};

// Everything of one machine the figures of a range are made of.
struct MachineRows
{
    std::vector<Span> plannedStops;
    std::vector<Span> runs;
    std::vector<PartRow> parts;   // by end
    QHash<QString, double> idealSeconds;
};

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

// The parts that ended in the range. The plain column, not the dialect's scan operand: the
// index on the machine and the end finds the range without reading the year before it.
QString EndedBetween(const SqlDialect &dialect, const QDateTime &from, const QDateTime &until)
{
    return QStringLiteral("MaskineringSlutt >= %1 And MaskineringSlutt < %2").arg(dialect.DateTime(from), dialect.DateTime(until));
}

// "Start, Slutt" of the periods of a table that overlap the range, as wall-clock seconds:
// those that ended after the range's start and those still open, two selects joined by
// Union All (they never share a row). Each finds its rows through the index on the
// machine and the end, where one condition with "Slutt Is Null Or" would read the whole
// history of the machine for a day's figures.
QString OverlappingPeriodsSql(const SqlDialect &dialect, const QString &tableAndCondition, const QDateTime &from,
                              const QDateTime &until)
{
    const QString select = QStringLiteral("Select %1 As StartSekund, %2 As SluttSekund From %3 And Start < %4")
                               .arg(dialect.WallClockSeconds(QStringLiteral("Start")),
                                    dialect.WallClockSeconds(QStringLiteral("Slutt")), tableAndCondition,
                                    dialect.DateTime(until));
    return select + QStringLiteral(" And Slutt > ") + dialect.DateTime(from) + QStringLiteral(" Union All ") + select
           + QStringLiteral(" And Slutt Is Null");
}

bool OpenQuery(Query &query, QString &errorText)
{
    if (query.Open())
        return true;
    errorText = query.LastError();
    return false;
}

// The period of the current row of a query of OverlappingPeriodsSql; an open period lasts
// until now.
Span PeriodSpan(const Query &query, qint64 now)
{
    const QVariant end = query.FieldAt(1);
    return {query.FieldAt(0).toLongLong(), end.isNull() ? now : end.toLongLong()};
}

bool ReadPlannedStops(Connection &connection, const OeeSettings &settings, int machine, const QDateTime &from,
                      const QDateTime &until, qint64 now, MachineRows &rows, QString &errorText)
{
    if (settings.plannedStops.isEmpty())
        return true;
    QStringList causes;
    for (const QString &cause : settings.plannedStops)
        causes << SqlQuote(cause);
    const QString periods = QStringLiteral("MaskinTid Where MaskNo = %1 And Driftsstatus = %2 And Beskrivelse In (%3)")
                                .arg(machine)
                                .arg(SqlQuote(QStringLiteral("Stopp")), causes.join(QStringLiteral(", ")));
    Query query(connection, OverlappingPeriodsSql(connection.Dialect(), periods, from, until));
    if (!OpenQuery(query, errorText))
        return false;
    for (; !query.Eof(); query.Next())
        rows.plannedStops.push_back(PeriodSpan(query, now));
    return true;
}

bool ReadRuns(Connection &connection, int machine, const QDateTime &from, const QDateTime &until, qint64 now,
              MachineRows &rows, QString &errorText)
{
    const QString periods =
        QStringLiteral("MaskinTilstand Where MaskNo = %1 And Status = %2").arg(machine).arg(ControlStatusActive);
    Query query(connection, OverlappingPeriodsSql(connection.Dialect(), periods, from, until));
    if (!OpenQuery(query, errorText))
        return false;
    rows.runs.reserve(size_t(query.RecordCount()));
    for (; !query.Eof(); query.Next())
        rows.runs.push_back(PeriodSpan(query, now));
    return true;
}

// The parts that ended in the range, each with its program's ideal cycle, by their end.
bool ReadParts(Connection &connection, int machine, const QDateTime &from, const QDateTime &until,
               MachineRows &rows, QString &errorText)
{
    const SqlDialect &dialect = connection.Dialect();
    Query query(connection, QStringLiteral("Select %1, Material, Operasjon, Stopp From Produsert Where MaskNo = %2 And %3")
                                .arg(dialect.WallClockSeconds(QStringLiteral("MaskineringSlutt")))
                                .arg(machine)
                                .arg(EndedBetween(dialect, from, until)));
    if (!OpenQuery(query, errorText))
        return false;
    rows.parts.reserve(size_t(query.RecordCount()));
    for (; !query.Eof(); query.Next()) {
        const QString program = ProgramKey(query.FieldAt(1).toString(), query.FieldAt(2).toString());
        rows.parts.push_back({query.FieldAt(0).toLongLong(), rows.idealSeconds.value(program, 0.0),
                              query.FieldAt(3).toInt() != 1});
    }
    std::sort(rows.parts.begin(), rows.parts.end(), [](const PartRow &a, const PartRow &b) { return a.end < b.end; });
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

void CountParts(const std::vector<PartRow> &parts, const Span &window, OeeFigures &figures)
{
    const auto byEnd = [](const PartRow &part, qint64 time) { return part.end < time; };
    const auto first = std::lower_bound(parts.begin(), parts.end(), window.start, byEnd);
    const auto last = std::lower_bound(first, parts.end(), window.end, byEnd);
    for (auto part = first; part != last; ++part) {
        ++figures.parts;
        if (part->good)
            ++figures.goodParts;
        figures.idealSeconds += part->idealSeconds;
    }
}

bool ComputeMachine(Connection &connection, const OeeSettings &settings, int machine,
                    std::vector<OeeFigures> &windows, const std::vector<Span> &windowSpans, const LocalTimeLine &line,
                    const QDateTime &now, QString &errorText)
{
    if (windows.empty())
        return true;
    const QDateTime from = windows.front().from;
    QDateTime until = windows.front().until;
    for (const OeeFigures &window : windows)
        until = std::max(until, window.until);
    const qint64 nowSeconds = WallClockSeconds(now);
    MachineRows rows;
    if (!ReadPlannedStops(connection, settings, machine, from, until, nowSeconds, rows, errorText)
        || !ReadRuns(connection, machine, from, until, nowSeconds, rows, errorText)
        || !ReadIdealCycles(connection, settings, machine, until, rows, errorText)
        || !ReadParts(connection, machine, from, until, rows, errorText))
        return false;
    const SortedSpans plannedStops(std::move(rows.plannedStops));
    const SortedSpans runs(std::move(rows.runs));
    for (size_t i = 0; i < windows.size(); ++i) {
        windows[i].plannedStopSeconds += plannedStops.SecondsInside(windowSpans[i], line);
        windows[i].runSeconds += runs.SecondsInside(windowSpans[i], line);
        CountParts(rows.parts, windowSpans[i], windows[i]);
    }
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
    std::vector<Span> windowSpans;
    windowSpans.reserve(windows.size());
    for (OeeFigures window : windows) {
        windowSpans.push_back({WallClockSeconds(window.from), WallClockSeconds(window.until)});
        window.shiftSeconds = 0;
        report.shifts.push_back(window);
    }
    if (windows.empty())
        return true;
    const LocalTimeLine line(windows.front().from, windows.back().until);
    for (int each : machines) {
        std::vector<OeeFigures> machineWindows = windows;
        if (!ComputeMachine(connection, settings, each, machineWindows, windowSpans, line, now, errorText))
            return false;
        for (size_t i = 0; i < machineWindows.size(); ++i)
            report.shifts[i].Add(machineWindows[i]);
    }
    report.days = DayFigures(report.shifts);
    return true;
}

} // namespace zelt
