/*
 * Runs a helper script as a child process and waits for its first line of output, with two small
 * helpers to locate a script and pick a port.
 */
#include "ServerProcess.h"

#include <QHostAddress>
#include <QTcpServer>

namespace zelt::test {

ServerProcess::ServerProcess(const QString &script, const QStringList &arguments)
{
    m_process.setProgram(QStringLiteral("/usr/bin/python3"));
    m_process.setArguments(QStringList{QStringLiteral("-u"), script} + arguments);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start();
    if (m_process.waitForStarted(5000)) {
        // Waits in steps of up to ten seconds until a whole line is buffered; if no line comes,
        // the wait ends and the first line holds whatever was read.
        while (!m_process.canReadLine() && m_process.waitForReadyRead(10000)) {
        }
        m_firstLine = QString::fromUtf8(m_process.readLine()).trimmed();
    }
}

ServerProcess::~ServerProcess()
{
    m_process.kill();
    m_process.waitForFinished(3000);
}

QString NotifyScriptPath(const char *name)
{
    return qEnvironmentVariable("ZELT_SOURCE_DIR") + QStringLiteral("/tests/notify/") + QLatin1String(name);
}

int FreeLoopbackPort()
{
    QTcpServer probe;
    // The probe closes on return, so the port may be taken again before the caller binds it; 0
    // when listening fails.
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

} // namespace zelt::test
