/*
 * A service double that records each call and can fail it on request, then either passes it on to
 * an inner service or answers from its own tables. Every MIDI* entry point first calls enter,
 * which logs the name and arguments under lock_ and returns a scripted fault code or 0. Faults are
 * set with fail, keyed by function name, with at most one per name. The tables, the call log and
 * the sent batches and SysEx records share lock_ and are read back as copies. The time word is the
 * exception: it is handed out by pointer and written atomically instead.
 */
#include "scriptedservice.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

ScriptedService::ScriptedService(midiservice::Service* inner)
    : inner_(inner)
{
    // These two rows are what a standalone queryNumClasses and queryClassList report until
    // clearClasses removes them.
    addClass(kMidiApplicationClass, kMidiApplicationClassName);
    addClass(kMidiHardwareClass, kMidiHardwareClassName);
}

void ScriptedService::fail(const char* function, ULONG code, int times, int skip)
{
    std::lock_guard guard(lock_);
    // Removing any earlier fault for the same name keeps at most one per function, so the find_if
    // in enter sees only the latest script.
    std::erase_if(faults_, [&](const Fault& f) { return f.function == function; });
    faults_.push_back({ function, code, times, skip });
}

void ScriptedService::clearFaults()
{
    std::lock_guard guard(lock_);
    faults_.clear();
}

void ScriptedService::clearClasses()
{
    std::lock_guard guard(lock_);
    classes_.clear();
}

void ScriptedService::addClass(ULONG number, const char* name)
{
    MidiClassRecord row {};
    row.length = sizeof row;
    row.classNumber = number;
    // strncpy leaves the last byte of the zeroed row untouched, so a class name that is too long
    // is cut and still ends in a terminator.
    std::strncpy(row.name, name, sizeof row.name - 1);
    std::lock_guard guard(lock_);
    classes_.push_back(row);
}

void ScriptedService::addInstance(MINSTANCE handle, const char* name, ULONG attributes)
{
    MidiInstanceRecord row {};
    row.length = sizeof row;
    row.instance = handle;
    row.classNumber = kMidiHardwareClass;
    // Blanks fill the first kMidiNameLength bytes. A name at most that long keeps its padding and
    // gets no terminator written here; a longer name is cut to the buffer and ended right after
    // the copy.
    std::memset(row.name, ' ', kMidiNameLength);
    const std::size_t length = std::min<std::size_t>(std::strlen(name), sizeof row.name - 1);
    std::memcpy(row.name, name, length);
    if (std::strlen(name) > kMidiNameLength)
        row.name[length] = '\0';
    row.attributes = attributes;
    std::lock_guard guard(lock_);
    instances_.push_back(row);
}

void ScriptedService::setVersionWord(ULONG word)
{
    std::lock_guard guard(lock_);
    versionWord_ = word;
}

void ScriptedService::setCurrentTime(ULONG time)
{
    // The caller gets a pointer to this word from setup and may read it without lock_, so the
    // write goes through atomic_ref rather than the mutex.
    std::atomic_ref<ULONG>(timeWord_).store(time, std::memory_order_relaxed);
}

std::vector<ScriptedCall> ScriptedService::calls() const
{
    std::lock_guard guard(lock_);
    return calls_;
}

std::vector<std::string> ScriptedService::callNames() const
{
    std::vector<std::string> names;
    // calls() takes the lock and copies the log, so the names are built from a snapshot without
    // holding lock_.
    for (const ScriptedCall& call : calls())
        names.push_back(call.function);
    return names;
}

std::vector<SentBatch> ScriptedService::batches() const
{
    std::lock_guard guard(lock_);
    return batches_;
}

std::vector<SentSysEx> ScriptedService::sysExes() const
{
    std::lock_guard guard(lock_);
    return sysExes_;
}

ULONG ScriptedService::enter(const char* function, std::vector<ULONG> arguments, std::string text)
{
    std::lock_guard guard(lock_);
    // The call is logged before the fault check, so failed calls appear in calls() too.
    calls_.push_back({ function, std::move(arguments), std::move(text) });
    auto fault = std::find_if(
        faults_.begin(), faults_.end(), [&](const Fault& f) { return f.function == function; });
    if (fault == faults_.end())
        return 0;
    // With fail("MIDIAddLink", 7003, 2, 1), the first call works and clears the skip. The next two
    // return 7003, the second of them erasing the fault, and the fourth works again.
    if (fault->skip > 0) {
        --fault->skip;
        return 0;
    }
    const ULONG code = fault->code;
    // Only a positive count is counted down; -1 leaves the fault in place until it is cleared or
    // replaced.
    if (fault->times > 0 && --fault->times == 0)
        faults_.erase(fault);
    return code;
}

ULONG ScriptedService::setup(MidiSetupRecord* setup, ULONG flags)
{
    if (ULONG code = enter("MIDISetup", { setup->length, flags }))
        return code;
    if (inner_)
        return inner_->setup(setup, flags);
    // maxSysExLength is only filled when the caller passed a place for it.
    if (setup->maxSysExLength)
        *setup->maxSysExLength = 4242;
    *setup->currentTime = &timeWord_;
    return 0;
}

ULONG ScriptedService::queryNumClasses(ULONG* count, ULONG flags)
{
    if (ULONG code = enter("MIDIQueryNumClasses"))
        return code;
    if (inner_)
        return inner_->queryNumClasses(count, flags);
    std::lock_guard guard(lock_);
    *count = static_cast<ULONG>(classes_.size());
    return 0;
}

ULONG ScriptedService::queryNumInstances(ULONG* count, ULONG flags)
{
    if (ULONG code = enter("MIDIQueryNumInstances"))
        return code;
    if (inner_)
        return inner_->queryNumInstances(count, flags);
    std::lock_guard guard(lock_);
    *count = static_cast<ULONG>(instances_.size());
    return 0;
}

ULONG ScriptedService::queryClassList(ULONG count, MidiClassRecord* rows, ULONG flags)
{
    const ULONG code = enter("MIDIQueryClassList", { count });
    // With an inner service, a failure stops the call before it goes on. Standing alone, the rows
    // are copied even when code is nonzero.
    if (inner_)
        return code ? code : inner_->queryClassList(count, rows, flags);
    std::lock_guard guard(lock_);
    // At most count rows are written, and a count larger than the table leaves the remaining rows
    // untouched.
    std::copy_n(classes_.begin(), std::min<std::size_t>(count, classes_.size()), rows);
    return code;
}

ULONG ScriptedService::queryInstanceList(ULONG count, MidiInstanceRecord* rows, ULONG flags)
{
    const ULONG code = enter("MIDIQueryInstanceList", { count });
    if (inner_)
        return code ? code : inner_->queryInstanceList(count, rows, flags);
    std::lock_guard guard(lock_);
    std::copy_n(instances_.begin(), std::min<std::size_t>(count, instances_.size()), rows);
    return code;
}

ULONG ScriptedService::queryInstanceName(MINSTANCE instance, char* name, ULONG flags)
{
    if (ULONG code = enter("MIDIQueryInstanceName", { instance }))
        return code;
    if (inner_)
        return inner_->queryInstanceName(instance, name, flags);
    // The handle is printed left-aligned in 32 columns, so 500 becomes "500" followed by 29
    // blanks, and snprintf truncates it to kMidiNameBufferSize.
    std::snprintf(name, kMidiNameBufferSize, "%-32u", instance);
    return 0;
}

ULONG ScriptedService::createInstance(ULONG classNumber, MINSTANCE* instance, const char* name, ULONG flags)
{
    if (ULONG code = enter("MIDICreateInstance", { classNumber }, name))
        return code;
    if (inner_)
        return inner_->createInstance(classNumber, instance, name, flags);
    std::lock_guard guard(lock_);
    *instance = nextHandle_++;
    return 0;
}

ULONG ScriptedService::deleteInstance(MINSTANCE instance, ULONG flags)
{
    if (ULONG code = enter("MIDIDeleteInstance", { instance, flags }))
        return code;
    return inner_ ? inner_->deleteInstance(instance, flags) : 0;
}

ULONG ScriptedService::enableInstance(MINSTANCE instance, ULONG flags)
{
    if (ULONG code = enter("MIDIEnableInstance", { instance, flags }))
        return code;
    return inner_ ? inner_->enableInstance(instance, flags) : 0;
}

ULONG ScriptedService::disableInstance(MINSTANCE instance, ULONG flags)
{
    if (ULONG code = enter("MIDIDisableInstance", { instance, flags }))
        return code;
    return inner_ ? inner_->disableInstance(instance, flags) : 0;
}

ULONG ScriptedService::addLink(MINSTANCE source, MINSTANCE target, ULONG linkWord, ULONG flags)
{
    if (ULONG code = enter("MIDIAddLink", { source, target, linkWord, flags }))
        return code;
    return inner_ ? inner_->addLink(source, target, linkWord, flags) : 0;
}

ULONG ScriptedService::removeLink(MINSTANCE source, MINSTANCE target, ULONG linkWord, ULONG flags)
{
    if (ULONG code = enter("MIDIRemoveLink", { source, target, linkWord, flags }))
        return code;
    return inner_ ? inner_->removeLink(source, target, linkWord, flags) : 0;
}

ULONG ScriptedService::queryInstanceLinks(MINSTANCE instance, PMIDILINKINFO info, ULONG count, ULONG flags)
{
    if (ULONG code = enter("MIDIQueryInstanceLinks", { instance, count }))
        return code;
    return inner_ ? inner_->queryInstanceLinks(instance, info, count, flags) : 0;
}

ULONG ScriptedService::timer(ULONG action, ULONG flags)
{
    if (ULONG code = enter("MIDITimer", { action, flags }))
        return code;
    return inner_ ? inner_->timer(action, flags) : 0;
}

ULONG ScriptedService::sendMessages(MidiMessageRecord* records, ULONG count, ULONG flags)
{
    if (ULONG code = enter("MIDISendMessages", { count }))
        return code;
    if (inner_)
        return inner_->sendMessages(records, count, flags);
    std::lock_guard guard(lock_);
    batches_.push_back(
        { std::vector<MidiMessageRecord>(records, records + count), std::this_thread::get_id() });
    return 0;
}

ULONG ScriptedService::sendSysexMessage(SysExRecord* record, ULONG length, ULONG flags)
{
    if (ULONG code = enter("MIDISendSysexMessage", { length }))
        return code;
    if (inner_)
        return inner_->sendSysexMessage(record, length, flags);
    // The record is kept as raw bytes from its start, head included, for the length the caller
    // gave.
    const auto* bytes = reinterpret_cast<const unsigned char*>(record);
    std::lock_guard guard(lock_);
    sysExes_.push_back({ std::vector<unsigned char>(bytes, bytes + length), std::this_thread::get_id() });
    return 0;
}

ULONG ScriptedService::retrieveMessages(
    MINSTANCE instance, MidiMessageRecord* buffer, ULONG* size, ULONG flags)
{
    if (ULONG code = enter("MIDIRetrieveMessages", { instance }))
        return code;
    return inner_ ? inner_->retrieveMessages(instance, buffer, size, flags) : 0;
}

ULONG ScriptedService::queryVersion(ULONG* version)
{
    if (ULONG code = enter("MIDIQueryVersion"))
        return code;
    if (inner_)
        return inner_->queryVersion(version);
    std::lock_guard guard(lock_);
    *version = versionWord_;
    return 0;
}

ULONG ScriptedService::queryCurrentTime(ULONG* time, ULONG flags)
{
    if (ULONG code = enter("MIDIQueryCurrentTime"))
        return code;
    return inner_ ? inner_->queryCurrentTime(time, flags) : 0;
}

ULONG ScriptedService::queryTimerRunning(ULONG* running, ULONG flags)
{
    if (ULONG code = enter("MIDIQueryTimerRunning"))
        return code;
    return inner_ ? inner_->queryTimerRunning(running, flags) : 0;
}

ULONG ScriptedService::flushInstance(MINSTANCE instance, ULONG flags)
{
    if (ULONG code = enter("MIDIFlushInstance", { instance }))
        return code;
    return inner_ ? inner_->flushInstance(instance, flags) : 0;
}

ULONG ScriptedService::watchPorts(MidiPortWatcher watcher, void* user, ULONG flags)
{
    if (ULONG code = enter("MIDIWatchPorts"))
        return code;
    return inner_ ? inner_->watchPorts(watcher, user, flags) : 0;
}

ULONG ScriptedService::watchErrors(MidiErrorWatcher watcher, void* user, ULONG flags)
{
    if (ULONG code = enter("MIDIWatchErrors"))
        return code;
    return inner_ ? inner_->watchErrors(watcher, user, flags) : 0;
}

const char* ScriptedService::errorText(ULONG code) const
{
    if (inner_)
        return inner_->errorText(code);
    // errorText does not go through enter, so it is never logged and cannot be scripted to fail.
    return code == kMidiErrInternal ? "The MIDI service failed." : nullptr;
}
