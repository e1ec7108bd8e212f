// A scriptable stand-in for the MIDI service, linked instead of it by the
// tests that need tables the real service never has (no instances, eight
// instances, a class named in capitals) or must see every call made.
#pragma once

#include "midiservice.hpp"

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fake {

struct Call {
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

struct Service {
    std::mutex lock;
    std::vector<MidiClassRecord> classes;
    std::vector<MidiInstanceRecord> instances;
    std::map<std::string, ULONG> faults; // function -> code, until cleared
    std::map<std::string, int> faultTimes; // function -> calls left to fail (absent: until cleared)
    std::map<std::string, int> faultSkips; // function -> calls that still work before the fault
    ULONG timeWord = 0;
    ULONG versionWord = 0;
    MINSTANCE nextHandle = 500;
    std::vector<Call> calls;
    std::vector<SentBatch> batches;
    std::vector<SentSysEx> sysExes;
};

Service& service();
// Two classes ("Application", "Hardware") and no instances, no faults, no calls.
void reset();
void addClass(ULONG number, const char* name);
// The name is blank-padded to 32 characters unless it is longer.
void addInstance(MINSTANCE handle, const char* name, ULONG attributes = 0);
// The function fails with `code` after `skip` calls, `times` times (-1: until reset).
void fail(const char* function, ULONG code, int times = -1, int skip = 0);
std::vector<Call> calls();
std::vector<std::string> callNames();

} // namespace fake
