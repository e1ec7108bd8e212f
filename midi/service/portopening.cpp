// The MIDI service over ports: enabling instances opens and closes their
// ports; listing the ports anew; the errors the ports and port systems tell.
#include "portservice.hpp"

#include <algorithm>

namespace midiservice {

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

} // namespace midiservice
