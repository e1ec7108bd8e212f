#include "datapath.hpp"

#include "dosfile.hpp"
#include "iexception.hpp"

#include <vector>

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
