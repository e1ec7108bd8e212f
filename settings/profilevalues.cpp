/*
 * Reads the priority, path and instance settings from the profile and checks each one before
 * returning it. Each reader fetches the stored text through stored, which turns the class
 * library's exception for a missing key into a fault sentence. The integer readers then ask the
 * profile for a number and turn that exception into a second kind of fault. A rejected value gives
 * way to the caller's fallback, or to level 15.
 */
#include "profilevalues.hpp"

#include "iexception.hpp"
#include "iprofile.hpp"
#include "realmidi.hpp"

#include <optional>
#include <string_view>

namespace profilevalues {

namespace {

// A stored value as it may be shown: control bytes as '?', long texts cut.
std::string shown(std::string_view value)
{
    constexpr std::size_t limit = 40;
    std::string out;
    // Copies at most 40 bytes: a 50-byte value keeps its first 40 bytes and gets "..." appended,
    // while a 40-byte value is copied whole.
    for (std::size_t i = 0; i < value.size() && i < limit; ++i) {
        const unsigned char c = static_cast<unsigned char>(value[i]);
        // Bytes below 0x20 and DEL become '?', so a tab or line break in a stored value shows as
        // '?' in the message.
        out += (c < 0x20 || c == 0x7f) ? '?' : static_cast<char>(c);
    }
    if (value.size() > limit)
        out += "...";
    return out;
}

std::string quoted(std::string_view text)
{
    return "\"" + shown(text) + "\"";
}

std::string named(const IProfile& profile, const profilekeys::Key& key)
{
    return quoted(key.key) + " of " + quoted(key.application) + " in the profile " + profile.fileName();
}

void tell(Faults& faults, const IProfile& profile, const profilekeys::Key& key, const std::string& what,
    const std::string& standIn)
{
    faults.push_back(
        "The key " + named(profile, key) + " " + what + ": " + standIn + " stands in its place.");
}

// The stored text, or none (with the fault told) when the key is missing.
std::optional<std::string> stored(
    const IProfile& profile, const profilekeys::Key& key, const std::string& standIn, Faults& faults)
{
    try {
        return profile.elementWithKey(key.key, key.application);
    } catch (const IException&) {
        tell(faults, profile, key, "is missing", standIn);
        return std::nullopt;
    }
}

// The stored integer, or none (with the fault told) when it is missing or
// no number the profile holds.
std::optional<long> storedInteger(const IProfile& profile, const profilekeys::Key& key, long fallback,
    const std::string& wanted, Faults& faults)
{
    const std::string standIn = std::to_string(fallback);
    // The text is read first so that a missing key and a key holding no number give different
    // sentences. A missing key returns here without asking for a number.
    const std::optional<std::string> text = stored(profile, key, standIn, faults);
    if (!text)
        return std::nullopt;
    try {
        return profile.integerWithKey(key.key, key.application);
    } catch (const IException&) {
        tell(faults, profile, key,
            text->empty() ? "is empty" : "holds " + quoted(*text) + ", which is not " + wanted, standIn);
        return std::nullopt;
    }
}

const char* const kClassWanted = "a priority class (1, 2 or 3)";
const char* const kLevelWanted = "a priority level (0 to 31)";

} // namespace

long priorityClass(const IProfile& profile, const profilekeys::Key& key, long fallback, Faults& faults)
{
    // There is no range check here, so any number the profile holds comes back as the class.
    return storedInteger(profile, key, fallback, kClassWanted, faults).value_or(fallback);
}

long priorityLevel(const IProfile& profile, const profilekeys::Key& key, Faults& faults)
{
    const std::optional<long> level = storedInteger(profile, key, defaultLevel, kLevelWanted, faults);
    if (!level)
        return defaultLevel;
    // A number outside 0 to 31 is a fault of its own: a stored 40 is reported and 15 is returned.
    if (*level < lowestLevel || *level > highestLevel) {
        tell(faults, profile, key,
            "holds " + std::to_string(*level) + ", which is not " + std::string(kLevelWanted),
            std::to_string(defaultLevel));
        return defaultLevel;
    }
    return *level;
}

std::string dataPath(const IProfile& profile, const std::string& fallback, Faults& faults)
{
    const std::optional<std::string> path = stored(profile, profilekeys::dataPath, quoted(fallback), faults);
    if (!path)
        return fallback;
    if (path->empty()) {
        tell(faults, profile, profilekeys::dataPath, "is empty", quoted(fallback));
        return fallback;
    }
    return *path;
}

std::string hardwareInstance(const IProfile& profile, const std::string& fallback, Faults& faults)
{
    const profilekeys::Key& key = profilekeys::hardwareInstance;
    const std::optional<std::string> name = stored(profile, key, quoted(fallback), faults);
    if (!name)
        return fallback;
    // Trailing blanks do not count, so a name of only blanks is treated as empty and only the
    // unpadded length is compared with kMidiNameLength. The name is still returned as stored,
    // blanks included.
    const std::string_view unpadded = unpaddedInstanceName(*name);
    if (unpadded.empty()) {
        tell(faults, profile, key, "is empty", quoted(fallback));
        return fallback;
    }
    if (unpadded.size() > kMidiNameLength) {
        tell(faults, profile, key,
            "holds " + quoted(unpadded) + ", longer than the " + std::to_string(kMidiNameLength)
                + " characters of an instance name",
            quoted(fallback));
        return fallback;
    }
    return *name;
}

std::string faultText(const Faults& faults)
{
    std::string text;
    for (const std::string& fault : faults)
        text += (text.empty() ? "" : "\n") + fault;
    return text;
}

} // namespace profilevalues
