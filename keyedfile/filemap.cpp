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
};

std::array<MappedRange, FileMap::maxMappings> ranges;

// The table of mappings, beside the ranges (entry i maps range i), under
// one lock. A mapping is current while it is the one new readers of its file
// are given; it is unmapped once no reader holds it unless it is current and
// whole (kept for the next reader).
struct Mapping {
    bool used = false;
    bool current = false;
    int readers = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    const unsigned char* base = nullptr;
    std::size_t length = 0;
    // When the last reader let it go, for choosing which kept mapping goes.
    std::uint64_t idleSince = 0;
};

struct MappingTable {
    std::mutex lock;
    std::array<Mapping, FileMap::maxMappings> entries;
    std::uint64_t releases = 0;
};

// Made once and never destroyed: maps are let go during the program's exit.
MappingTable& table()
{
    static MappingTable* const made = new MappingTable;
    return *made;
}

std::uintptr_t pageBytes = 4096;
struct sigaction previousAction { };

// Attempts of one read before it goes to the system instead.
constexpr int maxAttempts = 4;
// A mapping covers at least this much, and twice the file's size when it is
// made, so that a growing file is mapped anew only now and then: page files
// stay well below it. Address space past a file's end costs nothing until it
// is touched, which the engine never does.
constexpr std::size_t minimumLength = std::size_t { 1 } << 20;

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

std::size_t roundUpToPage(std::uint64_t bytes)
{
    return static_cast<std::size_t>((bytes + pageBytes - 1) & ~static_cast<std::uint64_t>(pageBytes - 1));
}

// Touches one byte of a mapping: a page past the end of the file faults here.
void touch(const unsigned char* byte)
{
    static_cast<void>(*static_cast<const volatile unsigned char*>(byte));
}

// Unmaps entry i of the table; the caller holds the table's lock and no
// reader holds the entry.
void unmapEntry(std::size_t i)
{
    Mapping& entry = table().entries[i];
    ranges[i].base.store(0, std::memory_order_release);
    ::munmap(const_cast<unsigned char*>(entry.base), entry.length);
    entry = Mapping {};
}

// The kept mapping no reader has held for longest, or -1.
int oldestIdle()
{
    int oldest = -1;
    for (std::size_t i = 0; i < table().entries.size(); ++i) {
        const Mapping& entry = table().entries[i];
        if (entry.used && entry.readers == 0
            && (oldest == -1
                || entry.idleSince < table().entries[static_cast<std::size_t>(oldest)].idleSince)) {
            oldest = static_cast<int>(i);
        }
    }
    return oldest;
}

void* mapFile(int handle, std::size_t length)
{
    void* at = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, handle, 0);
    return at == MAP_FAILED ? nullptr : at;
}

// A mapping of the file open as `handle` (device, inode) that covers `size`
// bytes, for one more reader: the current one when it covers them and no
// page of it was cut, else a new one, which becomes current. -1 when the
// table is full of mappings in use or the file cannot be mapped.
int acquireMapping(int handle, std::uint64_t device, std::uint64_t inode, std::int64_t size, Mapping& given)
{
    MappingTable& all = table();
    const std::lock_guard<std::mutex> hold(all.lock);
    int free = -1;
    for (std::size_t i = 0; i < all.entries.size(); ++i) {
        Mapping& entry = all.entries[i];
        if (!entry.used) {
            free = free == -1 ? static_cast<int>(i) : free;
            continue;
        }
        if (!entry.current || entry.device != device || entry.inode != inode) {
            continue;
        }
        if (!ranges[i].cut.load(std::memory_order_acquire)
            && static_cast<std::uint64_t>(size) <= entry.length) {
            ++entry.readers;
            given = entry;
            return static_cast<int>(i);
        }
        // Outgrown or cut: readers still holding it keep it until they let go.
        entry.current = false;
        if (entry.readers == 0) {
            unmapEntry(i);
            free = free == -1 ? static_cast<int>(i) : free;
        }
    }
    if (free == -1) {
        free = oldestIdle();
        if (free == -1) {
            return -1;
        }
        unmapEntry(static_cast<std::size_t>(free));
    }
    const std::uint64_t wanted = std::max<std::uint64_t>(minimumLength, 2 * static_cast<std::uint64_t>(size));
    std::size_t length = roundUpToPage(wanted);
    void* at = mapFile(handle, length);
    if (at == nullptr) {
        length = roundUpToPage(std::max<std::int64_t>(1, size));
        at = mapFile(handle, length);
    }
    if (at == nullptr) {
        return -1;
    }
    const auto i = static_cast<std::size_t>(free);
    all.entries[i]
        = Mapping { true, true, 1, device, inode, static_cast<const unsigned char*>(at), length, 0 };
    ranges[i].cut.store(false, std::memory_order_release);
    ranges[i].length.store(length, std::memory_order_release);
    ranges[i].base.store(reinterpret_cast<std::uintptr_t>(at), std::memory_order_release);
    given = all.entries[i];
    return free;
}

// One reader lets mapping i go. A current, whole mapping is kept for the
// next reader of its file, within the bound on kept mappings.
void releaseMapping(int mapping)
{
    MappingTable& all = table();
    const std::lock_guard<std::mutex> hold(all.lock);
    const auto i = static_cast<std::size_t>(mapping);
    Mapping& entry = all.entries[i];
    if (--entry.readers > 0) {
        return;
    }
    if (!entry.current || ranges[i].cut.load(std::memory_order_acquire)) {
        unmapEntry(i);
        return;
    }
    entry.idleSince = ++all.releases;
    int idle = 0;
    for (const Mapping& other : all.entries) {
        idle += other.used && other.readers == 0 ? 1 : 0;
    }
    if (idle > FileMap::maxIdleMappings) {
        unmapEntry(static_cast<std::size_t>(oldestIdle()));
    }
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
    return refresh() && base_ != nullptr;
}

void FileMap::release()
{
    dropMapping();
    handle_ = -1;
    known_ = 0;
    knownIn_ = 0;
    nonZero_ = -1;
}

void FileMap::dropMapping()
{
    if (mapping_ != -1) {
        releaseMapping(mapping_);
        mapping_ = -1;
    }
    base_ = nullptr;
    length_ = 0;
}

// Asks the system for the file's size, and takes another mapping when the
// file has grown past this one, when a page was cut, or when the handle
// names another file than the one mapped.
bool FileMap::refresh()
{
    struct stat info { };
    if (handle_ < 0 || ::fstat(handle_, &info) != 0 || info.st_size < 0) {
        dropMapping();
        return false;
    }
    const auto device = static_cast<std::uint64_t>(info.st_dev);
    const auto inode = static_cast<std::uint64_t>(info.st_ino);
    known_ = static_cast<std::int64_t>(info.st_size);
    knownIn_ = operationDepth > 0 ? operationSerial : 0;
    const bool cut
        = mapping_ != -1 && ranges[static_cast<std::size_t>(mapping_)].cut.load(std::memory_order_acquire);
    if (base_ == nullptr || cut || device != device_ || inode != inode_
        || static_cast<std::uint64_t>(known_) > length_) {
        dropMapping();
        device_ = device;
        inode_ = inode;
        Mapping given;
        mapping_ = acquireMapping(handle_, device, inode, known_, given);
        if (mapping_ == -1) {
            return false;
        }
        base_ = given.base;
        length_ = given.length;
    }
    findNonZero();
    return true;
}

// The last byte of the file's last page that is not zero now.
void FileMap::findNonZero()
{
    nonZero_ = -1;
    for (std::int64_t at = known_ - 1; at >= lastPageStart() && at >= 0; --at) {
        if (base_[at] != 0) {
            nonZero_ = at;
            return;
        }
    }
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
    // Set once this read asked the system for the size.
    bool fresh = false;
    for (int attempt = 0; attempt < maxAttempts; ++attempt) {
        if (base_ == nullptr) {
            return notMapped;
        }
        // A read into the last page that ends at or before a byte seen not
        // to be zero is proven whole by that byte after the copy.
        const bool inLastPage = end > lastPageStart();
        const bool guarded = !fresh && inLastPage && end <= nonZero_ + 1 && end <= known_
            && static_cast<std::uint64_t>(known_) <= length_;
        // Otherwise the size is asked for when the read reaches into the
        // last page or past the size last seen, and when a write of this
        // process made the file longer than the mapping.
        const bool askSize = !fresh && !guarded
            && (end > known_ || (inLastPage && !sizeKnownNow())
                || static_cast<std::uint64_t>(known_) > length_);
        if (askSize) {
            if (!refresh()) {
                return notMapped;
            }
            fresh = true;
        }
        const std::int64_t available
            = std::clamp<std::int64_t>(known_ - offset, 0, static_cast<std::int64_t>(count));
        if (available > 0) {
            std::memcpy(buffer, base_ + offset, static_cast<std::size_t>(available));
        }
        if (known_ > 0) {
            touch(base_ + known_ - 1);
        }
        const bool cut = ranges[static_cast<std::size_t>(mapping_)].cut.load(std::memory_order_acquire);
        if (!cut && !(guarded && base_[nonZero_] == 0)) {
            return static_cast<long>(available);
        }
        // The file was cut while it was read, or may have been cut inside
        // its last page: see its size anew and read again.
        if (!refresh()) {
            return notMapped;
        }
        fresh = true;
    }
    return notMapped;
}

void FileMap::wrote(std::int64_t offset, const void* data, std::size_t count)
{
    const std::int64_t end = offset + static_cast<std::int64_t>(count);
    if (end > known_) {
        known_ = end;
        knownIn_ = operationDepth > 0 ? operationSerial : 0;
    }
    // The file now reaches past the last byte written that is not zero.
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = count; i > 0; --i) {
        if (bytes[i - 1] != 0) {
            nonZero_ = std::max(nonZero_, offset + static_cast<std::int64_t>(i - 1));
            return;
        }
    }
}

std::int64_t FileMap::size(bool exact)
{
    if (mapping_ == -1 || (exact && !refresh())) {
        struct stat info { };
        return handle_ >= 0 && ::fstat(handle_, &info) == 0 ? static_cast<std::int64_t>(info.st_size) : -1;
    }
    return known_;
}
