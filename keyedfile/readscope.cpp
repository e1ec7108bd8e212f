#include "readscope.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Copy {
    int handle = -1;
    std::vector<unsigned char> bytes;
};

// The scopes of one thread: how deep they nest, their copies, and the memory
// of copies that ended.
struct Scopes {
    int depth = 0;
    bool ended = false;
    std::vector<Copy> copies;
    std::vector<std::vector<unsigned char>> spare;

    Copy* find(int handle)
    {
        for (Copy& c : copies) {
            if (c.handle == handle) {
                return &c;
            }
        }
        return nullptr;
    }

    // Keeps the memory of `bytes` for a later copy, within keptBytes.
    void keep(std::vector<unsigned char>&& bytes)
    {
        std::size_t kept = 0;
        for (const auto& s : spare) {
            kept += s.capacity();
        }
        if (kept + bytes.capacity() <= ReadScope::keptBytes) {
            bytes.clear();
            spare.push_back(std::move(bytes));
        }
    }

    // Memory for a copy: the largest kept one (a scope holds a few copies
    // of a page's files), else new.
    std::vector<unsigned char> take()
    {
        const auto largest = std::max_element(spare.begin(), spare.end(),
            [](const auto& a, const auto& b) { return a.capacity() < b.capacity(); });
        if (largest == spare.end()) {
            return {};
        }
        std::vector<unsigned char> bytes = std::move(*largest);
        spare.erase(largest);
        return bytes;
    }

    void dropAll()
    {
        for (Copy& c : copies) {
            keep(std::move(c.bytes));
        }
        copies.clear();
    }
};

thread_local Scopes scopes;

// Reads `size` bytes, the whole file open as `handle` when it was looked at,
// into `bytes`; false when the system refused a read.
bool readWhole(int handle, std::size_t size, std::vector<unsigned char>& bytes)
{
    bytes.resize(size);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got
            = ::pread(handle, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return false;
        }
        if (got == 0) {
            // Cut meanwhile (by a program that takes no lock): the copy ends
            // where the file now does.
            bytes.resize(done);
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

} // namespace

ReadScope::ReadScope()
{
    ++scopes.depth;
}

ReadScope::~ReadScope()
{
    if (--scopes.depth == 0) {
        scopes.dropAll();
        scopes.ended = false;
    }
}

bool ReadScope::active()
{
    return scopes.depth > 0 && !scopes.ended;
}

bool ReadScope::copy(int handle)
{
    if (!active() || handle < 0) {
        return false;
    }
    forget(handle);
    struct stat info { };
    if (::fstat(handle, &info) != 0 || info.st_size < 0
        || static_cast<std::uint64_t>(info.st_size) > maxCopyBytes) {
        return false;
    }
    const auto size = static_cast<std::size_t>(info.st_size);
    Copy made;
    made.handle = handle;
    made.bytes = scopes.take();
    if (!readWhole(handle, size, made.bytes)) {
        scopes.keep(std::move(made.bytes));
        return false;
    }
    scopes.copies.push_back(std::move(made));
    return true;
}

long ReadScope::read(int handle, std::int64_t offset, void* buffer, std::size_t count)
{
    const Copy* c = scopes.find(handle);
    if (c == nullptr || offset < 0) {
        return -1;
    }
    const auto size = static_cast<std::int64_t>(c->bytes.size());
    if (offset >= size) {
        return 0;
    }
    const std::size_t n = std::min<std::size_t>(count, static_cast<std::size_t>(size - offset));
    std::memcpy(buffer, c->bytes.data() + offset, n);
    return static_cast<long>(n);
}

std::int64_t ReadScope::size(int handle)
{
    const Copy* c = scopes.find(handle);
    return c == nullptr ? -1 : static_cast<std::int64_t>(c->bytes.size());
}

void ReadScope::forget(int handle)
{
    if (Copy* c = scopes.find(handle)) {
        scopes.keep(std::move(c->bytes));
        scopes.copies.erase(scopes.copies.begin() + (c - scopes.copies.data()));
    }
}

void ReadScope::endCopies()
{
    if (scopes.depth > 0) {
        scopes.ended = true;
        scopes.dropAll();
    }
}
