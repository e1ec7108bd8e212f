#include "x11user.hpp"

#include "peers.hpp"

#include <X11/Xatom.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>

#include <poll.h>

#include <algorithm>
#include <fstream>
#include <thread>
#include <vector>

std::unique_ptr<Peer> startXServer(const std::string& log)
{
    return std::make_unique<Peer>(std::vector<std::string> { "Xvfb", "-displayfd", "1", "-screen", "0",
                                      "1024x768x24", "-nolisten", "tcp" },
        log, 300);
}

std::string displayNamedIn(const std::string& log, std::chrono::milliseconds limit)
{
    // The log holds the server's warnings too (a display taken by another
    // server above all): the display is the line of digits, once it ends.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    do {
        std::ifstream output(log);
        for (std::string line; std::getline(output, line);)
            if (!output.eof() && !line.empty() && line.find_first_not_of("0123456789") == std::string::npos)
                return ":" + line; // a whole line: the server wrote its newline
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    return "";
}

namespace {

// A word for the shell, quoted whatever it holds.
std::string quoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// A window of the program can go while it is looked at, pinged or given the
// keyboard (a dialog that an input closed): the error the X server then
// reports for it is expected, and the caller sees that the window went.
// Every other error goes to the handler that was there before.
XErrorHandler earlierHandler = nullptr;

int passOverGoneWindows(Display* display, XErrorEvent* error)
{
    if (error->error_code == BadWindow
        || (error->error_code == BadMatch && error->request_code == X_SetInputFocus))
        return 0;
    return earlierHandler ? earlierHandler(display, error) : 0;
}

// Whether the window takes the given protocol message (WM_PROTOCOLS).
bool takes(Display* x, Window window, Atom protocol)
{
    Atom* protocols = nullptr;
    int count = 0;
    if (!XGetWMProtocols(x, window, &protocols, &count))
        return false;
    const bool found = std::find(protocols, protocols + count, protocol) != protocols + count;
    XFree(protocols);
    return found;
}

// The next event of the connection, waited for up to the deadline; false
// when none came.
bool nextEvent(Display* x, XEvent& event, std::chrono::steady_clock::time_point deadline)
{
    while (!XPending(x)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd connection { ConnectionNumber(x), POLLIN, 0 };
        ::poll(&connection, 1, static_cast<int>(left.count()));
    }
    XNextEvent(x, &event);
    return true;
}

} // namespace

X11User::X11User(std::string display)
    : display_(std::move(display))
    , x_(XOpenDisplay(display_.c_str()))
{
    if (!x_)
        return;
    XErrorHandler before = XSetErrorHandler(passOverGoneWindows);
    if (before != passOverGoneWindows)
        earlierHandler = before;
    // The program answers a ping with a message to the root window, for
    // those that listen to the root's structure.
    XSelectInput(x_, DefaultRootWindow(x_), StructureNotifyMask);
    // xdotool presses and releases each key; on a busy machine it can be
    // held up between the two longer than the repeat delay, and the server
    // would then type the key again (a Tab too many lands in the next
    // field). This user never holds a key down.
    XKeyboardControl keyboard {};
    keyboard.auto_repeat_mode = AutoRepeatModeOff;
    XChangeKeyboardControl(x_, KBAutoRepeatMode, &keyboard);
    XSync(x_, False);
}

X11User::~X11User()
{
    if (x_)
        XCloseDisplay(x_);
}

Window X11User::waitForWindow(const std::string& title, std::chrono::milliseconds limit)
{
    Window found = 0;
    eventually([&] { return (found = findWindow(x_, DefaultRootWindow(x_), title)) != 0; }, limit);
    return found;
}

bool X11User::waitForNoWindow(const std::string& title, std::chrono::milliseconds limit)
{
    return eventually([&] { return findWindow(x_, DefaultRootWindow(x_), title) == 0; }, limit);
}

bool X11User::focus(Window window)
{
    // The program may move the focus itself while it takes in what came
    // before (a window it shows asks for it): the focus is given until it
    // stays where it was given once the program has read everything.
    for (int attempt = 0; attempt < 20; ++attempt) {
        XSetInputFocus(x_, window, RevertToParent, CurrentTime);
        XSync(x_, False);
        caughtUp();
        Window focused = 0;
        int revert = 0;
        XGetInputFocus(x_, &focused, &revert);
        if (focused == window)
            return true;
    }
    return false;
}

bool X11User::caughtUp(std::chrono::milliseconds limit)
{
    // The toolkit answers a ping as it reads its X events, before it acts on
    // the input it read with them: the second ping, sent once the first is
    // answered, is read after that input was acted on, up to the next wait
    // for input (a modal window's own included).
    const auto deadline = std::chrono::steady_clock::now() + limit;
    return ping(deadline) && ping(deadline);
}

bool X11User::ping(std::chrono::steady_clock::time_point deadline)
{
    const Atom protocols = XInternAtom(x_, "WM_PROTOCOLS", False);
    const Atom pingAtom = XInternAtom(x_, "_NET_WM_PING", False);
    const Window root = DefaultRootWindow(x_);

    // Every mapped top-level window that takes pings gets one: they are the
    // program's, and any of them answers for all, whichever may go meanwhile.
    Window rootReturn;
    Window parent;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<Window> pinged;
    const long serial = ++pings_;
    if (XQueryTree(x_, root, &rootReturn, &parent, &children, &count)) {
        for (unsigned int n = 0; n < count; ++n) {
            XWindowAttributes attributes;
            if (!XGetWindowAttributes(x_, children[n], &attributes) || attributes.map_state != IsViewable
                || !takes(x_, children[n], pingAtom))
                continue;
            XEvent event {};
            event.xclient.type = ClientMessage;
            event.xclient.window = children[n];
            event.xclient.message_type = protocols;
            event.xclient.format = 32;
            event.xclient.data.l[0] = static_cast<long>(pingAtom);
            event.xclient.data.l[1] = serial;
            event.xclient.data.l[2] = static_cast<long>(children[n]);
            XSendEvent(x_, children[n], False, NoEventMask, &event);
            pinged.push_back(children[n]);
        }
        if (children)
            XFree(children);
    }
    XSync(x_, False);
    if (pinged.empty())
        return false;

    // The answer, unless the program ends first (its windows gone).
    while (std::chrono::steady_clock::now() < deadline) {
        XEvent event;
        // In steps, to see between them whether the windows went.
        const auto step = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
        if (nextEvent(x_, event, std::min(deadline, step))) {
            if (event.type == ClientMessage && event.xclient.window == root
                && event.xclient.message_type == protocols && event.xclient.format == 32
                && static_cast<Atom>(event.xclient.data.l[0]) == pingAtom
                && event.xclient.data.l[1] == serial)
                return true;
            continue;
        }
        XWindowAttributes attributes;
        if (std::none_of(pinged.begin(), pinged.end(),
                [&](Window w) { return XGetWindowAttributes(x_, w, &attributes) != 0; }))
            return false;
    }
    return false;
}

void X11User::xdotool(const std::string& arguments)
{
    // xdotool synchronises its connection before it ends: the X server has
    // taken in the input when it returns.
    commandOutput("DISPLAY=" + display_ + " xdotool " + arguments + " 2>&1");
    caughtUp();
}

void X11User::keys(const std::string& names)
{
    xdotool("key --delay 60 " + names);
}

void X11User::type(const std::string& text)
{
    xdotool("type --delay 40 " + quoted(text));
}

void X11User::click(int x, int y)
{
    xdotool("mousemove --sync " + std::to_string(x) + " " + std::to_string(y) + " click 1");
}

void X11User::close(Window window)
{
    requestClose(x_, window);
    XSync(x_, False);
}

pid_t X11User::processOf(Window window)
{
    const Atom pidAtom = XInternAtom(x_, "_NET_WM_PID", False);
    Atom type;
    int format;
    unsigned long count;
    unsigned long rest;
    unsigned char* data = nullptr;
    pid_t pid = 0;
    if (XGetWindowProperty(
            x_, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &rest, &data)
            == Success
        && data) {
        if (format == 32 && count == 1)
            pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
        XFree(data);
    }
    return pid;
}

QImage X11User::screen()
{
    const Window root = DefaultRootWindow(x_);
    XWindowAttributes attributes;
    XGetWindowAttributes(x_, root, &attributes);
    XImage* image = XGetImage(x_, root, 0, 0, static_cast<unsigned>(attributes.width),
        static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    QImage picture(attributes.width, attributes.height, QImage::Format_RGB32);
    if (!image)
        return picture;
    for (int y = 0; y < attributes.height; ++y)
        for (int x = 0; x < attributes.width; ++x)
            picture.setPixel(x, y, static_cast<QRgb>(XGetPixel(image, x, y)) | 0xFF000000u);
    XDestroyImage(image);
    return picture;
}
