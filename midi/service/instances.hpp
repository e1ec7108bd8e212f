// Instances and the links between them.
//
// An instance is either an application instance (it has a reader queue and
// may send) or a port of a backend (its directions open and close with
// enabling). Handles count up from kFirstHandle and are never reused.
#pragma once

#include "midiservice.hpp"
#include "ports.hpp"
#include "readers.hpp"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace midiservice {

struct Instance;

struct Link {
    std::shared_ptr<Instance> target;
    ULONG word = 0;
    int count = 0; // a link made twice must be removed twice
};

struct Instance {
    MINSTANCE handle = 0;
    std::string name; // 32 characters, blank-padded
    std::vector<Link> links; // instances linked from this one

    // An application instance: whether it may send, and what reached it.
    bool canSend = true;
    std::shared_ptr<ReaderQueue> queue; // null for a port

    // A port: the backend's port, which backend listed it, the open directions.
    std::shared_ptr<Port> port; // null for an application instance
    std::size_t backend = 0;
    bool sendOpen = false; // direction towards the port
    bool receiveOpen = false; // direction from the port
    // The directions (kMidiEnableSend, kMidiEnableReceive) that were open
    // when the port was lost; they open again once the port is listed again.
    ULONG lostDirections = 0;
    bool listed = true; // in the backend's latest scan
    std::mutex writeMutex; // guards `out` while a port system's port is written without the service's lock
    std::unique_ptr<OutputPort> out;
    std::unique_ptr<InputPort> in;

    bool isApplication() const { return port == nullptr; }
    // Open, or lost while open: either way the instance keeps its place.
    bool isOpen() const { return sendOpen || receiveOpen || lostDirections != 0; }
    ULONG classNumber() const { return isApplication() ? kMidiApplicationClass : kMidiHardwareClass; }
    // The port's directions as the instance list gives them; 0 for an application instance.
    ULONG attributes() const
    {
        if (isApplication()) {
            return 0;
        }
        return (port->hasOutput() ? kMidiAttrToPort : 0) | (port->hasInput() ? kMidiAttrFromPort : 0);
    }
};

// Blank-pads a name to 32 characters, reading at most 32 of it.
std::string paddedName(const char* name);

// Every member: the caller holds the service's lock.
class InstanceTable {
public:
    static constexpr MINSTANCE kFirstHandle = 0x101;
    static constexpr std::size_t kMaxApplicationInstances = 1024;

    std::shared_ptr<Instance> find(MINSTANCE handle) const;
    // The same without taking a share of it, for the paths every message takes.
    Instance* lookup(MINSTANCE handle) const;
    // A new application instance whose reader queue is guarded by `lock`.
    ULONG createApplication(const char* name, const std::shared_ptr<std::mutex>& lock, MINSTANCE* handle);
    // Deletes an application instance: its links go, its waiting retrieves return.
    ULONG removeApplication(MINSTANCE handle);

    ULONG addLink(MINSTANCE source, MINSTANCE target, ULONG word);
    ULONG removeLink(MINSTANCE source, MINSTANCE target);
    ULONG queryLinks(MINSTANCE handle, MidiLinkInfo* info, ULONG count) const;

    void fillClasses(ULONG count, MidiClassRecord* rows) const;
    ULONG portCount() const { return static_cast<ULONG>(ports_.size()); }
    const std::vector<std::shared_ptr<Instance>>& ports() const { return ports_; }
    void fillInstances(ULONG count, MidiInstanceRecord* rows) const;
    ULONG instanceName(MINSTANCE handle, char* name) const;

    // Lists the ports anew, each backend's in its order, the backends in
    // theirs. A port still there keeps its instance and handle (and takes the
    // backend's new description while none of its directions is open); one
    // that went away leaves the list unless it is open or lost while open,
    // and then stays after its backend's ports, marked not listed. A port
    // whose name is listed already is left out.
    void relist(const std::vector<std::vector<std::shared_ptr<Port>>>& found);

    // Every instance, each application instance's queue closed and every
    // link cut; the table is empty afterwards.
    std::vector<std::shared_ptr<Instance>> takeAll();

private:
    std::shared_ptr<Instance> newInstance(std::string name);
    // Removes every link from and to the instance.
    void unlinkEverywhere(Instance& inst);

    std::map<MINSTANCE, std::shared_ptr<Instance>> instances_;
    std::vector<std::shared_ptr<Instance>> ports_; // in list order
    MINSTANCE nextHandle_ = kFirstHandle;
};

} // namespace midiservice
