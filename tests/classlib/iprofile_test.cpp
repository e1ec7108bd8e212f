/*
 * Tests a profile object that keeps keyed values under named applications in a plain-text file of
 * "[application]" header lines and "key=value" lines. Each test writes the shared file byte for
 * byte, or leaves it as it is, builds an IProfile on it, and then checks three things: what reads
 * return, the exact bytes a write leaves on disk, and the first line of each IAccessError raised.
 * The tests cover in-place replacement, strict decimal integers, a size limit, writes through
 * temporary files that keep the file's mode, and two objects on one file seeing each other's
 * writes.
 */
#include "iexception.hpp"
#include "iprofile.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Shared by every test here: each test either overwrites it with writeFile first or works with
// whatever file is already in the working directory.
const std::string profileName = "KELVORAN.INI";

std::string readFile(const std::string& name)
{
    // Binary mode keeps "\r" and NUL bytes exactly as stored, so the comparisons see the file's
    // real bytes; a file that cannot be opened yields an empty string.
    std::ifstream in(name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void writeFile(const std::string& name, const std::string& bytes)
{
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before the caller opens it again.
    std::ofstream(name, std::ios::binary) << bytes;
}

// The first text line of the IAccessError that the call raises, or "no exception".
template <typename Call> std::string accessError(Call call)
{
    try {
        call();
    } catch (const IAccessError& error) {
        return error.text();
    }
    // Callers compare against this text with EXPECT_NE to assert that some IAccessError was
    // raised, whatever its message.
    return "no exception";
}

TEST(IProfile, WritesTheProgramsSettingsAsReadableTextAndReadsThemBack)
{
    // Trailing blanks must survive the write and the read back, so values are neither trimmed on
    // writing nor on reading.
    const std::string instance = "Synth Port 1                    "; // 32 characters, blank-padded
    {
        // The profile lives only in this block, so the file is checked after the object that wrote
        // it is gone.
        IProfile profile(profileName);
        EXPECT_EQ(profile.numberOfApplications(), 0u);
        profile.addOrReplaceElementWithKey("Data Path", "/home/user/midi/PAGES/", "Path");
        // The int, long and unsigned long overloads all store plain decimal text.
        profile.addOrReplaceElementWithKey("Send Thread Class", 3, "Send Thread Parameters");
        profile.addOrReplaceElementWithKey("Send Thread Level", 15L, "Send Thread Parameters");
        profile.addOrReplaceElementWithKey("Receive Thread Class", 2UL, "Receive Thread Parameters");
        profile.addOrReplaceElementWithKey("Receive Thread Level", -7, "Receive Thread Parameters");
        profile.addOrReplaceElementWithKey("Hardware Instance", instance, "Connections");
    }
    // Applications appear in the order they were first used, keys in the order they were added,
    // and each "key=value" line has no blanks around the "=".
    EXPECT_EQ(readFile(profileName),
        "[Path]\n"
        "Data Path=/home/user/midi/PAGES/\n"
        "[Send Thread Parameters]\n"
        "Send Thread Class=3\n"
        "Send Thread Level=15\n"
        "[Receive Thread Parameters]\n"
        "Receive Thread Class=2\n"
        "Receive Thread Level=-7\n"
        "[Connections]\n"
        "Hardware Instance="
            + instance + "\n");

    IProfile profile(profileName);
    EXPECT_EQ(profile.numberOfApplications(), 4u);
    EXPECT_EQ(profile.elementWithKey("Data Path", "Path"), "/home/user/midi/PAGES/");
    EXPECT_EQ(profile.integerWithKey("Send Thread Class", "Send Thread Parameters"), 3);
    EXPECT_EQ(profile.integerWithKey("Receive Thread Level", "Receive Thread Parameters"), -7);
    EXPECT_EQ(profile.elementWithKey("Hardware Instance", "Connections"), instance);
    // A value written as an integer reads back as its decimal text too.
    EXPECT_EQ(profile.elementWithKey("Send Thread Class", "Send Thread Parameters"), "3");
}

TEST(IProfile, ReplacesInPlaceAndAddsKeysToTheirApplication)
{
    // The blank line between [A] and [B] must survive the write untouched.
    writeFile(profileName, "[A]\nx=1\ny=2\n\n[B]\nz=3\n");
    IProfile profile(profileName);
    profile.addOrReplaceElementWithKey("y", "two", "A");
    // A new key goes after the last key of its application, so "w=4" lands before the blank line
    // rather than at the end of the file.
    profile.addOrReplaceElementWithKey("w", 4, "A");
    // An application that does not exist yet is appended at the end of the file, and an empty
    // value is stored as "v=".
    profile.addOrReplaceElementWithKey("v", "", "C");
    EXPECT_EQ(readFile(profileName), "[A]\nx=1\ny=two\nw=4\n\n[B]\nz=3\n[C]\nv=\n");
    EXPECT_EQ(profile.elementWithKey("v", "C"), "");
    EXPECT_EQ(profile.numberOfApplications(), 3u);
}

TEST(IProfile, RaisesForAMissingKey)
{
    writeFile(profileName, "[Path]\nData Path=/x/\n");
    IProfile profile(profileName);
    // Key lookup is case-sensitive: "Data path" does not match "Data Path".
    EXPECT_EQ(accessError([&] { profile.elementWithKey("Data path", "Path"); }),
        "The profile " + profile.fileName() + " holds no key \"Data path\" of \"Path\".");
    // Application names are case-sensitive too, so "path" does not find "[Path]".
    EXPECT_NE(accessError([&] { profile.elementWithKey("Data Path", "path"); }), "no exception");
    EXPECT_NE(accessError([&] { profile.integerWithKey("Level", "Path"); }), "no exception");
    // A profile on a missing file behaves as empty: lookups raise an error and it counts no
    // applications.
    IProfile missing("NONE.INI");
    EXPECT_NE(accessError([&] { missing.elementWithKey("Data Path", "Path"); }), "no exception");
    EXPECT_EQ(missing.numberOfApplications(), 0u);
    EXPECT_FALSE(std::filesystem::exists("NONE.INI")); // reading creates nothing
}

TEST(IProfile, ReadsOnlyDecimal32BitIntegers)
{
    struct Case {
        const char* text;
        bool valid;
        long value;
    };
    // The cases mark the accepted form exactly: surrounding blanks and tabs and leading zeros
    // pass, and the range is that of a signed 32-bit integer; a plus sign, hex, a fraction, an
    // inner blank, trailing letters or one past the maximum are all refused.
    const std::vector<Case> cases = {
        { "15", true, 15 },
        { "0", true, 0 },
        { "-1", true, -1 },
        { " 3\t", true, 3 },
        { "007", true, 7 },
        { "2147483647", true, 2147483647 },
        { "-2147483648", true, -2147483647L - 1 },
        { "2147483648", false, 0 },
        { "99999999999", false, 0 },
        { "", false, 0 },
        { "-", false, 0 },
        { "abc", false, 0 },
        { "15x", false, 0 },
        { "1.5", false, 0 },
        { "+3", false, 0 },
        { "0x10", false, 0 },
        { "1 2", false, 0 },
        { "\x01\xff", false, 0 },
    };
    for (const Case& c : cases) {
        writeFile(profileName, std::string("[A]\nk=") + c.text + "\n");
        IProfile profile(profileName);
        if (c.valid) {
            EXPECT_EQ(profile.integerWithKey("k", "A"), c.value) << c.text;
        } else {
            std::string error = accessError([&] { profile.integerWithKey("k", "A"); });
            // Only part of the message is checked, so the rest of the error text may include the
            // key and the value.
            EXPECT_NE(error.find("is not a number"), std::string::npos) << c.text << ": " << error;
        }
    }
}

TEST(IProfile, ReadsOddFilesAndKeepsWhatItDoesNotUnderstand)
{
    // A 200000-byte line without "=" must be read past and, like every line not touched by a
    // write, written back unchanged.
    const std::string hugeLine(200000, 'h');
    // The explicit length 13 keeps the embedded NULs, which would otherwise end the literal at its
    // first byte: NUL, 0x01, 0xFE, a blank, "binary", "=", 0xFF and NUL.
    const std::string odd = std::string("key before any application=1\n") + "[A]\r\n"
        + "no equals sign here\n" + "x=first\n" + "x=second\n" + std::string("\0\x01\xfe binary=\xff\0", 13)
        + "\n" + hugeLine + "\n" + "[=not a key]\n" + "[B]\n" + "[A]\n" + "y=from the second section\n"
        + "=empty key\n" + "last line without a break=yes";
    writeFile(profileName, odd);
    IProfile profile(profileName);

    // When a key appears twice in one application, its first value wins.
    EXPECT_EQ(profile.elementWithKey("x", "A"), "first");
    // A second "[A]" header continues the same application, so its keys are found under "A".
    EXPECT_EQ(profile.elementWithKey("y", "A"), "from the second section");
    // The 10-byte key, and the 2-byte value ending in NUL, read back with every byte kept.
    EXPECT_EQ(profile.elementWithKey(std::string("\0\x01\xfe binary", 10), "A"), std::string("\xff\0", 2));
    // A last line without a line break is still read as a key.
    EXPECT_EQ(profile.elementWithKey("last line without a break", "A"), "yes");
    // A key that comes before any header belongs to no application, so not even an empty
    // application name finds it.
    EXPECT_NE(accessError([&] { profile.elementWithKey("key before any application", ""); }), "no exception");
    EXPECT_EQ(
        profile.numberOfApplications(), 1u); // [B] holds no key; "=not a key" is an application without keys

    // Only the "x=first" line may change; the "\r\n" header, the binary line, the long line and
    // the unused lines are all written back exactly as they were.
    profile.addOrReplaceElementWithKey("x", "changed", "A");
    std::string expected = odd;
    // The 7 is the length of "x=first".
    expected.replace(expected.find("x=first"), 7, "x=changed");
    // The rewritten file ends its last line with a break that the original lacked.
    expected += "\n";
    EXPECT_EQ(readFile(profileName), expected);
}

TEST(IProfile, ATooLargeFileIsNotReadAndNeverOverwritten)
{
    // The header plus maxFileSize filler bytes go past the limit, so the whole file is refused,
    // even its valid first lines.
    std::string big = "[Path]\nData Path=/x/\n" + std::string(IProfile::maxFileSize, '#') + "\n";
    writeFile(profileName, big);
    IProfile profile(profileName);
    // A file over the limit reads as an empty profile.
    EXPECT_EQ(profile.numberOfApplications(), 0u);
    EXPECT_NE(accessError([&] { profile.elementWithKey("Data Path", "Path"); }), "no exception");
    EXPECT_NE(accessError([&] {
        // A write is refused as well, rather than replacing a file the profile never read in full.
        profile.addOrReplaceElementWithKey("Data Path", "/y/", "Path");
    }).find("larger than a profile can be"),
        std::string::npos);
    // The refused write leaves the original bytes on disk.
    EXPECT_EQ(readFile(profileName), big);
}

TEST(IProfile, RefusesNamesAndValuesTheFileCannotHold)
{
    struct Case {
        std::string key;
        std::string value;
        std::string application;
    };
    // In order, the refused cases are: an empty key, "=" in a key, a key starting with "[", a line
    // break in a key, a line break or "\r" in a value, an empty application, "]" in an application
    // and a line break in an application.
    const std::vector<Case> cases = {
        { "", "v", "A" },
        { "k=1", "v", "A" },
        { "[k", "v", "A" },
        { "k\n", "v", "A" },
        { "k", "v\nx=1", "A" },
        { "k", "v\r", "A" },
        { "k", "v", "" },
        { "k", "v", "A]" },
        { "k", "v", "A\nB" },
    };
    writeFile(profileName, "[A]\nk=old\n");
    IProfile profile(profileName);
    for (const Case& c : cases) {
        EXPECT_NE(accessError([&] { profile.addOrReplaceElementWithKey(c.key, c.value, c.application); }),
            "no exception")
            << c.key << "|" << c.value << "|" << c.application;
    }
    // Both integers lie outside the signed 32-bit range that integerWithKey accepts, so the write
    // refuses them instead of storing a value that could not be read back.
    EXPECT_NE(
        accessError([&] { profile.addOrReplaceElementWithKey("k", 2147483648LL, "A"); }), "no exception");
    EXPECT_NE(
        accessError([&] { profile.addOrReplaceElementWithKey("k", 4294967295UL, "A"); }), "no exception");
    // None of the refused writes changed the file.
    EXPECT_EQ(readFile(profileName), "[A]\nk=old\n");
}

TEST(IProfile, WritesAtomicallyKeepingTheFilesMode)
{
    writeFile(profileName, "[A]\nk=1\n");
    // 0640 differs from the usual default mode, so the check below shows that the write kept the
    // file's mode.
    ASSERT_EQ(::chmod(profileName.c_str(), 0640), 0);
    IProfile profile(profileName);
    profile.addOrReplaceElementWithKey("k", 2, "A");

    struct stat status { };
    ASSERT_EQ(::stat(profileName.c_str(), &status), 0);
    // The file written in its place carries the old mode over.
    EXPECT_EQ(status.st_mode & 0777, 0640u);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string> { profileName }); // no temporary file left behind

    // The directory does not exist, so the write cannot even create its temporary file.
    IProfile nowhere("no such directory/KELVORAN.INI");
    EXPECT_NE(
        accessError([&] { nowhere.addOrReplaceElementWithKey("k", 1, "A"); }).find("could not be written"),
        std::string::npos);
}

// A write killed before its rename leaves its temporary file; the next write
// removes those of its own name whose process no longer runs, or that carry
// this process's id (from an earlier run), and nothing else.
TEST(IProfile, AWriteRemovesTemporaryFilesThatKilledWritesLeft)
{
    // The child exits at once and is reaped, which leaves a process id that no longer runs.
    const pid_t ended = ::fork();
    if (ended == 0) {
        ::_exit(0);
    }
    ASSERT_GT(ended, 0);
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    // Temporary files are named "<profile>.<process id>.<attempt>.tmp", for example
    // "KELVORAN.INI.1234.0.tmp".
    auto temporary = [](const std::string& name, pid_t process, int attempt) {
        return name + "." + std::to_string(process) + "." + std::to_string(attempt) + ".tmp";
    };
    // Stale: the ended process's files for attempts 0 and 7, and one carrying this process's own
    // id.
    const std::vector<std::string> stale = { temporary(profileName, ended, 0),
        temporary(profileName, ended, 7), temporary(profileName, ::getpid(), 0) };
    // Kept: the parent's id, which still runs, another profile's name, a ".bak" file, a
    // non-numeric id, a name with no attempt number and a name with a prefix.
    const std::vector<std::string> kept = { temporary(profileName, ::getppid(), 0),
        temporary("OTHER.INI", ended, 0), profileName + ".bak", profileName + ".12x.0.tmp",
        profileName + "." + std::to_string(ended) + ".tmp", "x" + temporary(profileName, ended, 0) };
    writeFile(profileName, "[A]\nk=1\n");
    for (const std::string& name : stale) {
        // Half-written content with no final break, as a write killed part-way would leave it.
        writeFile(name, "[A]\nk=half");
    }
    for (const std::string& name : kept) {
        writeFile(name, "other");
    }
    IProfile profile(profileName);
    profile.addOrReplaceElementWithKey("k", 2, "A");
    // The leftover temporary files do not affect the result: the write starts from the real file.
    EXPECT_EQ(readFile(profileName), "[A]\nk=2\n");
    for (const std::string& name : stale) {
        EXPECT_FALSE(std::filesystem::exists(name)) << name;
    }
    for (const std::string& name : kept) {
        EXPECT_EQ(readFile(name), "other") << name;
    }
}

TEST(IProfile, KeepsItsFileAcrossADirectoryChangeAndSeesOtherWriters)
{
    IProfile first(profileName);
    IProfile second(profileName);
    first.addOrReplaceElementWithKey("k", "from first", "A");
    // The second object sees the first object's write, so each read reflects the file as it is
    // now.
    EXPECT_EQ(second.elementWithKey("k", "A"), "from first");
    second.addOrReplaceElementWithKey("j", "from second", "A");
    EXPECT_EQ(first.elementWithKey("j", "A"), "from second");
    // The second object's write kept the first object's key, so each write merges into the current
    // file.
    EXPECT_EQ(first.elementWithKey("k", "A"), "from first");

    std::filesystem::create_directory("elsewhere");
    std::filesystem::current_path("elsewhere");
    // The write goes to the original file even after the working directory changes, so the path is
    // fixed when the object is built.
    first.addOrReplaceElementWithKey("k", "still here", "A");
    std::filesystem::current_path("..");
    EXPECT_EQ(second.elementWithKey("k", "A"), "still here");
    EXPECT_FALSE(std::filesystem::exists("elsewhere/" + profileName));
}

} // namespace

namespace {

// Splits the text at each "\n" without keeping the breaks; "a\nb" gives {"a", "b"}, "a\n" gives
// only {"a"}, "\n\n" gives {"", ""} and empty input gives no lines.
std::vector<std::string> linesOf(const std::string& bytes)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t stop = bytes.find('\n', start);
        if (stop == std::string::npos) {
            stop = bytes.size();
        }
        lines.push_back(bytes.substr(start, stop - start));
        start = stop + 1;
    }
    return lines;
}

// Random profiles made of the bytes that matter to the format: after a write,
// the key reads back, and every line of the old file is still there in order
// except the one line replaced.
TEST(IProfile, WritingIntoRandomFilesChangesOnlyTheOneKey)
{
    // The explicit length 11 keeps the NUL byte in the alphabet.
    const std::string alphabet = std::string("[]=\n\r\0 aAb", 11);
    // A fixed seed makes every run draw the same 300 files.
    std::mt19937 random(20261214);
    for (int round = 0; round < 300; ++round) {
        std::string bytes;
        size_t length = random() % 120;
        for (size_t i = 0; i < length; ++i) {
            bytes += alphabet[random() % alphabet.size()];
        }
        writeFile(profileName, bytes);
        IProfile profile(profileName);
        unsigned long before = profile.numberOfApplications();
        const std::string key = std::string(1, "abA"[random() % 3]);
        const std::string application = std::string(1, "abA"[random() % 3]);
        // Whether the key was already there decides how many lines the write may change.
        const bool existed = accessError([&] { profile.elementWithKey(key, application); }) == "no exception";

        profile.addOrReplaceElementWithKey(key, "new value", application);

        EXPECT_EQ(profile.elementWithKey(key, application), "new value");
        unsigned long after = profile.numberOfApplications();
        // The count of applications stays the same, or grows by exactly one when a new key had to
        // be added.
        EXPECT_TRUE(after == before || (!existed && after == before + 1)) << round;
        std::vector<std::string> oldLines = linesOf(bytes);
        std::vector<std::string> newLines = linesOf(readFile(profileName));
        // Longest common subsequence of the old and the new lines.
        std::vector<std::vector<size_t>> common(
            oldLines.size() + 1, std::vector<size_t>(newLines.size() + 1, 0));
        // common[i][j] is the length of the longest common subsequence of the first i old lines
        // and the first j new lines.
        for (size_t i = 1; i <= oldLines.size(); ++i) {
            for (size_t j = 1; j <= newLines.size(); ++j) {
                common[i][j] = oldLines[i - 1] == newLines[j - 1]
                    ? common[i - 1][j - 1] + 1
                    : std::max(common[i - 1][j], common[i][j - 1]);
            }
        }
        size_t kept = common[oldLines.size()][newLines.size()];
        // After a replacement exactly one old line is gone, the replaced one; after an addition no
        // old line is lost.
        EXPECT_EQ(oldLines.size() - kept, existed ? 1u : 0u) << "round " << round;
        // A replacement adds one new line; an addition adds at most two: a header and the key
        // line.
        EXPECT_LE(newLines.size() - kept, existed ? 1u : 2u) << "round " << round;
    }
}

TEST(IProfile, ADirectoryInThePlaceOfTheFileIsAnEmptyProfileThatRefusesWrites)
{
    std::filesystem::create_directory(profileName);
    IProfile profile(profileName);
    // A directory in place of the file reads as an empty profile.
    EXPECT_EQ(profile.numberOfApplications(), 0u);
    // The write fails because the file cannot be read, instead of replacing the directory.
    EXPECT_NE(accessError([&] { profile.addOrReplaceElementWithKey("k", 1, "A"); }).find("cannot be read"),
        std::string::npos);
    EXPECT_TRUE(std::filesystem::is_directory(profileName));
}

} // namespace
