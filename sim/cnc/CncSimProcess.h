#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace zelt {

// A real cncsim on a free loopback port, started from a state text written into a
// folder, its log in that folder; stopped when this object goes. The one way tests and
// benchmarks start the control simulator.
class CncSimProcess
{
public:
    ~CncSimProcess();

    // Starts the simulator at the path; false with the reason when it did not start. An
    // empty state starts the simulator's own default cell; the options are added to its
    // command line (durations, faults).
    bool Start(const QString &program, const QString &folder, const QByteArray &state, QString &error,
               const QStringList &options = {});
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

} // namespace zelt
