// When the sequencer's step runs: on its tick and, event-driven, once per burst of events,
// never nested, and not at all while held.

#include "StepScheduler.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace zelt::test {
namespace {

class StepSchedulerTest : public ::testing::Test
{
protected:
    StepSchedulerTest()
    {
        m_tick.setInterval(60000);
        m_tick.start();
    }

    // The tick's timer running out.
    void FireTick() { QMetaObject::invokeMethod(&m_tick, "timeout", Qt::DirectConnection); }

    static void Settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    QTimer m_tick;
    int m_runs = 0;
    QList<bool> m_onTick;
    int m_interval = 2500;
    std::function<void()> m_duringRun;
    StepScheduler m_scheduler{m_tick, [this](bool onTick) {
                                  ++m_runs;
                                  m_onTick << onTick;
                                  if (m_duringRun)
                                      m_duringRun();
                                  return m_interval;
                              }};
};

TEST_F(StepSchedulerTest, EventsArrivingTogetherShareOneRunAfterTheirHandlers)
{
    m_scheduler.EventArrived();
    m_scheduler.EventArrived();
    m_scheduler.EventArrived();
    EXPECT_EQ(m_runs, 0);  // not inside the handler that reported the event
    Settle();
    EXPECT_EQ(m_onTick, QList<bool>{false});
    // The step asked for another interval: the tick runs on it from now.
    EXPECT_TRUE(m_tick.isActive());
    EXPECT_EQ(m_tick.interval(), 2500);
    m_scheduler.EventArrived();
    Settle();
    EXPECT_EQ(m_runs, 2);
}

TEST_F(StepSchedulerTest, AnEventsRunKeepsTheTicksIntervalWhenTheStepAsksForNone)
{
    m_interval = 0;
    m_scheduler.EventArrived();
    Settle();
    EXPECT_EQ(m_runs, 1);
    EXPECT_EQ(m_tick.interval(), 60000);
    EXPECT_TRUE(m_tick.isActive());
}

TEST_F(StepSchedulerTest, AnEventDuringARunAsksForOneMoreRunNeverANestedOne)
{
    int depth = 0;
    int deepest = 0;
    m_duringRun = [&] {
        ++depth;
        deepest = std::max(deepest, depth);
        if (m_runs == 1) {
            // Reports arrive while the step runs, and the run lets the event loop turn as
            // a wait on the clock does; the tick falls due meanwhile too.
            m_scheduler.EventArrived();
            m_scheduler.EventArrived();
            QCoreApplication::processEvents();
            FireTick();
        }
        --depth;
    };
    m_scheduler.EventArrived();
    Settle();
    // The one more run is the tick's: a tick that came during a run still counts.
    EXPECT_EQ(m_onTick, (QList<bool>{false, true}));
    EXPECT_EQ(deepest, 1);
}

TEST_F(StepSchedulerTest, TheTickRunsTheStepInBothSettingsAndEventsOnlyWhenEventDriven)
{
    for (const bool eventDriven : {true, false}) {
        SCOPED_TRACE(eventDriven);
        m_runs = 0;
        m_scheduler.SetEventDriven(eventDriven);
        m_scheduler.EventArrived();
        Settle();
        EXPECT_EQ(m_runs, eventDriven ? 1 : 0);
        FireTick();
        EXPECT_EQ(m_runs, eventDriven ? 2 : 1);
        EXPECT_TRUE(m_tick.isActive());
        EXPECT_EQ(m_tick.interval(), 2500);
    }
}

TEST_F(StepSchedulerTest, ATickThatComesFirstServesTheEventsWaitingForTheirRun)
{
    m_scheduler.EventArrived();
    FireTick();
    EXPECT_EQ(m_onTick, QList<bool>{true});
    Settle();
    EXPECT_EQ(m_runs, 1);
}

TEST_F(StepSchedulerTest, NothingRunsWhileHeldAndWhatCameMeanwhileRunsOnceAfter)
{
    m_scheduler.Hold();
    m_scheduler.Hold();
    EXPECT_FALSE(m_tick.isActive());
    m_scheduler.EventArrived();
    m_scheduler.EventArrived();
    Settle();
    EXPECT_EQ(m_runs, 0);
    m_scheduler.Release();
    Settle();
    EXPECT_EQ(m_runs, 0);  // one hold is still on
    EXPECT_FALSE(m_tick.isActive());
    m_scheduler.Release();
    EXPECT_TRUE(m_tick.isActive());
    Settle();
    EXPECT_EQ(m_onTick, QList<bool>{false});

    // A hold taken inside a run (the supervisor ending) keeps the tick stopped after it.
    m_duringRun = [this] { m_scheduler.Hold(); };
    FireTick();
    EXPECT_FALSE(m_tick.isActive());
    m_duringRun = nullptr;
    m_scheduler.EventArrived();
    Settle();
    EXPECT_EQ(m_runs, 2);
}

TEST_F(StepSchedulerTest, ARunThatThrowsLeavesTheTickRunning)
{
    m_duringRun = [] { throw std::runtime_error("lost"); };
    m_tick.stop();
    EXPECT_THROW(FireTick(), std::runtime_error);
    EXPECT_TRUE(m_tick.isActive());
    m_duringRun = nullptr;
    m_scheduler.EventArrived();
    Settle();
    EXPECT_EQ(m_runs, 2);
}

} // namespace
} // namespace zelt::test
