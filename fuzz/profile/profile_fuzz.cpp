// Writes the fuzzer's bytes as KELVORAN.INI and uses the profile as the program
// does: counts applications, reads texts and integers, replaces and adds keys,
// and reads them back. A write must change only its key: what was read under
// another key before is read the same afterwards.
#include "iexception.hpp"
#include "iprofile.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

struct Key {
    const char* application;
    const char* key;
};

constexpr Key keys[] = {
    { "Path", "Data Path" },
    { "Send Thread Parameters", "Send Thread Class" },
    { "Send Thread Parameters", "Send Thread Level" },
    { "Receive Thread Parameters", "Receive Thread Class" },
    { "Receive Thread Parameters", "Receive Thread Level" },
    { "Connections", "Hardware Instance" },
};

std::optional<std::string> read(const IProfile& profile, const Key& k)
{
    try {
        return profile.elementWithKey(k.key, k.application);
    } catch (const IException&) {
        return std::nullopt;
    }
}

void enterWorkDirectory()
{
    static bool entered = false;
    if (entered)
        return;
    std::string pattern = (std::filesystem::temp_directory_path() / "kelvoran-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        std::abort();
    std::filesystem::current_path(pattern);
    entered = true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    enterWorkDirectory();
    {
        std::ofstream file("KELVORAN.INI", std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }

    IProfile profile("KELVORAN.INI");
    profile.numberOfApplications();
    for (const Key& k : keys) {
        read(profile, k);
        try {
            profile.integerWithKey(k.key, k.application);
        } catch (const IException&) {
        }
    }

    // Replace the level, then check every other key kept its value.
    std::optional<std::string> before[std::size(keys)];
    for (std::size_t i = 0; i < std::size(keys); ++i)
        before[i] = read(profile, keys[i]);
    try {
        profile.addOrReplaceElementWithKey("Send Thread Level", 7, "Send Thread Parameters");
    } catch (const IException&) {
        return 0; // an oversized file refuses writes and keeps its bytes
    }
    for (std::size_t i = 0; i < std::size(keys); ++i) {
        if (i == 2) {
            if (profile.integerWithKey(keys[i].key, keys[i].application) != 7)
                std::abort();
        } else if (read(profile, keys[i]) != before[i]) {
            std::abort();
        }
    }
    return 0;
}
