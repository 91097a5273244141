/*
 * End signals (SIGTERM, SIGINT, SIGHUP) become one byte each in a pipe, written by a handler that
 * touches only the lock-free atomics writeEnd and endRequested. SystemSignals owns the pipe and
 * reads it on the event loop through a QSocketNotifier, emitting EndRequested for each byte.
 * Install creates the pipe and its notifier before the handlers point at the write end. The
 * destructor restores default handling before closing both ends.
 */
#include "SystemSignals.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace zelt {

namespace {

constexpr int EndSignals[] = {SIGTERM, SIGINT, SIGHUP};

std::atomic<int> writeEnd{-1};
std::atomic<bool> endRequested{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the signal handler may only touch lock-free atomics");

extern "C" void OnEndSignal(int signalNumber)
{
    // exchange answers the previous value. The first signal sets the flag and goes on to write its
    // byte; any later one exits with 128 + its number, e.g. SIGTERM (15) gives 143. The flag is
    // only cleared again by InstallEndSignalHandlers.
    if (endRequested.exchange(true))
        _exit(128 + signalNumber);
    // write may change errno; the interrupted code must find its own value again.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    const int descriptor = writeEnd.load();
    if (descriptor >= 0) {
        // The pipe is non-blocking, so a full pipe makes write fail instead of stalling inside the
        // handler; the result is deliberately dropped.
        [[maybe_unused]] const ssize_t written = write(descriptor, &byte, 1);
    }
    errno = savedErrno;
}

} // namespace

bool IsEndSignal(int signalNumber)
{
    for (const int endSignal : EndSignals) {
        if (endSignal == signalNumber)
            return true;
    }
    return false;
}

QString SignalName(int signalNumber)
{
    switch (signalNumber) {
    case SIGTERM: return QStringLiteral("SIGTERM");
    case SIGINT: return QStringLiteral("SIGINT");
    case SIGHUP: return QStringLiteral("SIGHUP");
    default: return QStringLiteral("signal %1").arg(signalNumber);
    }
}

bool InstallEndSignalHandlers(int writeDescriptor)
{
    // The descriptor is stored before any handler is installed, so a signal arriving during the
    // loop below already finds it.
    writeEnd = writeDescriptor;
    endRequested = false;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    // A system call the signal interrupts goes on instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (const int endSignal : EndSignals) {
        // Stops at the first refused signal and returns false, leaving the earlier ones installed;
        // Install reads the reason from errno.
        if (sigaction(endSignal, &action, nullptr) != 0)
            return false;
    }
    return true;
}

void RestoreEndSignalHandlers()
{
    for (const int endSignal : EndSignals)
        std::signal(endSignal, SIG_DFL);
    writeEnd = -1;
}

SystemSignals::SystemSignals(QObject *parent) : QObject(parent)
{
}

SystemSignals::~SystemSignals()
{
    // No pipe means Install never ran or pipe2 failed, so there is nothing to undo.
    if (m_pipe[0] < 0)
        return;
    RestoreEndSignalHandlers();
    close(m_pipe[0]);
    close(m_pipe[1]);
}

bool SystemSignals::Install()
{
    // O_NONBLOCK lets ReadSignal drain until read fails instead of blocking the event loop.
    // O_CLOEXEC keeps both ends out of started programs.
    if (pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        m_error = QStringLiteral("no pipe for the end signals: ") + QString::fromLocal8Bit(std::strerror(errno));
        m_pipe[0] = m_pipe[1] = -1;
        return false;
    }
    m_notifier = new QSocketNotifier(m_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SystemSignals::ReadSignal);
    if (!InstallEndSignalHandlers(m_pipe[1])) {
        m_error = QStringLiteral("the end signals cannot be handled: ") + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    return true;
}

void SystemSignals::ReadSignal()
{
    unsigned char byte = 0;
    // Reads every byte queued since the last activation, so signals that arrive together each
    // produce one emission.
    while (read(m_pipe[0], &byte, 1) == 1)
        emit EndRequested(byte);
}

} // namespace zelt
