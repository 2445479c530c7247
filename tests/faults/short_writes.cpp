// A preload shim that cuts writes short, as a full disk or a file-size limit
// does: the kernel then takes part of a write and fails the next one, which
// strace's fault injection cannot show (it fails a call whole or not at all).
//
// SHORT_WRITES lists what happens to which write() to a file (any descriptor
// but 0, 1 and 2), counted from 1 over the whole run: "2:short,3:fail" cuts
// the second write to half its bytes (it writes them and says so) and fails
// the third with ENOSPC, writing nothing. Every other write is left alone.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

namespace {

// What happens to the write numbered number: 's' short, 'f' fail, or 0.
char plannedFor(long number)
{
    const char *plan = std::getenv("SHORT_WRITES");
    if (plan == nullptr)
        return 0;
    std::string wanted = std::to_string(number) + ":";
    for (const char *entry = plan; *entry != '\0';) {
        if (std::strncmp(entry, wanted.c_str(), wanted.size()) == 0)
            return entry[wanted.size()];
        const char *comma = std::strchr(entry, ',');
        if (comma == nullptr)
            break;
        entry = comma + 1;
    }
    return 0;
}

long fileWrites = 0;

} // namespace

extern "C" ssize_t write(int fd, const void *buffer, size_t count)
{
    using Write = ssize_t (*)(int, const void *, size_t);
    static auto realWrite = reinterpret_cast<Write>(dlsym(RTLD_NEXT, "write"));
    char planned = fd > 2 ? plannedFor(++fileWrites) : 0;
    if (planned == 'f') {
        errno = ENOSPC;
        return -1;
    }
    if (planned == 's' && count > 1)
        count /= 2;
    return realWrite(fd, buffer, count);
}
