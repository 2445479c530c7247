// The signals of a dialogue run and the one wait for input that they wake:
// the stop signals that end the run, Ctrl-C that cancels a command being
// typed, Ctrl-Z and fg, and a terminal that changed its size.
//
// A signal handler here only records what came and writes a byte to a pipe
// that every wait for input watches beside the input itself, so that a
// signal is seen at once wherever it lands: before the wait, during it, or
// while input keeps coming without end.
#ifndef SIGNALS_H
#define SIGNALS_H

// ---- Stop signals ----
//
// Ctrl-C (SIGINT), Ctrl-\ (SIGQUIT), a closed terminal (SIGHUP) and SIGTERM
// do not end the process where it stands: the signal is recorded, a wait
// for input returns, and every wait from then on reports WAIT_STOPPED, so
// that the dialogue ends the run the way it ends at the end of the input.

// Catches the four stop signals. One that interrupts a call blocked
// elsewhere than in the wait (a write to a full pipe) makes it fail.
void catchStopSignals();

// 0 while none has arrived.
int stopSignal();

// Holds the stop signals back (hold true) while a file is written, so that
// none cuts a save short, and lets them in again (false): one that arrived
// meanwhile is recorded then.
void holdStopSignals(bool hold);

// While allow is true, Ctrl-C (SIGINT) cancels what is being typed instead
// of stopping the run: it is recorded here, the one place that knows of it,
// and every wait reports WAIT_CANCELLED until takeCancel takes it. One that
// came after the last read of a command is forgotten when allow turns false
// again.
void allowCancel(bool allow);

// True when Ctrl-C came where it cancels, and then forgotten: the read that
// a wait gave up is cancelled, and the next wait waits again.
bool takeCancel();

// ---- Ctrl-Z, fg and the window size ----

// Catches Ctrl-Z (SIGTSTP), the continue after it (SIGCONT) and a change of
// the window's size (SIGWINCH) on the terminal terminalFd: before the run
// stops, the terminal is given back as it is now (as the shell left it);
// after it goes on, and after the window changed, a wait reports
// WAIT_RESUMED so that the line editor can take the terminal back and
// redraw the line.
void catchSuspend(int terminalFd);

// ---- Waiting for input ----

enum WaitResult {
    WAIT_READY,     // there is input to read (or an error or the end, which a read tells)
    WAIT_TIMED_OUT, // nothing came in time
    WAIT_STOPPED,   // a stop signal came
    WAIT_CANCELLED, // Ctrl-C came while it cancels
    WAIT_RESUMED    // the run went on after Ctrl-Z, or the window changed
};

// Waits until fd has input, a signal above comes, or timeoutMilliseconds
// pass (a negative timeout waits for ever).
WaitResult waitForInput(int fd, int timeoutMilliseconds);

#endif
