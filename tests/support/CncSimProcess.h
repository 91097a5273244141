#pragma once

#include <QProcess>
#include <QString>

namespace zelt::test {

// A real cncsim on a free loopback port, started from a state text written into a
// folder, its log in that folder; stopped when this object goes.
class CncSimProcess
{
public:
    ~CncSimProcess();

    // Starts the simulator at the path; false with the reason when it did not start.
    bool Start(const QString &program, const QString &folder, const QByteArray &state, QString &error);
    void Stop();

    int Port() const { return m_port; }
    QString LogFile() const { return m_logFile; }
    // The simulator's log as far as it is written.
    QString Log() const;

private:
    QProcess m_process;
    int m_port = 0;
    QString m_logFile;
};

} // namespace zelt::test
