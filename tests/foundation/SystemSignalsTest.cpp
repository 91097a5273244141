// The end signals: delivered on the event loop through the self-pipe, the first one for an
// orderly end, a second one ending the process at once (in a child process of its own).

#include "SystemSignals.h"

#include "Clock.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

using namespace zelt;

namespace {

TEST(SystemSignals, EachEndSignalReachesTheEventLoop)
{
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(SignalName(signalNumber).toStdString());
        EXPECT_TRUE(IsEndSignal(signalNumber));
        SystemSignals endSignals;
        ASSERT_TRUE(endSignals.Install()) << endSignals.ErrorText().toStdString();
        QSignalSpy requested(&endSignals, &SystemSignals::EndRequested);
        ASSERT_EQ(raise(signalNumber), 0);
        ASSERT_TRUE(requested.wait(5000));
        EXPECT_EQ(requested.first().first().toInt(), signalNumber);
    }
    EXPECT_FALSE(IsEndSignal(SIGUSR1));
    EXPECT_EQ(SignalName(SIGTERM), QStringLiteral("SIGTERM"));
}

TEST(SystemSignals, ASecondSignalEndsTheProcessAtOnce)
{
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only async-signal-safe calls in the child of a threaded process.
        if (!InstallEndSignalHandlers(pipe[1]))
            _exit(10);
        raise(SIGTERM);
        raise(SIGHUP);
        _exit(11);  // not reached: the second signal ended the process
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGHUP);
    unsigned char first = 0;
    EXPECT_EQ(read(pipe[0], &first, 1), 1);
    EXPECT_EQ(first, SIGTERM);  // the first one went to the pipe for the orderly end
    close(pipe[0]);
    close(pipe[1]);
}

// The end frees what a waiting handler still uses, so it is held back while one waits: a
// signal delivered inside a sleep of the clock or a nested event loop (a dialog) finds
// InsideWait true, one delivered on the event loop itself false.
TEST(SystemSignals, ASignalDeliveredInsideAWaitIsToldSo)
{
    struct Case
    {
        const char *where;
        std::function<void(QEventLoop &loop)> run;
        bool inside;
    };
    const Case cases[] = {
        {"a sleep of the clock",
         [](QEventLoop &loop) {
             QTimer::singleShot(0, &loop, [&loop] {
                 raise(SIGTERM);
                 SystemClock().Sleep(300);
                 loop.quit();
             });
             loop.exec();
         },
         true},
        {"a nested event loop",
         [](QEventLoop &loop) {
             QTimer::singleShot(0, &loop, [&loop] {
                 raise(SIGTERM);
                 QEventLoop dialog;
                 QTimer::singleShot(300, &dialog, &QEventLoop::quit);
                 dialog.exec();
                 loop.quit();
             });
             loop.exec();
         },
         true},
        {"the event loop itself",
         [](QEventLoop &loop) {
             raise(SIGTERM);
             QTimer::singleShot(300, &loop, &QEventLoop::quit);
             loop.exec();
         },
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.where);
        SystemSignals endSignals;
        ASSERT_TRUE(endSignals.Install());
        std::vector<bool> seen;
        QObject::connect(&endSignals, &SystemSignals::EndRequested, [&seen] { seen.push_back(InsideWait()); });
        QEventLoop loop;
        c.run(loop);
        EXPECT_EQ(seen, std::vector<bool>{c.inside});
        EXPECT_FALSE(InsideWait());
    }
}

TEST(SystemSignals, RestoredHandlersLeaveTheDefault)
{
    {
        SystemSignals endSignals;
        ASSERT_TRUE(endSignals.Install());
    }
    struct sigaction current;
    ASSERT_EQ(sigaction(SIGTERM, nullptr, &current), 0);
    EXPECT_EQ(current.sa_handler, SIG_DFL);
}

} // namespace
