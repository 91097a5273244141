/*
 * Runs the simulated control as a command-line program. The start state comes from an optional
 * state file, then the timing options override its values and each --fault command is appended
 * after the file's own commands. A ControlSim built from that state logs to a file or standard
 * error and listens on the given loopback port, whose number is printed to standard output. The
 * event loop then runs until SIGINT or SIGTERM, which reach it through a socket pair.
 */
#include "CommandLine.h"
#include "ControlSim.h"
#include "SimState.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The handler writes to end 1 and the notifier watches end 0; both are -1 until the pair is
// created.
int signalPipe[2] = {-1, -1};

// Uses only write, which may be called inside a signal handler, where Qt calls may not. Its result
// is ignored.
void OnSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

// SIGINT and SIGTERM end the event loop, so the log is flushed and the port closed.
void QuitOnSignals(QCoreApplication &application)
{
    // If the pair cannot be made, no handlers are installed and the signals keep their default
    // action.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &application);
    // The byte is never read: any readiness of the socket simply ends the loop.
    QObject::connect(notifier, &QSocketNotifier::activated, &application, &QCoreApplication::quit);
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("cncsim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Simulated machine control at the far end of the CNC link."));
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Loopback port; 0 picks a free one."), QStringLiteral("PORT"));
    const QCommandLineOption stateOption(QStringLiteral("state"), QStringLiteral("Initial state file."), QStringLiteral("FILE"));
    const QCommandLineOption logOption(QStringLiteral("log"), QStringLiteral("Telegram log file (default: standard error)."), QStringLiteral("FILE"));
    const QCommandLineOption cycleOption(QStringLiteral("cycle-ms"), QStringLiteral("Cycle time of a program."), QStringLiteral("MS"));
    const QCommandLineOption transportOption(QStringLiteral("transport-ms"), QStringLiteral("Time of a pallet transport."), QStringLiteral("MS"));
    const QCommandLineOption startDelayOption(QStringLiteral("start-delay-ms"), QStringLiteral("Time from the start acknowledgement to the machining."), QStringLiteral("MS"));
    const QCommandLineOption faultOption(QStringLiteral("fault"), QStringLiteral("A control command run at start (repeatable)."), QStringLiteral("COMMAND"));
    const QCommandLineOption parentOption(QStringLiteral("exit-with-parent"), QStringLiteral("End when the starting process ends (for tests)."));
    parser.addOptions({portOption, stateOption, logOption, cycleOption, transportOption, startDelayOption, faultOption, parentOption});
    const int parsed = zelt::ParseCommandLine(parser, application.arguments(),
                                              QStringLiteral("the command line and the state file only."));
    if (parsed >= 0)
        return parsed;
    // A test binary that crashes must not leave its simulator behind.
    if (parser.isSet(parentOption))
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);

    bool portOk = false;
    const int port = parser.value(portOption).toInt(&portOk);
    // The port must be given even when it is 0; the range check keeps the quint16 conversion below
    // from wrapping.
    if (!parser.isSet(portOption) || !portOk || port < 0 || port > 65535) {
        std::fprintf(stderr, "cncsim: --port PORT is required (0 picks a free port)\n");
        return 2;
    }

    zelt::sim::SimState state;
    if (parser.isSet(stateOption)) {
        QFile file(parser.value(stateOption));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cncsim: cannot read %s\n", qPrintable(file.fileName()));
            return 2;
        }
        QString error;
        // The state file's own folder is the base, so "file PATH < LOCAL" names resolve beside it.
        if (!zelt::sim::ParseSimState(QString::fromUtf8(file.readAll()), QFileInfo(file).absolutePath(), state, &error)) {
            std::fprintf(stderr, "cncsim: %s: %s\n", qPrintable(file.fileName()), qPrintable(error));
            return 2;
        }
    }
    // Options override the state file; a value that is no number becomes 0.
    if (parser.isSet(cycleOption))
        state.cycleMs = parser.value(cycleOption).toInt();
    if (parser.isSet(transportOption))
        state.transportMs = parser.value(transportOption).toInt();
    if (parser.isSet(startDelayOption))
        state.startDelayMs = parser.value(startDelayOption).toInt();
    // Appended, so the command-line commands follow the state file's commands in the list.
    state.commands += parser.values(faultOption);

    QFile logFile;
    if (parser.isSet(logOption)) {
        logFile.setFileName(parser.value(logOption));
        if (!logFile.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
            std::fprintf(stderr, "cncsim: cannot write %s\n", qPrintable(logFile.fileName()));
            return 2;
        }
    } else {
        // Without --log, the QFile wraps standard error.
        logFile.open(stderr, QIODevice::WriteOnly | QIODevice::Text);
    }

    zelt::sim::ControlSim control(state);
    control.SetLog([&logFile](const QString &line) {
        logFile.write(line.toUtf8() + '\n');
        // Flushed per line, so the log can be followed while the simulator runs.
        logFile.flush();
    });
    const quint16 listening = control.Listen(quint16(port));
    if (listening == 0) {
        std::fprintf(stderr, "cncsim: cannot listen on port %d\n", port);
        return 1;
    }
    // Prints the real port, so a caller that passed 0 learns which port was picked. Flushed
    // because standard output may be a pipe.
    std::printf("listening on %u\n", unsigned(listening));
    std::fflush(stdout);

    // Until here, a signal ends the process at once with its default action.
    QuitOnSignals(application);
    return application.exec();
}
