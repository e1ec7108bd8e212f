// A probe on the built-in loopback: an application instance of the MIDI
// service linked from the loopback, which collects on a thread of its own
// every record the program sends to the loopback.
#pragma once

#include "midiservice.hpp"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class LoopbackProbe {
public:
    LoopbackProbe();
    ~LoopbackProbe();

    // Waits until at least count records arrived (or the time is up) and
    // returns all that arrived so far. A record's time is the MIDI time it
    // left at; a SysEx message arrives as several records of four bytes each.
    std::vector<MidiMessageRecord> waitFor(
        std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(20));
    std::vector<MidiMessageRecord> received();
    std::size_t count();
    void clear();

    // The loopback's instance name, as a profile stores it.
    static std::string loopbackName() { return kMidiLoopbackInstanceName; }

private:
    void collect();

    MINSTANCE probe_ = 0;
    MINSTANCE loopback_ = 0;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<MidiMessageRecord> messages_;
    std::thread thread_;
};

// The service's hardware instances, in list order.
std::vector<MidiInstanceRecord> hardwareInstances();
// The built-in loopback's instance; 0 when the service lists none.
MINSTANCE loopbackInstance();

// The SysEx bytes carried by consecutive received records (four per record,
// from F0 up to the F7).
std::vector<std::uint8_t> sysExBytes(const std::vector<MidiMessageRecord>& records);
