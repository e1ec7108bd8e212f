// Runs one program session on the X display as a user would: starts the
// program, waits for its top-level window with the given title, optionally
// saves a picture of the screen, then closes the window through the window
// manager's close request (WM_DELETE_WINDOW) and waits for the program to end.
//
//   x11session <title> <timeout-seconds> <program> [arguments...]
//
// Exit status: the program's own exit status; 90 when the window never
// appeared, 91 when the program did not end in time after the close request,
// 92 when the program died from a signal, 93 on a usage or display error.
#include "x11windows.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

bool waitForExit(pid_t child, int& status, std::chrono::steady_clock::time_point deadline)
{
    while (std::chrono::steady_clock::now() < deadline) {
        pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 4)
        return 93;
    const std::string title = argv[1];
    const auto timeout = std::chrono::seconds(std::atoi(argv[2]));

    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 93;

    pid_t child = fork();
    if (child == 0) {
        execv(argv[3], argv + 3);
        _exit(127);
    }

    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    Window window = 0;
    while (!window && std::chrono::steady_clock::now() < deadline) {
        if (waitpid(child, &status, WNOHANG) == child)
            return WIFEXITED(status) ? 90 : 92; // ended before its window appeared
        window = findWindow(display, DefaultRootWindow(display), title);
        if (!window)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!window) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return 90;
    }
    std::printf("window 0x%lx\n", static_cast<unsigned long>(window));
    std::fflush(stdout);

    requestClose(display, window);
    if (!waitForExit(child, status, std::chrono::steady_clock::now() + timeout)) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return 91;
    }
    XCloseDisplay(display);
    if (!WIFEXITED(status))
        return 92;
    return WEXITSTATUS(status);
}
