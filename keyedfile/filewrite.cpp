/*
 * Plain definitions: one pwrite per call, and a two-second wait for another process's lock.
 */
#include "filewrite.hpp"

#include <unistd.h>

long writeToFile(int handle, const void* buffer, std::size_t count, std::int64_t offset)
{
    return static_cast<long>(::pwrite(handle, buffer, count, static_cast<off_t>(offset)));
}

long changeLockWaitMs()
{
    return 2000;
}
