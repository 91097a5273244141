/*
 * Serves as the application's clock from construction to destruction. Sleep moves fake time
 * forward, adds to the slept total and runs pending events.
 */
#include "FakeClock.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

namespace zelt::test {

FakeClock::FakeClock(const QDateTime &start) : m_now(start)
{
    SetAppClock(this);
}

FakeClock::~FakeClock()
{
    SetAppClock(nullptr);
}

void FakeClock::Sleep(int milliseconds)
{
    m_now = m_now.addMSecs(milliseconds);
    m_sleptMs += milliseconds;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // With a real slice set, a sleep of 60000 ms and a slice of 20 waits only 20 ms of real time.
    if (m_realSliceMs > 0) {
        QThread::msleep(qMin(milliseconds, m_realSliceMs));
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

} // namespace zelt::test
