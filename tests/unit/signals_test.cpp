// Tests of Ctrl-C where it cancels: one Ctrl-C cancels one read, and is
// gone once taken or once the command it came in has ended.
#include "signals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace {

const int STOP_SIGNALS[] = {SIGINT, SIGQUIT, SIGHUP, SIGTERM};
const int STOP_SIGNAL_COUNT = 4;

// Catches the stop signals as a dialogue run does, with input waiting on a
// pipe, and gives the test run its own handlers back at the end.
class CancelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int at = 0; at < STOP_SIGNAL_COUNT; at++)
            sigaction(STOP_SIGNALS[at], nullptr, &before[at]);
        catchStopSignals();
        ASSERT_EQ(pipe(input), 0);
        ASSERT_EQ(write(input[1], "A\n", 2), 2);
    }

    void TearDown() override
    {
        allowCancel(false);
        for (int at = 0; at < STOP_SIGNAL_COUNT; at++)
            sigaction(STOP_SIGNALS[at], &before[at], nullptr);
        close(input[0]);
        close(input[1]);
    }

    // How a wait for the waiting input ends now, without waiting.
    WaitResult waitNow() const { return waitForInput(input[0], 0); }

    struct sigaction before[STOP_SIGNAL_COUNT] {};
    int input[2] = {-1, -1};
};

} // namespace

// The read that Ctrl-C cut short is cancelled once: the next one, still in
// a command that Ctrl-C cancels, reads the input waiting.
TEST_F(CancelTest, CtrlCTakenCancelsNoSecondRead)
{
    allowCancel(true);
    ASSERT_EQ(waitNow(), WAIT_READY);
    raise(SIGINT);
    EXPECT_EQ(waitNow(), WAIT_CANCELLED);
    EXPECT_EQ(waitNow(), WAIT_CANCELLED); // until it is taken
    EXPECT_TRUE(takeCancel());
    EXPECT_EQ(waitNow(), WAIT_READY);
    EXPECT_FALSE(takeCancel());
    EXPECT_EQ(stopSignal(), 0);
}

// A Ctrl-C that came after a command's last read is forgotten when the
// command ends: the next command's first read is not cancelled by it.
TEST_F(CancelTest, CtrlCAfterTheLastReadCancelsNoLaterCommand)
{
    allowCancel(true);
    raise(SIGINT);
    allowCancel(false);
    allowCancel(true);
    EXPECT_EQ(waitNow(), WAIT_READY);
    EXPECT_FALSE(takeCancel());
    EXPECT_EQ(stopSignal(), 0);
}
