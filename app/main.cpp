// Entry point of kelvoran: builds the main window (offering Retry and Cancel
// when that fails), shows it and runs the message loop until it is closed.
//
// A desktop session that ends asks its programs to end with SIGTERM or
// SIGHUP. The handler only writes the signal's number into a pipe; the message
// loop reads it on the main thread, where the open page is stored as File >
// Exit stores it before the window closes.
#include "imidivelkora.hpp"
#include "mainframe.hpp"

#include "iapplication.hpp"

#include <QApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

int endSignalPipe[2] = { -1, -1 };

void onEndSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    // A full pipe already holds a request to end.
    [[maybe_unused]] const ssize_t written = ::write(endSignalPipe[1], &byte, 1);
    errno = saved;
}

bool catchEndSignals()
{
    if (::pipe2(endSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    struct sigaction action { };
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGTERM, &action, nullptr) == 0 && ::sigaction(SIGHUP, &action, nullptr) == 0;
}

// Ends the program as asked: a modal window (a question, the control
// editor, a dialog) is closed first, as Cancel, and the request is taken up
// again once its modal run has returned.
void endWhenFree(IMidiVelkora* frame, const QPointer<QWidget>& window)
{
    if (!window)
        return;
    if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->close();
        QTimer::singleShot(10, [frame, window] { endWhenFree(frame, window); });
        return;
    }
    // A second signal while the window closes asks for nothing more.
    static bool ending = false;
    if (ending)
        return;
    ending = true;
    frame->endOnRequest();
}

} // namespace

int main(int argc, char* argv[])
{
    // A file size limit makes a write fail (EFBIG), which is told as any
    // other failed write, instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);

    IApplication::current().setArgs(argc, argv);
    IApplication::current().setUserResourceLibrary(nullptr);

    IMidiVelkora* frame = buildMainFrame();
    if (!frame)
        return 0;

    frame->setAutoDeleteObject();
    frame->show();

    // The window, watched: once it is gone a late signal finds nothing to do.
    const QPointer<QWidget> window(frame->handle());
    std::unique_ptr<QSocketNotifier> endRequests;
    if (catchEndSignals()) {
        endRequests = std::make_unique<QSocketNotifier>(endSignalPipe[0], QSocketNotifier::Read);
        QObject::connect(endRequests.get(), &QSocketNotifier::activated, [frame, window] {
            char bytes[16];
            while (::read(endSignalPipe[0], bytes, sizeof bytes) > 0) { }
            endWhenFree(frame, window);
        });
    }
    IApplication::current().run();
    return 0;
}
