// The MIDI viewer: a modeless window that lists, one line of words per
// message, what reaches the program's application instance (what the
// instrument sends). A receive thread of its own waits in the MIDI service,
// decodes up to ten messages per call and hands the lines to the list; the
// tool bar starts and stops the listing and clears the list.
//
// Closing the window stops the thread: the viewer links the stop instance to
// the application instance, sends one wake-up message from it (FE 7B 00)
// and waits for the thread to end. The thread never waits for the window's
// thread (its lines wait in the list box until the window's thread takes
// them), so closing while lines arrive cannot deadlock.
#pragma once

#include "iapplication.hpp"
#include "iframe.hpp"
#include "iguardedconn.hpp"
#include "inotify.hpp"
#include "istring.hpp"
#include "ivpart.hpp"

#include <memory>

class IListBox;
class IMidiViewer;
class IProfile;
class IRealTimeMidi;
class IThread;
class IToolBar;
class IToolBarButton;

inline constexpr unsigned long ID_VIEWER = 15250;

// A tool-bar button of the viewer: on its click, runs one viewer operation.
class IMidiViewerConn : public IActionConn<IMidiViewer> {
public:
    using IActionConn::IActionConn;
};

class IMidiViewer : public IVFramePart<IMidiViewer> {
public:
    static const INotificationId readyId; // "IMidiViewer::readyId"
    static const IVPartDefaults partDefaults;

    // Builds the window and starts the receive thread; does not show it.
    IMidiViewer(IRealTimeMidi* midi, unsigned long id, IWindow* parent, IWindow* owner,
        const IRectangle& rect, const IFrameWindow::Style& style, const char* title);
    // Stops and waits for the receive thread, then deletes what it created.
    ~IMidiViewer() override;

    bool makeConnections();

    // Tool-bar actions: list what arrives, drop what arrives, empty the list.
    void startDisplay();
    void stopDisplay();
    void clearList();

    // Gives the receive thread the class and level read from the profile;
    // a class outside 1 to 3 or a level outside 0 to 31 leaves it alone.
    void setThreadPriority();

    bool isDisplaying() const;
    // The receive thread: its priority and the system's id for it.
    IApplication::PriorityClass receiveThreadClass() const;
    unsigned long receiveThreadLevel() const;
    unsigned long receiveThreadId() const;

    // What the receive thread works with; shared with the thread, so that a
    // thread that could not be woken at close ends later without the viewer.
    class Receiver;

private:
    void readReceivePriority(const IProfile& profile);
    // The stop sequence; safe after a construction that stopped anywhere.
    void stopReceiving();

    IListBox* messageList = nullptr;
    IToolBar* toolBar = nullptr;
    IToolBarButton* startButton = nullptr;
    IToolBarButton* stopButton = nullptr;
    IToolBarButton* clearButton = nullptr;
    IMidiViewerConn* connections[3] = {};
    IRealTimeMidi* midi = nullptr;
    IThread* receiveThread = nullptr;
    std::shared_ptr<Receiver> receiver;
    long receiveClass = IApplication::regular;
    long receiveLevel = 15;
};
