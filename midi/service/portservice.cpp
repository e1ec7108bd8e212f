#include "portservice.hpp"

#include <algorithm>
#include <cstring>

namespace midiservice {

namespace {

constexpr ULONG kServiceVersion = 1 | (0 << 2) | (0 << 6) | (3 << 10) | (0 << 12);
constexpr ULONG kPortLayerVersion = 1 | (0 << 2) | (0 << 6) | (3 << 10);
constexpr ULONG kBothDirections = kMidiEnableSend | kMidiEnableReceive;

} // namespace

// An output of a port system's port that tells the error watcher when the
// port refuses a message, once per run of refusals. Written only with the
// instance's write lock held, which guards `failing_`.
class PortService::ReportingOutput : public OutputPort {
public:
    ReportingOutput(std::unique_ptr<OutputPort> out, PortService& service, MINSTANCE instance)
        : out_(std::move(out))
        , service_(service)
        , instance_(instance)
    {
    }
    bool send(const Message& message) override
    {
        const bool sent = out_->send(message);
        if (!sent && !failing_) {
            service_.tellError(instance_, out_->failureText());
        }
        failing_ = !sent;
        return sent;
    }
    std::string failureText() const override { return out_->failureText(); }
    bool lost() const override { return out_->lost(); }

private:
    std::unique_ptr<OutputPort> out_;
    PortService& service_;
    const MINSTANCE instance_;
    bool failing_ = false;
};

PortService::PortService(std::unique_ptr<PortBackend> ports)
    : clock_(*lock_, [this](const HeldMessage& held, Deliveries& deliveries) { sendHeld(held, deliveries); })
{
    if (ports) {
        backends_.push_back(std::move(ports));
    }
    backends_.push_back(makeLoopbackBackend());
    std::chrono::milliseconds interval(0);
    for (const auto& backend : backends_) {
        const auto wanted = backend->watchInterval();
        if (wanted.count() > 0 && (interval.count() == 0 || wanted < interval)) {
            interval = wanted;
        }
    }
    {
        std::lock_guard<std::mutex> portGuard(portLock_);
        rescan();
    }
    if (interval.count() > 0) {
        watchThread_ = std::thread([this, interval] { watch(interval); });
    }
}

PortService::~PortService()
{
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
        all = table_.takeAll();
        clock_.reset();
        retrievesDone_.wait(lock, [this] { return retrieving_ == 0; });
    }
    for (const std::shared_ptr<Instance>& inst : all) {
        if (!inst->isApplication()) {
            closePort(inst, kBothDirections);
        }
    }
    for (const auto& backend : backends_) {
        backend->settle();
    }
}

// ---- tables ---------------------------------------------------------------

ULONG PortService::setup(MidiSetupRecord* setup, ULONG)
{
    *setup->currentTime = clock_.word();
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

// ---- enabling: ports open and close ---------------------------------------------

ULONG PortService::enableInstance(MINSTANCE instance, ULONG flags)
{
    return enable(instance, flags, true);
}

ULONG PortService::disableInstance(MINSTANCE instance, ULONG flags)
{
    return enable(instance, flags, false);
}

ULONG PortService::enable(MINSTANCE handle, ULONG flags, bool on)
{
    if (flags == 0 || (flags & ~kBothDirections) != 0) {
        return kMidiErrInvalidParameter;
    }
    std::lock_guard<std::mutex> portGuard(portLock_);
    std::shared_ptr<Instance> inst;
    {
        std::lock_guard<std::mutex> lock(*lock_);
        inst = table_.find(handle);
        if (!inst) {
            return kMidiErrInvalidInstance;
        }
        if (inst->isApplication()) {
            if (flags & kMidiEnableSend) {
                inst->canSend = on;
            }
            if (flags & kMidiEnableReceive) {
                inst->queue->canReceive = on;
            }
            return 0;
        }
    }
    if (!on) {
        closePort(inst, flags);
        return 0;
    }
    return openPort(inst, flags);
}

// The open flags and the port change only with portLock_ held, so they are
// read here without the service's lock. An in-process port is opened and
// closed holding that lock, which guards what it keeps; a port of a port
// system without it, its output installed and taken out under its write lock.
ULONG PortService::openPort(const std::shared_ptr<Instance>& inst, ULONG flags)
{
    Port& port = *inst->port;
    const bool inProcess = port.inProcess();
    std::unique_lock<std::mutex> writeLock(inst->writeMutex, std::defer_lock);
    std::unique_lock<std::mutex> lock(*lock_, std::defer_lock);
    if (inProcess) {
        lock.lock();
    }
    std::unique_ptr<OutputPort> out;
    std::unique_ptr<InputPort> in;
    if ((flags & kMidiEnableSend) && !inst->sendOpen && port.hasOutput()) {
        out = port.openOutput();
        if (!out) {
            return kMidiErrHardware;
        }
        if (!inProcess) {
            out = std::make_unique<ReportingOutput>(std::move(out), *this, inst->handle);
        }
    }
    if ((flags & kMidiEnableReceive) && !inst->receiveOpen && port.hasInput()) {
        // The instance outlives its open input: it leaves the table only once closed.
        const Instance* from = inst.get();
        in = port.openInput([this, from](const Message& message) { portInput(*from, message); });
        if (!in) {
            return kMidiErrHardware; // `out`, if just opened, closes again
        }
    }
    if (!inProcess) {
        writeLock.lock();
        lock.lock();
    }
    if (out) {
        inst->out = std::move(out);
        inst->sendOpen = true;
    }
    if (in) {
        inst->in = std::move(in);
        inst->receiveOpen = true;
    }
    inst->lostDirections &= ~flags;
    return 0;
}

void PortService::closePort(const std::shared_ptr<Instance>& inst, ULONG flags)
{
    const bool inProcess = inst->port->inProcess();
    std::unique_ptr<OutputPort> out;
    std::unique_ptr<InputPort> in;
    std::unique_lock<std::mutex> writeLock(inst->writeMutex, std::defer_lock);
    if ((flags & kMidiEnableSend) && !inProcess) {
        writeLock.lock();
    }
    std::unique_lock<std::mutex> lock(*lock_);
    if (flags & kMidiEnableSend) {
        out = std::move(inst->out);
        inst->sendOpen = false;
    }
    if (flags & kMidiEnableReceive) {
        in = std::move(inst->in);
        inst->receiveOpen = false;
    }
    inst->lostDirections &= ~flags;
    if (inProcess) {
        out.reset();
        in.reset();
    }
    lock.unlock();
    writeLock = {};
    // A port system's ports close here, outside the service's lock.
}

void PortService::rescan()
{
    std::vector<std::vector<std::shared_ptr<Port>>> found;
    std::vector<std::string> problems;
    for (const auto& backend : backends_) {
        found.push_back(backend->scan());
        for (std::string& problem : backend->problems()) {
            problems.push_back(std::move(problem));
        }
    }
    {
        std::lock_guard<std::mutex> lock(*lock_);
        table_.relist(found);
    }
    // A problem is told when it first appears; one that stays is not told
    // again at every listing.
    std::lock_guard<std::mutex> guard(errorWatcherLock_);
    for (const std::string& problem : problems) {
        if (std::find(problems_.begin(), problems_.end(), problem) == problems_.end()
            && errorWatcher_ != nullptr) {
            errorWatcher_(0, problem.c_str(), errorWatcherUser_);
        }
    }
    problems_ = std::move(problems);
}

void PortService::tellError(MINSTANCE instance, const std::string& text)
{
    std::lock_guard<std::mutex> guard(errorWatcherLock_);
    if (errorWatcher_ != nullptr) {
        errorWatcher_(
            instance, text.empty() ? "The MIDI port refused the message." : text.c_str(), errorWatcherUser_);
    }
}

ULONG PortService::watchErrors(MidiErrorWatcher watcher, void* user, ULONG)
{
    std::lock_guard<std::mutex> guard(errorWatcherLock_);
    errorWatcher_ = watcher;
    errorWatcherUser_ = user;
    if (errorWatcher_ != nullptr) {
        for (const std::string& problem : problems_) {
            errorWatcher_(0, problem.c_str(), errorWatcherUser_);
        }
    }
    return 0;
}

// ---- lost ports ---------------------------------------------------------------

// The outputs and inputs of instances change only with portLock_ held, which
// this holds throughout; lost() is safe while other threads write.
void PortService::checkPorts()
{
    std::vector<std::pair<MINSTANCE, ULONG>> changes;
    {
        std::lock_guard<std::mutex> portGuard(portLock_);
        std::vector<std::shared_ptr<Instance>> ports;
        {
            std::lock_guard<std::mutex> lock(*lock_);
            ports = table_.ports();
        }
        std::vector<std::shared_ptr<Instance>> lost;
        for (const std::shared_ptr<Instance>& inst : ports) {
            if (inst->port->inProcess()) {
                continue;
            }
            if ((inst->out && inst->out->lost()) || (inst->in && inst->in->lost())) {
                const ULONG open
                    = (inst->sendOpen ? kMidiEnableSend : 0) | (inst->receiveOpen ? kMidiEnableReceive : 0);
                closePort(inst, open);
                std::lock_guard<std::mutex> lock(*lock_);
                inst->lostDirections = open;
                changes.emplace_back(inst->handle, 0);
            }
            if (inst->lostDirections != 0) {
                lost.push_back(inst);
            }
        }
        if (!lost.empty()) {
            rescan();
            for (const std::shared_ptr<Instance>& inst : lost) {
                // A lost instance stays listed while lost; `listed` and its
                // port change only in rescan, under portLock_.
                if (inst->listed && openPort(inst, inst->lostDirections) == 0) {
                    changes.emplace_back(inst->handle, 1);
                }
            }
        }
    }
    tell(changes);
}

void PortService::tell(const std::vector<std::pair<MINSTANCE, ULONG>>& changes)
{
    if (changes.empty()) {
        return;
    }
    std::lock_guard<std::mutex> guard(watcherLock_);
    if (watcher_ != nullptr) {
        for (const auto& [handle, present] : changes) {
            watcher_(handle, present, watcherUser_);
        }
    }
}

ULONG PortService::watchPorts(MidiPortWatcher watcher, void* user, ULONG)
{
    std::lock_guard<std::mutex> guard(watcherLock_);
    watcher_ = watcher;
    watcherUser_ = user;
    return 0;
}

void PortService::watch(std::chrono::milliseconds interval)
{
    std::unique_lock<std::mutex> lock(watchLock_);
    while (!watchWake_.wait_for(lock, interval, [this] { return watchEnding_; })) {
        lock.unlock();
        checkPorts();
        lock.lock();
    }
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

// ---- sending --------------------------------------------------------------------

ULONG PortService::checkSource(MINSTANCE source, const Instance*& inst) const
{
    inst = table_.lookup(source);
    if (inst == nullptr) {
        return kMidiErrInvalidInstance;
    }
    if (!inst->isApplication()) {
        return kMidiErrInvalidClass;
    }
    return inst->canSend ? 0 : kMidiErrInstanceDisabled;
}

ULONG PortService::sendMessages(MidiMessageRecord* records, ULONG count, ULONG)
{
    Deliveries deliveries; // declared first: done after the lock is released
    std::lock_guard<std::mutex> lock(*lock_);
    RoutingPass pass(this, deliveries);
    const Instance* sources[kMidiMaxMessagesPerSend];
    ULONG held = 0;
    for (ULONG i = 0; i < count; ++i) {
        if (ULONG code = checkSource(records[i].source, sources[i])) {
            return code;
        }
        held += records[i].time != 0 ? 1 : 0;
    }
    if (!clock_.hasRoomFor(held)) {
        return kMidiErrResourceNotAvailable;
    }
    for (ULONG i = 0; i < count; ++i) {
        const MidiMessageRecord& r = records[i];
        if (r.time != 0) {
            clock_.hold(r.time, r.source, &r.status);
        } else {
            Message m;
            std::memcpy(m.record, &r.status, 4);
            route(*sources[i], m, clock_.now(), deliveries);
        }
    }
    return 0;
}

ULONG PortService::sendSysexMessage(SysExRecord* record, ULONG length, ULONG)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(record) + kMidiSysExHeadSize;
    const std::size_t available = length - kMidiSysExHeadSize;
    if (bytes[0] != 0xF0) {
        return kMidiErrBadSysEx;
    }
    const auto* end = static_cast<const std::uint8_t*>(std::memchr(bytes, 0xF7, available));
    if (end == nullptr) {
        return kMidiErrBadSysEx;
    }
    const std::size_t used = static_cast<std::size_t>(end - bytes) + 1;
    Deliveries deliveries;
    std::lock_guard<std::mutex> lock(*lock_);
    RoutingPass pass(this, deliveries);
    const Instance* source = nullptr;
    if (ULONG code = checkSource(record->source, source)) {
        return code;
    }
    if (record->time != 0) {
        if (!clock_.hasRoomFor(1)) {
            return kMidiErrResourceNotAvailable;
        }
        clock_.hold(record->time, record->source, bytes, used);
        return 0;
    }
    Message m;
    m.sysex = bytes;
    m.sysexLength = used;
    route(*source, m, clock_.now(), deliveries);
    return 0;
}

void PortService::sendHeld(const HeldMessage& held, Deliveries& deliveries)
{
    RoutingPass pass(this, deliveries);
    const Instance* source = table_.lookup(held.source);
    if (source == nullptr) {
        return; // deleted while its message waited
    }
    Message m;
    std::memcpy(m.record, held.record, 4);
    if (!held.sysex.empty()) {
        m.sysex = held.sysex.data();
        m.sysexLength = held.sysex.size();
    }
    route(*source, m, clock_.now(), deliveries);
}

// Input from a port's own thread, or from an output written at once while
// this thread routes (the lock then held already).
void PortService::portInput(const Instance& port, const Message& message)
{
    if (Deliveries* open = RoutingPass::openFor(this)) {
        if (port.receiveOpen) {
            route(port, message, clock_.now(), *open);
        }
        return;
    }
    Deliveries deliveries;
    std::lock_guard<std::mutex> lock(*lock_);
    RoutingPass pass(this, deliveries);
    if (port.receiveOpen) {
        route(port, message, clock_.now(), deliveries);
    }
}

// ---- receiving ------------------------------------------------------------------

ULONG PortService::retrieveMessages(MINSTANCE instance, MidiMessageRecord* buffer, ULONG* size, ULONG)
{
    std::unique_lock<std::mutex> lock(*lock_);
    const Instance* inst = table_.lookup(instance);
    if (inst == nullptr) {
        return kMidiErrInvalidInstance;
    }
    if (!inst->isApplication()) {
        return kMidiErrInvalidClass;
    }
    const std::shared_ptr<ReaderQueue> queue = inst->queue;
    ++retrieving_;
    const ULONG code = queue->retrieve(lock, buffer, size);
    if (--retrieving_ == 0) {
        retrievesDone_.notify_all();
    }
    return code;
}

ULONG PortService::flushInstance(MINSTANCE instance, ULONG)
{
    std::lock_guard<std::mutex> lock(*lock_);
    const Instance* inst = table_.lookup(instance);
    if (inst == nullptr) {
        return kMidiErrInvalidInstance;
    }
    if (inst->queue) {
        inst->queue->flush();
    }
    return 0;
}

// ---- about the service ----------------------------------------------------------

ULONG PortService::queryVersion(ULONG* version)
{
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
    default:
        return nullptr;
    }
}

} // namespace midiservice
