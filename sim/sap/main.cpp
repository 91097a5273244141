// sapsim: the SAP service simulator. Serves the seven operations of ISapInterface on
// the service path from a folder of plain files, records what it receives and shows
// the faults a test asks for.
//
//   sapsim --port PORT --data DIR [--record DIR] [--faults FILE] [--host ADDRESS]
//
// Port 0 picks a free port; the first line written is "listening on PORT". The
// simulator runs until it is stopped by a signal.

#include "SimData.h"

#include "soapH.h"
#include "ISapInterface.nsmap"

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

int Usage()
{
    std::fprintf(stderr, "usage: sapsim --port PORT --data DIR [--record DIR] [--faults FILE] [--host ADDRESS]\n");
    return 2;
}

bool ParseOptions(int argc, char **argv, Options &options)
{
    for (int i = 1; i + 1 < argc; i += 2) {
        const QString name = QString::fromLocal8Bit(argv[i]);
        const QString value = QString::fromLocal8Bit(argv[i + 1]);
        if (name == QLatin1String("--port")) {
            bool ok = false;
            options.port = value.toInt(&ok);
            if (!ok || options.port < 0 || options.port > 65535)
                return false;
        } else if (name == QLatin1String("--data")) {
            options.data = QDir(value).absolutePath();
        } else if (name == QLatin1String("--record")) {
            options.record = QDir(value).absolutePath();
        } else if (name == QLatin1String("--faults")) {
            options.faults = QDir(value).absolutePath();
        } else if (name == QLatin1String("--host")) {
            options.host = value;
        } else {
            return false;
        }
    }
    if (argc % 2 == 0 || options.port < 0 || options.data.isEmpty())
        return false;
    if (options.record.isEmpty())
        options.record = options.data + QStringLiteral("/received");
    if (options.faults.isEmpty())
        options.faults = options.data + QStringLiteral("/faults.txt");
    return true;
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
    if (!ParseOptions(argc, argv, options))
        return Usage();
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
