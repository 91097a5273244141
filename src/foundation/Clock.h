#pragma once
// Clock: the clock seam: now, sleeping and the waits that keep the event loop running, scaled for simulated cells.
#include <QDateTime>
#include <QElapsedTimer>

#include <functional>

namespace zelt {

// The one source of "now" and of waiting. Waits keep the event loop running, so
// timers and link events go on while a handler waits for an answer. Tests install a
// clock that advances without sleeping.
class Clock
{
public:
    virtual ~Clock() = default;

    virtual QDateTime Now() const = 0;

    // Lets the event loop run for the given time.
    virtual void Sleep(int milliseconds) = 0;

    // Polls done() every pollMs until it answers true (true) or timeoutMs have passed
    // on this clock (false).
    bool WaitFor(const std::function<bool()> &done, int timeoutMs, int pollMs);

    // How many times faster than real time this clock runs; 1 for real time.
    virtual double TimeScale() const { return 1.0; }
};

// The wall clock of production.
class SystemClock : public Clock
{
public:
    QDateTime Now() const override;
    void Sleep(int milliseconds) override;
};

// The wall clock run F times faster, for rehearsing a simulated cell in minutes: from its
// creation its time passes F times as fast as real time, and a sleep of n ms takes n/F
// real milliseconds, so every wait and time-out of the supervisor comes F times sooner.
class ScaledClock : public Clock
{
public:
    explicit ScaledClock(double timeScale);

    QDateTime Now() const override;
    void Sleep(int milliseconds) override;
    double TimeScale() const override { return m_timeScale; }

private:
    double m_timeScale = 1.0;
    QDateTime m_start;
    QElapsedTimer m_elapsed;
};

// A timer interval of the supervisor on the application clock: F times shorter on a clock
// that runs F times faster, never below 1 ms.
int ScaledInterval(int milliseconds);

// The clock everything uses; the system clock unless a test installed another.
Clock &AppClock();

// Installs a clock (nullptr restores the system clock); the caller keeps ownership.
void SetAppClock(Clock *clock);

// Whether a handler waits at this moment: a sleep of the system clock or a nested event
// loop (a dialog, a call run off the thread) is running. Whatever would free the objects
// such a handler still uses when it returns (the supervisor's end) waits until it has.
bool InsideWait();

} // namespace zelt
