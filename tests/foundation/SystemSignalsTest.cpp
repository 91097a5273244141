// The end signals: delivered on the event loop through the self-pipe, the first one for an
// orderly end, a second one ending the process at once (in a child process of its own).

#include "SystemSignals.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <csignal>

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
