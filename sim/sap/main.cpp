// sapsim: the SAP service simulator. Serves the seven operations of ISapInterface on
// the service path from a folder of plain files, records what it receives and shows
// the faults a test asks for.
//
//   sapsim --port PORT --data DIR [--record DIR] [--faults FILE] [--host ADDRESS]
//
// Port 0 picks a free port; the first line written is "listening on PORT". The
// simulator runs until it is stopped by a signal.

#include "CommandLine.h"
#include "SimData.h"

#include "soapH.h"
#include "ISapInterface.nsmap"

#include <QCommandLineParser>
#include <QDir>
#include <QString>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

struct Options
{
    QString host = QStringLiteral("127.0.0.1");
    int port = -1;
    QString data;
    QString record;
    QString faults;
};

QStringList Arguments(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

// Returns -1 when the simulator goes on, else the exit status.
int ParseOptions(const QStringList &arguments, Options &options)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Simulated SAP service: answers the seven operations from a folder of files."));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port; 0 picks a free one."), QStringLiteral("PORT"));
    const QCommandLineOption dataFolder(QStringLiteral("data"), QStringLiteral("Folder of orders, operations and documents."), QStringLiteral("DIR"));
    const QCommandLineOption record(QStringLiteral("record"), QStringLiteral("Folder for the requests received (default DIR/received)."), QStringLiteral("DIR"));
    const QCommandLineOption faults(QStringLiteral("faults"), QStringLiteral("Fault file (default DIR/faults.txt)."), QStringLiteral("FILE"));
    const QCommandLineOption host(QStringLiteral("host"), QStringLiteral("Address to listen on (default 127.0.0.1)."), QStringLiteral("ADDRESS"));
    parser.addOptions({port, dataFolder, record, faults, host});
    const int parsed = zelt::ParseCommandLine(parser, arguments, QStringLiteral("the command line only."));
    if (parsed >= 0)
        return parsed;
    bool ok = false;
    options.port = parser.value(port).toInt(&ok);
    if (!ok || options.port < 0 || options.port > 65535 || !parser.isSet(dataFolder)) {
        std::fprintf(stderr, "sapsim: --port PORT and --data DIR are required\nTry 'sapsim --help' for more information.\n");
        return 2;
    }
    options.data = QDir(parser.value(dataFolder)).absolutePath();
    options.record = QDir(parser.isSet(record) ? parser.value(record) : options.data + QStringLiteral("/received")).absolutePath();
    options.faults = QDir(parser.isSet(faults) ? parser.value(faults) : options.data + QStringLiteral("/faults.txt")).absolutePath();
    if (parser.isSet(host))
        options.host = parser.value(host);
    return -1;
}

int BoundPort(SOAP_SOCKET socket)
{
    sockaddr_storage address {};
    socklen_t length = sizeof address;
    if (getsockname(socket, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return -1;
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<sockaddr_in6 *>(&address)->sin6_port);
    return ntohs(reinterpret_cast<sockaddr_in *>(&address)->sin_port);
}

void Serve(soap *connection)
{
    soap_serve(connection);
    soap_destroy(connection);
    soap_end(connection);
    soap_free(connection);
}

} // namespace

int main(int argc, char **argv)
{
    Options options;
    const int parsed = ParseOptions(Arguments(argc, argv), options);
    if (parsed >= 0)
        return parsed;
    // A client that hangs up mid-answer must not end the simulator.
    std::signal(SIGPIPE, SIG_IGN);

    zelt::sapsim::SimData data(options.data, options.record, options.faults);
    soap *listener = soap_new1(SOAP_C_UTFSTRING);
    soap_set_namespaces(listener, namespaces);
    listener->user = &data;
    listener->bind_flags = SO_REUSEADDR;
    listener->socket_flags = MSG_NOSIGNAL;
    listener->send_timeout = 60;
    listener->recv_timeout = 60;
    const QByteArray host = options.host.toUtf8();
    if (!soap_valid_socket(soap_bind(listener, host.constData(), options.port, 100))) {
        soap_print_fault(listener, stderr);
        return 1;
    }
    std::printf("listening on %d\n", BoundPort(listener->master));
    std::fflush(stdout);

    for (;;) {
        if (!soap_valid_socket(soap_accept(listener))) {
            soap_print_fault(listener, stderr);
            continue;
        }
        // One thread per connection: a slow answer for one client holds up no other.
        soap *connection = soap_copy(listener);
        std::thread(Serve, connection).detach();
        listener->socket = SOAP_INVALID_SOCKET;
    }
}
