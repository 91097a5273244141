#pragma once
// LinkSettings: the link engine's settings value: machine number, file server, further program folders, direct load, log transfer table and schedule.
#include "NcLogg.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace zelt {

// What the link engine takes from the settings file besides its connection parameters.
// The engine reads it when it is made and again when the settings window saves, so that
// nothing reads these keys while a telegram is handled or a transfer runs.
struct LinkSettings
{
    // [Program] MaskNo: the machine's number, which picks machine-specific behaviour and
    // goes with order data.
    int maskNo = 0;
    // [Program] FilServer, trimmed: the plant's file server that receives the
    // communication log when the engine ends; none when empty.
    QString fileServer;
    // [Cimbus] AltKatalog1, AltKatalog2, ... up to the first empty one: where a program
    // the control asks for is looked up when the source folder lacks it, in this order.
    QStringList furtherProgramFolders;
    // [Cimbus] SlettMappe: a direct load clears the control's program folder first.
    bool clearFolderOnDirectLoad = true;
    // [Logging] FilType1Tid ("71200", Sundays at 12:00): the weekly time of the machine
    // data transfer.
    LogSchedule logSchedule;
    // [Logging] CNCMappeNavn[n], CNCFilNavn[n], KELKatalog[n] and FilType[n] from n = 1:
    // the log transfer table up to and including the first entry without a folder.
    QList<LogTransferEntry> logTransferTable;
};

// Reads the link settings from the active settings file.
LinkSettings ReadLinkSettings();

} // namespace zelt
