#pragma once
// SystemSignals: the end signals (SIGTERM, SIGINT, SIGHUP) delivered on the event loop through a self-pipe.
#include <QObject>
#include <QString>

class QSocketNotifier;

namespace zelt {

// The signals by which the system asks a program to end: SIGTERM (a service stopped, a
// shutdown), SIGINT (Ctrl+C) and SIGHUP (the terminal went).
bool IsEndSignal(int signalNumber);
QString SignalName(int signalNumber);

// Installs handlers for the end signals that only write the signal's number as one byte to
// the file descriptor, and end the process at once with status 128 + signal when a second
// one comes (a supervisor that hangs in its orderly end can still be stopped). No Qt and
// nothing but async-signal-safe calls run inside the handler. Restore puts the default
// handling back.
bool InstallEndSignalHandlers(int writeDescriptor);
void RestoreEndSignalHandlers();

// The end signals delivered on the event loop (a self-pipe read by a socket notifier): the
// first one is handed on as EndRequested for an orderly end. One instance at a time.
class SystemSignals : public QObject
{
    Q_OBJECT

public:
    explicit SystemSignals(QObject *parent = nullptr);
    ~SystemSignals() override;

    // False with ErrorText() when the pipe or the handlers could not be set up.
    bool Install();
    QString ErrorText() const { return m_error; }

signals:
    void EndRequested(int signalNumber);

private:
    void ReadSignal();

    int m_pipe[2] = {-1, -1};
    QSocketNotifier *m_notifier = nullptr;
    QString m_error;
};

} // namespace zelt
