#include "delivery.hpp"

#include <algorithm>
#include <cstring>

namespace midiservice {

namespace {

// Deliveries nest when a port's write routes its input on the same thread.
// Each level keeps its own list of writes; a level beyond these has a list
// of its own.
constexpr std::size_t kLevels = 4;
thread_local std::array<std::vector<Deliveries::Write>, kLevels> writesOfLevel;
thread_local std::vector<std::unique_ptr<std::vector<Deliveries::Write>>> deeperWrites;
thread_local std::size_t level = 0;

// The ports this thread is writing to at the moment, outermost first.
thread_local std::array<const Instance*, kLevels> portsBeingWritten;
thread_local std::size_t portsBeingWrittenCount = 0;

class WritingTo {
public:
    explicit WritingTo(const Instance& port) { portsBeingWritten[portsBeingWrittenCount++] = &port; }
    ~WritingTo() { --portsBeingWrittenCount; }
    WritingTo(const WritingTo&) = delete;
    WritingTo& operator=(const WritingTo&) = delete;
};

void deliverToApplication(ReaderQueue& queue, const std::shared_ptr<ReaderQueue>& shared, MINSTANCE from,
    const Message& m, ULONG now, Deliveries& deliveries)
{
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
        deliveries.wake(shared);
    }
}

} // namespace

Deliveries::Deliveries()
{
    if (level < kLevels) {
        writes_ = &writesOfLevel[level];
    } else {
        deeperWrites.push_back(std::make_unique<std::vector<Write>>());
        writes_ = deeperWrites.back().get();
    }
    ++level;
}

Deliveries::~Deliveries()
{
    finish();
    --level;
    if (level >= kLevels) {
        deeperWrites.pop_back();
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
    const auto end = portsBeingWritten.begin() + static_cast<std::ptrdiff_t>(portsBeingWrittenCount);
    if (portsBeingWrittenCount == kLevels || std::find(portsBeingWritten.begin(), end, port.get()) != end) {
        return; // a port does not feed itself
    }
    writes_->push_back({ port, message });
}

void Deliveries::finish()
{
    for (std::size_t i = 0; i < writes_->size(); ++i) {
        Instance& port = *(*writes_)[i].port;
        WritingTo writing(port);
        std::lock_guard<std::mutex> lock(port.writeMutex);
        if (port.out) {
            port.out->send((*writes_)[i].message);
        }
    }
    writes_->clear();
    for (std::size_t i = 0; i < wakeCount_; ++i) {
        wakes_[i]->wake();
        wakes_[i].reset();
    }
    wakeCount_ = 0;
}

void route(const Instance& from, const Message& message, ULONG now, Deliveries& deliveries)
{
    for (const Link& link : from.links) {
        Instance& to = *link.target;
        if (to.isApplication()) {
            deliverToApplication(*to.queue, to.queue, from.handle, message, now, deliveries);
        } else if (to.sendOpen) {
            deliveries.write(link.target, message);
        }
    }
}

} // namespace midiservice
