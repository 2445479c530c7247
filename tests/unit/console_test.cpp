// Unit tests of the console's output off a terminal: what std::cout is
// given is gathered, and written out before anything goes to std::cerr and
// at the end, so that standard output and standard error on one file come
// in the order they were written.
#include "console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <iostream>
#include <string>
#include <unistd.h>

namespace {

// Standard input from /dev/null, standard output and standard error on one
// file, for as long as it lives.
struct OneFileForBoth {
    OneFileForBoth()
    {
        std::fflush(stdout);
        std::fflush(stderr);
        file = std::tmpfile();
        int fd = fileno(file);
        int nothing = open("/dev/null", O_RDONLY | O_CLOEXEC);
        dup2(nothing, STDIN_FILENO);
        close(nothing);
        dup2(fd, STDOUT_FILENO);
        dup2(fd, STDERR_FILENO);
    }
    ~OneFileForBoth()
    {
        dup2(savedInput, STDIN_FILENO);
        dup2(savedOutput, STDOUT_FILENO);
        dup2(savedError, STDERR_FILENO);
        close(savedInput);
        close(savedOutput);
        close(savedError);
        std::fclose(file);
    }
    // What the file holds so far.
    std::string text() const
    {
        std::string held;
        char block[4096];
        ssize_t got = 0;
        for (off_t at = 0; (got = pread(fileno(file), block, sizeof block, at)) > 0; at += got)
            held.append(block, static_cast<size_t>(got));
        return held;
    }
    int savedInput = dup(STDIN_FILENO);
    int savedOutput = dup(STDOUT_FILENO);
    int savedError = dup(STDERR_FILENO);
    std::FILE *file = nullptr;
};

TEST(Console, WritesStandardOutputBeforeStandardErrorAndAtTheEnd)
{
    std::string afterLines;
    std::string afterNote;
    std::string atEnd;
    {
        OneFileForBoth both;
        startConsole();
        std::cout << "There are 2 students" << std::endl << "Enter your choice: ";
        afterLines = both.text();
        std::cerr << "Note: a note" << std::endl;
        afterNote = both.text();
        std::cout << "Scores not saved" << std::endl;
        stopConsole();
        atEnd = both.text();
    }
    EXPECT_EQ(afterLines, "") << "a line end writes nothing out: the output is gathered";
    EXPECT_EQ(afterNote, "There are 2 students\nEnter your choice: Note: a note\n");
    EXPECT_EQ(atEnd, afterNote + "Scores not saved\n");
}

TEST(Console, WritesStandardOutputWhenAsked)
{
    std::string written;
    bool good = false;
    {
        OneFileForBoth both;
        startConsole();
        std::cout << "The other program holds the class's lock" << std::endl;
        good = writeConsoleOutput();
        written = both.text();
        stopConsole();
    }
    EXPECT_TRUE(good);
    EXPECT_EQ(written, "The other program holds the class's lock\n");
}

} // namespace
