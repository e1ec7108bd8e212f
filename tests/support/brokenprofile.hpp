// A profile with one key broken: written with a value the program does not
// take, or left out, the other keys with the values given, into KELVORAN.INI
// in the working directory as plain text (so that any value can be written).
#pragma once

#include "profilekeys.hpp"

#include <fstream>
#include <string>
#include <utility>
#include <vector>

using ProfileValues = std::vector<std::pair<profilekeys::Key, std::string>>;

// `value` null leaves the broken key out.
inline void writeProfileBrokenAt(
    const ProfileValues& values, const profilekeys::Key& broken, const char* value)
{
    std::ofstream file(profilekeys::fileName);
    for (const auto& [key, good] : values) {
        const bool isBroken = std::string(key.key) == broken.key;
        if (isBroken && !value)
            continue;
        file << "[" << key.application << "]\n" << key.key << "=" << (isBroken ? value : good) << "\n";
    }
}
