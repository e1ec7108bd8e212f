#include "filemap.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The address ranges of every mapping of the engine, for the SIGBUS handler,
// which may look at nothing but these atomics. A range is entered after its
// mmap and taken out before its munmap.
struct MappedRange {
    std::atomic<std::uintptr_t> base { 0 };
    std::atomic<std::size_t> length { 0 };
    // Set by the handler once it put zeros in place of a page of the range.
    std::atomic<bool> cut { false };
    std::atomic<bool> taken { false };
};

std::array<MappedRange, FileMap::maxMappings> ranges;

std::uintptr_t pageBytes = 4096;
struct sigaction previousAction { };

// Attempts of one read before it goes to the system instead.
constexpr int maxAttempts = 4;
// A mapping covers at least this much, and twice the file's size when it is
// made, so that a growing file is mapped anew only now and then.
constexpr std::size_t minimumLength = std::size_t { 64 } << 10;

// Operations are numbered across all threads, so that a size seen in one
// thread's operation never counts as seen in another's.
std::atomic<std::uint64_t> operationsBegun { 0 };
thread_local int operationDepth = 0;
thread_local std::uint64_t operationSerial = 0;

// A SIGBUS that is not the engine's goes where it would have gone without
// the engine: to the handler before it, or to the action that was set. A
// fault of the kernel's meets the standard action when the access is made
// again; a signal that was sent (si_code 0 or below) is sent again, to be
// delivered once this handler returns, unless it was ignored before.
void passOn(int signal, siginfo_t* info, void* context)
{
    const struct sigaction& before = previousAction;
    const bool sent = info == nullptr || info->si_code <= 0;
    if ((before.sa_flags & SA_SIGINFO) != 0) {
        const auto handler = reinterpret_cast<std::uintptr_t>(before.sa_sigaction);
        if (handler != reinterpret_cast<std::uintptr_t>(SIG_DFL)
            && handler != reinterpret_cast<std::uintptr_t>(SIG_IGN)) {
            before.sa_sigaction(signal, info, context);
            return;
        }
    } else if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
        before.sa_handler(signal);
        return;
    }
    if (sent && before.sa_handler == SIG_IGN) {
        return;
    }
    struct sigaction standard { };
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    ::sigaction(signal, &standard, nullptr);
    if (sent) {
        ::raise(signal);
    }
}

// A page of a mapping that is past the end of a file cut short: zeros take
// its place (the raw system call, so that no library code runs inside the
// handler) and the read that touched it learns of the cut from the mark.
void onBusError(int signal, siginfo_t* info, void* context)
{
    const int savedErrno = errno;
    // Only a fault of the kernel's own (si_code above 0) names an address.
    if (info != nullptr && info->si_code > 0) {
        const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
        for (MappedRange& range : ranges) {
            const std::uintptr_t base = range.base.load(std::memory_order_acquire);
            if (base == 0 || at < base || at - base >= range.length.load(std::memory_order_acquire)) {
                continue;
            }
            const std::uintptr_t page = at & ~(pageBytes - 1);
            const long placed = ::syscall(
                SYS_mmap, page, pageBytes, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
            if (placed != -1) {
                range.cut.store(true, std::memory_order_release);
                errno = savedErrno;
                return;
            }
            break;
        }
    }
    errno = savedErrno;
    passOn(signal, info, context);
}

void installHandler()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const long page = ::sysconf(_SC_PAGESIZE);
        if (page > 0) {
            pageBytes = static_cast<std::uintptr_t>(page);
        }
        struct sigaction action { };
        action.sa_sigaction = onBusError;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
        ::sigaction(SIGBUS, &action, &previousAction);
    });
}

int claimRange()
{
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        bool free = false;
        if (ranges[i].taken.compare_exchange_strong(free, true, std::memory_order_acq_rel)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::size_t roundUpToPage(std::uint64_t bytes)
{
    return static_cast<std::size_t>((bytes + pageBytes - 1) & ~static_cast<std::uint64_t>(pageBytes - 1));
}

// Touches one byte of a mapping: a page past the end of the file faults here.
void touch(const unsigned char* byte)
{
    static_cast<void>(*static_cast<const volatile unsigned char*>(byte));
}

} // namespace

FileMap::Operation::Operation()
{
    if (operationDepth++ == 0) {
        operationSerial = operationsBegun.fetch_add(1, std::memory_order_relaxed) + 1;
    }
}

FileMap::Operation::~Operation()
{
    --operationDepth;
}

FileMap::~FileMap()
{
    release();
}

bool FileMap::attach(int handle)
{
    release();
    if (handle < 0) {
        return false;
    }
    // The handle is this map's from now on, mapped or not, so that a file
    // that cannot be mapped is not tried again on every read.
    handle_ = handle;
    installHandler();
    range_ = claimRange();
    if (range_ == -1) {
        return false;
    }
    if (!refresh()) {
        release();
        handle_ = handle;
        return false;
    }
    return base_ != nullptr;
}

void FileMap::release()
{
    unmap();
    if (range_ != -1) {
        ranges[static_cast<std::size_t>(range_)].taken.store(false, std::memory_order_release);
        range_ = -1;
    }
    handle_ = -1;
    known_ = 0;
    knownIn_ = 0;
}

void FileMap::unmap()
{
    if (base_ == nullptr) {
        return;
    }
    MappedRange& range = ranges[static_cast<std::size_t>(range_)];
    range.base.store(0, std::memory_order_release);
    ::munmap(const_cast<unsigned char*>(base_), length_);
    base_ = nullptr;
    length_ = 0;
}

bool FileMap::mapLength(std::size_t length)
{
    unmap();
    MappedRange& range = ranges[static_cast<std::size_t>(range_)];
    range.cut.store(false, std::memory_order_release);
    void* at = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, handle_, 0);
    if (at == MAP_FAILED) {
        return false;
    }
    base_ = static_cast<const unsigned char*>(at);
    length_ = length;
    range.length.store(length, std::memory_order_release);
    range.base.store(reinterpret_cast<std::uintptr_t>(at), std::memory_order_release);
    return true;
}

// Asks the system for the file's size, and maps the file anew when it has
// grown past the mapping, when a page was cut, or when the handle names
// another file than the one mapped.
bool FileMap::refresh()
{
    if (range_ == -1) {
        return false;
    }
    struct stat info { };
    if (::fstat(handle_, &info) != 0 || info.st_size < 0) {
        unmap();
        return false;
    }
    const auto device = static_cast<std::uint64_t>(info.st_dev);
    const auto inode = static_cast<std::uint64_t>(info.st_ino);
    known_ = static_cast<std::int64_t>(info.st_size);
    knownIn_ = operationDepth > 0 ? operationSerial : 0;
    const bool cut = ranges[static_cast<std::size_t>(range_)].cut.load(std::memory_order_acquire);
    if (base_ != nullptr && !cut && device == device_ && inode == inode_
        && static_cast<std::uint64_t>(known_) <= length_) {
        return true;
    }
    device_ = device;
    inode_ = inode;
    const std::uint64_t wanted
        = std::max<std::uint64_t>(minimumLength, 2 * static_cast<std::uint64_t>(known_));
    return mapLength(roundUpToPage(wanted)) || mapLength(roundUpToPage(std::max<std::uint64_t>(1, known_)));
}

bool FileMap::sizeKnownNow() const
{
    return operationDepth > 0 && knownIn_ == operationSerial;
}

std::int64_t FileMap::lastPageStart() const
{
    if (known_ <= 0) {
        return 0;
    }
    return static_cast<std::int64_t>(
        static_cast<std::uint64_t>(known_ - 1) & ~static_cast<std::uint64_t>(pageBytes - 1));
}

long FileMap::read(std::int64_t offset, void* buffer, std::size_t count)
{
    if (offset < 0) {
        return notMapped;
    }
    const std::int64_t end = offset + static_cast<std::int64_t>(count);
    for (int attempt = 0; attempt < maxAttempts; ++attempt) {
        if (base_ == nullptr) {
            return notMapped;
        }
        // The size is asked for when the read reaches into the last page or
        // past the size last seen, and when a write of this process made the
        // file longer than the mapping.
        const bool askSize = end > known_ || (end > lastPageStart() && !sizeKnownNow())
            || static_cast<std::uint64_t>(known_) > length_;
        if (askSize && !refresh()) {
            return notMapped;
        }
        const std::int64_t available
            = std::clamp<std::int64_t>(known_ - offset, 0, static_cast<std::int64_t>(count));
        if (available > 0) {
            std::memcpy(buffer, base_ + offset, static_cast<std::size_t>(available));
        }
        if (known_ > 0) {
            touch(base_ + known_ - 1);
        }
        if (!ranges[static_cast<std::size_t>(range_)].cut.load(std::memory_order_acquire)) {
            return static_cast<long>(available);
        }
        // The file was cut while it was read: see its size anew and read again.
        if (!refresh()) {
            return notMapped;
        }
    }
    return notMapped;
}

void FileMap::wrote(std::int64_t offset, std::size_t count)
{
    const std::int64_t end = offset + static_cast<std::int64_t>(count);
    if (end > known_) {
        known_ = end;
        knownIn_ = operationDepth > 0 ? operationSerial : 0;
    }
}

std::int64_t FileMap::size(bool exact)
{
    if (range_ == -1 || (exact && !refresh())) {
        struct stat info { };
        return handle_ >= 0 && ::fstat(handle_, &info) == 0 ? static_cast<std::int64_t>(info.st_size) : -1;
    }
    return known_;
}
