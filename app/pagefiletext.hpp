// What happened to a page's files, in words for the user: why an operation
// of the page file or the control file failed, what the user can do about
// it, what opening a page repaired, and which of its files may not be
// written.
#pragma once

#include "datapath.hpp"
#include "ikeyedfile.hpp"

#include <cstddef>
#include <string>
#include <vector>

// Controls named one by one when a save leaves some unstored, or a repair
// drops some; the rest are counted.
inline constexpr std::size_t listedControls = 10;

// What an operation of a page's file did, so that a failure the system
// reports is told as a refused read or a refused write.
enum class PageFileAccess { reading, writing };

// Why a page file's operation failed, as the file told it.
struct PageFileCause {
    IKeyedFile::Failure failure = IKeyedFile::Failure::none;
    // The system's error number of an i/o failure.
    int error = 0;
    // What the operation did: read the file, or change it.
    PageFileAccess access = PageFileAccess::reading;
    // The file the system refused, for the user: the data file ("N.BYT"),
    // or its index.
    std::string file;
};

// The cause of the file's last failure.
PageFileCause causeOf(const IKeyedFile& file, PageFileAccess access);
// Why a page file's operation failed, in words for the user ("the disk is
// full", "the system refused to read "N.BYT" (...)").
std::string reasonOf(const PageFileCause& cause);
// The same, straight from the file's last failure.
std::string pageFileFailure(const IKeyedFile& file, PageFileAccess access);
// What the user can do about controls that were not stored, by their causes,
// before trying `again`.
std::string remedyOf(const std::vector<PageFileCause>& causes, const std::string& again);

// A control's title as the user is told it: quoted, or "(no title)".
std::string quotedTitle(const std::string& title);

// What opening the page named `pageName` repaired in its page file and its
// control file, for the user; empty when neither needed a repair.
std::string repairText(const std::string& pageName, const IKeyedFile::RepairReport& page,
    const IKeyedFile::RepairReport& controls);

// What of a page may be read but not written, for the user: its files that
// are read-only and its folder when that is ("its file "N.PGE" is
// read-only, ..."); empty when this user may write all of them.
std::string readOnlyText(const PageFileNames& names);
