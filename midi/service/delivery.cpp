#include "delivery.hpp"

#include <algorithm>
#include <cstring>
#include <deque>

namespace midiservice {

namespace {

// Lists of writes kept from call to call on each thread, so that steady
// sending allocates nothing. Deliveries that defer writes take one for their
// life, the last taken first given back (they nest only when a port written
// later calls into the service on the same thread).
thread_local std::deque<std::vector<Deliveries::Write>> writeLists;
thread_local std::size_t writeListsTaken = 0;

// The ports this thread is writing to at the moment, outermost first. Writes
// nested deeper than this are dropped.
constexpr std::size_t kLevels = 4;
thread_local std::array<const Instance*, kLevels> portsBeingWritten;
thread_local std::size_t portsBeingWrittenCount = 0;

// Whether a port may be written from here: not beyond the nesting bound, and
// not from within its own write.
bool mayWrite(const Instance& port)
{
    const auto end = portsBeingWritten.begin() + static_cast<std::ptrdiff_t>(portsBeingWrittenCount);
    return portsBeingWrittenCount < kLevels && std::find(portsBeingWritten.begin(), end, &port) == end;
}

thread_local RoutingPass* openPass = nullptr;

class WritingTo {
public:
    explicit WritingTo(const Instance& port) { portsBeingWritten[portsBeingWrittenCount++] = &port; }
    ~WritingTo() { --portsBeingWrittenCount; }
    WritingTo(const WritingTo&) = delete;
    WritingTo& operator=(const WritingTo&) = delete;
};

void deliverToApplication(const std::shared_ptr<ReaderQueue>& target, MINSTANCE from, const Message& m,
    ULONG now, Deliveries& deliveries)
{
    ReaderQueue& queue = *target;
    if (!queue.canReceive) {
        return;
    }
    MidiMessageRecord r {};
    r.source = from;
    r.time = now;
    if (m.sysex == nullptr) {
        std::memcpy(&r.status, m.record, 4);
        queue.push(r);
    } else {
        for (std::size_t i = 0; i < m.sysexLength; i += 4) {
            std::uint8_t four[4] = { 0, 0, 0, 0 };
            std::memcpy(four, m.sysex + i, std::min<std::size_t>(4, m.sysexLength - i));
            std::memcpy(&r.status, four, 4);
            queue.push(r);
        }
    }
    if (queue.hasWaiters()) {
        deliveries.wake(target);
    }
}

} // namespace

void Deliveries::finishAndGiveBack()
{
    finish();
    if (writes_ != nullptr) {
        --writeListsTaken;
        writes_ = nullptr;
    }
}

void Deliveries::wake(const std::shared_ptr<ReaderQueue>& queue)
{
    for (std::size_t i = 0; i < wakeCount_; ++i) {
        if (wakes_[i] == queue) {
            return;
        }
    }
    if (wakeCount_ < wakes_.size()) {
        wakes_[wakeCount_++] = queue;
    } else {
        queue->wake(); // still under the lock: correct, only slower
    }
}

void Deliveries::write(const std::shared_ptr<Instance>& port, const Message& message)
{
    if (!mayWrite(*port)) {
        return; // a port does not feed itself
    }
    // The port and its output change only while the service's lock is held,
    // which the caller holds.
    if (port->port->inProcess()) {
        WritingTo writing(*port);
        port->out->send(message);
        return;
    }
    if (writes_ == nullptr) {
        if (writeListsTaken == writeLists.size()) {
            writeLists.emplace_back();
        }
        writes_ = &writeLists[writeListsTaken++];
    }
    writes_->push_back({ port, message });
}

void Deliveries::finish()
{
    if (writes_ != nullptr) {
        for (std::size_t i = 0; i < writes_->size(); ++i) {
            Instance& port = *(*writes_)[i].port;
            if (!mayWrite(port)) {
                continue;
            }
            WritingTo writing(port);
            std::lock_guard<std::mutex> lock(port.writeMutex);
            if (port.out) {
                port.out->send((*writes_)[i].message);
            }
        }
        writes_->clear();
    }
    for (std::size_t i = 0; i < wakeCount_; ++i) {
        wakes_[i]->wake();
        wakes_[i].reset();
    }
    wakeCount_ = 0;
}

RoutingPass::RoutingPass(const void* service, Deliveries& deliveries)
    : service_(service)
    , deliveries_(&deliveries)
    , outer_(openPass)
{
    openPass = this;
}

RoutingPass::~RoutingPass()
{
    openPass = outer_;
}

Deliveries* RoutingPass::openFor(const void* service)
{
    for (RoutingPass* pass = openPass; pass != nullptr; pass = pass->outer_) {
        if (pass->service_ == service) {
            return pass->deliveries_;
        }
    }
    return nullptr;
}

void route(const Instance& from, const Message& message, ULONG now, Deliveries& deliveries)
{
    for (const Link& link : from.links) {
        Instance& to = *link.target;
        if (to.isApplication()) {
            deliverToApplication(to.queue, from.handle, message, now, deliveries);
        } else if (to.sendOpen) {
            deliveries.write(link.target, message);
        }
    }
}

} // namespace midiservice
