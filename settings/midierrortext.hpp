// Plain-word explanations of the MIDI service's return codes, as the error
// window shows them: one title line and the cause lines under it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct MidiErrorText {
    std::string title;
    std::vector<std::string> causes;
};

// Codes 7001, 7002, 7003, 7008, 7013, 7016, 7017 and 7018 have texts of their
// own; every other code gets a generic title and a line with the code as an
// unsigned decimal number (so -1 reads 4294967295).
MidiErrorText midiErrorText(std::uint32_t code);
