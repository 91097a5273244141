/*
 * Starts cncsim as a child process on port 0, with its log in the given folder. A non-empty state
 * text is first written to a file in that folder. The chosen port is learned from the simulator's
 * first output line. Stop ends the process, and the destructor calls Stop.
 */
#include "CncSimProcess.h"

#include <QDir>
#include <QFile>

namespace zelt {

CncSimProcess::~CncSimProcess()
{
    Stop();
}

bool CncSimProcess::Start(const QString &program, const QString &folder, const QByteArray &state, QString &error,
                          const QStringList &options)
{
    m_logFile = QDir(folder).filePath(QStringLiteral("cncsim.log"));
    QStringList arguments = {QStringLiteral("--exit-with-parent"), QStringLiteral("--port"), QStringLiteral("0"),
                             QStringLiteral("--log"), m_logFile};
    if (!state.isEmpty()) {
        const QString stateFile = QDir(folder).filePath(QStringLiteral("cncsim-state.txt"));
        QFile file(stateFile);
        // A short write counts as a failure just as a failed open does.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(state) != state.size()) {
            error = QStringLiteral("cannot write ") + stateFile;
            return false;
        }
        arguments << QStringLiteral("--state") << stateFile;
    }
    m_process.setProgram(program);
    m_process.setArguments(arguments + options);
    m_process.start();
    if (!m_process.waitForStarted(10000) || !m_process.waitForReadyRead(10000)) {
        error = QStringLiteral("cncsim did not start: ") + m_process.errorString();
        return false;
    }
    const QString first = QString::fromUtf8(m_process.readLine()).trimmed();
    // mid(13) skips the 13 characters of "listening on ". Any other first line, or one without a
    // number, leaves the port at 0, which counts as a failure.
    m_port = first.startsWith(QStringLiteral("listening on ")) ? first.mid(13).toInt() : 0;
    if (m_port <= 0) {
        error = QStringLiteral("cncsim said: ") + first;
        return false;
    }
    return true;
}

void CncSimProcess::Stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    // The process is asked to end first and is killed only if it is still running after 5 s.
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

} // namespace zelt
