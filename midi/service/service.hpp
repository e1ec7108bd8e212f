// The object behind the MIDI service's functions.
//
// Each MIDI* function of midiservice.hpp checks its pointers, counts and
// lengths and passes the call on to the process's service: the one made
// last of those that still exist. A program that makes none gets, on its
// first call, the service over the machine's ports (PortService with the
// RtMidi backend), which lasts as long as the process. A program or test that
// wants another service makes it; while it exists it is the process's
// service, and when it goes the one before it is again. A service must
// outlive every call made to it.
//
// The members take the arguments of the functions of the same name, already
// checked as midiservice.hpp says; they return the service's code.
#pragma once

#include "midiservice.hpp"

namespace midiservice {

class Service {
public:
    Service();
    virtual ~Service();
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    // The process's service.
    static Service& current();

    virtual ULONG setup(MidiSetupRecord* setup, ULONG flags) = 0;
    virtual ULONG queryNumClasses(ULONG* count, ULONG flags) = 0;
    virtual ULONG queryNumInstances(ULONG* count, ULONG flags) = 0;
    virtual ULONG queryClassList(ULONG count, MidiClassRecord* rows, ULONG flags) = 0;
    virtual ULONG queryInstanceList(ULONG count, MidiInstanceRecord* rows, ULONG flags) = 0;
    virtual ULONG queryInstanceName(MINSTANCE instance, char* name, ULONG flags) = 0;
    virtual ULONG createInstance(ULONG classNumber, MINSTANCE* instance, const char* name, ULONG flags) = 0;
    virtual ULONG deleteInstance(MINSTANCE instance, ULONG flags) = 0;
    virtual ULONG enableInstance(MINSTANCE instance, ULONG flags) = 0;
    virtual ULONG disableInstance(MINSTANCE instance, ULONG flags) = 0;
    virtual ULONG addLink(MINSTANCE source, MINSTANCE target, ULONG linkWord, ULONG flags) = 0;
    virtual ULONG removeLink(MINSTANCE source, MINSTANCE target, ULONG linkWord, ULONG flags) = 0;
    virtual ULONG queryInstanceLinks(MINSTANCE instance, PMIDILINKINFO info, ULONG count, ULONG flags) = 0;
    virtual ULONG timer(ULONG action, ULONG flags) = 0;
    virtual ULONG sendMessages(MidiMessageRecord* records, ULONG count, ULONG flags) = 0;
    virtual ULONG sendSysexMessage(SysExRecord* record, ULONG length, ULONG flags) = 0;
    virtual ULONG retrieveMessages(MINSTANCE instance, MidiMessageRecord* buffer, ULONG* size, ULONG flags)
        = 0;
    virtual ULONG queryVersion(ULONG* version) = 0;
    virtual ULONG queryCurrentTime(ULONG* time, ULONG flags) = 0;
    virtual ULONG queryTimerRunning(ULONG* running, ULONG flags) = 0;
    virtual ULONG flushInstance(MINSTANCE instance, ULONG flags) = 0;
    virtual ULONG watchPorts(MidiPortWatcher watcher, void* user, ULONG flags) = 0;
    virtual ULONG watchErrors(MidiErrorWatcher watcher, void* user, ULONG flags) = 0;
    // The service's own words for a failure code; nullptr for a code it has none for.
    virtual const char* errorText(ULONG code) const = 0;

protected:
    // Stops being the process's service, so that calls made from now on reach
    // the one before it; a service's destructor calls it first.
    void withdraw();
};

} // namespace midiservice
