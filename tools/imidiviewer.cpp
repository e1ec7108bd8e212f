#include "imidiviewer.hpp"

#include "viewerlines.hpp"

#include "icolor.hpp"
#include "icontrols.hpp"
#include "ifont.hpp"
#include "iprofile.hpp"
#include "ithread.hpp"
#include "itoolbar.hpp"
#include "profilekeys.hpp"
#include "realmidi.hpp"
#include "winsys.hpp"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

const INotificationId IMidiViewer::readyId = "IMidiViewer::readyId";

namespace {

// Offsets of the child windows from the part id.
enum : unsigned long { kToolBar = 1, kStartButton = 2, kStopButton = 3, kClearButton = 4 };
// The fly-over text window has this id whatever the part id.
constexpr unsigned long kFlyTextId = 15256;

constexpr long kDefaultClass = IApplication::regular;
constexpr long kDefaultLevel = 15;
constexpr unsigned long kMaximumLevel = 31;

// Messages taken from the service per call.
constexpr int kReceiveRecords = 10;

// How long the closing thread waits for the receive thread after each
// wake-up; after the last, a thread that still waits is left to end on its
// own (every link to wake it was refused).
constexpr std::chrono::milliseconds kWakeWaits[]
    = { std::chrono::milliseconds(500), std::chrono::milliseconds(1000), std::chrono::milliseconds(2000) };

// The integer of a receive key; a missing key or a value that is no number
// gives the default, so the viewer opens with the standard priority.
long receiveValue(const IProfile& profile, const profilekeys::Key& key, long fallback)
{
    try {
        return profile.integerWithKey(key.key, key.application);
    } catch (const IException&) {
        return fallback;
    }
}

} // namespace

// The receive side. The thread takes up to ten messages per call into the
// receive buffer and, while the display flag is 1, decodes them into lines
// for the list. The flags are single words written by the window's thread
// and read afresh by the receive thread on every turn.
class IMidiViewer::Receiver {
public:
    Receiver(MINSTANCE application, MINSTANCE stop, IListBox* list)
        : application_(application)
        , stop_(stop)
        , list_(list)
    {
    }

    // The receive thread's body.
    void retrieveMessages();
    // Decodes every slot of the receive buffer and appends the lines.
    void translateMessages();

    std::atomic<int> stopFlag { 0 };
    std::atomic<int> displayFlag { 1 };

    // The viewer lets go of the list; the thread lists nothing more.
    void forgetList()
    {
        std::lock_guard<std::mutex> lock(listMutex_);
        list_ = nullptr;
    }
    // True once retrieveMessages has returned, within the limit.
    bool waitForEnd(std::chrono::milliseconds limit)
    {
        std::unique_lock<std::mutex> lock(endMutex_);
        return ended_.wait_for(lock, limit, [this] { return finished_; });
    }

private:
    const MINSTANCE application_;
    const MINSTANCE stop_;
    MidiMessageRecord receiveBuffer_[kReceiveRecords] = {};
    std::mutex listMutex_;
    IListBox* list_;
    std::mutex endMutex_;
    std::condition_variable ended_;
    bool finished_ = false;
};

namespace {
// Runs the receive thread on a receiver it shares with the viewer.
class ReceiveFn : public IThreadFn {
public:
    explicit ReceiveFn(std::shared_ptr<IMidiViewer::Receiver> receiver)
        : receiver_(std::move(receiver))
    {
    }
    void run() override { receiver_->retrieveMessages(); }

private:
    std::shared_ptr<IMidiViewer::Receiver> receiver_;
};
} // namespace

void IMidiViewer::Receiver::retrieveMessages()
{
    while (stopFlag.load() == 0) {
        std::memset(receiveBuffer_, 0, sizeof receiveBuffer_);
        ULONG size = sizeof receiveBuffer_;
        // A retrieve that fails returns at once and would fail again (the
        // application instance is gone): the thread ends rather than spin.
        if (MIDIRetrieveMessages(application_, receiveBuffer_, &size, 0) != 0)
            break;
        if (displayFlag.load() == 1)
            translateMessages();
    }
    std::lock_guard<std::mutex> lock(endMutex_);
    finished_ = true;
    ended_.notify_all();
}

void IMidiViewer::Receiver::translateMessages()
{
    std::lock_guard<std::mutex> lock(listMutex_);
    if (!list_)
        return;
    char line[viewerLineSize];
    for (const MidiMessageRecord& record : receiveBuffer_) {
        // The wake-up of a viewer that closes reaches every viewer; it is
        // no message of the instrument.
        if (record.source == stop_ && stop_ != 0)
            continue;
        if (formatViewerLine(record, line) == 0)
            continue;
        try {
            list_->addAsLast(line);
        } catch (const IException&) {
            // The list is full: start over.
            list_->removeAll();
            list_->addAsLast(line);
        }
    }
}

// The viewer opens at the desktop's right edge.
const IVPartDefaults IMidiViewer::partDefaults = { IVPartDefaults::Edge::right, 310, 556, 312, 530,
    IFrameWindow::minimizeButton | IFrameWindow::hideButton | IFrameWindow::horizontalScroll
        | IFrameWindow::verticalScroll | IFrameWindow::windowList,
    IWindow::visible, "MIDI Viewer" };

IMidiViewer::IMidiViewer(IRealTimeMidi* midi, unsigned long id, IWindow* parent, IWindow* owner,
    const IRectangle& rect, const IFrameWindow::Style& style, const char* title)
    : IVFramePart(
        IResourceId(id, IApplication::current().userResourceLibrary()), parent, owner, rect, style, title)
    , midi(midi)
{
    try {
        messageList = parts.own(new IListBox(
            FID_CLIENT, this, this, IRectangle(), IListBox::defaultStyle() & ~IListBox::horizontalScroll));
        // New lines stay in view while the list is scrolled to its end.
        messageList->enableFollowLast();
        toolBar = parts.own(new IToolBar(id + kToolBar, this, IToolBar::aboveClient, false));
        const IRectangle buttonRect(0, 0, 24, 24);
        startButton = parts.own(new IToolBarButton(id + kStartButton, toolBar, toolBar, buttonRect,
            IToolBarButton::defaultStyle() | IControl::group));
        IToolBarButton::setStandardBitmapSize(ISize(24, 24));
        stopButton = parts.own(new IToolBarButton(id + kStopButton, toolBar, toolBar, buttonRect,
            IToolBarButton::defaultStyle() & ~IControl::group));
        IToolBarButton::setStandardBitmapSize(ISize(24, 24));
        clearButton = parts.own(new IToolBarButton(id + kClearButton, toolBar, toolBar, buttonRect,
            IToolBarButton::defaultStyle() & ~IControl::group));
        IToolBarButton::setStandardBitmapSize(ISize(24, 24));
        connections[0] = parts.ownWiring(new IMidiViewerConn(&IMidiViewer::startDisplay));
        connections[1] = parts.ownWiring(new IMidiViewerConn(&IMidiViewer::stopDisplay));
        connections[2] = parts.ownWiring(new IMidiViewerConn(&IMidiViewer::clearList));

        ULONG versions[2] = { 0, 0 };
        DosQuerySysInfo(QSV_VERSION_MAJOR, QSV_VERSION_MINOR, versions, sizeof versions);
        messageList->setFont(versions[1] == 40 ? IFont("WarpSans", 9) : IFont("Arial", 8).useVectorOnly());
        messageList->setForegroundColor(IColor(IColor::black));
        messageList->setBackgroundColor(IColor(224, 224, 161));

        for (IToolBarButton* button : { startButton, stopButton, clearButton })
            toolBar->addAsLast(button, button->isGroupStart());

        setFocus();
        setAutoDeleteObject();
        setBorderWidth(2);
        setClient(messageList);

        IProfile profile(profilekeys::fileName);
        receiver = std::make_shared<Receiver>(
            midi ? midi->applicationInstance() : 0, midi ? midi->stopInstance() : 0, messageList);
        receiveThread = new IThread;
        receiveThread->start(new ReceiveFn(receiver));
        readReceivePriority(profile);
        setThreadPriority();

        parts.addFlyOverHelp(*this, kFlyTextId, nullptr, IVPartOwner::FlyOverTexts::flyOverOnly);
    } catch (...) {
        // A viewer that was not completed leaves no thread and no window
        // behind (the windows go with the part once the thread has let go of
        // the list); its object is freed by the failed construction.
        setAutoDeleteObject(false);
        stopReceiving();
        throw;
    }
}

IMidiViewer::~IMidiViewer()
{
    // The thread lets go of the list before the part deletes its windows.
    stopReceiving();
}

void IMidiViewer::readReceivePriority(const IProfile& profile)
{
    if (profile.numberOfApplications() == 0) {
        receiveClass = kDefaultClass;
        receiveLevel = kDefaultLevel;
        return;
    }
    receiveClass = receiveValue(profile, profilekeys::receiveClass, kDefaultClass);
    receiveLevel = receiveValue(profile, profilekeys::receiveLevel, kDefaultLevel);
}

void IMidiViewer::setThreadPriority()
{
    if (!receiveThread || receiveClass < IApplication::idleTime || receiveClass > IApplication::timeCritical
        || receiveLevel < 0 || static_cast<unsigned long>(receiveLevel) > kMaximumLevel)
        return;
    receiveThread->setPriority(
        static_cast<IApplication::PriorityClass>(receiveClass), static_cast<unsigned long>(receiveLevel));
}

void IMidiViewer::stopReceiving()
{
    if (!receiver)
        return;
    receiver->stopFlag = 1;
    receiver->displayFlag = 0;
    if (receiveThread && receiveThread->isStarted()) {
        try {
            receiveThread->setPriority(IApplication::regular, 15);
        } catch (const IException&) {
        }
        bool ended = false;
        const MINSTANCE stop = midi ? midi->stopInstance() : 0;
        const MINSTANCE application = midi ? midi->applicationInstance() : 0;
        for (std::chrono::milliseconds wait : kWakeWaits) {
            // The wake-up goes from the stop instance through a link made for
            // the moment; a link that fails is tried again with the next
            // wake-up, and the wait is bounded either way.
            bool linked = false;
            try {
                linked = midi && midi->linkInstances(stop, application) == 0;
            } catch (const IException&) {
            }
            MidiMessageRecord wake = {};
            wake.source = stop;
            wake.status = 0xFE;
            wake.data1 = 0x7B;
            wake.data2 = 0;
            MIDISendMessages(&wake, 1, 0);
            if (linked) {
                try {
                    midi->unlinkInstances(stop, application);
                } catch (const IException&) {
                }
            }
            if (receiver->waitForEnd(wait)) {
                ended = true;
                break;
            }
        }
        if (ended)
            IThread::current().waitFor(*receiveThread);
    }
    // From here on the thread lists nothing; one that could not be woken
    // ends at the next message or when the application instance goes.
    receiver->forgetList();
    delete receiveThread;
    receiveThread = nullptr;
    receiver.reset();
}

bool IMidiViewer::makeConnections()
{
    enableNotification();
    for (IWindow* window :
        std::initializer_list<IWindow*> { messageList, toolBar, startButton, stopButton, clearButton })
        window->enableNotification();
    connections[0]->connect(*startButton, *this);
    connections[1]->connect(*stopButton, *this);
    connections[2]->connect(*clearButton, *this);
    return true;
}

void IMidiViewer::startDisplay()
{
    if (receiver && receiver->displayFlag.load() == 0)
        receiver->displayFlag = 1;
}

void IMidiViewer::stopDisplay()
{
    if (receiver && receiver->displayFlag.load() == 1)
        receiver->displayFlag = 0;
}

void IMidiViewer::clearList()
{
    messageList->removeAll();
}

bool IMidiViewer::isDisplaying() const
{
    return receiver && receiver->displayFlag.load() == 1;
}

IApplication::PriorityClass IMidiViewer::receiveThreadClass() const
{
    return receiveThread ? receiveThread->priorityClass() : IApplication::noChange;
}

unsigned long IMidiViewer::receiveThreadLevel() const
{
    return receiveThread ? receiveThread->priorityLevel() : 0;
}

unsigned long IMidiViewer::receiveThreadId() const
{
    return receiveThread ? receiveThread->id() : 0;
}
