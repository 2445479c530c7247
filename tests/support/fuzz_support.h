// Test support for the fuzz targets: a grade book on the heap, the way to
// stop on a broken property, and a scratch directory for their files.
#ifndef FUZZ_SUPPORT_H
#define FUZZ_SUPPORT_H

#include "gradebook.h"
#include "test_book.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

// One grade book, on the heap so that a write past any table is caught,
// with counts that no load has given yet.
struct Tables : TestBook {
    Tables()
    {
        students = -1;
        columns = -1;
    }
};

// Stops the fuzzer with a message: a property of the code under test does not hold.
[[noreturn]] inline void fail(const char *what)
{
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}

// Returns the path of name in a scratch directory that is removed when the
// fuzzer ends; in memory where the machine has it, which makes each run many
// times faster.
inline std::string scratchPath(const char *name)
{
    static char directory[] = "/dev/shm/gbfzXXXXXX";
    static bool made = [] {
        if (mkdtemp(directory) == nullptr) {
            std::strcpy(directory, "/tmp/gbfzXXXXXX");
            if (mkdtemp(directory) == nullptr)
                fail("no scratch directory");
        }
        std::atexit([] { std::filesystem::remove_all(directory); });
        return true;
    }();
    (void)made;
    return std::string(directory) + "/" + name;
}

#endif
