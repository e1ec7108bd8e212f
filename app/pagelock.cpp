#include "pagelock.hpp"

#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>
#include <utility>

namespace {

// A lock on one byte of the folder, of the given kind (F_RDLCK, F_WRLCK, F_UNLCK).
struct flock slotLock(short type, off_t slot)
{
    struct flock lock { };
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = slot;
    lock.l_len = 1;
    return lock;
}

} // namespace

PageLock::~PageLock()
{
    release();
}

PageLock::PageLock(PageLock&& other) noexcept
    : folder_(std::exchange(other.folder_, -1))
{
}

PageLock& PageLock::operator=(PageLock&& other) noexcept
{
    if (this != &other) {
        release();
        folder_ = std::exchange(other.folder_, -1);
    }
    return *this;
}

off_t PageLock::slotOf(const std::string& fileName)
{
    // FNV-1a: the same name gives the same byte in every copy of the program.
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : fileName) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    // 62 bits keep the byte and the end of its range below the largest offset.
    return static_cast<off_t>(hash >> 2);
}

PageLock::Result PageLock::take(const std::string& pageFile)
{
    release();
    // The hold is taken where the files really are: the same page reached
    // through a symbolic link (to it or to a folder on its way) is the same
    // page. Where the path cannot be resolved (a folder that does not
    // exist), it is used as given.
    std::error_code unresolved;
    std::filesystem::path path = std::filesystem::weakly_canonical(pageFile, unresolved);
    if (unresolved || path.empty())
        path = pageFile;
    const std::string folder = path.has_parent_path() ? path.parent_path().string() : std::string(".");
    const int handle = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0)
        return Result::unavailable;
    const off_t slot = slotOf(path.filename().string());

    struct flock mine = slotLock(F_RDLCK, slot);
    if (::fcntl(handle, F_OFD_SETLK, &mine) != 0) {
        ::close(handle);
        return Result::unavailable;
    }
    // A write lock would conflict with every lock on the byte but this
    // description's own: the answer names any other holder.
    struct flock other = slotLock(F_WRLCK, slot);
    if (::fcntl(handle, F_OFD_GETLK, &other) != 0) {
        ::close(handle);
        return Result::unavailable;
    }
    if (other.l_type != F_UNLCK) {
        ::close(handle); // drops this description's read lock with it
        return Result::heldElsewhere;
    }
    folder_ = handle;
    return Result::held;
}

void PageLock::release()
{
    if (folder_ < 0)
        return;
    // Closing the only descriptor of the description drops its lock.
    ::close(folder_);
    folder_ = -1;
}
