// The real kelvoran program under an X server, as a user runs it: started in
// an empty directory, its window found by title and closed with the window
// manager's close request.
#include "peers.hpp"
#include "requirepeers.hpp"

#include "iprofile.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

std::string fileText(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// One session: start, wait for the "MIDI Velkora" window, close it; the
// program's exit status.
int runSession(const std::string& log)
{
    // The test program runs offscreen; the program under test gets the X server.
    Peer session({ "env", "-u", "QT_QPA_PLATFORM", "xvfb-run", "-a", "-s", "-screen 0 1024x768x24",
                     KELVORAN_X11SESSION, "MIDI Velkora", "20", KELVORAN_BINARY },
        log, 50);
    EXPECT_TRUE(session.started());
    EXPECT_TRUE(session.waitFor(std::chrono::seconds(55))) << fileText(log);
    return session.status();
}

TEST(EndToEndTest, StartsWritesItsProfileAndEndsWhenClosed)
{
    REQUIRE_PEERS("xvfb-run", "Xvfb", "xauth", "timeout");

    ASSERT_EQ(runSession("first.log"), 0) << fileText("first.log");
    ASSERT_TRUE(std::filesystem::exists("KELVORAN.INI"));
    {
        IProfile profile("KELVORAN.INI");
        EXPECT_EQ(profile.numberOfApplications(), 4u);
        EXPECT_EQ(profile.elementWithKey("Data Path", "Path"),
            std::filesystem::current_path().string() + "/PAGES/");
        // The first instance's name, stored without the blanks that pad it.
        const std::string hardware = profile.elementWithKey("Hardware Instance", "Connections");
        EXPECT_FALSE(hardware.empty());
        EXPECT_LE(hardware.size(), 32u);
        EXPECT_NE(hardware.back(), ' ') << "'" << hardware << "'";
        // A setting only a later run can have read: the second run must keep it.
        profile.addOrReplaceElementWithKey("Send Thread Level", 20, "Send Thread Parameters");
    }
    const std::string written = fileText("KELVORAN.INI");

    ASSERT_EQ(runSession("second.log"), 0) << fileText("second.log");
    EXPECT_EQ(fileText("KELVORAN.INI"), written);
}

} // namespace
