// When the sequencer's step runs: on its tick and, event-driven, once per burst of events,
// never nested.

#include "StepScheduler.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace zelt::test {
namespace {

class StepSchedulerTest : public ::testing::Test
{
protected:
    StepSchedulerTest()
    {
        m_tick.setSingleShot(false);
        m_tick.setInterval(60000);
    }

    // The tick's timer running out.
    void FireTick() { QMetaObject::invokeMethod(&m_tick, "timeout", Qt::DirectConnection); }

    void Settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    QTimer m_tick;
    int m_runs = 0;
    std::function<void()> m_duringRun;
    StepScheduler m_scheduler{m_tick, [this] {
                                  ++m_runs;
                                  if (m_duringRun)
                                      m_duringRun();
                                  return 2500;
                              }};
};

TEST_F(StepSchedulerTest, EventsArrivingTogetherShareOneRunAfterTheirHandlers)
{
    m_scheduler.EventArrived();
    m_scheduler.EventArrived();
    m_scheduler.EventArrived();
    EXPECT_EQ(m_runs, 0);  // not inside the handler that reported the event
    Settle();
    EXPECT_EQ(m_runs, 1);
    // The run set the tick again with the interval the step asked for.
    EXPECT_TRUE(m_tick.isActive());
    EXPECT_EQ(m_tick.interval(), 2500);
    m_scheduler.EventArrived();
    Settle();
    EXPECT_EQ(m_runs, 2);
}

TEST_F(StepSchedulerTest, AnEventDuringARunAsksForOneMoreRunNeverANestedOne)
{
    int depth = 0;
    int deepest = 0;
    m_duringRun = [&] {
        ++depth;
        deepest = std::max(deepest, depth);
        if (m_runs == 1) {
            // A report arrives while the step runs, twice, and the run lets the event
            // loop turn as a wait on the clock does.
            m_scheduler.EventArrived();
            m_scheduler.EventArrived();
            QCoreApplication::processEvents();
        }
        --depth;
    };
    m_scheduler.EventArrived();
    Settle();
    EXPECT_EQ(m_runs, 2);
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
    }
}

TEST_F(StepSchedulerTest, ATickThatComesFirstServesTheEventsWaitingForTheirRun)
{
    m_scheduler.EventArrived();
    FireTick();
    EXPECT_EQ(m_runs, 1);
    Settle();
    EXPECT_EQ(m_runs, 1);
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
