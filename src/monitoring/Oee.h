#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace zelt {

class Connection;
struct OeeSettings;

// The time and parts of one shift (or the sum of several) that the OEE figures are made
// of, and the figures:
//   availability = run time / planned time, planned time = shift time - planned stops;
//   performance  = sum of ideal cycle x parts / run time;
//   quality      = good parts / parts (a part whose machining was aborted is not good);
//   OEE          = availability x performance x quality.
// Run time is the time the control reports the machine active (MaskinTilstand Status 2).
struct OeeFigures
{
    QString label;            // the shift's name, or "Døgn" for a whole day
    QDate day;                // the production day (the day the shift starts)
    QDateTime from;
    QDateTime until;          // cut at now for a shift under way
    double shiftSeconds = 0;
    double plannedStopSeconds = 0;
    double runSeconds = 0;
    double idealSeconds = 0;  // ideal cycle times of all parts added
    int parts = 0;
    int goodParts = 0;

    double PlannedSeconds() const { return shiftSeconds - plannedStopSeconds; }
    // Empty when the figure has no denominator (no planned time, no run time, no parts).
    std::optional<double> Availability() const;
    std::optional<double> Performance() const;
    std::optional<double> Quality() const;
    // Empty only without planned time; a shift that ran nothing has OEE 0.
    std::optional<double> Oee() const;

    // Adds the times and parts of another shift (for a day or several machines).
    void Add(const OeeFigures &other);
};

// OEE of one machine per shift and per day.
struct OeeReport
{
    std::vector<OeeFigures> shifts;   // in time order; shifts not yet begun are left out
    std::vector<OeeFigures> days;     // one per day of the range
};

// Computes the figures of the machine (0 or less: every machine of Maskiner below 9000,
// added together) for the production days fra..til, counting time up to now. The ideal
// cycle of a program is its setting, else its shortest completed machining in the 90
// days before the end of the range. False with the error text when a query fails.
bool ComputeOee(Connection &connection, const OeeSettings &settings, int machine, const QDate &fra,
                const QDate &til, const QDateTime &now, OeeReport &report, QString &errorText);

// The production day now lies in: the day the shift under way started (before the first
// shift of the morning, the day before).
QDate ProductionDay(const OeeSettings &settings, const QDateTime &now);

// The label of a day's figures.
inline const QString DayLabel = QStringLiteral("Døgn");

} // namespace zelt
