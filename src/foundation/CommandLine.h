#pragma once
// CommandLine: the command line of every program: help, version and usage errors.
#include <QStringList>

class QCommandLineParser;

namespace zelt {

// The version of the programs, with the commit when they were built from a checkout.
QString VersionText();

// Reads the command line the way Linux programs do: --help prints the options and where
// the settings come from, --version prints the version, both ending the program with 0;
// an unknown option or a missing value prints one line and ends it with 2. Returns -1
// when the program goes on, else the exit status. Adds the help and version options.
int ParseCommandLine(QCommandLineParser &parser, const QStringList &arguments, const QString &settingsSource);

} // namespace zelt
