/*
 * Stands in for the MIDI service in tests. Each entry point logs its call (name, argument words,
 * text) in one process-wide Service under its lock, then returns any failure code a test armed
 * with fail(). Tests start with reset(), which empties all recorded state and puts back classes 1
 * and 2; addClass and addInstance fill the lists that the query functions copy out. Sent message
 * batches and system-exclusive bytes are kept with the sending thread's id. calls() hands back a
 * copy of the log taken under the lock.
 */
#include "fakeservice.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace fake {

Service& service()
{
    // A function-local static is built once, on first use, and C++ makes that first construction
    // thread-safe.
    static Service instance;
    return instance;
}

void reset()
{
    Service& s = service();
    {
        // addClass takes the same lock itself, so this guard's scope ends before the two default
        // classes are added back.
        std::lock_guard guard(s.lock);
        s.classes.clear();
        s.instances.clear();
        s.faults.clear();
        s.faultTimes.clear();
        s.faultSkips.clear();
        s.timeWord = 0;
        s.versionWord = 0;
        // MIDICreateInstance hands out handles from here, one higher each call: 500, then 501, and
        // so on.
        s.nextHandle = 500;
        s.calls.clear();
        s.batches.clear();
        s.sysExes.clear();
    }
    addClass(1, "Application");
    addClass(2, "Hardware");
}

void addClass(ULONG number, const char* name)
{
    MidiClassRecord row {};
    row.length = sizeof row;
    row.classNumber = number;
    // The row is zero-initialised and at most size - 1 bytes are copied, so the name always ends
    // with a zero; longer names are cut.
    std::strncpy(row.name, name, sizeof row.name - 1);
    std::lock_guard guard(service().lock);
    service().classes.push_back(row);
}

void addInstance(MINSTANCE handle, const char* name, ULONG attributes)
{
    MidiInstanceRecord row {};
    row.length = sizeof row;
    row.instance = handle;
    row.classNumber = 2;
    // Names of 32 characters or fewer read as padded with spaces to 32 bytes, so "Synth" becomes
    // "Synth" and 27 spaces. Longer names are copied up to one byte short of the field and ended
    // with a zero.
    std::memset(row.name, ' ', 32);
    std::memcpy(row.name, name, std::min<std::size_t>(std::strlen(name), sizeof row.name - 1));
    if (std::strlen(name) > 32)
        row.name[std::min<std::size_t>(std::strlen(name), sizeof row.name - 1)] = '\0';
    row.attributes = attributes;
    std::lock_guard guard(service().lock);
    service().instances.push_back(row);
}

// The first `skip` calls still work, then the call returns `code`. A negative `times` keeps it
// failing until reset(). Calling fail() again replaces all three settings for that function.
void fail(const char* function, ULONG code, int times, int skip)
{
    std::lock_guard guard(service().lock);
    service().faultSkips[function] = skip;
    service().faults[function] = code;
    if (times >= 0)
        service().faultTimes[function] = times;
    else
        service().faultTimes.erase(function);
}

std::vector<Call> calls()
{
    std::lock_guard guard(service().lock);
    return service().calls;
}

std::vector<std::string> callNames()
{
    std::vector<std::string> names;
    for (const Call& call : calls())
        names.push_back(call.function);
    return names;
}

} // namespace fake

namespace {

// Records the call and gives the code it is to fail with, 0 when it is to work.
ULONG enter(const char* function, std::vector<ULONG> arguments = {}, std::string text = {})
{
    fake::Service& s = fake::service();
    std::lock_guard guard(s.lock);
    s.calls.push_back({ function, std::move(arguments), std::move(text) });
    auto fault = s.faults.find(function);
    if (fault == s.faults.end())
        return 0;
    // operator[] inserts a skip of 0 for functions that never had one. Trace for fail("X", 5, 2,
    // 1): call 1 works, calls 2 and 3 return 5, call 4 works.
    if (int& skip = s.faultSkips[function]; skip > 0) {
        --skip;
        return 0;
    }
    ULONG code = fault->second;
    auto times = s.faultTimes.find(function);
    // The count is decremented before it is tested, so times 0 fails once, the same as times 1.
    if (times != s.faultTimes.end() && --times->second <= 0) {
        s.faults.erase(fault);
        s.faultTimes.erase(times);
    }
    return code;
}

} // namespace

const char* midiServiceErrorText(ULONG code)
{
    // Only the internal error code has a text; any other code gives null.
    return code == kMidiErrInternal ? "The MIDI service failed." : nullptr;
}

ULONG MIDISetup(MidiSetupRecord* setup, ULONG flags)
{
    if (ULONG code = enter("MIDISetup", { setup->length, flags }))
        return code;
    if (setup->maxSysExLength)
        *setup->maxSysExLength = 4242;
    *setup->currentTime = &fake::service().timeWord;
    return 0;
}

ULONG MIDIQueryNumClasses(ULONG* count, ULONG)
{
    if (ULONG code = enter("MIDIQueryNumClasses"))
        return code;
    std::lock_guard guard(fake::service().lock);
    *count = static_cast<ULONG>(fake::service().classes.size());
    return 0;
}

ULONG MIDIQueryNumInstances(ULONG* count, ULONG)
{
    if (ULONG code = enter("MIDIQueryNumInstances"))
        return code;
    std::lock_guard guard(fake::service().lock);
    *count = static_cast<ULONG>(fake::service().instances.size());
    return 0;
}

ULONG MIDIQueryClassList(ULONG count, MidiClassRecord* rows, ULONG)
{
    // On a failure code the rows are still copied, at most `count` of them and at most as many as
    // the list holds.
    ULONG code = enter("MIDIQueryClassList", { count });
    std::lock_guard guard(fake::service().lock);
    for (ULONG i = 0; i < count && i < fake::service().classes.size(); ++i)
        rows[i] = fake::service().classes[i];
    return code;
}

ULONG MIDIQueryInstanceList(ULONG count, MidiInstanceRecord* rows, ULONG)
{
    ULONG code = enter("MIDIQueryInstanceList", { count });
    std::lock_guard guard(fake::service().lock);
    for (ULONG i = 0; i < count && i < fake::service().instances.size(); ++i)
        rows[i] = fake::service().instances[i];
    return code;
}

ULONG MIDIQueryInstanceName(MINSTANCE instance, char* name, ULONG)
{
    if (ULONG code = enter("MIDIQueryInstanceName", { instance }))
        return code;
    // The name is the handle in decimal, left-justified in 32 characters: handle 7 gives "7"
    // followed by 31 spaces.
    std::snprintf(name, kMidiNameBufferSize, "%-32u", instance);
    return 0;
}

ULONG MIDICreateInstance(ULONG classNumber, MINSTANCE* instance, const char* name, ULONG)
{
    if (ULONG code = enter("MIDICreateInstance", { classNumber }, name))
        return code;
    std::lock_guard guard(fake::service().lock);
    *instance = fake::service().nextHandle++;
    return 0;
}

ULONG MIDIDeleteInstance(MINSTANCE instance, ULONG flags)
{
    return enter("MIDIDeleteInstance", { instance, flags });
}

ULONG MIDIEnableInstance(MINSTANCE instance, ULONG flags)
{
    return enter("MIDIEnableInstance", { instance, flags });
}

ULONG MIDIDisableInstance(MINSTANCE instance, ULONG flags)
{
    return enter("MIDIDisableInstance", { instance, flags });
}

ULONG MIDIAddLink(MINSTANCE source, MINSTANCE target, ULONG linkWord, ULONG flags)
{
    return enter("MIDIAddLink", { source, target, linkWord, flags });
}

ULONG MIDIRemoveLink(MINSTANCE source, MINSTANCE target, ULONG linkWord, ULONG flags)
{
    return enter("MIDIRemoveLink", { source, target, linkWord, flags });
}

ULONG MIDIQueryInstanceLinks(MINSTANCE instance, PMIDILINKINFO, ULONG count, ULONG)
{
    return enter("MIDIQueryInstanceLinks", { instance, count });
}

ULONG MIDITimer(ULONG action, ULONG flags)
{
    return enter("MIDITimer", { action, flags });
}

ULONG MIDISendMessages(MidiMessageRecord* records, ULONG count, ULONG)
{
    if (ULONG code = enter("MIDISendMessages", { count }))
        return code;
    std::lock_guard guard(fake::service().lock);
    fake::service().batches.push_back(
        { std::vector<MidiMessageRecord>(records, records + count), std::this_thread::get_id() });
    return 0;
}

ULONG MIDISendSysexMessage(SysExRecord* record, ULONG length, ULONG)
{
    if (ULONG code = enter("MIDISendSysexMessage", { length }))
        return code;
    // The record is logged as its first `length` raw bytes.
    const auto* bytes = reinterpret_cast<const unsigned char*>(record);
    std::lock_guard guard(fake::service().lock);
    fake::service().sysExes.push_back(
        { std::vector<unsigned char>(bytes, bytes + length), std::this_thread::get_id() });
    return 0;
}

ULONG MIDIRetrieveMessages(MINSTANCE instance, void*, ULONG*, ULONG)
{
    return enter("MIDIRetrieveMessages", { instance });
}

ULONG MIDIQueryVersion(ULONG* version)
{
    if (ULONG code = enter("MIDIQueryVersion"))
        return code;
    std::lock_guard guard(fake::service().lock);
    *version = fake::service().versionWord;
    return 0;
}

ULONG MIDIQueryCurrentTime(ULONG* time, ULONG)
{
    // Only whether a pointer was passed is logged; nothing is written through it.
    return enter("MIDIQueryCurrentTime", { time ? 1u : 0u });
}

ULONG MIDIQueryTimerRunning(ULONG* running, ULONG)
{
    return enter("MIDIQueryTimerRunning", { running ? 1u : 0u });
}

ULONG MIDIFlushInstance(MINSTANCE instance, ULONG)
{
    return enter("MIDIFlushInstance", { instance });
}
