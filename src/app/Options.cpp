/*
 * Reads the program's own options into a CommandLine. ParseCommandLine handles help, version and
 * parse errors first and returns an exit status of 0 or more when the program must end there.
 * After that the checks run in order: time scale, then --headless needing --unattended, then
 * --export-machine-data or a --machine given without it. Each refusal prints to standard error and
 * leaves exit status 2. The positional arguments, plus a rebuilt "-name NAME", are left in rest
 * for the settings look-up.
 */
#include "Options.h"

#include "CommandLine.h"

#include <QCommandLineParser>

#include <cstdio>

namespace {

// Help text describing where the settings come from, handed to ParseCommandLine.
const QString SettingsSource = QStringLiteral(
    "Brya.ini, found through the environment variable BRYA_INI, else the pointer file\n"
    "/etc/brya/brya.conf or ~/.config/brya/brya.conf, else in BRYA_ROOT (default ~/brya)\n"
    "or beside the program; a first argument naming an .ini file, or -name NAME\n"
    "(INI/NAME.ini beside the program), chooses another.");

int Refuse(const QString &text)
{
    std::fprintf(stderr, "zelt: %s\nTry 'zelt --help' for more information.\n", text.toLocal8Bit().constData());
    // 2 is the status the help text gives for a command line the program cannot run.
    return 2;
}

// A clock that runs backwards or stands still would never end a wait.
bool ReadTimeScale(const QString &value, double &scale)
{
    bool ok = false;
    scale = value.toDouble(&ok);
    // A failed parse, zero, a negative value or anything above 1000 is refused. For example "0.5"
    // is accepted, "0", "1001" and "abc" are not. NaN fails both comparisons and is refused, and
    // so is infinity.
    return ok && scale > 0 && scale <= 1000;
}

} // namespace

CommandLine ReadCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    // "-name NAME" is the settings choice of old: single-dash words are whole options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(QStringLiteral(
        "Tornell ZELT: the cell supervisor of one CNC turning machine with a pallet system.\n"
        "Exit status: 0 ended (also on SIGTERM, SIGINT or SIGHUP, which end it as \"Avslutt\" does, without the "
        "question), 1 failed, 2 a command line it cannot run, 3 another supervisor already runs for this machine "
        "(this start wrote and sent nothing)."));
    parser.addPositionalArgument(QStringLiteral("SETTINGS.ini"), QStringLiteral("Settings file of this machine."),
                                 QStringLiteral("[SETTINGS.ini]"));
    const QCommandLineOption name(QStringLiteral("name"), QStringLiteral("Settings file INI/NAME.ini beside the program."),
                                  QStringLiteral("NAME"));
    const QCommandLineOption automatic(
        QStringLiteral("automatic"),
        QStringLiteral("Once start-up has synchronised the pallets, switch to automatic running, as the operator's "
                       "choice \"Automatisk kjøring\" does."));
    const QCommandLineOption unattended(
        QStringLiteral("unattended"),
        QStringLiteral("No window waits for a person: every question gets the answer the supervisor must give alone "
                       "(see README), and every message box, question and answer is written with a time stamp to "
                       "standard output and to the communication log; without a display it runs offscreen."));
    const QCommandLineOption headless(
        QStringLiteral("headless"),
        QStringLiteral("Run the supervisor without any window and without a display (with --unattended): the log "
                       "goes to its file and to standard output. The way to run a cell as a service."));
    const QCommandLineOption timeScale(
        QStringLiteral("time-scale"),
        QStringLiteral("Every timer interval, wait and time-out runs F times faster (above 0, up to 1000); for "
                       "simulated cells only (cncsim --cycle-ms/--transport-ms). The default 1 is real time."),
        QStringLiteral("F"));
    const QCommandLineOption createDatabase(
        QStringLiteral("create-database"), QStringLiteral("Create the missing tables of the configured cell database and end."));
    const QCommandLineOption exportMachineData(
        QStringLiteral("export-machine-data"),
        QStringLiteral("With the positional arguments FRA TIL FILE.xlsx: write the machine time statistics of the "
                       "days FRA to TIL (yyyy-mm-dd or dd.mm.yyyy) as a workbook, and end."));
    const QCommandLineOption machine(
        QStringLiteral("machine"), QStringLiteral("The machine of --export-machine-data; 0 or none: every machine."),
        QStringLiteral("N"));
    const QCommandLineOption plantStatus(
        QStringLiteral("plant-status"),
        QStringLiteral("Serve the plant view (/plant and /api/plant: one tile per machine of the cell database) on "
                       "[Status] Port and Adresse, from the database alone, until stopped."));
    parser.addOptions({name, automatic, unattended, headless, timeScale, createDatabase, exportMachineData, machine, plantStatus});

    CommandLine line;
    // -1 means go on; every other value is the final exit status.
    line.exitStatus = zelt::ParseCommandLine(parser, arguments, SettingsSource);
    if (line.exitStatus >= 0)
        return line;
    // The factor is read only when the option is given, so RunOptions keeps its own default
    // otherwise.
    if (parser.isSet(timeScale) && !ReadTimeScale(parser.value(timeScale), line.run.timeScale)) {
        line.exitStatus = Refuse(QStringLiteral("--time-scale takes a factor above 0 and up to 1000, not \"%1\"")
                                     .arg(parser.value(timeScale)));
        return line;
    }
    line.run.automatic = parser.isSet(automatic);
    line.run.unattended = parser.isSet(unattended);
    line.run.headless = parser.isSet(headless);
    // Without a window nobody could answer a question: only the unattended operator can.
    if (line.run.headless && !line.run.unattended) {
        line.exitStatus = Refuse(QStringLiteral("--headless needs --unattended: without windows every question is "
                                                "answered as the supervisor must alone"));
        return line;
    }
    line.createDatabase = parser.isSet(createDatabase);
    line.plantStatus = parser.isSet(plantStatus);
    // Taken before "-name" is appended, so the export request sees only the real positional
    // arguments.
    line.rest = parser.positionalArguments();
    if (parser.isSet(exportMachineData)) {
        // The request is built from the positional arguments (FRA TIL FILE.xlsx) and the --machine
        // value; a non-empty error refuses the whole command line.
        line.machineDataExport = zelt::TakeMachineDataExport(line.rest, parser.value(machine));
        if (!line.machineDataExport.error.isEmpty()) {
            line.exitStatus = Refuse(line.machineDataExport.error);
            return line;
        }
    } else if (parser.isSet(machine)) {
        line.exitStatus = Refuse(QStringLiteral("--machine belongs to --export-machine-data"));
        return line;
    }
    // The option is rebuilt as the single-dash pair the settings look-up reads, after every
    // refusal so that it appears only in a run that goes on.
    if (parser.isSet(name))
        line.rest << QStringLiteral("-name") << parser.value(name);
    return line;
}
