// A page kept across a restart of the real program, as a user works with it:
// kelvoran on an X server (Xvfb), its hardware instance a JACK input port of
// the test on a dummy-driver JACK server. The user creates page "Synth A"
// from the menu, adds a knob, a button and a 14-bit knob through the control
// editor (keyboard only), plays each control with the mouse, closes the page
// and exits. Started again, the program opens "Synth A.PGE" through the file
// dialog, and the same playing sends the same bytes to the port.
#include "jackportprobe.hpp"
#include "peers.hpp"
#include "portservice.hpp"
#include "requirepeers.hpp"

#include "testprofile.hpp"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QStyleHints>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "x11user.hpp"

namespace {

using namespace std::chrono_literals;
using Bytes = PortProbe::Bytes;

std::string hex(const std::vector<Bytes>& messages)
{
    std::ostringstream out;
    for (const Bytes& m : messages) {
        out << "\n ";
        for (unsigned char b : m)
            out << ' ' << std::hex << int(b);
    }
    return out.str();
}

std::string fileText(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// A control of the page as the user finds it on the screen: its title line,
// a black strip at least 100 pixels wide, and what lies below it.
struct Found {
    int left, top, width;
    bool button;
    int centre() const { return left + width / 2; }
};

bool black(QRgb p)
{
    return qRed(p) == 0 && qGreen(p) == 0 && qBlue(p) == 0;
}

// The Transmit button's fill: dark red, lit a little by the style's shading.
bool darkRed(QRgb p)
{
    return qRed(p) > 100 && qRed(p) < 200 && qGreen(p) < qRed(p) / 3 && qBlue(p) < qRed(p) / 3;
}

// The controls on the page area (below the split bar, the first row of dark
// gray that crosses most of the window), top to bottom, left to right.
std::vector<Found> controlsOnScreen(
    const QImage& screen, int windowLeft, int windowTop, int windowWidth, int windowHeight)
{
    int split = -1;
    const int bottom = std::min(screen.height(), windowTop + windowHeight);
    for (int y = windowTop; y < bottom && split < 0; ++y) {
        int gray = 0;
        for (int x = windowLeft; x < windowLeft + windowWidth; ++x)
            gray += screen.pixel(x, y) == qRgb(131, 131, 131);
        if (gray > windowWidth * 3 / 4)
            split = y;
    }
    std::vector<Found> found;
    if (split < 0)
        return found;
    for (int y = split + 4; y < bottom - 1; ++y)
        for (int x = windowLeft; x < windowLeft + windowWidth;) {
            int run = 0;
            while (x + run < windowLeft + windowWidth && black(screen.pixel(x + run, y))
                && !black(screen.pixel(x + run, y - 1)))
                ++run;
            if (run >= 100) {
                // A button's fill lies 55 pixels below the title line's top
                // (its yellow text in the middle), a knob's dial there is pale.
                Found f { x, y, run, false };
                for (int dx = -35; dx <= 35 && y + 55 < bottom; ++dx)
                    f.button = f.button || darkRed(screen.pixel(f.centre() + dx, y + 55));
                found.push_back(f);
            }
            x += run + 1;
        }
    return found;
}

class PagesEndToEndTest : public testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_PEERS("Xvfb", "xdotool", "jackd", "timeout");
        const auto restartService = [this] {
            service.reset();
            service = std::make_unique<midiservice::PortService>(midiservice::makeRtMidiBackend());
        };
        jackd = startJackForTheService(restartService, 170);
        ASSERT_TRUE(jackd) << "no JACK server came up";
        port = std::make_unique<PortProbe>("kvpagese2e");
        ASSERT_TRUE(eventually([&] {
            restartService();
            portName = instanceNamed("kvpagese2e:");
            return !portName.empty();
        })) << "the test's port did not appear";
        // The program has the machine's ports to itself.
        service.reset();

        // The X server chooses a free display and names it on its output.
        xvfb = startXServer("xvfb.log");
        display = displayNamedIn("xvfb.log");
        ASSERT_FALSE(display.empty()) << "Xvfb did not name its display:\n" << fileText("xvfb.log");
        user = std::make_unique<X11User>(display);
        ASSERT_TRUE(user->connected()) << display;

        // The settings as a user leaves them: the data directory, and the
        // test's port typed in as the hardware.
        std::filesystem::create_directory("PAGES");
        writeTestProfile(
            { .dataPath = std::filesystem::current_path().string() + "/PAGES/", .hardware = portName });
    }

    void TearDown() override
    {
        if (HasFailure() && user && user->connected())
            user->screen().save(
                QString::fromStdString(std::string(KELVORAN_SCREENSHOT_DIR) + "/pages-e2e-failure.png"));
        program.reset();
        user.reset();
        xvfb.reset();
        port.reset();
        jackd.reset();
    }

    // The program started in the test's directory on the X display; its
    // main window.
    Window startProgram(const std::string& log)
    {
        program = std::make_unique<Peer>(std::vector<std::string> { "env", "-u", "QT_QPA_PLATFORM",
                                             "DISPLAY=" + display, KELVORAN_BINARY },
            log, 120);
        return user->waitForWindow("MIDI Velkora");
    }

    // File > Exit, and the program ends well.
    void quit(Window main, const std::string& log)
    {
        menu(main, "f", "x");
        ASSERT_TRUE(program->waitFor(20s)) << "the program did not end";
        EXPECT_EQ(program->status(), 0) << fileText(log);
    }

    // A menu item by its mnemonics: the menu's letter with Alt, then the item's.
    void menu(Window main, const std::string& menuKey, const std::string& itemKey)
    {
        ASSERT_TRUE(user->focus(main)) << "the window did not take the keyboard";
        user->keys("alt+" + menuKey);
        user->keys(itemKey);
    }

    struct Settings {
        std::string title;
        bool slider, fourteenBit;
        std::string low, high;
        std::vector<std::string> bytes;
    };

    // New > Control, and the editor filled in from the keyboard: the title
    // field, the type buttons (a new control is a button; Down picks the
    // slider), the two ranges, the 14-bit box, the ten byte fields, Save.
    void addControl(Window main, const Settings& s)
    {
        menu(main, "n", "c");
        const Window editor = user->waitForWindow("Settings");
        ASSERT_NE(editor, 0u) << "the editor did not open";
        ASSERT_TRUE(user->focus(editor)) << "the window did not take the keyboard";
        user->keys("Tab");
        user->type(s.title);
        user->keys(s.slider ? "Tab Down Tab" : "Tab Tab");
        user->type(s.low);
        user->keys("Tab");
        user->type(s.high);
        user->keys(s.fourteenBit ? "Tab space" : "Tab");
        for (std::size_t n = 0; n < 10; ++n) {
            user->keys("Tab");
            if (n < s.bytes.size())
                user->type(s.bytes[n]);
        }
        user->keys("Tab space");
        ASSERT_TRUE(user->waitForNoWindow("Settings")) << "the editor refused the settings";
    }

    // Each control played as the user does, in page order: a knob clicked at
    // the top of its dial, then at its right; a button pressed twice. The
    // messages that reached the port.
    std::vector<Bytes> playEveryControl(Window main)
    {
        XWindowAttributes attributes;
        int left = 0, top = 0;
        Window child;
        Display* x = XOpenDisplay(display.c_str());
        XGetWindowAttributes(x, main, &attributes);
        XTranslateCoordinates(x, main, DefaultRootWindow(x), 0, 0, &left, &top, &child);
        XCloseDisplay(x);
        // The page shows its three controls once the program has painted it.
        std::vector<Found> controls;
        eventually(
            [&] {
                controls = controlsOnScreen(user->screen(), left, top, attributes.width, attributes.height);
                return controls.size() == 3;
            },
            20s);
        std::ostringstream seen;
        for (const Found& c : controls)
            seen << " (" << c.left << ", " << c.top << ", " << c.width
                 << (c.button ? ", button)" : ", knob)");
        EXPECT_EQ(controls.size(), 3u) << "controls seen on the page:" << seen.str();
        const std::size_t before = port->waitFor(0).size();
        const std::chrono::milliseconds doubleClick(
            QGuiApplication::styleHints()->mouseDoubleClickInterval());
        for (std::size_t n = 0; n < controls.size(); ++n) {
            const Found& c = controls[n]; // each control before it sent two messages
            if (c.button) {
                // Two presses, not a double click: the second once the first
                // has sent its message and the double-click interval since
                // it is over.
                user->click(c.centre() - 10, c.top + 55);
                const auto pressed = std::chrono::steady_clock::now();
                port->waitFor(before + 2 * n + 1);
                std::this_thread::sleep_until(pressed + doubleClick + 50ms);
                user->click(c.centre() + 10, c.top + 55);
            } else {
                // The dial's centre lies 47 pixels below the title line.
                user->click(c.centre() - 5, c.top + 47 - 16);
                user->click(c.centre() - 5 + 16, c.top + 47);
            }
        }
        std::vector<PortProbe::Arrival> got = port->waitFor(before + 2 * controls.size());
        std::vector<Bytes> messages;
        for (std::size_t i = before; i < got.size(); ++i)
            messages.push_back(got[i].bytes);
        return messages;
    }

    std::unique_ptr<midiservice::PortService> service;
    std::unique_ptr<Peer> jackd, xvfb, program;
    std::unique_ptr<PortProbe> port;
    std::unique_ptr<X11User> user;
    std::string portName, display;
};

TEST_F(PagesEndToEndTest, APageOpenedAfterARestartSendsWhatItSentBefore)
{
    Window main = startProgram("first.log");
    ASSERT_NE(main, 0u) << fileText("first.log");

    menu(main, "n", "p");
    const Window dialog = user->waitForWindow("New MIDIVelkora Page");
    ASSERT_NE(dialog, 0u) << "the new-page dialog did not open";
    ASSERT_TRUE(user->focus(dialog)) << "the window did not take the keyboard";
    user->type("Synth A");
    user->keys("Tab");
    user->type("Synth A");
    user->keys("Tab space");
    ASSERT_NE(user->waitForWindow("MIDI Velkora - Synth A"), 0u) << "no page was created";

    addControl(main,
        { "Cutoff", true, false, "0", "127", { "f0", "43", "10", "4c", "00", "00", "7e", "##", "f7" } });
    addControl(main, { "Chorus", false, false, "0", "64", { "f0", "41", "10", "##", "f7" } });
    addControl(main, { "Fine tune", true, true, "0", "16383", { "f0", "41", "@h", "@l", "f7" } });
    const std::vector<Bytes> before = playEveryControl(main);
    ASSERT_EQ(before.size(), 6u) << hex(before) << "\n" << fileText("first.log");
    EXPECT_EQ(before[2], (Bytes { 0xF0, 0x41, 0x10, 64, 0xF7 }))
        << "the button's first press sends its on value";
    EXPECT_EQ(before[3], (Bytes { 0xF0, 0x41, 0x10, 0, 0xF7 }));

    menu(main, "f", "c");
    ASSERT_NE(user->waitForWindow("MIDI Velkora"), 0u) << "the page was not closed";
    quit(main, "first.log");
    for (const char* ext : { ".PGE", ".PGI", ".BYT", ".BYI" })
        EXPECT_TRUE(std::filesystem::exists(std::string("PAGES/Synth A") + ext)) << ext;

    main = startProgram("second.log");
    ASSERT_NE(main, 0u) << fileText("second.log");
    menu(main, "f", "o");
    const Window files = user->waitForWindow("Open a SysEx Page");
    ASSERT_NE(files, 0u) << "the file dialog did not open";
    ASSERT_TRUE(user->focus(files)) << "the window did not take the keyboard";
    user->type("PAGES/");
    user->keys("Return");
    user->type("Synth A.PGE");
    user->keys("Return");
    ASSERT_NE(user->waitForWindow("MIDI Velkora - Synth A"), 0u) << "the page did not open";

    const std::vector<Bytes> after = playEveryControl(main);
    EXPECT_EQ(after, before) << "after:" << hex(after) << "\nbefore:" << hex(before);

    quit(main, "second.log");
}

} // namespace
