#pragma once

#include "Oee.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <vector>

class QDateTime;

namespace zelt {

class Connection;
class SqlDialect;
struct OeeSettings;

// The name of the control's machine mode (MM): the hundreds name the main mode, the
// remainder adds "-Auto", "-MDA", "-JOG" or "-Teach in".
QString ModusName(int modus);

// The name of the control's machine status (MS).
QString StatusName(int status);

// "<mode name>/<status name>".
QString ModusStatusName(int modus, int status);

// The machines and days a statistics view covers. A period counts whole in the range
// in which it started: from the start of the "Fra" day up to the start of the day after
// "Til". Machine 0 (or less) stands for all machines of the database.
struct StatsPeriod
{
    int machine = 0;
    QDate fra;
    QDate til;

    QDateTime From() const;
    QDateTime Until() const;
};

// The operating-state hours of MaskinTid per state, Beskrivelse and Spesifikasjon,
// rounded to five decimals (the rows of the spreadsheet export).
QString OperatingSumsSql(const SqlDialect &dialect, const StatsPeriod &period);

// The control's mode and status hours of MaskinTilstand per mode and status.
QString ControlStateSumsSql(const SqlDialect &dialect, const StatsPeriod &period);

struct OperatingSum
{
    QString driftsstatus;
    QString beskrivelse;
    QString spesifikasjon;
    double hours = 0;
};

struct ControlStateSum
{
    int modus = 0;
    int status = 0;
    double hours = 0;
};

// Everything the statistics show for one period, read with two grouped queries; every
// chart and filter list is summed from these rows, so all of them show the same moment.
struct MachineData
{
    std::vector<OperatingSum> operating;
    std::vector<ControlStateSum> states;
    OeeReport oee;   // filled by ReadOee
};

// False with the error text when a query fails; an empty period is true with no rows.
bool ReadMachineData(Connection &connection, const StatsPeriod &period, MachineData &data, QString &errorText);

// The OEE figures of the period's days and shifts, counted up to now, into data.oee.
bool ReadOee(Connection &connection, const StatsPeriod &period, const OeeSettings &settings, MachineData &data,
             QString &errorText);

// The filter choice that lets everything through.
inline const QString VisAlle = QStringLiteral("Vis alle");

// The choices of the two filters: an operating state, and a description within it.
struct StatsFilter
{
    QString driftsstatus = VisAlle;
    QString beskrivelse = VisAlle;
};

// One slice of a pie chart: its label and its hours.
struct PieSlice
{
    QString label;
    double hours = 0;

    bool operator==(const PieSlice &other) const = default;
};
using Pie = std::vector<PieSlice>;

// The six charts, one slice per group in the order of the group's key.
Pie DriftsmodusPie(const MachineData &data);
Pie BeskrivelsePie(const MachineData &data, const StatsFilter &filter);
Pie SpesifikasjonPie(const MachineData &data, const StatsFilter &filter);
Pie MaskinmodusPie(const MachineData &data);
Pie MaskinstatusPie(const MachineData &data);
Pie ModusStatusPie(const MachineData &data);

// "Vis alle" followed by the operating states of the period, and by the descriptions of
// the chosen state.
QStringList Filter1Items(const MachineData &data);
QStringList Filter2Items(const MachineData &data, const StatsFilter &filter);

} // namespace zelt
