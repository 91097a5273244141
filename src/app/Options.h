#pragma once

#include "MaskExcel.h"
#include "RunMode.h"

#include <QString>
#include <QStringList>

// What the command line asks of this run: the options of the program itself, taken out of
// the arguments, and the arguments left for the settings look-up.
struct CommandLine
{
    zelt::RunOptions run;
    bool createDatabase = false;
    bool plantStatus = false;
    zelt::MachineDataExportRequest machineDataExport;
    // A first argument naming an .ini file, and "-name NAME" (or "/name NAME").
    QStringList rest;
    // The exit status when the program ends at once (--help, --version, a command line it
    // cannot run, each already told); -1 when it goes on.
    int exitStatus = -1;
};

// Reads the arguments, the program's own name first. Needs no application object, so
// --help and --version work without a display.
CommandLine ReadCommandLine(const QStringList &arguments);
