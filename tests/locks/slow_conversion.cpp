// A preload shim that changes a file's exclusive flock into a shared one the
// way flock's manual page allows and some kernels do: the old lock is let go
// first, and the new one taken a moment later. On a kernel that makes the
// change at once, that moment is too short for a test to land in; here it
// lasts long enough for a second run, started at the same moment, to try
// for the lock in between.
#include <cerrno>
#include <dlfcn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>

namespace {

// How long the change leaves the file without a lock, in nanoseconds.
const long UNLOCKED_FOR = 3000000;

// The highest descriptor whose lock is followed.
const int MOST_DESCRIPTORS = 1024;

// Which descriptors hold an exclusive lock on a regular file.
bool holdsExclusive[MOST_DESCRIPTORS];

bool isRegularFile(int fd)
{
    struct stat info {};
    return fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

extern "C" int flock(int fd, int operation)
{
    using Flock = int (*)(int, int);
    static auto realFlock = reinterpret_cast<Flock>(dlsym(RTLD_NEXT, "flock"));
    bool followed = fd >= 0 && fd < MOST_DESCRIPTORS;
    int kind = operation & (LOCK_SH | LOCK_EX | LOCK_UN);
    if (followed && kind == LOCK_SH && holdsExclusive[fd]) {
        realFlock(fd, LOCK_UN);
        holdsExclusive[fd] = false;
        struct timespec pause = {0, UNLOCKED_FOR};
        while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
        }
    }
    int result = realFlock(fd, operation);
    if (followed && result == 0)
        holdsExclusive[fd] = kind == LOCK_EX && isRegularFile(fd);
    return result;
}
