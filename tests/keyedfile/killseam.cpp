#include "killseam.hpp"

#include "filewrite.hpp"

#include <csignal>
#include <unistd.h>

namespace {

long written = 0;
long killAt = 0;

} // namespace

long writeToFile(int handle, const void* buffer, std::size_t count, std::int64_t offset)
{
    const long done = static_cast<long>(::pwrite(handle, buffer, count, static_cast<off_t>(offset)));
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

} // namespace killseam
