// The harness promises each test a working directory of its own: files a test
// leaves behind must not reach the next one, and windows go offscreen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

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

} // namespace
