#include "Clock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QScopeGuard>
#include <QThread>

namespace zelt {

bool Clock::WaitFor(const std::function<bool()> &done, int timeoutMs, int pollMs)
{
    const QDateTime deadline = Now().addMSecs(timeoutMs);
    while (!done()) {
        if (Now() >= deadline)
            return false;
        Sleep(pollMs);
    }
    return true;
}

QDateTime SystemClock::Now() const
{
    return QDateTime::currentDateTime();
}

namespace {
// Sleeps of the system clock under way on the event loop's thread (they nest).
thread_local int sleepDepth = 0;
} // namespace

void SystemClock::Sleep(int milliseconds)
{
    if (!QCoreApplication::instance()) {
        QThread::msleep(milliseconds);
        return;
    }
    ++sleepDepth;
    const auto done = qScopeGuard([] { --sleepDepth; });
    QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, int(deadline.remainingTime()));
        QCoreApplication::sendPostedEvents();
        if (!deadline.hasExpired())
            QThread::msleep(qMin<qint64>(5, deadline.remainingTime()));
    }
}

ScaledClock::ScaledClock(double timeScale)
    : m_timeScale(timeScale > 0 ? timeScale : 1.0)
    , m_start(QDateTime::currentDateTime())
{
    m_elapsed.start();
}

QDateTime ScaledClock::Now() const
{
    return m_start.addMSecs(qint64(double(m_elapsed.elapsed()) * m_timeScale));
}

void ScaledClock::Sleep(int milliseconds)
{
    // A wait of some time stays a wait, however fast the clock runs.
    SystemClock().Sleep(milliseconds <= 0 ? 0 : qMax(1, int(milliseconds / m_timeScale)));
}

int ScaledInterval(int milliseconds)
{
    return qMax(1, int(milliseconds / AppClock().TimeScale()));
}

namespace {
SystemClock systemClock;
Clock *currentClock = &systemClock;
} // namespace

Clock &AppClock()
{
    return *currentClock;
}

void SetAppClock(Clock *clock)
{
    currentClock = clock ? clock : &systemClock;
}

bool InsideWait()
{
    // The event loop of exec() is level 1; a dialog or a call waited for off the thread
    // runs one more.
    return sleepDepth > 0 || QThread::currentThread()->loopLevel() > 1;
}

} // namespace zelt
