// File-system calls: deleting a file, and the current drive and directory.
//
// Linux has one file tree and no drive letters. Drive 1 stands for the root of
// that tree ("/") and is the only drive: DosQueryCurrentDisk reports it as the
// current drive, with a drive map that holds only it. DosQueryCurrentDir gives
// the current directory below the root, as the old call did below a drive's
// root: without the leading "/", separated by "/", case kept, empty at the root.
// The current directory /home/ann/midi reads "home/ann/midi".
#pragma once

#include "doserrors.hpp"
#include "ostypes.hpp"

// Deletes the file (not a directory). Gives 0, ERROR_FILE_NOT_FOUND when it does
// not exist, ERROR_PATH_NOT_FOUND when a folder on its path does not,
// ERROR_ACCESS_DENIED when it may not be deleted or is a directory,
// ERROR_SHARING_VIOLATION when it is busy, ERROR_FILENAME_EXCED_RANGE for a
// name too long, ERROR_GEN_FAILURE otherwise; 87 for a null name.
APIRET DosDelete(const char* fileName);

// The current drive number (1) and the map of drives (bit 0 for drive 1). Gives
// 0, or 87 when a pointer is null.
APIRET DosQueryCurrentDisk(ULONG* driveNumber, ULONG* driveMap);

// Copies the current directory, ended by a zero byte, into buffer of *bufferSize
// bytes. drive is 0 (the current drive) or 1. Gives 0; ERROR_INVALID_DRIVE for
// another drive; ERROR_BUFFER_OVERFLOW, with the size needed in *bufferSize and
// nothing copied, when the buffer is too small; ERROR_PATH_NOT_FOUND when the
// current directory no longer exists; 87 when a pointer is null.
APIRET DosQueryCurrentDir(ULONG drive, char* buffer, ULONG* bufferSize);
