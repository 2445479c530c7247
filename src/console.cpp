// Console reads and the one treatment of failed console input, and the
// stream buffers through which the dialogue reads and writes the console:
// a waiting read of a pipe or a file with standard output gathered, or
// edited lines at a terminal.
#include "console.h"

#include "numbers.h"
#include "signals.h"
#include "textinput.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <iostream>
#include <limits>
#include <sstream>
#include <streambuf>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// ---- How a read was cut short ----

// What cut the last console read short: a stop signal (CONSOLE_ENDED),
// Ctrl-C where it cancels (CONSOLE_CANCELLED, once, with the stream made
// good again), or nothing (CONSOLE_READ).
static ConsoleResult readCutShort()
{
    if (stopSignal() != 0)
        return CONSOLE_ENDED;
    if (takeCancel()) {
        std::cin.clear();
        return CONSOLE_CANCELLED;
    }
    return CONSOLE_READ;
}

static Completion nextCompletion = COMPLETE_NOTHING;

static bool linesEdited = false;

void letCtrlCCancel(bool cancel)
{
    allowCancel(cancel && linesEdited);
}

// ---- Reading ----

// Clears a failed read and throws away everything up to and including the next line end.
static void discardFailedLine()
{
    std::cin.clear();
    std::cin.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
}

ConsoleResult readLine(Text line, const Completion &completion)
{
    if (stopSignal() != 0)
        return CONSOLE_ENDED;
    nextCompletion = completion;
    TextLineResult result = readTextLine(std::cin, line);
    nextCompletion = COMPLETE_NOTHING;
    ConsoleResult cut = readCutShort();
    if (cut != CONSOLE_READ || std::cin.bad() || result == TEXT_LINE_MISSING) {
        line[0] = '\0';
        return cut != CONSOLE_READ ? cut : CONSOLE_ENDED;
    }
    if (result == TEXT_LINE_TOO_LONG && std::cin.fail())
        discardFailedLine();
    cut = readCutShort(); // the discard may have waited
    if (cut != CONSOLE_READ)
        return cut;
    if (result == TEXT_LINE_READ)
        return CONSOLE_READ;
    line[0] = '\0';
    return result == TEXT_LINE_TOO_LONG ? CONSOLE_TOO_LONG : CONSOLE_CONTROL;
}

ConsoleResult askForText(const char *prompt, Text text, const Completion &completion)
{
    std::cout << prompt;
    for (;;) {
        ConsoleResult result = readLine(text, completion);
        if (result == CONSOLE_TOO_LONG)
            std::cout << "Input too long!  Please enter at most " << STRING_SIZE - 1
                      << " characters." << std::endl;
        else if (result == CONSOLE_CONTROL)
            std::cout << "Control character in input!  Please enter only printable characters."
                      << std::endl;
        else
            return result;
        std::cout << prompt;
    }
}

ConsoleResult askYesOrNo(const char *prompt, bool *yes)
{
    Text response;
    for (;;) {
        std::cout << prompt;
        ConsoleResult answer = readLine(response);
        if (answer == CONSOLE_ENDED || answer == CONSOLE_CANCELLED)
            return CONSOLE_ENDED;
        bool answered = answer == CONSOLE_READ;
        if (answered && (std::strcmp(response, "n") == 0 || std::strcmp(response, "y") == 0)) {
            *yes = response[0] == 'y';
            return CONSOLE_READ;
        }
        std::cout << "Invalid response!  Please enter only y or n. " << std::endl;
    }
}

static const char *const INVALID_SCORE = "Invalid score!  Please enter a number.";

ConsoleResult readScore(double *score)
{
    if (stopSignal() != 0)
        return CONSOLE_ENDED;
    std::cin >> std::ws;
    ConsoleResult cut = readCutShort();
    if (cut != CONSOLE_READ)
        return cut;
    if (!std::cin || std::cin.eof())
        return CONSOLE_ENDED;
    double value = 0.0;
    bool read = static_cast<bool>(readNumber(std::cin, &value));
    cut = readCutShort();
    if (cut != CONSOLE_READ)
        return cut;
    if (read && numberStandsAlone(std::cin)) {
        *score = value;
        return CONSOLE_READ;
    }
    if (std::cin.bad())
        return CONSOLE_ENDED;
    discardFailedLine();
    cut = readCutShort(); // the discard may have waited
    if (cut != CONSOLE_READ)
        return cut;
    std::cout << INVALID_SCORE << std::endl;
    return CONSOLE_NOT_A_NUMBER;
}

ConsoleResult askForScore(const std::string &prompt, double *score)
{
    ConsoleResult result = CONSOLE_NOT_A_NUMBER;
    while (result == CONSOLE_NOT_A_NUMBER) {
        std::cout << prompt;
        result = readScore(score);
    }
    return result;
}

// True when standard error is the terminal that standard output is.
static bool errorIsTheTerminal()
{
    struct stat error;
    struct stat output;
    return isatty(STDERR_FILENO) != 0 && fstat(STDERR_FILENO, &error) == 0 &&
           fstat(STDOUT_FILENO, &output) == 0 && error.st_rdev == output.st_rdev;
}

ConsoleResult askForPoints(const std::string &prompt, double *points)
{
    const double ENTER_POINTS = 100;
    Text line;
    for (;;) {
        // Where standard error is the very terminal the line editor edits
        // on, the editor shows the question as its prompt, which its
        // redrawing of the line then keeps in view.
        if (linesEdited && errorIsTheTerminal())
            std::cout << prompt;
        else
            std::cerr << prompt << std::flush;
        ConsoleResult result = readLine(line);
        if (result == CONSOLE_ENDED || result == CONSOLE_CANCELLED)
            return result;
        std::istringstream typed(line);
        double value = 0;
        if (result == CONSOLE_READ && line[0] == '\0')
            value = ENTER_POINTS;
        else if (!readNumber(typed >> std::ws, &value) || !numberStandsAlone(typed) ||
                 !(typed >> std::ws).eof())
            value = 0;
        if (result == CONSOLE_READ && value > 0 && std::isfinite(value)) {
            *points = value;
            return CONSOLE_READ;
        }
        std::cerr << INVALID_SCORE << std::endl;
    }
}

ConsoleResult discardRestOfLine()
{
    std::cin.ignore(LINE_REST_LIMIT, '\n');
    return readCutShort() == CONSOLE_CANCELLED ? CONSOLE_CANCELLED : CONSOLE_READ;
}

// ---- Standard output gathered ----

// Standard output held in one block and written out in one write: before
// each read that may wait, before anything goes to standard error, when
// writeConsoleOutput asks, when the block is full and at the end. A flush
// (std::endl) holds it, unless standard output has failed.
// cppcheck-suppress noConstructor ; its block is left unwritten on purpose
class GatheredOutput : public std::streambuf {
public:
    GatheredOutput() { setp(block, block + sizeof block); }

    // Writes out what is held; false when standard output failed, now or before.
    bool writeOut()
    {
        const char *text = pbase();
        auto left = static_cast<size_t>(pptr() - pbase());
        while (left > 0 && !failed) {
            ssize_t written = write(STDOUT_FILENO, text, left);
            // A stop signal ends a write that waits for a reader who never
            // comes: what is left is lost, as a failed write's.
            if (written < 0 && errno == EINTR && stopSignal() == 0)
                continue;
            failed = written <= 0;
            if (written > 0) {
                text += written;
                left -= static_cast<size_t>(written);
            }
        }
        setp(block, block + sizeof block);
        return !failed;
    }

protected:
    int_type overflow(int_type character) override
    {
        writeOut();
        if (!traits_type::eq_int_type(character, traits_type::eof()))
            return sputc(traits_type::to_char_type(character));
        return traits_type::not_eof(character);
    }

    int sync() override { return failed ? -1 : 0; }

private:
    bool failed = false;
    // The size of the C library's own buffer of standard output, which the
    // program then never uses.
    char block[4096];
};

// Standard error, with what standard output holds written out first, so
// that the two come in the order they were written.
class AfterGathered : public std::streambuf {
public:
    AfterGathered(std::streambuf *plain, GatheredOutput *gathered)
        : plain(plain), gathered(gathered)
    {
    }

protected:
    int_type overflow(int_type character) override
    {
        gathered->writeOut();
        if (traits_type::eq_int_type(character, traits_type::eof()))
            return traits_type::not_eof(character);
        return plain->sputc(traits_type::to_char_type(character));
    }

    std::streamsize xsputn(const char *text, std::streamsize count) override
    {
        gathered->writeOut();
        return plain->sputn(text, count);
    }

    int sync() override { return plain->pubsync(); }

private:
    std::streambuf *plain;
    GatheredOutput *gathered;
};

// What standard output holds, when it is gathered.
static GatheredOutput *gatheredOutput = nullptr;

// ---- Standard input through the wait ----

// Standard input read in blocks, each read made only once the wait says
// there is something to read, so that a stop signal ends the read at once
// even while input keeps coming.
// cppcheck-suppress noConstructor ; its block is left unwritten on purpose
class WaitingInput : public std::streambuf {
protected:
    int_type underflow() override
    {
        if (gptr() < egptr())
            return traits_type::to_int_type(*gptr());
        if (gatheredOutput != nullptr)
            gatheredOutput->writeOut();
        for (;;) {
            WaitResult waited = waitForInput(STDIN_FILENO, -1);
            if (waited == WAIT_STOPPED || waited == WAIT_CANCELLED)
                return traits_type::eof();
            if (waited != WAIT_READY)
                continue;
            ssize_t got = read(STDIN_FILENO, block, sizeof block);
            if (got > 0) {
                setg(block, block, block + got);
                return traits_type::to_int_type(block[0]);
            }
            if (got < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            return traits_type::eof(); // the end, or an error: no more input either way
        }
    }

private:
    // Only what read() puts there is ever read: left unwritten, its pages
    // cost no memory until input comes.
    char block[65536];
};

// ---- Edited lines at a terminal ----
//
// Two stream buffers: one in front of standard output that holds back the
// text after the last line end (the prompt), and one behind standard input
// that reads a line with the line editor, shown after that prompt, whenever
// the stream has read all of the line before.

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

// Standard input, a line at a time from the line editor.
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
        if (!editLine(prompt, nextCompletion, &line))
            return traits_type::eof();
        line += '\n';
        setg(&line[0], &line[0], &line[0] + line.size());
        return traits_type::to_int_type(line[0]);
    }

private:
    HeldPromptOutput *output;
    std::string line;
};

// ---- The console ----

// What the console replaced, to be put back.
static std::streambuf *plainInput = nullptr;
static std::streambuf *plainOutput = nullptr;
static std::streambuf *plainError = nullptr;
static AfterGathered *errorAfterOutput = nullptr;
static WaitingInput *waitingInput = nullptr;
static HeldPromptOutput *heldOutput = nullptr;
static EditedInput *editedInput = nullptr;

void startConsole()
{
    if (plainInput != nullptr)
        return;
    plainInput = std::cin.rdbuf();
    if (isatty(STDIN_FILENO) != 0 && isatty(STDOUT_FILENO) != 0 && startLineEditor()) {
        linesEdited = true;
        plainOutput = std::cout.rdbuf();
        heldOutput = new HeldPromptOutput(plainOutput);
        editedInput = new EditedInput(heldOutput);
        std::cout.rdbuf(heldOutput);
        std::cin.rdbuf(editedInput);
        return;
    }
    waitingInput = new WaitingInput; // not value-initialized: its block stays unwritten
    std::cin.rdbuf(waitingInput);
    std::cout.flush();
    plainOutput = std::cout.rdbuf();
    plainError = std::cerr.rdbuf();
    gatheredOutput = new GatheredOutput;
    errorAfterOutput = new AfterGathered(plainError, gatheredOutput);
    std::cout.rdbuf(gatheredOutput);
    std::cerr.rdbuf(errorAfterOutput);
}

bool writeConsoleOutput()
{
    if (gatheredOutput != nullptr && !gatheredOutput->writeOut())
        std::cout.setstate(std::ios::badbit);
    else
        std::cout.flush();
    return static_cast<bool>(std::cout);
}

bool consoleAtTerminal()
{
    return linesEdited;
}

void stopConsole()
{
    if (plainInput == nullptr)
        return;
    std::cout.flush();
    std::cin.rdbuf(plainInput);
    if (heldOutput != nullptr) {
        heldOutput->release();
        std::cout.rdbuf(plainOutput);
        stopLineEditor();
    }
    if (gatheredOutput != nullptr) {
        gatheredOutput->writeOut();
        std::cout.rdbuf(plainOutput);
        std::cerr.rdbuf(plainError);
    }
    delete waitingInput;
    delete editedInput;
    delete heldOutput;
    delete gatheredOutput;
    delete errorAfterOutput;
    waitingInput = nullptr;
    editedInput = nullptr;
    heldOutput = nullptr;
    gatheredOutput = nullptr;
    errorAfterOutput = nullptr;
    plainError = nullptr;
    plainInput = nullptr;
    linesEdited = false;
}
