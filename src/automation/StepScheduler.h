#pragma once
// StepScheduler: when the sequencer's step runs: on its tick and as soon as an event it waits for arrives.
#include <QObject>

#include <functional>

class QTimer;

namespace zelt {

// When the sequencer's step runs. Its tick runs it in every setting and stays the watchdog
// that counts idle ticks and catches the time limits. Event-driven, the step also runs as
// soon as an event it may wait for has arrived (a job answered or failed, positions,
// station data, the pallet system's status, the machine's state, a pallet made ready,
// automatic running switched on), once the handler that reported the event has returned.
// One run at a time: an event or a tick that comes during a run asks for one more run
// after it, never a nested one, and the events that arrive together before a run are
// served by that one run.
class StepScheduler : public QObject
{
    Q_OBJECT

public:
    // run: one run of the step, told whether its tick asked for it; it returns the tick's
    // next interval in milliseconds, or 0 to keep the interval.
    StepScheduler(QTimer &tick, std::function<int(bool onTick)> run, QObject *parent = nullptr);

    // Off: the step runs on its tick alone.
    void SetEventDriven(bool on) { m_eventDriven = on; }
    bool EventDriven() const { return m_eventDriven; }

    // An event arrived: the step runs once the event loop turns.
    void EventArrived();
    // The tick's run: at once, or as one more run after the one under way.
    void RunTick();

    // No run begins while held, neither on the tick nor on an event; an event that came
    // meanwhile is served once the hold ends. Holds nest.
    void Hold();
    void Release();
    bool Held() const { return m_holds > 0; }

    // The runs so far, on the tick and on events.
    int Runs() const { return m_runs; }
    // A run is under way.
    bool Running() const { return m_running; }

private:
    enum class Wanted { Nothing, Event, Tick };

    void RunQueued();
    // A run once the event loop turns; a tick's run outranks an event's.
    void QueueRun(Wanted cause);
    void Run(Wanted cause);
    // The tick after a run: a tick's run sets it again from now; an event's run leaves a
    // running tick its time unless the step asked for another interval.
    void RearmTick(bool afterTick, int interval);

    QTimer &m_tick;
    std::function<int(bool)> m_run;
    bool m_eventDriven = true;
    bool m_running = false;
    // A run waits in the event loop.
    Wanted m_queued = Wanted::Nothing;
    // What came during a run or a hold: one more run after it.
    Wanted m_again = Wanted::Nothing;
    int m_holds = 0;
    int m_runs = 0;
};

} // namespace zelt
