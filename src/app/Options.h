#pragma once

#include "RunMode.h"

#include <QString>
#include <QStringList>

// What the command line asks of this run: the options of the program itself, taken out of
// the arguments, and the arguments left for the settings look-up.
struct CommandLine
{
    zelt::RunOptions run;
    bool createDatabase = false;
    bool help = false;
    QStringList rest;
    QString error;   // why the command line cannot be run; empty when it can
};

CommandLine ParseCommandLine(const QStringList &arguments);

// The text of --help.
QString HelpText();
