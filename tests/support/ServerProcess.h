#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace zelt::test {

// A helper server script (tests/notify: the SMTP sink, the SMS gateway) run by Debian's
// Python in a process of its own, so that it answers while the code under test blocks
// this thread. Its first line of output is its port or "READY". Killed with this object.
class ServerProcess
{
public:
    ServerProcess(const QString &script, const QStringList &arguments);
    ~ServerProcess();
    ServerProcess(const ServerProcess &) = delete;
    ServerProcess &operator=(const ServerProcess &) = delete;

    QString FirstLine() const { return m_firstLine; }

private:
    QProcess m_process;
    QString m_firstLine;
};

// A script of tests/notify by its file name.
QString NotifyScriptPath(const char *name);

// A TCP port on loopback that was free a moment ago.
int FreeLoopbackPort();

} // namespace zelt::test
