#include "StepScheduler.h"

#include <QScopeGuard>
#include <QTimer>

namespace zelt {

StepScheduler::StepScheduler(QTimer &tick, std::function<int()> run, QObject *parent)
    : QObject(parent)
    , m_tick(tick)
    , m_run(std::move(run))
{
    connect(&m_tick, &QTimer::timeout, this, &StepScheduler::RunNow);
}

void StepScheduler::EventArrived()
{
    if (!m_eventDriven)
        return;
    if (m_running) {
        m_again = true;
        return;
    }
    // The run waits for the event loop: the handler that reported the event finishes its
    // own work first, and the events that come in the same breath share one run.
    if (m_queued)
        return;
    m_queued = true;
    QMetaObject::invokeMethod(this, &StepScheduler::RunQueued, Qt::QueuedConnection);
}

void StepScheduler::RunQueued()
{
    if (!m_queued)
        return;
    RunNow();
}

void StepScheduler::RunNow()
{
    // A run that lets the event loop turn (a wait on the clock) may see its own tick or
    // an event's queued run come in: that becomes one more run after this one.
    if (m_running) {
        m_again = true;
        return;
    }
    m_running = true;
    // Whatever happens inside a run, the tick runs again: a scheduler left running would
    // stop automatic running until the program is restarted.
    const auto done = qScopeGuard([this] {
        m_running = false;
        m_tick.start();
    });
    do {
        m_again = false;
        m_queued = false;
        m_tick.stop();
        ++m_runs;
        const int next = m_run();
        if (next > 0)
            m_tick.setInterval(next);
    } while (m_again);
}

} // namespace zelt
