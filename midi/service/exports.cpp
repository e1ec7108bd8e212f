// The MIDI service's functions: each checks its pointers, counts and lengths
// and passes the call on to the process's service object.
#include "midiservice.hpp"
#include "portservice.hpp"
#include "service.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace midiservice {

namespace {

// The services that exist, oldest first; the last is the process's.
std::mutex stackLock;
// The services registered so far, in the order they were constructed; read and changed only under
// stackLock.
std::vector<Service*> stack;
// Mirrors the last element of stack so that current() can read it without taking stackLock; the
// release stores pair with the acquire load in current().
std::atomic<Service*> top { nullptr };

} // namespace

// Each new service is pushed last, so from then on every exported function is passed to it.
Service::Service()
{
    std::lock_guard<std::mutex> guard(stackLock);
    stack.push_back(this);
    top.store(this, std::memory_order_release);
}

Service::~Service()
{
    // Withdrawing on destruction hands the calls back to the service constructed before this one,
    // or to the standard service once none is left.
    withdraw();
}

void Service::withdraw()
{
    // Calling this again after the service was withdrawn removes nothing, and top is set from
    // stack again.
    std::lock_guard<std::mutex> guard(stackLock);
    // Removes every entry equal to this, not only the last, so the order of the others stays as it
    // was.
    stack.erase(std::remove(stack.begin(), stack.end(), this), stack.end());
    top.store(stack.empty() ? nullptr : stack.back(), std::memory_order_release);
}

Service& Service::current()
{
    // A registered service always wins; the standard one is used only while the stack is empty.
    if (Service* service = top.load(std::memory_order_acquire)) {
        return *service;
    }
    // Never destroyed: threads that end after main returns may still call it.
    static Service* standard = new PortService(makeRtMidiBackend());
    return *standard;
}

} // namespace midiservice

using midiservice::Service;

const char* midiServiceErrorText(ULONG code)
{
    return Service::current().errorText(code);
}

ULONG MIDISetup(MidiSetupRecord* setup, ULONG flags)
{
    // Rejects a missing record, a record without a current-time pointer, or one whose length field
    // matches neither of the two accepted sizes.
    if (setup == nullptr || setup->currentTime == nullptr
        || (setup->length != sizeof(MidiSetupRecord) && setup->length != 28)) {
        return kMidiErrInvalidParameter;
    }
    return Service::current().setup(setup, flags);
}

ULONG MIDIQueryNumClasses(ULONG* count, ULONG flags)
{
    if (count == nullptr) {
        return kMidiErrInvalidParameter;
    }
    return Service::current().queryNumClasses(count, flags);
}

ULONG MIDIQueryNumInstances(ULONG* count, ULONG flags)
{
    if (count == nullptr) {
        return kMidiErrInvalidParameter;
    }
    return Service::current().queryNumInstances(count, flags);
}

ULONG MIDIQueryClassList(ULONG count, MidiClassRecord* rows, ULONG flags)
{
    // A null array is accepted only together with a count of zero, so a caller may ask for
    // nothing; the same holds for the other list queries below.
    if (rows == nullptr && count != 0) {
        return kMidiErrInvalidParameter;
    }
    return Service::current().queryClassList(count, rows, flags);
}

ULONG MIDIQueryInstanceList(ULONG count, MidiInstanceRecord* rows, ULONG flags)
{
    if (rows == nullptr && count != 0) {
        return kMidiErrInvalidParameter;
    }
    return Service::current().queryInstanceList(count, rows, flags);
}

ULONG MIDIQueryInstanceName(MINSTANCE instance, char* name, ULONG flags)
{
    if (name == nullptr) {
        return kMidiErrInvalidParameter;
    }
    return Service::current().queryInstanceName(instance, name, flags);
}

ULONG MIDICreateInstance(ULONG classNumber, MINSTANCE* instance, const char* name, ULONG flags)
{
    // Both pointers are needed: the new handle is written through instance, and the name is read
    // from name.
    if (instance == nullptr || name == nullptr) {
        return kMidiErrInvalidParameter;
    }
    return Service::current().createInstance(classNumber, instance, name, flags);
}

ULONG MIDIDeleteInstance(MINSTANCE instance, ULONG flags)
{
    // Handles are not checked here; an unknown instance is left for the service to report.
    return Service::current().deleteInstance(instance, flags);
}

ULONG MIDIEnableInstance(MINSTANCE instance, ULONG flags)
{
    return Service::current().enableInstance(instance, flags);
}

ULONG MIDIDisableInstance(MINSTANCE instance, ULONG flags)
{
    return Service::current().disableInstance(instance, flags);
}

ULONG MIDIAddLink(MINSTANCE source, MINSTANCE target, ULONG linkWord, ULONG flags)
{
    return Service::current().addLink(source, target, linkWord, flags);
}

ULONG MIDIRemoveLink(MINSTANCE source, MINSTANCE target, ULONG linkWord, ULONG flags)
{
    return Service::current().removeLink(source, target, linkWord, flags);
}

ULONG MIDIQueryInstanceLinks(MINSTANCE instance, PMIDILINKINFO info, ULONG count, ULONG flags)
{
    if (info == nullptr && count != 0) {
        return kMidiErrInvalidParameter;
    }
    return Service::current().queryInstanceLinks(instance, info, count, flags);
}

ULONG MIDITimer(ULONG action, ULONG flags)
{
    return Service::current().timer(action, flags);
}

ULONG MIDISendMessages(MidiMessageRecord* records, ULONG count, ULONG flags)
{
    // The count is bounded before the array is looked at, so a count above kMidiMaxMessagesPerSend
    // fails even with valid records.
    if (count > kMidiMaxMessagesPerSend || (records == nullptr && count != 0)) {
        return kMidiErrInvalidParameter;
    }
    return Service::current().sendMessages(records, count, flags);
}

ULONG MIDISendSysexMessage(SysExRecord* record, ULONG length, ULONG flags)
{
    // The length must be larger than the SysEx header, so at least one byte follows it, and at
    // most kMidiMaxSysExLength.
    if (record == nullptr || length <= kMidiSysExHeadSize || length > kMidiMaxSysExLength) {
        return kMidiErrInvalidParameter;
    }
    return Service::current().sendSysexMessage(record, length, flags);
}

ULONG MIDIRetrieveMessages(MINSTANCE instance, void* buffer, ULONG* size, ULONG flags)
{
    if (buffer == nullptr || size == nullptr) {
        return kMidiErrInvalidParameter;
    }
    // size carries the room in bytes; with less room than one record the call fails with
    // kMidiErrBufferTooSmall before the service is reached, for example a size of 0.
    if (*size < sizeof(MidiMessageRecord)) {
        return kMidiErrBufferTooSmall;
    }
    return Service::current().retrieveMessages(
        instance, static_cast<MidiMessageRecord*>(buffer), size, flags);
}

ULONG MIDIQueryVersion(ULONG* version)
{
    if (version == nullptr) {
        return kMidiErrInvalidParameter;
    }
    return Service::current().queryVersion(version);
}

ULONG MIDIQueryCurrentTime(ULONG* time, ULONG flags)
{
    if (time == nullptr) {
        return kMidiErrInvalidParameter;
    }
    return Service::current().queryCurrentTime(time, flags);
}

ULONG MIDIQueryTimerRunning(ULONG* running, ULONG flags)
{
    if (running == nullptr) {
        return kMidiErrInvalidParameter;
    }
    return Service::current().queryTimerRunning(running, flags);
}

ULONG MIDIFlushInstance(MINSTANCE instance, ULONG flags)
{
    return Service::current().flushInstance(instance, flags);
}

ULONG MIDIWatchPorts(MidiPortWatcher watcher, void* user, ULONG flags)
{
    return Service::current().watchPorts(watcher, user, flags);
}

ULONG MIDIWatchErrors(MidiErrorWatcher watcher, void* user, ULONG flags)
{
    return Service::current().watchErrors(watcher, user, flags);
}
