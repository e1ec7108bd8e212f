// A user at an X display: finds windows by title, gives one the keyboard,
// presses keys, types text and clicks the mouse (through xdotool, which
// sends them as the X server's own input), and looks at the screen.
//
// Each input returns once the program has acted on it (see caughtUp). A
// window that the input opens or closes is then waited for by the test, on
// that window.
#pragma once

#include <QImage>

#include "x11windows.hpp"

#include <chrono>
#include <memory>
#include <string>
#include <sys/types.h>

class Peer;

// An X server of the test's own: it picks a free display and names it on its
// output, which goes to `log`.
std::unique_ptr<Peer> startXServer(const std::string& log);
// The display the server named in `log`, ":N", once it did; "" when it named
// none in time.
std::string displayNamedIn(
    const std::string& log, std::chrono::milliseconds limit = std::chrono::seconds(20));

class X11User {
public:
    // The display's name, ":N".
    explicit X11User(std::string display);
    ~X11User();
    X11User(const X11User&) = delete;
    X11User& operator=(const X11User&) = delete;

    bool connected() const { return x_ != nullptr; }
    const std::string& display() const { return display_; }

    // The mapped window of that title once it shows; 0 when none did in time.
    Window waitForWindow(
        const std::string& title, std::chrono::milliseconds limit = std::chrono::seconds(20));
    // True once no window of that title shows.
    bool waitForNoWindow(
        const std::string& title, std::chrono::milliseconds limit = std::chrono::seconds(20));

    // The window gets the keyboard; true once the X server gives it the
    // focus and the program has read that it has it.
    bool focus(Window window);
    // Key presses by their X names, blank-separated: "alt+n", "Tab space".
    void keys(const std::string& names);
    void type(const std::string& text);
    // A left click at a point of the screen.
    void click(int x, int y);
    // The window manager's close request, as the title bar's close button
    // sends it.
    void close(Window window);
    // The process that shows the window (its _NET_WM_PID); 0 when unknown.
    pid_t processOf(Window window);

    // What the screen shows now.
    QImage screen();

private:
    // Waits until the program of the display's windows has acted on every
    // input sent to it so far: it answers two pings in turn. False when no
    // window answered within the limit (none left, or the program hangs).
    bool caughtUp(std::chrono::milliseconds limit = std::chrono::seconds(20));
    void xdotool(const std::string& arguments);
    bool ping(std::chrono::steady_clock::time_point deadline);

    std::string display_;
    Display* x_ = nullptr;
    long pings_ = 0;
};
