/*
 * Builds the data directory's path and the four file names of a page, and checks both before the
 * page operations touch the disk. Each check gives its problem as a sentence for the user, and an
 * empty string when there is none. A new page's names come from the data path and the typed name.
 * An opened page's names are derived by text replacement in the chosen .PGE file's own name. The
 * checks use stat, access and pathconf, so they report on the file system as it is when they run.
 */
#include "datapath.hpp"

#include "dosfile.hpp"
#include "iexception.hpp"

#include <cerrno>
#include <climits>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// text with every `from` replaced by `to`.
std::string replaceAll(std::string text, const std::string& from, const std::string& to)
{
    // The next search starts after the inserted text, so a `to` that holds `from` is not replaced
    // again; "A.PGE.PGE" becomes "A.PGI.PGI".
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

PageFileNames namesFrom(const std::string& folder, const std::string& pageName)
{
    PageFileNames names;
    names.page = folder + pageName;
    // Only the page's own name is rewritten, and the folder is put in front unchanged, so a ".PGE"
    // in a folder name is kept.
    names.pageIndex = folder + replaceAll(pageName, ".PGE", ".PGI");
    const std::string controls = replaceAll(pageName, ".PGE", ".BYT");
    names.controls = folder + controls;
    // The index name comes from the control name, so a ".BYT" already in the page name turns into
    // ".BYI" as well: "X.BYT.PGE" gives the controls "X.BYT.BYT" and the index "X.BYI.BYI".
    names.controlIndex = folder + replaceAll(controls, ".BYT", ".BYI");
    return names;
}

std::string withSeparator(const std::string& dataPath)
{
    // An empty data path stays empty, so the files are then named relative to the current
    // directory.
    return dataPath.empty() || dataPath.back() == '/' ? dataPath : dataPath + "/";
}

} // namespace

std::string dataPathFor(const std::string& rootText, const std::string& directory)
{
    return rootText + directory + "/PAGES/";
}

std::string firstRunDataPath()
{
    ULONG drive = 0;
    ULONG driveMap = 0;
    DosQueryCurrentDisk(&drive, &driveMap);

    // The directory is asked for with room to spare; a longer one is asked
    // for again with the size the system names, so no directory is cut.
    std::vector<char> directory(256);
    ULONG size = static_cast<ULONG>(directory.size());
    APIRET rc = DosQueryCurrentDir(drive, directory.data(), &size);
    if (rc == ERROR_BUFFER_OVERFLOW) {
        directory.resize(size);
        rc = DosQueryCurrentDir(drive, directory.data(), &size);
    }
    if (rc != 0)
        throw IAccessError("DosQueryCurrentDir", rc);
    // Drive 1 is the root of the one file tree.
    return dataPathFor("/", directory.data());
}

bool makeDataDirectory(const std::string& dataPath)
{
    // mkdir creates only the last part of the path, so a missing parent makes it fail with an
    // error other than EEXIST, and the result is false.
    if (::mkdir(dataPath.c_str(), 0777) == 0)
        return true;
    struct stat status { };
    // EEXIST also comes from a file of that name, so stat must show a directory as well.
    return errno == EEXIST && ::stat(dataPath.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::string dataDirectoryProblem(const std::string& dataPath)
{
    const std::string quoted = "\"" + dataPath + "\"";
    // Without its last '/', so that a file named as the directory is found.
    std::string directory = dataPath;
    // The loop keeps a lone "/" so that the root is still checked; "/a/b//" becomes "/a/b".
    while (directory.size() > 1 && directory.back() == '/')
        directory.pop_back();
    struct stat status { };
    // A stat that fails means the path cannot be reached: ENAMETOOLONG gets its own message, and
    // every other failure is reported as a missing directory.
    if (directory.empty() || ::stat(directory.c_str(), &status) != 0) {
        if (errno == ENAMETOOLONG)
            return "The data path " + quoted + " is too long for the file system.";
        return "The data directory " + quoted
            + " does not exist.\nCreate it, or choose another data path in the settings.";
    }
    if (!S_ISDIR(status.st_mode))
        return "The data path " + quoted + " is not a directory.\nChoose another data path in the settings.";
    // New files need W_OK to make entries in the directory and X_OK to reach them through it.
    if (::access(directory.c_str(), W_OK | X_OK) != 0)
        return "The data directory " + quoted
            + " cannot be written.\nAllow writing to it, or choose another data path in the settings.";
    return {};
}

std::string pageNameProblem(const std::string& name)
{
    if (name.empty())
        return "Enter a file name for the new page.";
    if (name == "." || name == "..")
        return "\"" + name + "\" cannot be the file name of a page.";
    if (name.find('/') != std::string::npos)
        return "A page's file name cannot hold \"/\": its files stay in the data directory.";
    // c_str() ends the name at its first NUL, so the system would create files under a shorter
    // name than the one the user sees.
    if (name.find('\0') != std::string::npos)
        return "A page's file name cannot hold a NUL character.";
    return {};
}

PageFileNames newPageFileNames(const std::string& dataPath, const std::string& name)
{
    const std::string folder = withSeparator(dataPath);
    // The page "Song" with the data path "/p" gives "/p/Song.PGE", "/p/Song.PGI", "/p/Song.BYT"
    // and "/p/Song.BYI".
    return { folder + name + ".PGE", folder + name + ".PGI", folder + name + ".BYT", folder + name + ".BYI" };
}

std::optional<PageFileNames> openedPageFileNames(const std::string& chosen)
{
    const std::size_t slash = chosen.rfind('/');
    // The split falls just after the last '/', so the folder keeps its trailing '/' and namesFrom
    // can put it in front directly; a name with no '/' has an empty folder.
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::string pageName = chosen.substr(nameStart);
    if (pageName.find(".PGE") == std::string::npos)
        return std::nullopt;
    return namesFrom(chosen.substr(0, nameStart), pageName);
}

std::string openedPageProblem(const PageFileNames& names)
{
    const std::string quoted = "\"" + names.page + "\"";
    struct stat status { };
    // stat follows links, so a link to a page file counts as the file.
    if (::stat(names.page.c_str(), &status) != 0)
        return "The page file " + quoted + " does not exist, so it was not opened.";
    if (!S_ISREG(status.st_mode))
        return quoted + " is not a page file, so it was not opened.";
    return {};
}

bool pathExists(const std::string& path)
{
    struct stat status { };
    // lstat does not follow a link, so a link whose target is gone still makes the name taken.
    return ::lstat(path.c_str(), &status) == 0;
}

std::string fileNameLengthProblem(const PageFileNames& names)
{
    for (const std::string* name : names.all()) {
        const std::size_t slash = name->rfind('/');
        // A name with no '/' is measured against the current directory.
        const std::string folder = slash == std::string::npos ? "." : name->substr(0, slash + 1);
        long nameMax = ::pathconf(folder.c_str(), _PC_NAME_MAX);
        // pathconf gives -1 when the folder has no limit or the query fails; NAME_MAX is used for
        // that and for zero.
        if (nameMax <= 0)
            nameMax = NAME_MAX;
        const std::size_t ownName = slash == std::string::npos ? name->size() : name->size() - slash - 1;
        // PATH_MAX counts the terminating NUL, so the whole name must be shorter than it; only the
        // last part is held to the folder's own name limit.
        if (name->size() >= PATH_MAX || ownName > static_cast<std::size_t>(nameMax))
            return "The name \"" + *name + "\" is too long for the file system.";
    }
    return {};
}
