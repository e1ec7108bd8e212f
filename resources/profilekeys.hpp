// The profile KELVORAN.INI as the program reads and writes it: the file name,
// and each setting's application and key name.
#pragma once

namespace profilekeys {

inline constexpr const char* fileName = "KELVORAN.INI";

struct Key {
    const char* application;
    const char* key;
};

inline constexpr Key dataPath { "Path", "Data Path" };
inline constexpr Key sendClass { "Send Thread Parameters", "Send Thread Class" };
inline constexpr Key sendLevel { "Send Thread Parameters", "Send Thread Level" };
inline constexpr Key receiveClass { "Receive Thread Parameters", "Receive Thread Class" };
inline constexpr Key receiveLevel { "Receive Thread Parameters", "Receive Thread Level" };
inline constexpr Key hardwareInstance { "Connections", "Hardware Instance" };

} // namespace profilekeys
