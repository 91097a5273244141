#pragma once

#include <QDateTime>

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
};

// The wall clock of production.
class SystemClock : public Clock
{
public:
    QDateTime Now() const override;
    void Sleep(int milliseconds) override;
};

// The clock everything uses; the system clock unless a test installed another.
Clock &AppClock();

// Installs a clock (nullptr restores the system clock); the caller keeps ownership.
void SetAppClock(Clock *clock);

} // namespace zelt
