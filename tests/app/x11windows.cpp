/*
 * Finds top-level windows of an X display by their title and asks a window to close as a window
 * manager would. findWindow walks the window tree depth-first, in the order XQueryTree gives the
 * children, and reads each viewable window's title through windowTitle. requestClose only queues
 * and flushes a WM_DELETE_WINDOW message and never waits for an answer.
 */
#include "x11windows.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <cstring>

std::string windowTitle(Display* display, Window window)
{
    Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type;
    int format;
    unsigned long count;
    unsigned long rest;
    unsigned char* data = nullptr;
    std::string title;
    // The UTF-8 title is tried first, up to 1024 32-bit units; with format 8, count is its length
    // in bytes, so no terminator is needed.
    if (XGetWindowProperty(
            display, window, netName, 0, 1024, False, utf8, &type, &format, &count, &rest, &data)
            == Success
        && data) {
        title.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
        return title;
    }
    // Without a UTF-8 title the legacy WM_NAME is read; a window with neither gets an empty title.
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name) {
        title = name;
        XFree(name);
    }
    return title;
}

Window findWindow(Display* display, Window root, const std::string& title)
{
    Window rootReturn;
    Window parent;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, root, &rootReturn, &parent, &children, &count))
        return 0;
    Window found = 0;
    // The loop stops at the first match; a window that is not viewable, or has another title, is
    // searched below, so a deeper match counts too.
    for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable
            && windowTitle(display, children[i]) == title)
            found = children[i];
        else
            found = findWindow(display, children[i], title);
    }
    if (children)
        XFree(children);
    return found;
}

void requestClose(Display* display, Window window)
{
    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}
