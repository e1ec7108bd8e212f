// The MIDI service over ports: messages sent by application instances, held
// by the clock, arriving from ports, and retrieved by readers.
#include "portservice.hpp"

#include <cstring>

namespace midiservice {

// ---- sending --------------------------------------------------------------------

ULONG PortService::checkSource(MINSTANCE source, const Instance*& inst) const
{
    // The order of checks decides which error a caller sees. An unknown handle gives
    // kMidiErrInvalidInstance before a non-application instance gives kMidiErrInvalidClass. Only
    // an application instance with sending disabled gives kMidiErrInstanceDisabled.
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
    // The pass marks this service's deliveries as open, so an input written on this thread while
    // routing joins them instead of taking the lock again.
    RoutingPass pass(this, deliveries);
    const Instance* sources[kMidiMaxMessagesPerSend];
    ULONG held = 0;
    // Every record is checked and the timed ones counted before anything is sent or held, so a bad
    // source or a full clock rejects the whole batch. For example, times 0, 50 and 80 give held =
    // 2, and hasRoomFor(2) must hold.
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
        // A nonzero time holds the message on the clock until then, while time 0 routes it now;
        // only the four bytes from `status` on form the message.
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
    // `length` counts the fixed head too, so `available` is the byte span after it.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(record) + kMidiSysExHeadSize;
    const std::size_t available = length - kMidiSysExHeadSize;
    if (bytes[0] != 0xF0) {
        return kMidiErrBadSysEx;
    }
    // The message ends at the first 0xF7 and `used` includes it, so later bytes are ignored: F0 43
    // 10 F7 00 gives used = 4.
    const auto* end = static_cast<const std::uint8_t*>(std::memchr(bytes, 0xF7, available));
    if (end == nullptr) {
        return kMidiErrBadSysEx;
    }
    const std::size_t used = static_cast<std::size_t>(end - bytes) + 1;
    Deliveries deliveries;
    // The byte checks above run without the lock; the source check needs it because it reads the
    // instance table.
    std::lock_guard<std::mutex> lock(*lock_);
    RoutingPass pass(this, deliveries);
    const Instance* source = nullptr;
    if (ULONG code = checkSource(record->source, source)) {
        return code;
    }
    if (record->time != 0) {
        // A timed SysEx holds its `used` bytes on the clock as one message.
        if (!clock_.hasRoomFor(1)) {
            return kMidiErrResourceNotAvailable;
        }
        clock_.hold(record->time, record->source, bytes, used);
        return 0;
    }
    Message m;
    // The routed message points into the caller's record.
    m.sysex = bytes;
    m.sysexLength = used;
    route(*source, m, clock_.now(), deliveries);
    return 0;
}

void PortService::sendHeld(const HeldMessage& held, Deliveries& deliveries)
{
    // The caller supplies the deliveries, and the pass lets inputs written during this routing
    // join them.
    RoutingPass pass(this, deliveries);
    const Instance* source = table_.lookup(held.source);
    if (source == nullptr) {
        return; // deleted while its message waited
    }
    Message m;
    std::memcpy(m.record, held.record, 4);
    // A held SysEx carries its bytes in `held.sysex`; a short message leaves it empty and uses
    // only the four record bytes.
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
    // Inside a routing pass of this service the lock is already held, and locking the
    // non-recursive std::mutex again from the same thread is undefined, so the message joins the
    // open deliveries.
    if (Deliveries* open = RoutingPass::openFor(this)) {
        // Input from a port whose receiving is closed is dropped on both paths.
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
    // A unique_lock, not a lock_guard, so it can be handed to the queue's retrieve.
    std::unique_lock<std::mutex> lock(*lock_);
    const Instance* inst = table_.lookup(instance);
    if (inst == nullptr) {
        return kMidiErrInvalidInstance;
    }
    if (!inst->isApplication()) {
        return kMidiErrInvalidClass;
    }
    // The shared_ptr copy keeps the queue alive for the whole retrieve, whatever happens to the
    // instance's own pointer.
    const std::shared_ptr<ReaderQueue> queue = inst->queue;
    // `retrieving_` counts retrieves in progress, and when the last one ends, `retrievesDone_`
    // wakes those waiting for none to remain.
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
    // An instance without a queue has nothing to flush, and the call still returns 0.
    if (inst->queue) {
        inst->queue->flush();
    }
    return 0;
}

} // namespace midiservice
