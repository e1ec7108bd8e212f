#include "changelock.hpp"

#include "filewrite.hpp"

#include <algorithm>
#include <cerrno>
#include <ctime>

// Takes an advisory lock (LOCK_EX or LOCK_SH) of the data file, waiting up
// to the change-lock wait (two seconds unless set) while another process
// holds it: locked, timed out, or not kept by the file system.
Locking lockDataFile(int handle, int operation)
{
    const long long waits = std::max(changeLockWaitMs(), 0L);
    const timespec pause { 0, 1000000 };
    for (long long attempt = 0; attempt <= waits; ++attempt) {
        if (::flock(handle, operation | LOCK_NB) == 0) {
            return Locking::locked;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            return Locking::notKept;
        }
        ::nanosleep(&pause, nullptr);
    }
    return Locking::timedOut;
}
