#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QTime>

#include <vector>

namespace zelt {

class IniFile;

// One shift of the working day: it starts at `start` and ends at `end`, on the next day
// when `end` is not after `start` (22:00-06:00). A shift belongs to the day it starts.
struct ShiftTimes
{
    QString name;
    QTime start;
    QTime end;

    // Length in seconds (a shift from 06:00 to 06:00 lasts a whole day).
    int Seconds() const;
};

// What the OEE figures need from the settings file, read once.
struct OeeSettings
{
    // [Skift]: one key per shift in file order, the key its name, the value "HH:MM-HH:MM";
    // without the section Dag 06:00-14:00, Kveld 14:00-22:00, Natt 22:00-06:00.
    std::vector<ShiftTimes> shifts;
    // The descriptions (Beskrivelse of MaskinTid) of the stop causes that count as planned.
    QStringList plannedStops;
    // Ideal cycle times in seconds set by hand, keyed by program (see ProgramKey).
    QMap<QString, double> idealCycleSeconds;
    // Faults in the settings, one line each (a shift that cannot be read, an unknown
    // stop code); the figures are computed without the faulty entry.
    QStringList problems;
};

// The default shifts.
std::vector<ShiftTimes> DefaultShifts();

// The program a production row was machined by: its material and operation, since the
// production log keeps no program name and one program machines one operation of a
// material. Used as "<Material>_<Operasjon>" in [OEE] IdealSyklus_<program>.
QString ProgramKey(const QString &material, const QString &operasjon);

// Reads [Skift] and [OEE] of a settings document. [OEE] PlanlagteStans lists stop-cause
// codes separated by commas or blanks; a code is the position of the cause in the mode
// list `stopCauses` (the operator's mode choice, whose texts the machine time log stores
// as Beskrivelse). [OEE] IdealSyklus_<program> gives a program's ideal cycle in seconds.
OeeSettings ReadOeeSettings(const IniFile &ini, const QStringList &stopCauses);

// The same from the active settings file.
OeeSettings ReadOeeSettings(const QStringList &stopCauses);

} // namespace zelt
