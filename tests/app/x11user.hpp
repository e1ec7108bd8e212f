// A user at an X display: finds windows by title, gives one the keyboard,
// presses keys, types text and clicks the mouse (through xdotool, which
// sends them as the X server's own input), and looks at the screen.
//
// Each input returns once the program has read it: the X server has taken it
// in (xdotool's connection is synchronised before it ends) and the program has
// answered a ping sent after it (a window manager's _NET_WM_PING, which the
// toolkit answers as it reads its events, in order). What the input then
// starts in the program (a window that opens or closes) is waited for by the
// test, on that window.
#pragma once

#include <QImage>

#include "x11windows.hpp"

#include <chrono>
#include <string>
#include <sys/types.h>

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
    void xdotool(const std::string& arguments);
    // Waits until the program of the display's windows has read every event
    // sent to it so far: it answers a ping sent to its windows. False when
    // no window answered within the limit (none left, or the program hangs).
    bool roundTrip(std::chrono::milliseconds limit = std::chrono::seconds(10));

    std::string display_;
    Display* x_ = nullptr;
    long pings_ = 0;
};
