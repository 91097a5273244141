#include "StepScheduler.h"

#include <QScopeGuard>
#include <QTimer>

#include <algorithm>

namespace zelt {

StepScheduler::StepScheduler(QTimer &tick, std::function<int(bool)> run, QObject *parent)
    : QObject(parent)
    , m_tick(tick)
    , m_run(std::move(run))
{
    connect(&m_tick, &QTimer::timeout, this, &StepScheduler::RunTick);
}

void StepScheduler::EventArrived()
{
    if (!m_eventDriven)
        return;
    if (m_running || Held()) {
        m_again = std::max(m_again, Wanted::Event);
        return;
    }
    // The run waits for the event loop: the handler that reported the event finishes its
    // own work first (the cell automation's handlers run after the machine automation's),
    // and the events that come in the same breath share one run.
    QueueRun(Wanted::Event);
}

void StepScheduler::RunTick()
{
    Run(Wanted::Tick);
}

void StepScheduler::Hold()
{
    ++m_holds;
    m_tick.stop();
}

void StepScheduler::Release()
{
    if (m_holds == 0 || --m_holds > 0)
        return;
    m_tick.start();
    if (!m_running && m_again != Wanted::Nothing) {
        QueueRun(m_again);
        m_again = Wanted::Nothing;
    }
}

void StepScheduler::QueueRun(Wanted cause)
{
    const bool waiting = m_queued != Wanted::Nothing;
    m_queued = std::max(m_queued, cause);
    if (!waiting)
        QMetaObject::invokeMethod(this, &StepScheduler::RunQueued, Qt::QueuedConnection);
}

void StepScheduler::RunQueued()
{
    const Wanted cause = m_queued;
    m_queued = Wanted::Nothing;
    if (cause != Wanted::Nothing)
        Run(cause);
}

void StepScheduler::Run(Wanted cause)
{
    // A run that lets the event loop turn (a wait on the clock) may see its own tick or an
    // event come in: that becomes one more run after this one.
    if (m_running || Held()) {
        m_again = std::max(m_again, cause);
        return;
    }
    m_running = true;
    const auto done = qScopeGuard([this] { m_running = false; });
    for (;;) {
        // A run serves every event that came before it, also one whose run still waits.
        cause = std::max(cause, m_queued);
        m_queued = Wanted::Nothing;
        m_again = Wanted::Nothing;
        const bool onTick = cause == Wanted::Tick;
        if (onTick)
            m_tick.stop();
        ++m_runs;
        int interval = 0;
        {
            // Whatever happens inside a run, the tick runs again: a tick left stopped
            // would stop automatic running until the program is restarted.
            const auto rearm = qScopeGuard([&] { RearmTick(onTick, interval); });
            interval = m_run(onTick);
        }
        if (m_again == Wanted::Nothing || Held())
            return;
        cause = m_again;
    }
}

void StepScheduler::RearmTick(bool afterTick, int interval)
{
    if (Held())
        return;
    const bool newInterval = interval > 0 && interval != m_tick.interval();
    if (!afterTick && m_tick.isActive() && !newInterval)
        return;
    if (interval > 0)
        m_tick.setInterval(interval);
    m_tick.start();
}

} // namespace zelt
