// The MIDI link object's instances: the hardware instance chosen by name,
// number or kind, the names and numbers of the listed instances, and the
// application and stop instances it creates.
#include "realmidi.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>
#include <strings.h>

namespace {

// Folds the time of day into 0..86399 even when a field is out of range: 25:00:00 gives 90000 %
// 86400 = 3600, and -10 seconds gives ((-10 % 86400) + 86400) % 86400 = 86390.
ULONG secondsSinceMidnight(const std::tm& now)
{
    const long seconds = now.tm_hour * 3600L + now.tm_min * 60L + now.tm_sec;
    return static_cast<ULONG>(((seconds % 86400) + 86400) % 86400);
}

// A row's name can fill its whole field with no closing zero, so strnlen stops at the field's size
// rather than reading past it.
std::string_view rowName(const char* name, std::size_t size)
{
    return std::string_view(name, strnlen(name, size));
}

} // namespace

std::string_view unpaddedInstanceName(std::string_view name)
{
    // An empty or all-blank name has no non-blank character, so the result is an empty view; "MPU
    // " becomes "MPU".
    const std::size_t end = name.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string_view() : name.substr(0, end + 1);
}

int IRealTimeMidi::findHardwareInstance(const char* name)
{
    // A null name and a name matching no row both give the same error code, and the hardware
    // instance is left as it was.
    if (name) {
        const std::string_view wanted = unpaddedInstanceName(name);
        for (const MidiInstanceRecord& row : instanceTable_) {
            // Both sides are unpadded before the comparison, and the loop returns at the first
            // match, so with duplicate names the earliest row wins.
            if (unpaddedInstanceName(rowName(row.name, sizeof row.name)) == wanted) {
                chooseHardware(row.instance);
                return 0;
            }
        }
    }
    return kMidiErrNoSuchInstanceName;
}

int IRealTimeMidi::selectHardwareInstance(MINSTANCE instance)
{
    if (const MidiInstanceRecord* row = instanceRow(instance)) {
        chooseHardware(row->instance);
        return 0;
    }
    return kMidiErrNoSuchInstanceNumber;
}

int IRealTimeMidi::chooseHardwareInstance()
{
    for (const MidiInstanceRecord& row : instanceTable_) {
        // A row qualifies if it has either port attribute, or if its name starts with "MPU" in any
        // case; the first such row in table order is taken.
        if ((row.attributes & (kMidiAttrToPort | kMidiAttrFromPort)) != 0
            || strncasecmp(row.name, "MPU", 3) == 0) {
            chooseHardware(row.instance);
            return 0;
        }
    }
    return noneFound;
}

int IRealTimeMidi::instanceNames(char* buffer, int size)
{
    if (instanceTable_.empty())
        return noneFound;
    if (!buffer || size <= 0)
        return 0;
    // The whole buffer is zeroed first, so the appended names, which run together with no
    // separator, always end in a zero.
    std::memset(buffer, 0, static_cast<std::size_t>(size));
    std::size_t used = 0;
    int names = 0;
    for (std::size_t i = 0; i < instanceTable_.size(); ++i) {
        // With size 100, rows 0 to 2 pass (32, 64 and 96 are below 100) and row 3 is skipped
        // (128). Every later row fails as well.
        if ((i + 1) * kMidiNameLength >= static_cast<std::size_t>(size))
            continue;
        // A name longer than 32 characters is cut where it would no longer
        // leave the closing zero in the buffer.
        std::string_view name = rowName(instanceTable_[i].name, sizeof instanceTable_[i].name);
        // One byte is held back for the closing zero; names are copied with their trailing blanks
        // as stored.
        const std::size_t room = static_cast<std::size_t>(size) - 1 - used;
        const std::size_t length = std::min(name.size(), room);
        std::memcpy(buffer + used, name.data(), length);
        used += length;
        ++names;
    }
    return names;
}

int IRealTimeMidi::instanceNumbers(ULONG* numbers, int count)
{
    if (instanceTable_.empty())
        return noneFound;
    if (!numbers || count <= 0)
        return 0;
    // Copies at most `count` numbers, in table order.
    const std::size_t copied = std::min(instanceTable_.size(), static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < copied; ++i)
        numbers[i] = instanceTable_[i].instance;
    return static_cast<int>(copied);
}

const MidiInstanceRecord* IRealTimeMidi::instanceRow(MINSTANCE instance) const
{
    for (const MidiInstanceRecord& row : instanceTable_)
        if (row.instance == instance)
            return &row;
    return nullptr;
}

bool IRealTimeMidi::instanceHasFlag1(MINSTANCE instance) const
{
    const MidiInstanceRecord* row = instanceRow(instance);
    return row && (row->attributes & kMidiAttrToPort) != 0;
}

bool IRealTimeMidi::instanceHasFlag2(MINSTANCE instance) const
{
    const MidiInstanceRecord* row = instanceRow(instance);
    return row && (row->attributes & kMidiAttrFromPort) != 0;
}

int IRealTimeMidi::initializeApplicationInstance()
{
    const MidiClassRecord* applicationClass = nullptr;
    for (const MidiClassRecord& row : classTable_) {
        if (strncasecmp(row.name, "Application", 11) == 0) {
            applicationClass = &row;
            break;
        }
    }
    if (!applicationClass)
        return noneFound;

    char name[kMidiNameLength + 1];
    char seconds[16];
    std::snprintf(
        seconds, sizeof seconds, "%lu", static_cast<unsigned long>(secondsSinceMidnight(timeOfDay())));
    // "Stop Instance " is 14 characters and the seconds are padded to 18, so the name is exactly
    // 32 characters plus the zero.
    std::snprintf(name, sizeof name, "Stop Instance %-18.18s", seconds);
    MINSTANCE created = 0;
    check(MIDICreateInstance(applicationClass->classNumber, &created, name, 0),
        "MIDICreateInstance - Stop Instance");
    // When this create raises, neither instance is set. When the next one raises, the stop
    // instance stays set.
    stopInstance_ = created;

    // The clock may have moved on since the stop instance was named.
    std::snprintf(
        seconds, sizeof seconds, "%lu", static_cast<unsigned long>(secondsSinceMidnight(timeOfDay())));
    // "Application Instance " is 21 characters and the field is 11, so this name is also exactly
    // 32 characters.
    std::snprintf(name, sizeof name, "Application Instance %-11.11s", seconds);
    created = 0;
    check(MIDICreateInstance(applicationClass->classNumber, &created, name, 0),
        "MIDICreateInstance - Application Instance");
    applicationInstance_ = created;
    return 0;
}

IString IRealTimeMidi::instanceName(MINSTANCE instance)
{
    char name[kMidiNameBufferSize + 3] = {};
    // The code is stored rather than checked, so a failing query raises nothing. The zeroed buffer
    // lets strnlen bound the text.
    store(MIDIQueryInstanceName(instance, name, 0));
    return IString(std::string(name, strnlen(name, sizeof name)));
}

IString IRealTimeMidi::applicationInstanceName()
{
    return instanceName(applicationInstance_);
}

IString IRealTimeMidi::hardwareInstanceName()
{
    return instanceName(hardwareInstance_);
}
