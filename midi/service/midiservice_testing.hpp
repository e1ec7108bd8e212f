// Test hooks of the real-time MIDI service. The service is process-wide
// state; tests reset it between cases and can make a function fail on demand.
#pragma once

#include <chrono>

#include "midiservice.hpp"

namespace midiservice_testing {

// Makes the named service function (for example "MIDIAddLink") return `code`
// without doing anything, for its next `times` calls, or until cleared when
// `times` is negative. A later call for the same function replaces the fault.
void injectFault(const char* function, ULONG code, int times = 1);
void clearFaults();

// Puts the whole service back to its just-started state: every application
// instance deleted (waiting retrieves return kMidiErrInvalidInstance), ports
// closed, links removed, timer stopped at 0, held messages dropped, faults
// cleared, ports scanned again (so a test's own JACK server is seen).
void resetService();

// The steady-clock moment at which MIDI time 0 of the running timer lies.
std::chrono::steady_clock::time_point timerOrigin();

} // namespace midiservice_testing
