/*
 * Helpers for the document tests. FtpServer runs a Python FTP script on a folder and learns its
 * port from the script's first output line. The destructor ends the script. ClosedPort gives a
 * local port no server is holding, and AllByteValues gives the 256 byte values in order.
 */
#include "DocumentTestSupport.h"

#include "SapTestSupport.h"

#include <QDir>
#include <QTcpServer>

namespace zelt::test {

FtpServer::FtpServer(const QString &user, const QString &password)
{
    QDir().mkpath(Root());
    m_process.setProgram(QStringLiteral("/usr/bin/python3"));
    m_process.setArguments({QStringLiteral("-u"),
                            qEnvironmentVariable("ZELT_SOURCE_DIR") + QStringLiteral("/tests/documents/ftp_server.py"),
                            Root(), user, password});
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start();
    // If the script does not start, the port is never read and the server cannot be reached.
    if (!m_process.waitForStarted(5000))
        return;
    // This waits, up to 10 s per wait, until a whole line has arrived, since the script prints its
    // port as one line.
    while (!m_process.canReadLine() && m_process.waitForReadyRead(10000)) {
    }
    m_port = m_process.readLine().trimmed().toInt();
}

FtpServer::~FtpServer()
{
    // Closing stdin lets the script end itself. It is killed only if it has not ended within 3 s.
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

QString FtpServer::Host() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

QString FtpServer::Commands() const
{
    return QString::fromUtf8(ReadAll(m_folder.path() + QStringLiteral("/commands.log")));
}

void FtpServer::Put(const QString &relativePath, const QByteArray &contents) const
{
    WriteFile(Root() + QLatin1Char('/') + relativePath, contents);
}

int ClosedPort()
{
    // The listener takes a free port, and it closes when probe is destroyed on return.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

QByteArray AllByteValues()
{
    QByteArray bytes;
    for (int value = 0; value < 256; ++value)
        bytes.append(char(value));
    return bytes;
}

} // namespace zelt::test
