// The real program on an X server (Xvfb), ended in the ways other than File >
// Exit: the window system's close request (WM_DELETE_WINDOW, as the title
// bar's close button and the window manager send it), and the signals a
// desktop session sends at log-out. The user makes a page with two controls
// from the keyboard; however the program ends, it ends well and the page's
// files hold both controls. And a file size limit: a write it refuses is told
// like a full disk, and the program goes on.
#include "loopbackprobe.hpp"
#include "peers.hpp"
#include "requirepeers.hpp"
#include "testprofile.hpp"

#include "icontrolfile.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <sys/resource.h>

// Last: the X headers' macros clash with names of the test library.
#include "x11user.hpp"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string fileText(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// What the control file holds, as "number title bytes" in number order.
std::vector<std::string> storedControls(const std::string& base)
{
    std::vector<std::string> out;
    IControlFile file((base + ".BYT").c_str(), (base + ".BYI").c_str(), 1);
    file.clearFields();
    for (file.perform(IKeyedFile::opFirst, 0, 1); file.lastResult == 0;
         file.perform(IKeyedFile::opNext, 0, 1)) {
        std::string line = fieldText(file.controlNumber) + " " + fieldText(file.controlTitle);
        for (int n = 0; n < IControlFile::sysExPlaces && file.sysExPlace(n)[0]; ++n)
            line += " " + std::string(file.sysExPlace(n), strnlen(file.sysExPlace(n), 3));
        out.push_back(line);
    }
    return out;
}

class ClosingEndToEndTest : public testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_PEERS("Xvfb", "xdotool", "timeout", "unshare", "bash");
        xvfb = startXServer("xvfb.log");
        display = displayNamedIn("xvfb.log");
        ASSERT_FALSE(display.empty()) << "Xvfb did not name its display:\n" << fileText("xvfb.log");
        user = std::make_unique<X11User>(display);
        ASSERT_TRUE(user->connected()) << display;
        fs::create_directory("PAGES");
        writeTestProfile({ .dataPath = fs::current_path().string() + "/PAGES/",
            .hardware = LoopbackProbe::loopbackName() });
    }

    void TearDown() override
    {
        if (HasFailure() && user && user->connected())
            user->screen().save(
                QString::fromStdString(std::string(KELVORAN_SCREENSHOT_DIR) + "/closing-e2e-failure.png"));
        program.reset();
        user.reset();
        xvfb.reset();
    }

    // The program started in the test's directory on the X display (after
    // the given command words); its main window.
    Window startProgram(const std::vector<std::string>& before = {})
    {
        std::vector<std::string> args { "env", "-u", "QT_QPA_PLATFORM", "DISPLAY=" + display };
        args.insert(args.end(), before.begin(), before.end());
        args.push_back(KELVORAN_BINARY);
        program = std::make_unique<Peer>(args, "program.log", 120);
        return user->waitForWindow("MIDI Velkora");
    }

    // A menu item by its mnemonics: the menu's letter with Alt, then the item's.
    void menu(Window main, const std::string& menuKey, const std::string& itemKey)
    {
        ASSERT_TRUE(user->focus(main)) << "the window did not take the keyboard";
        user->keys("alt+" + menuKey);
        user->keys(itemKey);
    }

    // The window a menu item opens; 0 when it did not.
    Window openFromMenu(
        Window main, const std::string& menuKey, const std::string& itemKey, const std::string& title)
    {
        menu(main, menuKey, itemKey);
        return user->waitForWindow(title);
    }

    // New > Page from the menu, named and titled `name`.
    void newPage(Window main, const std::string& name)
    {
        const Window dialog = openFromMenu(main, "n", "p", "New MIDIVelkora Page");
        ASSERT_NE(dialog, 0u) << "the new-page dialog did not open";
        ASSERT_TRUE(user->focus(dialog)) << "the window did not take the keyboard";
        user->type(name);
        user->keys("Tab");
        user->type(name);
        user->keys("Tab space");
    }

    // File > Open, and the page of that name chosen in the file dialog; the
    // main window's title then names the page.
    void openPage(Window main, const std::string& name)
    {
        const Window files = openFromMenu(main, "f", "o", "Open a SysEx Page");
        ASSERT_NE(files, 0u) << "the file dialog did not open";
        ASSERT_TRUE(user->focus(files)) << "the window did not take the keyboard";
        user->type("PAGES/");
        user->keys("Return");
        user->type(name + ".PGE");
        user->keys("Return");
        ASSERT_NE(user->waitForWindow("MIDI Velkora - " + name), 0u) << "the page did not open";
    }

    // New > Control: a knob 0 to 127 with the given title and bytes, Save.
    void addKnob(Window main, const std::string& title, const std::vector<std::string>& bytes)
    {
        const Window editor = openFromMenu(main, "n", "c", "Settings");
        ASSERT_NE(editor, 0u) << "the editor did not open";
        ASSERT_TRUE(user->focus(editor)) << "the window did not take the keyboard";
        user->keys("Tab");
        user->type(title);
        user->keys("Tab Down Tab");
        user->type("0");
        user->keys("Tab");
        user->type("127");
        user->keys("Tab");
        for (std::size_t n = 0; n < 10; ++n) {
            user->keys("Tab");
            if (n < bytes.size())
                user->type(bytes[n]);
        }
        user->keys("Tab space");
        ASSERT_TRUE(user->waitForNoWindow("Settings")) << "the editor refused the settings";
    }

    std::unique_ptr<Peer> xvfb, program;
    std::unique_ptr<X11User> user;
    std::string display;
};

struct Ending {
    const char* name;
    std::function<void(ClosingEndToEndTest&, Window)> end;
};

void PrintTo(const Ending& ending, std::ostream* out)
{
    *out << ending.name;
}

class EndingTest : public ClosingEndToEndTest, public testing::WithParamInterface<Ending> {
public:
    Peer& running() { return *program; }
    X11User& x11() { return *user; }
};

TEST_P(EndingTest, StoresThePageAsExitDoes)
{
    const Window main = startProgram();
    ASSERT_NE(main, 0u) << fileText("program.log");
    newPage(main, "Synth");
    ASSERT_NE(user->waitForWindow("MIDI Velkora - Synth"), 0u) << "no page was created";
    addKnob(main, "Cutoff", { "f0", "43", "##", "f7" });
    addKnob(main, "Chorus", { "f0", "41", "10", "##", "f7" });

    GetParam().end(*this, main);
    ASSERT_TRUE(program->waitFor(30s)) << "the program did not end";
    EXPECT_EQ(program->status(), 0) << fileText("program.log");
    EXPECT_EQ(storedControls("PAGES/Synth"),
        (std::vector<std::string> { "001 Cutoff F0 43 ## F7", "002 Chorus F0 41 10 ## F7" }));
}

INSTANTIATE_TEST_SUITE_P(Ways, EndingTest,
    testing::Values(Ending { "CloseRequest",
                        [](ClosingEndToEndTest& test, Window main) {
                            static_cast<EndingTest&>(test).x11().close(main);
                        } },
        Ending { "Sigterm",
            [](ClosingEndToEndTest& test, Window) {
                static_cast<EndingTest&>(test).running().signal(SIGTERM);
            } },
        Ending { "Sighup",
            [](ClosingEndToEndTest& test, Window) {
                static_cast<EndingTest&>(test).running().signal(SIGHUP);
            } }),
    [](const testing::TestParamInfo<Ending>& info) { return info.param.name; });

// Killed while a new control's editor is open: the record the new control
// claimed holds nothing of it. Started again, the program opens the page with
// the control that was stored, tells that one was not kept, and the next new
// control gets its number.
TEST_F(ClosingEndToEndTest, AControlBeingMadeWhenTheProgramIsKilledIsToldAndItsNumberFreed)
{
    Window main = startProgram();
    ASSERT_NE(main, 0u) << fileText("program.log");
    newPage(main, "Synth");
    ASSERT_NE(user->waitForWindow("MIDI Velkora - Synth"), 0u) << "no page was created";
    addKnob(main, "Cutoff", { "f0", "43", "##", "f7" });
    // File > Close stores the page; it is opened again for the next control.
    menu(main, "f", "c");
    ASSERT_NE(user->waitForWindow("MIDI Velkora"), 0u) << "the page was not closed";
    ASSERT_EQ(storedControls("PAGES/Synth"), std::vector<std::string> { "001 Cutoff F0 43 ## F7" });
    openPage(main, "Synth");

    ASSERT_NE(openFromMenu(main, "n", "c", "Settings"), 0u) << "the editor did not open";
    const pid_t pid = user->processOf(main);
    ASSERT_GT(pid, 0) << "the main window names no process";
    ASSERT_EQ(::kill(pid, SIGKILL), 0) << std::strerror(errno);
    ASSERT_TRUE(program->waitFor(30s)) << "the program did not end";

    main = startProgram();
    ASSERT_NE(main, 0u) << fileText("program.log");
    openPage(main, "Synth");
    // The program tells it in a message box of its own title over the page
    // (what it says is read by the tests that drive the window in-process:
    // on X the toolkit gives a message box's text to no one outside).
    const Window box = user->waitForWindow("MIDI Velkora");
    ASSERT_NE(box, 0u) << "nothing was told";
    ASSERT_TRUE(user->focus(box)) << "the window did not take the keyboard";
    user->keys("Return");
    ASSERT_TRUE(user->waitForNoWindow("MIDI Velkora")) << "the message stayed";

    // The page held the stored control only: the next one gets the number
    // the killed one had.
    addKnob(main, "Chorus", { "f0", "41", "##", "f7" });
    menu(main, "f", "c");
    ASSERT_NE(user->waitForWindow("MIDI Velkora"), 0u) << "the page was not closed";
    EXPECT_EQ(storedControls("PAGES/Synth"),
        (std::vector<std::string> { "001 Cutoff F0 43 ## F7", "002 Chorus F0 41 ## F7" }));
    user->close(main);
    ASSERT_TRUE(program->waitFor(30s)) << "the program did not end";
    EXPECT_EQ(program->status(), 0) << fileText("program.log");
}

// Under a file size limit of 0 no page file can grow: the new page is
// refused with a message, nothing of it is left, and the program runs on.
TEST_F(ClosingEndToEndTest, AWriteBeyondTheFileSizeLimitIsToldAndTheProgramGoesOn)
{
    // The JACK library keeps a database in /dev/shm, and a program that may
    // write no file leaves it empty there, after which JACK refuses every
    // client on the machine: the limited program gets a /dev/shm of its own.
    // Its output goes to the log through a pipe, so that what it prints (a
    // sanitizer's report at its end above all) is not refused by the limit.
    const Window main = startProgram({ "unshare", "--mount", "bash", "-c",
        "mount -t tmpfs tmpfs /dev/shm && exec \"$@\" > >(cat) 2>&1", "bash" });
    ASSERT_NE(main, 0u) << fileText("program.log");
    // The limit is put on the program once its window shows: a sanitizer's
    // runtime writes a file of its own as the program starts, and a limit
    // of 0 then ends the program before it has begun.
    const pid_t pid = user->processOf(main);
    ASSERT_GT(pid, 0) << "the window names no process";
    ASSERT_TRUE(fs::equivalent("/proc/" + std::to_string(pid) + "/exe", KELVORAN_BINARY))
        << "the window is not the program's: " << fs::read_symlink("/proc/" + std::to_string(pid) + "/exe");
    const rlimit noGrowth { 0, 0 };
    ASSERT_EQ(::prlimit(pid, RLIMIT_FSIZE, &noGrowth, nullptr), 0) << std::strerror(errno);
    newPage(main, "Synth");
    // The refusal is a message box of the program's title over the window.
    EXPECT_FALSE(program->waitFor(3s)) << "the program ended: status " << program->status() << "\n"
                                       << fileText("program.log");
    user->keys("Return");
    user->close(main);
    ASSERT_TRUE(program->waitFor(30s)) << "the program did not end";
    EXPECT_EQ(program->status(), 0) << fileText("program.log");
    for (const fs::directory_entry& entry : fs::directory_iterator("PAGES"))
        ADD_FAILURE() << "left behind: " << entry.path() << "\n" << fileText("program.log");
    for (const fs::directory_entry& entry : fs::directory_iterator("."))
        EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
}

} // namespace
