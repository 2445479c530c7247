// The signals of a dialogue run, and the one wait for input that they wake.
#include "signals.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

// ---- What the handlers record ----
//
// A handler does nothing but set one of these and write a byte to the wake
// pipe, which every wait watches: a signal that lands just before a wait
// still ends it at once.

static volatile sig_atomic_t receivedStopSignal = 0;
static volatile sig_atomic_t cancelAllowed = 0;
// Ctrl-C where it cancels, until the console takes it: the one record of it.
static volatile sig_atomic_t cancelWanted = 0;
static volatile sig_atomic_t redrawWanted = 0;
static int wakeReader = -1;
static int wakeWriter = -1;

static const int STOP_SIGNALS[] = {SIGINT, SIGQUIT, SIGHUP, SIGTERM};

// Wakes a wait, from a handler.
static void wakeTheWait()
{
    if (wakeWriter >= 0) {
        char byte = 0;
        ssize_t written = write(wakeWriter, &byte, 1);
        (void)written; // a full pipe wakes the wait as well
    }
}

static void drainWakePipe()
{
    char bytes[64];
    while (read(wakeReader, bytes, sizeof bytes) > 0) {
    }
}

// Records a stop signal, or a cancel where Ctrl-C cancels.
static void recordStopSignal(int signalNumber)
{
    int savedErrno = errno;
    if (signalNumber == SIGINT && cancelAllowed != 0)
        cancelWanted = 1;
    else
        receivedStopSignal = signalNumber;
    wakeTheWait();
    errno = savedErrno;
}

// Records that the run went on, or that the window changed.
static void recordRedraw(int)
{
    int savedErrno = errno;
    redrawWanted = 1;
    wakeTheWait();
    errno = savedErrno;
}

// Installs handler for signalNumber, with the stop signals held back while
// it runs. With restart, a call it interrupts goes on (a window that changed
// its size must not cut a write short); without, a call that blocks (a
// write to a pipe that nobody reads) fails, so that a stop signal ends the
// run even there. A wait returns either way: poll is never restarted.
static void catchSignal(int signalNumber, void (*handler)(int), bool restart)
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    for (int stop : STOP_SIGNALS)
        sigaddset(&action.sa_mask, stop);
    action.sa_flags = restart ? SA_RESTART : 0;
    sigaction(signalNumber, &action, nullptr);
}

// ---- Stop signals ----

void catchStopSignals()
{
    int ends[2];
    if (wakeReader < 0 && pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
        wakeReader = ends[0];
        wakeWriter = ends[1];
    }
    for (int signalNumber : STOP_SIGNALS)
        catchSignal(signalNumber, recordStopSignal, false);
}

int stopSignal()
{
    return receivedStopSignal;
}

void holdStopSignals(bool hold)
{
    sigset_t set;
    sigemptyset(&set);
    for (int signalNumber : STOP_SIGNALS)
        sigaddset(&set, signalNumber);
    sigprocmask(hold ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

void allowCancel(bool allow)
{
    cancelAllowed = allow ? 1 : 0;
    cancelWanted = 0;
}

bool takeCancel()
{
    if (cancelWanted == 0)
        return false;
    cancelWanted = 0;
    return true;
}

// ---- Ctrl-Z, fg and the window size ----

static int suspendedTerminal = -1;
static struct termios terminalAsLeft {
};

// Gives the terminal back as the shell left it, stops the run as Ctrl-Z
// does by default, and, once it goes on, has the line redrawn.
static void suspendTheRun(int)
{
    int savedErrno = errno;
    if (suspendedTerminal >= 0)
        tcsetattr(suspendedTerminal, TCSANOW, &terminalAsLeft);
    struct sigaction stopping {};
    struct sigaction ours {};
    stopping.sa_handler = SIG_DFL;
    sigemptyset(&stopping.sa_mask);
    sigaction(SIGTSTP, &stopping, &ours);
    sigset_t suspend;
    sigemptyset(&suspend);
    sigaddset(&suspend, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &suspend, nullptr);
    raise(SIGTSTP); // the run stops here, until fg or SIGCONT
    // cppcheck-suppress unreachableCode
    sigaction(SIGTSTP, &ours, nullptr);
    redrawWanted = 1;
    wakeTheWait();
    errno = savedErrno;
}

void catchSuspend(int terminalFd)
{
    if (tcgetattr(terminalFd, &terminalAsLeft) != 0)
        return;
    suspendedTerminal = terminalFd;
    catchSignal(SIGTSTP, suspendTheRun, true);
    catchSignal(SIGCONT, recordRedraw, true);
    catchSignal(SIGWINCH, recordRedraw, true);
}

// ---- Waiting for input ----

// What a recorded signal asks of the wait (a redraw taken once, a cancel
// left for takeCancel); WAIT_READY when none.
static WaitResult takeRecordedSignal()
{
    if (receivedStopSignal != 0)
        return WAIT_STOPPED;
    if (cancelWanted != 0)
        return WAIT_CANCELLED;
    if (redrawWanted != 0) {
        redrawWanted = 0;
        return WAIT_RESUMED;
    }
    return WAIT_READY;
}

WaitResult waitForInput(int fd, int timeoutMilliseconds)
{
    for (;;) {
        WaitResult recorded = takeRecordedSignal();
        if (recorded != WAIT_READY)
            return recorded;
        struct pollfd watched[2] = {{fd, POLLIN, 0}, {wakeReader, POLLIN, 0}};
        nfds_t count = wakeReader >= 0 ? 2 : 1;
        int ready = poll(watched, count, timeoutMilliseconds);
        if (count == 2 && watched[1].revents != 0)
            drainWakePipe();
        if (ready < 0 && errno != EINTR)
            return WAIT_READY; // the read that follows tells what is wrong
        if (ready == 0)
            return WAIT_TIMED_OUT;
        // Input and a signal at once: the signal goes first, at the top.
        if (ready > 0 && watched[0].revents != 0 && receivedStopSignal == 0 && cancelWanted == 0 &&
            redrawWanted == 0)
            return WAIT_READY;
    }
}
