// Test hooks of the MIDI link object.
#pragma once

#include <ctime>

class IException;

namespace realmidi_testing {

// Replaces the local time of day from which the application and stop
// instances are named; null gives the clock back.
void setTimeOfDay(std::tm (*source)());

// Receives every failure that a sender or receive thread reports, on that
// thread, instead of the standard error stream; null restores the stream.
void setThreadFailureObserver(void (*observer)(const IException& failure));

} // namespace realmidi_testing
