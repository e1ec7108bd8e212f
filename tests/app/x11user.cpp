#include "x11user.hpp"

#include "peers.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <fstream>
#include <thread>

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

// Time for the program to take in what it was given.
void settle()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
}

} // namespace

X11User::X11User(std::string display)
    : display_(std::move(display))
    , x_(XOpenDisplay(display_.c_str()))
{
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

void X11User::focus(Window window)
{
    XSetInputFocus(x_, window, RevertToParent, CurrentTime);
    XSync(x_, False);
    settle();
}

void X11User::xdotool(const std::string& arguments)
{
    commandOutput("DISPLAY=" + display_ + " xdotool " + arguments + " 2>&1");
    settle();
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
