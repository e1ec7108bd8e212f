// The settings the program reads from its profile KELVORAN.INI, each checked
// as it is read. A value that is missing or cannot be used (text where a
// number belongs, a number too large for the profile, a level outside 0 to
// 31, an empty path or instance name) is not used: its default stands in its
// place, and a sentence naming the key, the profile file and the default is
// added to the faults, for the user to read. Nothing is written back: the
// settings notebook shows the default, and its Apply stores a good value.
#pragma once

#include "profilekeys.hpp"

#include <string>
#include <vector>

class IProfile;

namespace profilevalues {

using Faults = std::vector<std::string>;

inline constexpr long lowestLevel = 0;
inline constexpr long highestLevel = 31;
inline constexpr long defaultLevel = 15;

// A priority class. Any number the profile holds is a choice (1 to 3 a class,
// any other number no class: the threads keep their priority).
long priorityClass(const IProfile& profile, const profilekeys::Key& key, long fallback, Faults& faults);

// A priority level, 0 to 31; 15 stands in for a bad one.
long priorityLevel(const IProfile& profile, const profilekeys::Key& key, Faults& faults);

// The data path; the fallback stands in for a missing or empty one.
std::string dataPath(const IProfile& profile, const std::string& fallback, Faults& faults);

// The hardware instance's name as stored; the fallback stands in for a
// missing or empty one, or one longer than an instance name can be.
std::string hardwareInstance(const IProfile& profile, const std::string& fallback, Faults& faults);

// The faults as one text, one line each.
std::string faultText(const Faults& faults);

} // namespace profilevalues
