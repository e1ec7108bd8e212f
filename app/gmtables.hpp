// Constant tables of the General MIDI panel: the controllers offered in the
// controller list and the General MIDI program names shown under the program
// number.
#pragma once

#include <array>
#include <cstdint>

struct ControllerEntry {
    const char* text; // row text of the controller list
    std::uint8_t controller; // MIDI controller number sent for the row
};

// The 51 rows of the controller list, in list order (ascending controller number).
extern const std::array<ControllerEntry, 51> ControllerTable;

// One label per program number 0 to 127: "<number>=<instrument name>".
extern const std::array<const char*, 128> GMProgramNames;

// Controllers whose message always carries the value 0, whatever the value spin
// shows: data increment/decrement, All Sound Off, All Controllers Off, Omni Off,
// Omni On and Poly Operation take no meaningful value.
bool controllerSendsZero(std::uint8_t controller);
