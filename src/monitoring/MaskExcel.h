#pragma once

#include "MaskDataQ.h"

#include <QString>
#include <QStringList>

namespace zelt {

class Connection;

// Writes the statistics of a period as an .xlsx workbook: sheet "Maskintid" with the
// operating-state hours per state, Beskrivelse and Spesifikasjon (header DriftsStatus,
// Beskrivelse, Spesifikasjon, SumTid; hours with five decimals), sheet "Maskintilstand"
// with the control's mode and status hours and a pie chart of each, and sheet "OEE" with
// each shift and day of the period: its times in hours, parts and the four figures.
// The workbook is written beside the target under another name and renamed into place
// only when complete, so a failure leaves no half-written file (and an older file of
// the same name as it was). False with the error text.
bool ExportMachineData(Connection &connection, const StatsPeriod &period, const OeeSettings &oee, const QString &file,
                       QString &errorText);

// The same for data already read.
bool WriteMachineDataWorkbook(const MachineData &data, const QString &file, QString &errorText);

// The command-line export: "--export-machine-data FRA TIL FILE.xlsx [--machine N]".
struct MachineDataExportRequest
{
    bool requested = false;   // the option was given
    QString error;            // what is wrong with its values; empty when usable
    StatsPeriod period;
    QString file;
};

// Reads the values of the export: FRA, TIL and FILE are the positional arguments after
// the settings file (a first one naming an .ini file), and are taken out of them; dates
// are yyyy-mm-dd or dd.mm.yyyy. The machine is the text after
// --machine; empty or 0 means all machines.
MachineDataExportRequest TakeMachineDataExport(QStringList &positional, const QString &machine);

} // namespace zelt
