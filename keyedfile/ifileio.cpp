#include "ifileio.hpp"

#include "filewrite.hpp"
#include "readscope.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool refusedForNow(int error)
{
    return error == EINTR || error == EAGAIN || error == EBUSY || error == ETXTBSY;
}

std::int32_t clampToInt32(std::int64_t value)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

} // namespace

void IFileIO::retryDelay() { }

int IFileIO::open(const char* name, int flags, int permission)
{
    unlockRange(-1);
    headerHeld_ = false;
    const int handle = ::open(name, flags | O_CLOEXEC, permission);
    // A handle closed elsewhere may come back as this one: its map and any
    // copy of it are stale.
    forget(handle);
    ReadScope::forget(handle);
    return handle;
}

// One positioned transfer, repeated after retryDelay while the system
// refuses it for the moment, up to maxAttempts.
template <typename Transfer> long IFileIO::transferAt(int handle, std::int64_t offset, Transfer transfer)
{
    if (handle < 0 || offset < 0) {
        return -1;
    }
    for (int attempt = 1;; ++attempt) {
        ssize_t done = transfer(static_cast<off_t>(offset));
        if (done >= 0) {
            return static_cast<long>(done);
        }
        if (!refusedForNow(errno) || attempt == maxAttempts) {
            transferFailed_ = true;
            transferError_ = errno;
            return -1;
        }
        retryDelay();
    }
}

// The map of the file open as `handle`, made when the handle is first read.
FileMap& IFileIO::mapOf(int handle)
{
    if (map_.handle() != handle) {
        map_.attach(handle);
    }
    return map_;
}

long IFileIO::readAt(int handle, std::int64_t offset, void* buffer, std::size_t count)
{
    if (handle < 0 || offset < 0) {
        return -1;
    }
    auto fromSystem = [&] {
        return transferAt(handle, offset, [&](off_t at) { return ::pread(handle, buffer, count, at); });
    };
    if (ReadScope::active()) {
        if (const long copied = ReadScope::read(handle, offset, buffer, count); copied >= 0) {
            return copied;
        }
        // A file the scope did not copy (its header, read before the
        // copies are taken, or one that could not be copied) is read
        // through the system, not mapped for the scope.
        if (map_.handle() != handle) {
            return fromSystem();
        }
    }
    const long copied = mapOf(handle).read(offset, buffer, count);
    if (copied != FileMap::notMapped) {
        return copied;
    }
    return fromSystem();
}

long IFileIO::writeAt(int handle, std::int64_t offset, const void* buffer, std::size_t count)
{
    // Nothing is read from a copy once the thread writes.
    ReadScope::endCopies();
    long done = transferAt(handle, offset, [&](off_t at) { return writeToFile(handle, buffer, count, at); });
    // A write cut short (a full disk, a file size limit) goes on with the
    // rest: the system then either writes it or tells why it cannot (ENOSPC,
    // EFBIG). A write that makes no progress and gives no reason counts as a
    // full disk. What is still short has lost data as surely as a refused
    // write.
    while (done > 0 && static_cast<std::size_t>(done) < count) {
        const auto* rest = static_cast<const unsigned char*>(buffer) + done;
        const std::size_t left = count - static_cast<std::size_t>(done);
        const long more = transferAt(
            handle, offset + done, [&](off_t at) { return writeToFile(handle, rest, left, at); });
        if (more <= 0) {
            if (more == 0) {
                transferFailed_ = true;
                transferError_ = ENOSPC;
            }
            break;
        }
        done += more;
    }
    if (done == 0 && count > 0) {
        transferFailed_ = true;
        transferError_ = ENOSPC;
    }
    if (done < 0 || static_cast<std::size_t>(done) < count) {
        ++writeFailures_;
    }
    if (done > 0 && map_.handle() == handle) {
        map_.wrote(offset, buffer, static_cast<std::size_t>(done));
    }
    return done;
}

std::int64_t IFileIO::fileSize(int handle, bool exact)
{
    if (handle < 0) {
        return -1;
    }
    if (ReadScope::active()) {
        if (const std::int64_t copied = ReadScope::size(handle); copied >= 0) {
            return copied;
        }
        // As for reads: asked of the system, not of a mapping made for it.
        if (map_.handle() != handle) {
            struct stat info { };
            return ::fstat(handle, &info) == 0 ? static_cast<std::int64_t>(info.st_size) : -1;
        }
    }
    return mapOf(handle).size(exact);
}

void IFileIO::forget(int handle)
{
    if (handle >= 0 && map_.handle() == handle) {
        map_.release();
    }
}

std::int64_t IFileIO::seek(int handle, std::int64_t offset)
{
    return static_cast<std::int64_t>(::lseek(handle, static_cast<off_t>(offset), SEEK_SET));
}

int IFileIO::close(int handle)
{
    unlockRange(handle);
    forget(handle);
    ReadScope::forget(handle);
    return ::close(handle) == 0 ? 0 : -1;
}

void IFileIO::lockFile(int)
{
    fileHeld_ = true;
    heldStart_ = 0;
    heldLength_ = 2000000000;
}

void IFileIO::lockRange(int, std::int64_t start, std::int64_t length)
{
    if (fileHeld_) {
        return;
    }
    heldStart_ = clampToInt32(start);
    heldLength_ = clampToInt32(length);
}

void IFileIO::lockHeader(int)
{
    headerHeld_ = true;
}

void IFileIO::unlockHeader(int)
{
    headerHeld_ = false;
}

void IFileIO::unlockRange(int)
{
    fileHeld_ = false;
    heldStart_ = 0;
    heldLength_ = 0;
}
