#pragma once

#include "Clock.h"

namespace zelt::test {

// A clock that advances only when asked to or when something sleeps on it, so that
// time-outs of minutes pass in microseconds. Sleeping still lets the event loop run
// for at most realSliceMs of real time, so that answers of real peers on loopback can
// arrive while a wait polls.
class FakeClock : public Clock
{
public:
    explicit FakeClock(const QDateTime &start = QDateTime(QDate(2026, 3, 2), QTime(10, 0)));
    ~FakeClock() override;

    QDateTime Now() const override { return m_now; }
    void Sleep(int milliseconds) override;

    void Set(const QDateTime &now) { m_now = now; }
    void Advance(qint64 milliseconds) { m_now = m_now.addMSecs(milliseconds); }
    void SetRealSliceMs(int milliseconds) { m_realSliceMs = milliseconds; }
    qint64 SleptMs() const { return m_sleptMs; }

private:
    QDateTime m_now;
    int m_realSliceMs = 0;
    qint64 m_sleptMs = 0;
};

} // namespace zelt::test
