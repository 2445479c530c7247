// Console reads and the one treatment of failed console input, the stop
// signals that end a run, and line editing on a terminal.
#include "console.h"

#include "textinput.h"

#include <editline/readline.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <streambuf>
#include <string>
#include <termios.h>
#include <unistd.h>

// ---- Signals that stop the run ----
//
// Which stop signal arrived: a signal handler can safely do nothing but
// record it.

static volatile sig_atomic_t receivedStopSignal = 0;

// Records the signal, and nothing more.
static void recordStopSignal(int signalNumber)
{
    receivedStopSignal = signalNumber;
}

// Fills set with the three stop signals.
static void stopSignalSet(sigset_t *set)
{
    sigemptyset(set);
    for (int signalNumber : {SIGINT, SIGHUP, SIGTERM})
        sigaddset(set, signalNumber);
}

void catchStopSignals()
{
    struct sigaction action {};
    action.sa_handler = recordStopSignal;
    stopSignalSet(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: a read waiting at a prompt returns
    for (int signalNumber : {SIGINT, SIGHUP, SIGTERM})
        sigaction(signalNumber, &action, nullptr);
}

int stopSignal()
{
    return receivedStopSignal;
}

void holdStopSignals(bool hold)
{
    sigset_t set;
    stopSignalSet(&set);
    sigprocmask(hold ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

// ---- Reading ----

// Clears a failed read and throws away everything up to and including the next line end.
static void discardFailedLine()
{
    std::cin.clear();
    std::cin.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
}

ConsoleResult readLine(Text line)
{
    if (stopSignal() != 0)
        return CONSOLE_ENDED;
    TextLineResult result = readTextLine(std::cin, line);
    // A line that a signal cut short is not taken.
    if (std::cin.bad() || result == TEXT_LINE_MISSING || stopSignal() != 0)
        return CONSOLE_ENDED;
    if (result == TEXT_LINE_TOO_LONG && std::cin.fail())
        discardFailedLine();
    if (result == TEXT_LINE_READ)
        return CONSOLE_READ;
    line[0] = '\0';
    return result == TEXT_LINE_TOO_LONG ? CONSOLE_TOO_LONG : CONSOLE_CONTROL;
}

bool askForText(const char *prompt, Text text)
{
    std::cout << prompt;
    for (;;) {
        ConsoleResult result = readLine(text);
        if (result == CONSOLE_TOO_LONG)
            std::cout << "Input too long!  Please enter at most " << STRING_SIZE - 1
                      << " characters." << std::endl;
        else if (result == CONSOLE_CONTROL)
            std::cout << "Control character in input!  Please enter only printable characters."
                      << std::endl;
        else
            return result == CONSOLE_READ;
        std::cout << prompt;
    }
}

ConsoleResult readScore(double *score)
{
    if (stopSignal() != 0)
        return CONSOLE_ENDED;
    std::cin >> std::ws;
    if (!std::cin || std::cin.eof() || stopSignal() != 0)
        return CONSOLE_ENDED;
    double value = 0.0;
    bool read = static_cast<bool>(std::cin >> value);
    if (stopSignal() != 0)
        return CONSOLE_ENDED;
    if (read && numberStandsAlone(std::cin)) {
        *score = value;
        return CONSOLE_READ;
    }
    if (std::cin.bad())
        return CONSOLE_ENDED;
    discardFailedLine();
    std::cout << "Invalid score!  Please enter a number." << std::endl;
    return CONSOLE_NOT_A_NUMBER;
}

bool askForScore(const std::string &prompt, double *score)
{
    ConsoleResult result = CONSOLE_NOT_A_NUMBER;
    while (result == CONSOLE_NOT_A_NUMBER) {
        std::cout << prompt;
        result = readScore(score);
    }
    return result == CONSOLE_READ;
}

void discardRestOfLine()
{
    std::cin.ignore(LINE_REST_LIMIT, '\n');
}

// ---- Line editing on a terminal ----
//
// Two stream buffers: one in front of standard output that holds back the
// text after the last line end (the prompt), and one behind standard input
// that reads a line with libedit, shown after that prompt, whenever the
// stream has read all of the line before.

// Standard output, holding back the unfinished last line.
class HeldPromptOutput : public std::streambuf {
public:
    explicit HeldPromptOutput(std::streambuf *screen) : screen(screen) {}

    std::streambuf *screen;

    // Hands over the text held back since the last line end, and forgets it.
    std::string takePrompt()
    {
        std::string prompt;
        prompt.swap(held);
        return prompt;
    }

    // Writes out what is held back.
    void release()
    {
        screen->sputn(held.data(), static_cast<std::streamsize>(held.size()));
        held.clear();
        screen->pubsync();
    }

protected:
    int_type overflow(int_type character) override
    {
        if (traits_type::eq_int_type(character, traits_type::eof()))
            return traits_type::not_eof(character);
        char text = traits_type::to_char_type(character);
        return xsputn(&text, 1) == 1 ? character : traits_type::eof();
    }

    std::streamsize xsputn(const char *text, std::streamsize count) override
    {
        held.append(text, static_cast<size_t>(count));
        size_t lineEnd = held.rfind('\n');
        if (lineEnd != std::string::npos) {
            auto complete = static_cast<std::streamsize>(lineEnd + 1);
            if (screen->sputn(held.data(), complete) != complete)
                return 0;
            held.erase(0, lineEnd + 1);
        }
        return count;
    }

    // A flush writes every finished line; the prompt waits for the read.
    int sync() override { return screen->pubsync(); }

private:
    std::string held;
};

// Standard input, a line at a time from libedit.
class EditedInput : public std::streambuf {
public:
    explicit EditedInput(HeldPromptOutput *output) : output(output) {}

protected:
    int_type underflow() override
    {
        if (gptr() < egptr())
            return traits_type::to_int_type(*gptr());
        std::string prompt = output->takePrompt();
        output->screen->pubsync();
        char *typed = readline(prompt.c_str());
        if (typed == nullptr)
            return traits_type::eof();
        line = typed;
        std::free(typed);
        if (!line.empty())
            add_history(line.c_str());
        line += '\n';
        setg(&line[0], &line[0], &line[0] + line.size());
        return traits_type::to_int_type(line[0]);
    }

private:
    HeldPromptOutput *output;
    std::string line;
};

// What line editing replaced, to be put back.
static std::streambuf *plainInput = nullptr;
static std::streambuf *plainOutput = nullptr;
static HeldPromptOutput *heldOutput = nullptr;
static EditedInput *editedInput = nullptr;
static struct termios terminalAtStart {
};

void startLineEditing()
{
    if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0 || heldOutput != nullptr)
        return;
    tcgetattr(STDIN_FILENO, &terminalAtStart);
    rl_readline_name = "gradebook";
    rl_instream = stdin;
    rl_outstream = stdout;
    // The stop signals are the dialogue's own, and a tab is a character of a name.
    rl_catch_signals = 0;
    rl_initialize();
    rl_bind_key('\t', rl_insert);
    using_history();
    plainOutput = std::cout.rdbuf();
    heldOutput = new HeldPromptOutput(plainOutput);
    editedInput = new EditedInput(heldOutput);
    std::cout.rdbuf(heldOutput);
    plainInput = std::cin.rdbuf(editedInput);
}

void stopLineEditing()
{
    if (heldOutput == nullptr)
        return;
    std::cout.flush();
    heldOutput->release();
    std::cin.rdbuf(plainInput);
    std::cout.rdbuf(plainOutput);
    delete editedInput;
    delete heldOutput;
    editedInput = nullptr;
    heldOutput = nullptr;
    // libedit gives the terminal back as it found it, but not always when a
    // signal cuts a line short.
    tcsetattr(STDIN_FILENO, TCSANOW, &terminalAtStart);
}
