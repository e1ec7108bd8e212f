/*
 * Carries out three of the operating system's file and drive calls on a POSIX file system,
 * returning APIRET codes instead of errno. The whole file system counts as drive 1, whose root is
 * the POSIX root. fromErrno maps the errno values these calls meet onto the nearest code, with
 * general failure for the rest.
 */
#include "dosfile.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr ULONG rootDrive = 1;

APIRET fromErrno(int error)
{
    switch (error) {
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return ERROR_ACCESS_DENIED;
    case EBUSY:
    case ETXTBSY:
        return ERROR_SHARING_VIOLATION;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    default:
        return ERROR_GEN_FAILURE;
    }
}

} // namespace

APIRET DosDelete(const char* fileName)
{
    if (fileName == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    if (*fileName == '\0') {
        return ERROR_FILE_NOT_FOUND;
    }
    // A missing folder on the path is "path not found", a missing file "file not found".
    struct stat status { };
    // lstat examines the name itself, so for a symbolic link the link is unlinked, not its target.
    if (::lstat(fileName, &status) != 0) {
        if (errno != ENOENT) {
            return fromErrno(errno);
        }
        const char* slash = std::strrchr(fileName, '/');
        // A name with no slash, or whose only slash comes first as in "/x", has no folder to
        // check. For "a/b/c", a missing folder a/b, or an a/b that is a file, gives path not
        // found.
        if (slash != nullptr && slash != fileName) {
            std::string folder(fileName, static_cast<std::size_t>(slash - fileName));
            struct stat folderStatus { };
            if (::stat(folder.c_str(), &folderStatus) != 0 || !S_ISDIR(folderStatus.st_mode)) {
                return ERROR_PATH_NOT_FOUND;
            }
        }
        return ERROR_FILE_NOT_FOUND;
    }
    // A folder is refused with access denied before unlink is tried.
    if (S_ISDIR(status.st_mode)) {
        return ERROR_ACCESS_DENIED;
    }
    return ::unlink(fileName) == 0 ? 0 : fromErrno(errno);
}

APIRET DosQueryCurrentDisk(ULONG* driveNumber, ULONG* driveMap)
{
    // Past the null check this reports drive 1 as both current and the only drive: bit 0 of the
    // map, value 1.
    if (driveNumber == nullptr || driveMap == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    *driveNumber = rootDrive;
    *driveMap = 1u << (rootDrive - 1);
    return 0;
}

APIRET DosQueryCurrentDir(ULONG drive, char* buffer, ULONG* bufferSize)
{
    if (buffer == nullptr || bufferSize == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    if (drive != 0 && drive != rootDrive) {
        return ERROR_INVALID_DRIVE;
    }
    std::unique_ptr<char, decltype(&std::free)> current(::getcwd(nullptr, 0), &std::free);
    if (!current) {
        return errno == ENOENT ? ERROR_PATH_NOT_FOUND : fromErrno(errno);
    }
    const char* below = current.get();
    // Leading slashes are skipped, so "/home/u" comes back as "home/u" and the root itself as an
    // empty string.
    while (*below == '/') {
        ++below;
    }
    std::size_t needed = std::strlen(below) + 1;
    // When the buffer is too small, the size needed, terminator included, is stored (7 for
    // "home/u") and nothing is copied.
    if (needed > *bufferSize) {
        *bufferSize = static_cast<ULONG>(needed);
        return ERROR_BUFFER_OVERFLOW;
    }
    std::memcpy(buffer, below, needed);
    return 0;
}
