/*
 * Replaces the engine's file write here with one that counts writes and, as the killseam setters
 * direct, fails them, limits how far files grow, or ends the process after one; each setter places
 * its point relative to the writes counted so far.
 */
#include "killseam.hpp"

#include "filewrite.hpp"

#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

long written = 0;
long killAt = 0;
long freeSpace = -1;
long failAt = 0;
int failError = ENOSPC;
bool failGrowingOnly = false;
long lockWaitMs = 2000;

// Bytes the write makes its file grow by.
long growth(int handle, std::size_t count, std::int64_t offset)
{
    struct stat info { };
    if (::fstat(handle, &info) != 0) {
        return 0;
    }
    const std::int64_t end = offset + static_cast<std::int64_t>(count);
    // A 10-byte write at offset 95 into a 100-byte file grows it by 5; a write ending within the
    // file grows it by 0, as does any write when fstat fails.
    return end > info.st_size ? static_cast<long>(end - info.st_size) : 0;
}

} // namespace

long writeToFile(int handle, const void* buffer, std::size_t count, std::int64_t offset)
{
    if (failAt != 0 && written + 1 >= failAt && (!failGrowingOnly || growth(handle, count, offset) > 0)) {
        errno = failError;
        return -1;
    }
    if (freeSpace >= 0) {
        const long grown = growth(handle, count, offset);
        if (grown > freeSpace) {
            errno = ENOSPC;
            return -1;
        }
        freeSpace -= grown;
    }
    const long done = static_cast<long>(::pwrite(handle, buffer, count, static_cast<off_t>(offset)));
    // Failed writes return before this line, so only writes that reach pwrite are counted, and the
    // kill point counts only those.
    ++written;
    if (killAt != 0 && written == killAt) {
        ::kill(::getpid(), SIGKILL);
        ::pause();
    }
    return done;
}

namespace killseam {

long writes()
{
    return written;
}

void killAfter(long k)
{
    killAt = k == 0 ? 0 : written + k;
}

void setFreeSpace(long bytes)
{
    freeSpace = bytes;
}

void failWritesFrom(long k, int error, bool growingOnly)
{
    failAt = k == 0 ? 0 : written + k;
    failError = error;
    failGrowingOnly = growingOnly;
}

} // namespace killseam

long changeLockWaitMs()
{
    return lockWaitMs;
}

long killseam::setChangeLockWait(long ms)
{
    const long before = lockWaitMs;
    lockWaitMs = ms;
    return before;
}
