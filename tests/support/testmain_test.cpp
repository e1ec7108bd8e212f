// The harness promises each test a working directory of its own: files a test
// leaves behind must not reach the next one, and windows go offscreen; and a
// test that skips fails the run in CI.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace {

std::filesystem::path firstDirectory;

TEST(Harness, TestsRunInAnEmptyTemporaryDirectory)
{
    firstDirectory = std::filesystem::current_path();
    EXPECT_TRUE(std::filesystem::is_empty(firstDirectory));
    EXPECT_NE(firstDirectory.string().find("kelvoran-test-"), std::string::npos);
    std::ofstream("KELVORAN.INI") << "[Path]\n";
}

TEST(Harness, NextTestGetsAFreshDirectoryAndTheOldOneIsGone)
{
    EXPECT_FALSE(std::filesystem::exists("KELVORAN.INI"));
    EXPECT_TRUE(std::filesystem::is_empty(std::filesystem::current_path()));
    if (!firstDirectory.empty()) {
        EXPECT_NE(std::filesystem::current_path(), firstDirectory);
        EXPECT_FALSE(std::filesystem::exists(firstDirectory));
    }
}

TEST(Harness, QtRunsOffscreen)
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    ASSERT_NE(platform, nullptr);
    EXPECT_STREQ(platform, "offscreen");
}

// A test that did not run must not pass unnoticed: in CI it fails, and its
// output lacks the "[  SKIPPED ]" by which CTest would call it skipped
// whatever the exit status; elsewhere it is skipped.
TEST(Harness, ASkippedTestFailsInCIOnly)
{
    struct Case {
        const char* test;
        bool ci;
        int status;
        std::vector<std::string> printed;
        std::vector<std::string> notPrinted;
    };
    const std::string skipped = "[  SKIPPED ]";
    const Case cases[] = {
        { "SkipsOnItsOwn", true, 1,
            { "CI=true: SkipProbe.SkipsOnItsOwn skipped, which fails it here",
                "[  FAILED  ] SkipProbe.SkipsOnItsOwn" },
            { skipped } },
        { "SkipsOnItsOwn", false, 0, { skipped + " SkipProbe.SkipsOnItsOwn" }, {} },
        { "NeedsMissingPeers", true, 1,
            { "missing peers (CI=true, so the test fails instead of skipping): kelvoran-no-such-program, "
              "/nonexistent/kelvoran.sf2;",
                "[  FAILED  ] SkipProbe.NeedsMissingPeers" },
            { skipped, "ran without its peers" } },
        { "NeedsMissingPeers", false, 0,
            { "missing peers: kelvoran-no-such-program, /nonexistent/kelvoran.sf2\n",
                skipped + " SkipProbe.NeedsMissingPeers" },
            { "ran without its peers" } },
        { "HasItsPeers", true, 0, { "[  PASSED  ] 1 test" }, { skipped } },
    };
    for (const Case& c : cases) {
        const std::string command = std::string(c.ci ? "env CI=true " : "env -u CI ") + KELVORAN_SKIPPROBE
            + " --gtest_filter=SkipProbe." + c.test + " 2>&1";
        std::string output;
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char buffer[512];
        while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe))
            output.append(buffer, n);
        const int status = pclose(pipe);
        const std::string what = std::string(c.test) + (c.ci ? " in CI" : " outside CI") + ":\n" + output;
        ASSERT_TRUE(WIFEXITED(status)) << what;
        EXPECT_EQ(WEXITSTATUS(status), c.status) << what;
        for (const std::string& text : c.printed)
            EXPECT_NE(output.find(text), std::string::npos) << "missing \"" << text << "\" in " << what;
        for (const std::string& text : c.notPrinted)
            EXPECT_EQ(output.find(text), std::string::npos) << "unexpected \"" << text << "\" in " << what;
    }
}

} // namespace
