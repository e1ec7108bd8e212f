// The data directory and the names of a page's files.
//
// The profile's data path names the directory that holds the pages; the first
// run sets it to the current directory followed by "PAGES/" and creates that
// folder. A page named N is kept there as four files: N.PGE (the page record)
// with its index N.PGI, and N.BYT (the control records) with its index N.BYI.
#pragma once

#include <array>
#include <optional>
#include <string>

// The root text, the directory below the root (no leading '/', empty at the
// root) and "/PAGES/": "/" and "home/ann/midi" give "/home/ann/midi/PAGES/".
std::string dataPathFor(const std::string& rootText, const std::string& directory);

// The data path of the process's current directory.
std::string firstRunDataPath();

// Creates the data directory of a first run; one that exists is left alone.
// False when it neither exists nor could be made (the page operations then
// name it to the user).
bool makeDataDirectory(const std::string& dataPath);

// Why the data directory cannot take new pages (it does not exist, is no
// directory, or may not be written), in words that name it; empty when it can.
std::string dataDirectoryProblem(const std::string& dataPath);

// Why a name typed for a new page cannot name its files inside the data
// directory (empty, "." or "..", holding "/" or a NUL), in words for the user;
// empty when it can.
std::string pageNameProblem(const std::string& name);

// The four files of one page.
struct PageFileNames {
    std::string page; // N.PGE
    std::string pageIndex; // N.PGI
    std::string controls; // N.BYT
    std::string controlIndex; // N.BYI

    // The four names, in the order above.
    std::array<const std::string*, 4> all() const { return { &page, &pageIndex, &controls, &controlIndex }; }
};

// True when something stands at the path (a link counts, wherever it points).
bool pathExists(const std::string& path);

// The files of a new page named `name` in the data directory: the data path
// (a '/' put after it when it lacks one), the name and the extension.
PageFileNames newPageFileNames(const std::string& dataPath, const std::string& name);

// The files of the page whose N.PGE the user chose: ".PGE" (in exactly this
// case) must stand in the file's own name, not only in a folder of its path.
// The index is that name with every ".PGE" replaced by ".PGI", the control
// file with every ".PGE" replaced by ".BYT", and its index that name with
// every ".BYT" replaced by ".BYI"; the folders of the path stay as they are.
// None when the file's name holds no ".PGE".
std::optional<PageFileNames> openedPageFileNames(const std::string& chosen);

// Why the page whose files these are cannot be opened (its page file does
// not exist or is no file), in words that name it; empty when it can be
// tried.
std::string openedPageProblem(const PageFileNames& names);

// Why the system would refuse one of the names as too long, in words that
// name it; empty when none is too long.
std::string fileNameLengthProblem(const PageFileNames& names);
