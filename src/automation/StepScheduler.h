#pragma once

#include <QObject>

#include <functional>

class QTimer;

namespace zelt {

// When the sequencer's step runs: on its tick, which stays as the watchdog and for the
// time limits, and, when event-driven, as soon as an event the step may wait for has
// arrived (a job answered, positions, station data, the pallet system's status, the end
// of a cycle, a pallet made ready, automatic running switched on). One run at a time: an
// event during a run asks for one more run after it, never a nested one, and the events
// that arrive together before a run are served by that one run.
class StepScheduler : public QObject
{
    Q_OBJECT

public:
    // run: one run of the step, returning the interval of the next tick in milliseconds,
    // or 0 to keep the interval the tick has.
    StepScheduler(QTimer &tick, std::function<int()> run, QObject *parent = nullptr);

    // Off: the step runs on its tick alone.
    void SetEventDriven(bool on) { m_eventDriven = on; }
    bool EventDriven() const { return m_eventDriven; }

    // An event arrived: the step runs once the event's handler has returned.
    void EventArrived();
    // The tick's run: at once, or as one more run after the one under way.
    void RunNow();
    // The runs so far, on the tick and on events.
    int Runs() const { return m_runs; }

private:
    void RunQueued();

    QTimer &m_tick;
    std::function<int()> m_run;
    bool m_eventDriven = true;
    bool m_running = false;
    // An event asked for a run that has not yet begun.
    bool m_queued = false;
    bool m_again = false;
    int m_runs = 0;
};

} // namespace zelt
