// A scripted MIDI service: the process's service while it exists (made last,
// it is the one the MIDI* functions reach), and the tests' one way to make
// service calls fail.
//
// Every call is recorded with its arguments, and fails when the test said so
// (fail): then it does nothing else, and the code said is its result.
//
// Over another service (an inner one), every call that does not fail goes on
// to it. On its own, it answers from tables of its own: the classes
// "Application" (1) and "Hardware" (2) and the instances a test adds;
// created instances get handles 500, 501, ...; an instance's name is its
// handle, blank-padded; sends are kept with the thread they came from;
// MIDISetup hands out a time word of its own and a largest SysEx length of
// 4242; the other calls only answer 0. Standing alone, the list queries fill
// their rows even when they fail, and code 7003 has the words "The MIDI
// service failed." (no other code has any).
#pragma once

#include "service.hpp"

#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct ScriptedCall {
    std::string function;
    std::vector<ULONG> arguments;
    std::string text; // the instance name of MIDICreateInstance
};

struct SentBatch {
    std::vector<MidiMessageRecord> records;
    std::thread::id thread;
};

struct SentSysEx {
    std::vector<unsigned char> record; // head and bytes, `length` of them
    std::thread::id thread;
};

class ScriptedService : public midiservice::Service {
public:
    explicit ScriptedService(midiservice::Service* inner = nullptr);

    // ---- script -------------------------------------------------------------
    // The function (by its name, "MIDIAddLink") fails with `code` after `skip`
    // calls that work, for `times` calls (-1: until cleared). A later script
    // for the same function replaces this one.
    void fail(const char* function, ULONG code, int times = -1, int skip = 0);
    void clearFaults();

    // ---- tables of its own ------------------------------------------------------
    void clearClasses();
    void addClass(ULONG number, const char* name);
    // The name is blank-padded to 32 characters unless it is longer.
    void addInstance(MINSTANCE handle, const char* name, ULONG attributes = 0);
    void setVersionWord(ULONG word);
    void setCurrentTime(ULONG time);

    // ---- what happened ------------------------------------------------------------
    std::vector<ScriptedCall> calls() const;
    std::vector<std::string> callNames() const;
    std::vector<SentBatch> batches() const;
    std::vector<SentSysEx> sysExes() const;

    // ---- the service --------------------------------------------------------------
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
    struct Fault {
        std::string function;
        ULONG code = 0;
        int times = -1;
        int skip = 0;
    };

    // Records the call; the code it is to fail with, 0 when it is to work.
    ULONG enter(const char* function, std::vector<ULONG> arguments = {}, std::string text = {});

    midiservice::Service* inner_;
    mutable std::mutex lock_;
    std::vector<Fault> faults_;
    std::vector<MidiClassRecord> classes_;
    std::vector<MidiInstanceRecord> instances_;
    ULONG timeWord_ = 0;
    ULONG versionWord_ = 0;
    MINSTANCE nextHandle_ = 500;
    std::vector<ScriptedCall> calls_;
    std::vector<SentBatch> batches_;
    std::vector<SentSysEx> sysExes_;
};
