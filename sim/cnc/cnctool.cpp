// cnctool: connects to a machine control like the supervisor does, sends one telegram
// given on the command line and prints every event that arrives within a few seconds.

#include "CIMBUS_TLB.h"
#include "CommandLine.h"
#include "Telegram.h"
#include "TextUtil.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

namespace {

using namespace zelt;

// Flushes after each line, so a pipe or a test reading the output sees every event as it arrives.
void Print(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// Command-line arguments as telegram fields: "NUL" stands for the empty text argument.
QStringList Fields(const QStringList &arguments)
{
    QStringList fields;
    for (const QString &argument : arguments)
        fields.append(argument == QLatin1String("NUL") ? NulText() : argument);
    return fields;
}

// Parses the telegram into the job type. Returns -99 when its fields do not fit, otherwise
// whatever Send returns.
template <typename Job>
int SendAs(TMachine &machine, const LinkTelegram &telegram)
{
    Job job;
    if (!FromTelegram(telegram, job))
        return -99;
    return machine.Send(job);
}

// Picks the sending call by telegram name. T_MACHINE_M and C_SYNCH_M take plain numbers, where a
// field that is no number becomes 0. The simulator command sends all fields joined by spaces, and
// an unknown name gives -99. Zero means the telegram went out.
int SendTelegram(TMachine &machine, const LinkTelegram &t)
{
    if (t.name == QLatin1String("T_MACHINE_M"))
        return machine.T_MACHINE_M(t.fields.value(0).toInt());
    if (t.name == QLatin1String("C_SYNCH_M"))
        return machine.C_SYNCH_M(t.fields.value(0).toInt(), t.fields.value(1).toInt());
    if (t.name == QLatin1String("C_ORDER_M"))
        return SendAs<OrderJob>(machine, t);
    if (t.name == QLatin1String("C_DELETE_M"))
        return SendAs<DeleteJob>(machine, t);
    if (t.name == QLatin1String("T_DATA_M"))
        return SendAs<DataRequestJob>(machine, t);
    if (t.name == QLatin1String("R_DATA_M"))
        return SendAs<DataSendJob>(machine, t);
    if (t.name == QLatin1String("R_VAR_M"))
        return SendAs<VarJob>(machine, t);
    if (t.name == QLatin1String("R_DDEDATA_M"))
        return SendAs<DdeJob>(machine, t);
    if (t.name == QLatin1String(SimCommandTelegram))
        return machine.SendSimCommand(t.fields.join(' '));
    return -99;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("cnctool"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Sends one telegram to a machine control and prints the events that arrive.\n"
        "Example: cnctool --machine 127.0.0.1:3011 T_MACHINE_M 0\n"
        "Write NUL for an argument that carries nothing; X_SIM_M COMMAND... talks to cncsim."));
    const QCommandLineOption machineOption(QStringLiteral("machine"), QStringLiteral("Control address HOST:PORT."), QStringLiteral("HOST:PORT"));
    const QCommandLineOption waitOption(QStringLiteral("wait"), QStringLiteral("How long to print events (default 3000)."), QStringLiteral("MS"), QStringLiteral("3000"));
    const QCommandLineOption hostIdOption(QStringLiteral("host-id"), QStringLiteral("Host identity to greet with."), QStringLiteral("ID"), QStringLiteral("CNCTOOL"));
    const QCommandLineOption machineIdOption(QStringLiteral("machine-id"), QStringLiteral("Expected machine identity."), QStringLiteral("ID"));
    const QCommandLineOption receiveOption(QStringLiteral("receive-folder"), QStringLiteral("Folder for files the control sends."), QStringLiteral("FOLDER"));
    parser.addOptions({machineOption, waitOption, hostIdOption, machineIdOption, receiveOption});
    parser.addPositionalArgument(QStringLiteral("telegram"), QStringLiteral("Telegram name, e.g. T_MACHINE_M."));
    parser.addPositionalArgument(QStringLiteral("arguments"), QStringLiteral("Its arguments in order."), QStringLiteral("[arguments...]"));
    // A non-negative result is an exit code to end with at once; a negative one means go on.
    const int parsed = ParseCommandLine(parser, application.arguments(), QStringLiteral("the command line only."));
    if (parsed >= 0)
        return parsed;

    const QStringList positional = parser.positionalArguments();
    const QString address = parser.value(machineOption);
    const int colon = address.lastIndexOf(':');
    bool portOk = false;
    const int port = address.mid(colon + 1).toInt(&portOk);
    if (positional.isEmpty() || colon <= 0 || !portOk) {
        std::fprintf(stderr, "cnctool: usage: cnctool --machine HOST:PORT TELEGRAM [ARGUMENTS...]\n");
        return 2;
    }
    // The name is upper-cased, so t_machine_m works as well.
    LinkTelegram telegram{positional.first().toUpper(), Fields(positional.mid(1)), {}};
    const int expected = TelegramFieldCount(telegram.name);
    // An unknown name has a negative count. The simulator command takes any number of words; every
    // other telegram takes exactly its count.
    if (expected < 0 || (telegram.name != QLatin1String(SimCommandTelegram) && telegram.fields.size() != expected)) {
        std::fprintf(stderr, "cnctool: %s takes %d arguments\n", qPrintable(telegram.name), expected);
        return 2;
    }
    // A value that is no number gives 0, and the tool then quits right after the telegram is sent.
    const int waitMs = parser.value(waitOption).toInt();

    TMachine machine;
    machine.SetHostID(parser.value(hostIdOption));
    machine.SetMachineID(parser.value(machineIdOption));
    machine.SetMachineIP(address.left(colon));
    machine.SetMachinePort(port);
    if (parser.isSet(receiveOption))
        machine.SetReceiveFolder(parser.value(receiveOption));

    // Each telegram the control sends is printed as one line; a failed report adds the text of its
    // result number.
    QObject::connect(&machine, &TMachine::OnRxMACHINExH, [](const MachineEvent &e) { Print(TelegramLine(ToTelegram(e))); });
    QObject::connect(&machine, &TMachine::OnRxREPORTxH, [](const ReportEvent &e) {
        Print(TelegramLine(ToTelegram(e)) + (e.typ == ReportFailed ? QStringLiteral(" = ") + ResultText(e.Number0()) : QString()));
    });
    QObject::connect(&machine, &TMachine::OnTxDATAxH, [](const DataEvent &e) { Print(TelegramLine(ToFileRequestTelegram(e))); });
    // Received files are printed field by field, with the names passed through EncodeControlNames.
    QObject::connect(&machine, &TMachine::OnRxDATAxH, [](const DataEvent &e) {
        Print(QStringLiteral("R_DATA_H: %1, %2, %3, %4, %5, %6").arg(e.orderNum).arg(e.sfkt).arg(EncodeControlNames(e.name1), e.name2).arg(e.dateVal).arg(e.lastFile));
    });
    QObject::connect(&machine, &TMachine::OnRxVARxH, [](const VarEvent &e) { Print(TelegramLine(ToTelegram(e))); });
    QObject::connect(&machine, &TMachine::OnRxDDEDATAxH, [](const DdeEvent &e) { Print(TelegramLine(ToTelegram(e))); });
    QObject::connect(&machine, &TMachine::SimAnswer, [](const QString &text) { Print(QStringLiteral("X_SIM_H: ") + text); });
    int exitCode = 0;
    QTimer giveUp;
    // Acts only while giveUp runs, that is, before the first connection. After the telegram was
    // sent, an error is printed and the wait goes on.
    QObject::connect(&machine, &TMachine::LinkError, &application, [&](const QString &text) {
        std::fprintf(stderr, "cnctool: %s\n", qPrintable(text));
        // A control that refuses the greeting will refuse it again: no point in retrying.
        if (giveUp.isActive()) {
            giveUp.stop();
            exitCode = 1;
            application.quit();
        }
    });
    giveUp.setSingleShot(true);
    // Fires when no connection came within the wait time, or within one second at least.
    QObject::connect(&giveUp, &QTimer::timeout, &application, [&] {
        std::fprintf(stderr, "cnctool: %s\n", qPrintable(ResultText(ResultUnreachable)));
        exitCode = 1;
        application.quit();
    });
    QObject::connect(&machine, &TMachine::ConnectedChanged, &application, [&](bool connected) {
        // Stopping giveUp here means the telegram goes out only on the first connection; later
        // reconnects do nothing.
        if (!connected || !giveUp.isActive())
            return;
        giveUp.stop();
        const int result = SendTelegram(machine, telegram);
        if (result != 0) {
            std::fprintf(stderr, "cnctool: %s = %s\n", qPrintable(telegram.name), qPrintable(ResultText(result)));
            exitCode = 1;
            application.quit();
            return;
        }
        // After a successful send, events are printed for waitMs, and the tool then ends with
        // exitCode still 0.
        QTimer::singleShot(waitMs, &application, &QCoreApplication::quit);
    });
    // Started before the host is enabled, because the connection handler only sends while this
    // timer is active.
    giveUp.start(qMax(waitMs, 1000));
    // A refused or early connection attempt is retried every 200 ms within the giveUp window.
    machine.SetReconnectMs(200);
    machine.SetHostEnabled(true);
    application.exec();
    // Returns the code set by the handlers, not the event loop's own result.
    return exitCode;
}
