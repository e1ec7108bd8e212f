// Top-level windows of an X display found as a user finds them, by their
// title, and closed as a window manager closes them.
#pragma once

#include <X11/Xlib.h>

#include <string>

// The window's title (_NET_WM_NAME, else WM_NAME); empty when it has none.
std::string windowTitle(Display* display, Window window);

// The first mapped window below root whose title is title; 0 when none is.
Window findWindow(Display* display, Window root, const std::string& title);

// The close request a window manager sends when the user closes the window
// from its title bar (WM_DELETE_WINDOW); sent, not waited for.
void requestClose(Display* display, Window window);
