// The floor of a full session: a program that makes the reads and writes of
// one, and nothing else. It reads the score file through a file stream and
// converts every number in it, reads the typed input line by line from the
// console's input stream, writes the program's console output (read from
// the file CONSOLE) to the console's output stream one flushed line at a
// time (the program's console and score file are the standard streams, so
// any program that does its work pays for them), brings a recovery file up to date after
// each change and then saves over the score file, each of them written
// durably as the program writes them (a new file beside it, written,
// flushed, renamed into place, and the folder flushed after it), under the
// class's lock file (.FILE.lock, held with flock from before the rename to
// after the history's row) appends the save's row to the class's history
// durably (the end of it read, one write, flushed), and removes the
// recovery file. It is linked with the program's libraries,
// which the loader maps and relocates as for the program, but calls nothing
// of them but the C++ library: what the program needs beyond this is its
// own.
//
// Usage: session_floor FILE CONSOLE CHANGES HISTORY   (the typed
// input on standard input; the recovery file is FILE.save)
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace {

// The most bytes of the score file, and of the history's end, it reads.
const size_t MOST_BYTES = 1 << 16;

char fileText[MOST_BYTES];
char consoleText[MOST_BYTES * 4];
char historyEnd[MOST_BYTES];

// Converts every number of the score file's text: the words of its lines
// that start with a digit, a sign or a point. Returns their sum, which the
// caller uses so that no conversion is left out.
double convertNumbers(const char *text, size_t size)
{
    double sum = 0;
    const char *end = text + size;
    for (const char *at = text; at < end;) {
        const char *lineEnd = static_cast<const char *>(std::memchr(at, '\n', end - at));
        if (lineEnd == nullptr)
            lineEnd = end;
        bool numbers = (*at >= '0' && *at <= '9') || *at == '-' || *at == '+' || *at == '.';
        while (numbers && at < lineEnd) {
            while (at < lineEnd && *at == ' ')
                at++;
            double value = 0;
            std::from_chars_result read = std::from_chars(at, lineEnd, value);
            if (read.ptr == at)
                break;
            sum += value;
            at = read.ptr;
        }
        at = lineEnd + 1;
    }
    return sum;
}

// Writes size bytes of text to fd; returns whether all went.
bool writeAll(int fd, const char *text, size_t size)
{
    while (size > 0) {
        ssize_t written = write(fd, text, size);
        if (written <= 0)
            return false;
        text += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// Writes size bytes of text as the file named path, durably: a new file in
// the folder, written, flushed, renamed over path, and the folder flushed.
bool writeDurably(const char *path, const char *text, size_t size)
{
    char temporary[4096];
    std::snprintf(temporary, sizeof temporary, "%s.floor", path);
    int fd = open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool written = writeAll(fd, text, size) && fsync(fd) == 0;
    if (close(fd) != 0 || !written || rename(temporary, path) != 0)
        return false;
    int folder = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    bool synced = folder >= 0 && fsync(folder) == 0;
    return close(folder) == 0 && synced;
}

// Appends one row of a save to the history named path, as the program
// appends a save's rows: the end of the file read (the header goes first
// into an empty one), one write, flushed.
bool appendRow(const char *path)
{
    static const char header[] = "\xEF\xBB\xBFTime,Change,Student,Column,Old,New,File,Save,Of,"
                                 "Before,Book\r\n";
    static const char row[] = "2027-01-04T19:40:39+00:00,change score,Student 050,Test 10,10.0,"
                              "66.5,book.txt,1,,0123456789abcdef,fedcba9876543210\r\n";
    int fd = open(path, O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    off_t end = lseek(fd, 0, SEEK_END);
    off_t from = end > off_t{MOST_BYTES} ? end - off_t{MOST_BYTES} : 0;
    std::string text(end == 0 ? header : "");
    text += row;
    bool appended = end >= 0 && pread(fd, historyEnd, MOST_BYTES, from) >= 0 &&
                    writeAll(fd, text.data(), text.size()) && fsync(fd) == 0;
    return close(fd) == 0 && appended;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 5 || std::strchr(argv[1], '/') != nullptr) {
        std::fprintf(stderr, "usage: session_floor FILE CONSOLE CHANGES HISTORY (FILE here)\n");
        return 2;
    }
    const char *file = argv[1];
    long changes = std::strtol(argv[3], nullptr, 10);
    char recovery[4096];
    std::snprintf(recovery, sizeof recovery, "%s.save", file);

    std::ifstream in(file, std::ios::binary);
    in.read(fileText, MOST_BYTES);
    auto size = static_cast<size_t>(in.gcount());
    if (size == 0 || convertNumbers(fileText, size) < 0)
        return 1;
    std::ifstream console(argv[2], std::ios::binary);
    console.read(consoleText, sizeof consoleText);
    auto consoleSize = static_cast<size_t>(console.gcount());
    for (std::string line; std::getline(std::cin, line);) {
    }
    for (size_t shown = 0; shown < consoleSize;) {
        const char *from = consoleText + shown;
        const void *lineEnd = std::memchr(from, '\n', consoleSize - shown);
        size_t part = lineEnd == nullptr ? consoleSize - shown
                                         : static_cast<const char *>(lineEnd) - from + 1;
        if (!std::cout.write(from, static_cast<std::streamsize>(part)).flush())
            return 1;
        shown += part;
    }
    for (long change = 0; change < changes; change++)
        if (!writeDurably(recovery, fileText, size))
            return 1;
    char lockName[4096];
    std::snprintf(lockName, sizeof lockName, ".%s.lock", file);
    int lock = open(lockName, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lock < 0 || flock(lock, LOCK_EX) != 0)
        return 1;
    bool saved = writeDurably(file, fileText, size) && appendRow(argv[4]);
    if (close(lock) != 0 || !saved || unlink(recovery) != 0)
        return 1;
    return 0;
}
