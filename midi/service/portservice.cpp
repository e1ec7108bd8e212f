// The MIDI service over ports: its life, its tables, links and timer, and
// what it says about itself. Opening and closing ports is in portopening.cpp,
// the watch for lost ports in portwatch.cpp, sending and receiving in
// portmessages.cpp.
#include "portservice.hpp"

#include <algorithm>

namespace midiservice {

namespace {

constexpr ULONG kServiceVersion = 1 | (0 << 2) | (0 << 6) | (3 << 10) | (0 << 12);
constexpr ULONG kPortLayerVersion = 1 | (0 << 2) | (0 << 6) | (3 << 10);

} // namespace

// Runs only on the calling thread: the clock is handed the shared lock and a callback that passes
// each held message that falls due to sendHeld. The backend given comes first and the loopback is
// always pushed last, so the given backend's ports are listed first.
PortService::PortService(std::unique_ptr<PortBackend> ports)
    : clock_(*lock_, [this](const HeldMessage& held, Deliveries& deliveries) { sendHeld(held, deliveries); })
{
    if (ports) {
        backends_.push_back(std::move(ports));
    }
    backends_.push_back(makeLoopbackBackend());
    // Takes the smallest nonzero watchInterval over all backends; backends answering zero are
    // skipped. With a 500 ms backend and the loopback's 0, interval ends as 500; with only zeros
    // it stays 0 and no watch thread starts.
    std::chrono::milliseconds interval(0);
    for (const auto& backend : backends_) {
        const auto wanted = backend->watchInterval();
        if (wanted.count() > 0 && (interval.count() == 0 || wanted < interval)) {
            interval = wanted;
        }
    }
    {
        // rescan requires portLock_, and the instance table must be filled before any caller can
        // query it.
        std::lock_guard<std::mutex> portGuard(portLock_);
        rescan();
    }
    if (interval.count() > 0) {
        watchThread_ = std::thread([this, interval] { watch(interval); });
    }
}

PortService::~PortService()
{
    // The watch thread is stopped before portLock_ is taken, since checkPorts takes portLock_
    // itself and joining it while holding that lock could wait forever.
    withdraw();
    if (watchThread_.joinable()) {
        {
            std::lock_guard<std::mutex> guard(watchLock_);
            watchEnding_ = true;
        }
        watchWake_.notify_all();
        watchThread_.join();
    }
    std::lock_guard<std::mutex> portGuard(portLock_);
    std::vector<std::shared_ptr<Instance>> all;
    {
        std::unique_lock<std::mutex> lock(*lock_);
        // Under the shared lock: every instance leaves the table, the clock is reset, and then
        // this waits until no thread is still inside retrieveMessages before the ports go.
        all = table_.takeAll();
        clock_.reset();
        retrievesDone_.wait(lock, [this] { return retrieving_ == 0; });
    }
    // Ports are closed after the shared lock is released, because closing may wait for a port
    // system thread that is itself waiting for that lock to deliver input.
    for (const std::shared_ptr<Instance>& inst : all) {
        if (!inst->isApplication()) {
            closePort(inst, kBothDirections);
        }
    }
    // Settled only after every port is closed, so each backend finishes closing what was closed
    // above.
    for (const auto& backend : backends_) {
        backend->settle();
    }
}

// ---- tables ---------------------------------------------------------------

ULONG PortService::setup(MidiSetupRecord* setup, ULONG)
{
    *setup->currentTime = clock_.word();
    // currentTime is always written; maxSysExLength is filled only when the caller supplied room
    // for it.
    if (setup->maxSysExLength != nullptr) {
        *setup->maxSysExLength = kMidiMaxSysExLength;
    }
    return 0;
}

ULONG PortService::queryNumClasses(ULONG* count, ULONG)
{
    *count = 2;
    return 0;
}

ULONG PortService::queryNumInstances(ULONG* count, ULONG)
{
    {
        // Rescanned first so that the count reflects the ports there are now; portLock_ is
        // released before the shared lock is taken.
        std::lock_guard<std::mutex> portGuard(portLock_);
        rescan();
    }
    std::lock_guard<std::mutex> lock(*lock_);
    *count = table_.portCount();
    return 0;
}

ULONG PortService::queryClassList(ULONG count, MidiClassRecord* rows, ULONG)
{
    std::lock_guard<std::mutex> lock(*lock_);
    table_.fillClasses(count, rows);
    return 0;
}

ULONG PortService::queryInstanceList(ULONG count, MidiInstanceRecord* rows, ULONG)
{
    std::lock_guard<std::mutex> lock(*lock_);
    table_.fillInstances(count, rows);
    return 0;
}

ULONG PortService::queryInstanceName(MINSTANCE instance, char* name, ULONG)
{
    std::lock_guard<std::mutex> lock(*lock_);
    return table_.instanceName(instance, name);
}

ULONG PortService::createInstance(ULONG classNumber, MINSTANCE* instance, const char* name, ULONG)
{
    // Only application instances can be created this way; port instances come from the backends'
    // scans.
    if (classNumber != kMidiApplicationClass) {
        return kMidiErrInvalidClass;
    }
    std::lock_guard<std::mutex> lock(*lock_);
    return table_.createApplication(name, lock_, instance);
}

ULONG PortService::deleteInstance(MINSTANCE instance, ULONG)
{
    std::lock_guard<std::mutex> lock(*lock_);
    return table_.removeApplication(instance);
}

// ---- links --------------------------------------------------------------------

ULONG PortService::addLink(MINSTANCE source, MINSTANCE target, ULONG linkWord, ULONG)
{
    std::lock_guard<std::mutex> lock(*lock_);
    return table_.addLink(source, target, linkWord);
}

ULONG PortService::removeLink(MINSTANCE source, MINSTANCE target, ULONG, ULONG)
{
    std::lock_guard<std::mutex> lock(*lock_);
    return table_.removeLink(source, target);
}

ULONG PortService::queryInstanceLinks(MINSTANCE instance, PMIDILINKINFO info, ULONG count, ULONG)
{
    std::lock_guard<std::mutex> lock(*lock_);
    return table_.queryLinks(instance, info, count);
}

// ---- timer --------------------------------------------------------------------

ULONG PortService::timer(ULONG action, ULONG)
{
    std::lock_guard<std::mutex> lock(*lock_);
    // Any action other than start or stop is rejected without touching the clock.
    if (action == kMidiTimerStart) {
        clock_.start();
        return 0;
    }
    if (action == kMidiTimerStop) {
        clock_.stop();
        return 0;
    }
    return kMidiErrInvalidParameter;
}

ULONG PortService::queryCurrentTime(ULONG* time, ULONG)
{
    *time = clock_.now();
    return 0;
}

ULONG PortService::queryTimerRunning(ULONG* running, ULONG)
{
    std::lock_guard<std::mutex> lock(*lock_);
    *running = clock_.running() ? 1 : 0;
    return 0;
}

// ---- about the service ----------------------------------------------------------

ULONG PortService::queryVersion(ULONG* version)
{
    // build comes from the first backend reporting a nonzero library major version, capped at 15
    // so it fits in four bits. A backend reporting 6 puts 6 at bits 28 to 31 of the result, above
    // the port layer word in the high half.
    ULONG build = 0;
    for (const auto& backend : backends_) {
        if (build == 0) {
            build = std::min(backend->libraryMajorVersion(), 15u);
        }
    }
    *version = kServiceVersion | ((kPortLayerVersion | (build << 12)) << 16);
    return 0;
}

const char* PortService::errorText(ULONG code) const
{
    switch (code) {
    case kMidiErrDuplicateName:
        return "Another MIDI instance already has this name";
    case kMidiErrHardware:
        return "The MIDI port could not be opened";
    case kMidiErrInternal:
        return "The MIDI service failed internally";
    case kMidiErrInvalidInstance:
        return "There is no MIDI instance with this handle";
    case kMidiErrInvalidParameter:
        return "A MIDI service call was given a missing or invalid value";
    case kMidiErrInstanceDisabled:
        return "The MIDI instance is not enabled for sending";
    case kMidiErrInvalidClass:
        return "The MIDI instance class does not allow this";
    case kMidiErrLinkExists:
        return "The MIDI instances are linked already";
    case kMidiErrNoSuchLink:
        return "The MIDI instances are not linked";
    case kMidiErrBadSysEx:
        return "The SysEx message does not begin with F0 and end with F7";
    case kMidiErrNoDefaultHardware:
        return "There is no MIDI port system";
    case kMidiErrBufferTooSmall:
        return "The buffer is too small for one MIDI message";
    case kMidiErrResourceNotAvailable:
        return "The MIDI service has no room for more";
    case kMidiErrCanOnlySend:
        return "The MIDI port can only send messages";
    case kMidiErrCanOnlyReceive:
        return "The MIDI port can only receive messages";
    // An unknown code gets nullptr, not an empty text.
    default:
        return nullptr;
    }
}

} // namespace midiservice
