// The data path that the first run writes to the profile: the current
// directory followed by "PAGES/", always ending with '/'.
#pragma once

#include <string>

// The root text, the directory below the root (no leading '/', empty at the
// root) and "/PAGES/": "/" and "home/ann/midi" give "/home/ann/midi/PAGES/".
std::string dataPathFor(const std::string& rootText, const std::string& directory);

// The data path of the process's current directory.
std::string firstRunDataPath();
