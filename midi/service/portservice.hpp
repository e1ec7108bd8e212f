// The MIDI service over ports: application instances, links, the clock with
// its held messages and reader queues (midiservice.hpp says what each call
// does), over the ports of the backend it is given and the loopback.
//
// Locks: one lock guards the instances, the links, the clock and the queues.
// Opening and closing ports is serialised by a second lock and done without
// the first, because closing a port waits for the port system's thread, which
// may be delivering input and so waiting for the first. A port's write lock
// (Instance::writeMutex) guards its output while it is written after the
// first lock is released; it may be taken while holding the second, never
// while holding the first: order second, write lock, first. An output is
// replaced only with both the write lock and the first held, so an output
// that writes at once is written under the first alone. The watcher of
// MIDIWatchPorts runs under a lock of its own, with none of the others held.
#pragma once

#include "clock.hpp"
#include "instances.hpp"
#include "ports.hpp"
#include "service.hpp"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace midiservice {

class PortService : public Service {
public:
    // The backend's ports are listed first, then the loopback's; with no
    // backend, the loopback only.
    explicit PortService(std::unique_ptr<PortBackend> ports);
    // Deletes every instance (waiting retrieves return kMidiErrInvalidInstance),
    // closes every port and ends the clock and watch threads.
    ~PortService() override;

    // One look at the ports: an open port whose output or input is lost is
    // closed and marked lost; when any is lost, the ports are listed anew
    // and each lost one that is listed again opens its directions again.
    // The watcher hears of both. The watch thread calls it every
    // watchInterval of the backends (when that is not zero); tests call it.
    void checkPorts();

    // The steady-clock moment at which MIDI time 0 of the running timer lies.
    std::chrono::steady_clock::time_point timerOrigin()
    {
        std::lock_guard<std::mutex> guard(*lock_);
        return clock_.origin();
    }

    ULONG setup(MidiSetupRecord* setup, ULONG flags) override;
    ULONG queryNumClasses(ULONG* count, ULONG flags) override;
    ULONG queryNumInstances(ULONG* count, ULONG flags) override;
    ULONG queryClassList(ULONG count, MidiClassRecord* rows, ULONG flags) override;
    ULONG queryInstanceList(ULONG count, MidiInstanceRecord* rows, ULONG flags) override;
    ULONG queryInstanceName(MINSTANCE instance, char* name, ULONG flags) override;
    ULONG createInstance(ULONG classNumber, MINSTANCE* instance, const char* name, ULONG flags) override;
    ULONG deleteInstance(MINSTANCE instance, ULONG flags) override;
    ULONG enableInstance(MINSTANCE instance, ULONG flags) override;
    ULONG disableInstance(MINSTANCE instance, ULONG flags) override;
    ULONG addLink(MINSTANCE source, MINSTANCE target, ULONG linkWord, ULONG flags) override;
    ULONG removeLink(MINSTANCE source, MINSTANCE target, ULONG linkWord, ULONG flags) override;
    ULONG queryInstanceLinks(MINSTANCE instance, PMIDILINKINFO info, ULONG count, ULONG flags) override;
    ULONG timer(ULONG action, ULONG flags) override;
    ULONG sendMessages(MidiMessageRecord* records, ULONG count, ULONG flags) override;
    ULONG sendSysexMessage(SysExRecord* record, ULONG length, ULONG flags) override;
    ULONG retrieveMessages(MINSTANCE instance, MidiMessageRecord* buffer, ULONG* size, ULONG flags) override;
    ULONG queryVersion(ULONG* version) override;
    ULONG queryCurrentTime(ULONG* time, ULONG flags) override;
    ULONG queryTimerRunning(ULONG* running, ULONG flags) override;
    ULONG flushInstance(MINSTANCE instance, ULONG flags) override;
    ULONG watchPorts(MidiPortWatcher watcher, void* user, ULONG flags) override;
    ULONG watchErrors(MidiErrorWatcher watcher, void* user, ULONG flags) override;
    const char* errorText(ULONG code) const override;

private:
    static constexpr ULONG kBothDirections = kMidiEnableSend | kMidiEnableReceive;

    ULONG enable(MINSTANCE handle, ULONG flags, bool on);
    // Both with portLock_ held.
    ULONG openPort(const std::shared_ptr<Instance>& inst, ULONG flags);
    void closePort(const std::shared_ptr<Instance>& inst, ULONG flags);
    void rescan(); // portLock_ held
    void portInput(const Instance& port, const Message& message);
    void sendHeld(const HeldMessage& held, Deliveries& deliveries);
    // 0 when `source` is an application instance allowed to send (then
    // `inst` is it), else the failure code.
    ULONG checkSource(MINSTANCE source, const Instance*& inst) const;

    std::vector<std::unique_ptr<PortBackend>> backends_; // destroyed after the ports they made
    std::shared_ptr<std::mutex> lock_ = std::make_shared<std::mutex>();
    std::mutex portLock_;
    InstanceTable table_;
    MidiClock clock_;
    int retrieving_ = 0; // calls inside retrieveMessages
    std::condition_variable retrievesDone_;

    // The watcher of MIDIWatchPorts, called with watcherLock_ held.
    void tell(const std::vector<std::pair<MINSTANCE, ULONG>>& changes);
    std::mutex watcherLock_;
    MidiPortWatcher watcher_ = nullptr;
    void* watcherUser_ = nullptr;

    // The watcher of MIDIWatchErrors, called with errorWatcherLock_ held
    // (taken after a port's write lock, never before it), and the port
    // systems the latest listing could not use.
    class ReportingOutput;
    void tellError(MINSTANCE instance, const std::string& text);
    std::mutex errorWatcherLock_;
    MidiErrorWatcher errorWatcher_ = nullptr;
    void* errorWatcherUser_ = nullptr;
    std::vector<std::string> problems_; // guarded by errorWatcherLock_

    // The watch thread: checkPorts every interval until the service ends.
    void watch(std::chrono::milliseconds interval);
    std::mutex watchLock_;
    std::condition_variable watchWake_;
    bool watchEnding_ = false;
    std::thread watchThread_;
};

} // namespace midiservice
