/*
 * Checks the file calls against the real file system inside the per-test temporary directory, so
 * every path here is relative to a directory the test starts empty. DosDelete runs through a table
 * whose order matters, because each deletion changes what the next case finds. DosQueryCurrentDisk
 * and DosQueryCurrentDir are checked for their results, their buffer handling and their refusal of
 * null pointers and other drives.
 */
#include "dosfile.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Writes one byte, creating the file or truncating an existing one.
void touch(const std::string& name)
{
    std::ofstream(name) << "x";
}

TEST(DosDelete, DeletesFilesAndSaysWhyItCannot)
{
    fs::create_directories("PAGES/Sub");
    touch("PAGES/Page.PGE");
    touch("target");
    fs::create_symlink("target", "link");

    struct Case {
        const char* name;
        APIRET result;
    };
    // The lowercase name fails first because lookup keeps case; the second "PAGES/Page.PGE" fails
    // because the case before it deleted the file.
    const std::vector<Case> cases = {
        { "PAGES/page.pge", ERROR_FILE_NOT_FOUND }, // names keep their case
        { "PAGES/Page.PGE", 0 },
        { "PAGES/Page.PGE", ERROR_FILE_NOT_FOUND },
        { "NOWHERE/Page.PGE", ERROR_PATH_NOT_FOUND },
        { "PAGES/Sub", ERROR_ACCESS_DENIED },
        { "link", 0 },
        { "", ERROR_FILE_NOT_FOUND },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DosDelete(c.name), c.result) << c.name;
    }
    // A null name gets 87 rather than a file-not-found code.
    EXPECT_EQ(DosDelete(nullptr), 87u);
    EXPECT_FALSE(fs::exists("PAGES/Page.PGE"));
    EXPECT_TRUE(fs::is_directory("PAGES/Sub"));
    EXPECT_FALSE(fs::is_symlink("link"));
    EXPECT_TRUE(fs::exists("target")); // a link is deleted, not what it points at
}

TEST(DosQueryCurrentDisk, ReportsTheOneRootDrive)
{
    ULONG drive = 0;
    ULONG map = 0;
    EXPECT_EQ(DosQueryCurrentDisk(&drive, &map), 0u);
    // Drive number 1, and a map with only the lowest bit set.
    EXPECT_EQ(drive, 1u);
    EXPECT_EQ(map, 1u);
    EXPECT_EQ(DosQueryCurrentDisk(nullptr, &map), 87u);
}

TEST(DosQueryCurrentDir, GivesTheDirectoryBelowTheRootWithItsCase)
{
    fs::create_directories("MIDI/Tools");
    fs::current_path("MIDI/Tools");
    // The call reports the path without its leading slash; the ASSERT checks that the last 10
    // characters keep their case as "MIDI/Tools".
    const std::string expected = fs::current_path().string().substr(1);
    ASSERT_EQ(expected.substr(expected.size() - 10), "MIDI/Tools");

    char buffer[256] = {};
    ULONG size = sizeof buffer;
    EXPECT_EQ(DosQueryCurrentDir(0, buffer, &size), 0u);
    EXPECT_EQ(std::string(buffer), expected);
    // Drives 0 and 1 give the same answer; drive 2 is refused below.
    EXPECT_EQ(DosQueryCurrentDir(1, buffer, &size), 0u);
    EXPECT_EQ(std::string(buffer), expected);

    char small[4] = { 'a', 'b', 'c', '\0' };
    ULONG smallSize = sizeof small;
    // A buffer that is too small gets the length it needed, terminator included, and its contents
    // stay "abc".
    EXPECT_EQ(DosQueryCurrentDir(0, small, &smallSize), ERROR_BUFFER_OVERFLOW);
    EXPECT_EQ(smallSize, expected.size() + 1);
    EXPECT_EQ(std::string(small), "abc");

    EXPECT_EQ(DosQueryCurrentDir(2, buffer, &size), ERROR_INVALID_DRIVE);
    EXPECT_EQ(DosQueryCurrentDir(0, nullptr, &size), 87u);
    EXPECT_EQ(DosQueryCurrentDir(0, buffer, nullptr), 87u);

    fs::current_path("/");
    EXPECT_EQ(DosQueryCurrentDir(0, buffer, &size), 0u);
    // At the root the path below it is empty.
    EXPECT_EQ(std::string(buffer), "");
}

TEST(DosQueryCurrentDir, SaysWhenTheCurrentDirectoryIsGone)
{
    fs::create_directory("gone");
    fs::current_path("gone");
    // Removing the current directory makes the next query fail with ERROR_PATH_NOT_FOUND.
    fs::remove(fs::current_path());
    char buffer[256] = {};
    ULONG size = sizeof buffer;
    EXPECT_EQ(DosQueryCurrentDir(0, buffer, &size), ERROR_PATH_NOT_FOUND);
    std::error_code ignored;
    fs::current_path("..", ignored); // the test main goes back to its own directory anyway
}

} // namespace
