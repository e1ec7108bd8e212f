// Delivery of a message along the links of an instance.
//
// Under the service's lock, route() puts what reaches application instances
// on their queues and collects what is to be written to ports and which
// waiting retrieves to wake. Deliveries::finish then does both once the lock
// is released: a slow port system holds up no other caller, its own threads,
// which deliver input under the lock, never wait on a writer that waits on
// them, and a woken retrieve does not at once block on the lock.
//
// The output of an in-process port (Port::inProcess, the loopback) is
// written during route() instead; what it hands straight back to its input
// is routed in the same pass (RoutingPass), under the same lock. A port is
// never written again from within its own write, so a port linked to itself
// passes a message on once.
#pragma once

#include "instances.hpp"

#include <array>
#include <memory>
#include <vector>

namespace midiservice {

class Deliveries {
public:
    Deliveries() = default;
    Deliveries(const Deliveries&) = delete;
    Deliveries& operator=(const Deliveries&) = delete;
    ~Deliveries()
    {
        if (writes_ != nullptr || wakeCount_ != 0) {
            finishAndGiveBack();
        }
    }

    void wake(const std::shared_ptr<ReaderQueue>& queue);
    // A SysEx message's bytes must live until finish().
    void write(const std::shared_ptr<Instance>& port, const Message& message);
    // Writes to the ports and wakes the readers; the lock must be free.
    void finish();
    bool any() const { return wakeCount_ != 0 || (writes_ != nullptr && !writes_->empty()); }

    struct Write {
        std::shared_ptr<Instance> port;
        Message message;
    };

private:
    void finishAndGiveBack();

    std::array<std::shared_ptr<ReaderQueue>, 8> wakes_;
    std::size_t wakeCount_ = 0;
    std::vector<Write>* writes_ = nullptr; // taken with the first write to defer
};

// Carries a message from `from` to every instance linked from it: onto the
// queues of application instances that receive (stamped with `now`), and to
// the open outputs of ports. The caller holds the service's lock and has a
// RoutingPass open.
void route(const Instance& from, const Message& message, ULONG now, Deliveries& deliveries);

// While it exists, this thread routes for `service` holding the service's
// lock, collecting into `deliveries`.
class RoutingPass {
public:
    RoutingPass(const void* service, Deliveries& deliveries);
    ~RoutingPass();
    RoutingPass(const RoutingPass&) = delete;
    RoutingPass& operator=(const RoutingPass&) = delete;

    // The deliveries of the pass this thread has open for `service`, or null.
    static Deliveries* openFor(const void* service);

private:
    const void* service_;
    Deliveries* deliveries_;
    RoutingPass* outer_;
};

} // namespace midiservice
