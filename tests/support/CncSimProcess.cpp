/*
 * Runs the simulator program as a child process for a test. Start writes the given state text to a
 * file in the folder, launches the program on port 0 with that state file and a log path, and
 * reads the chosen port from its first output line. Stop ends the process, and the destructor
 * calls Stop. Log reads the log file back at any time after Start has set its path.
 */
#include "CncSimProcess.h"

#include <QDir>
#include <QFile>

namespace zelt::test {

CncSimProcess::~CncSimProcess()
{
    Stop();
}

bool CncSimProcess::Start(const QString &program, const QString &folder, const QByteArray &state, QString &error)
{
    const QString stateFile = QDir(folder).filePath(QStringLiteral("cncsim-state.txt"));
    m_logFile = QDir(folder).filePath(QStringLiteral("cncsim.log"));
    QFile file(stateFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(state) != state.size()) {
        error = QStringLiteral("cannot write ") + stateFile;
        return false;
    }
    file.close();
    m_process.setProgram(program);
    m_process.setArguments({QStringLiteral("--exit-with-parent"), QStringLiteral("--port"), QStringLiteral("0"),
                            QStringLiteral("--state"), stateFile, QStringLiteral("--log"), m_logFile});
    m_process.start();
    // The port line is read right after this, so the wait covers the first output as well as the
    // launch.
    if (!m_process.waitForStarted(10000) || !m_process.waitForReadyRead(10000)) {
        error = QStringLiteral("cncsim did not start: ") + m_process.errorString();
        return false;
    }
    const QString first = QString::fromUtf8(m_process.readLine()).trimmed();
    if (!first.startsWith(QStringLiteral("listening on "))) {
        error = QStringLiteral("cncsim said: ") + first;
        return false;
    }
    // "listening on " is 13 characters, so "listening on 40213" yields 40213; a rest that is not a
    // number gives 0.
    m_port = first.mid(13).toInt();
    return true;
}

void CncSimProcess::Stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    // Terminate asks the process to end; kill follows only if it is still running after five
    // seconds.
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QString CncSimProcess::Log() const
{
    QFile file(m_logFile);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace zelt::test
