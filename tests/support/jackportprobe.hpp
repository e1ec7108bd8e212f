// Helpers of the tests that meet real JACK ports: a JACK server the MIDI
// service sees, the hardware instance of a port by its name, and an RtMidi
// input port of the test that keeps every message it receives with its
// arrival time.
#pragma once

#include "loopbackprobe.hpp"
#include "midiservice.hpp"
#include "peers.hpp"

#include <rtmidi/RtMidi.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The name of the first hardware instance whose name starts with prefix.
inline std::string instanceNamed(const std::string& prefix)
{
    for (const MidiInstanceRecord& row : hardwareInstances())
        if (std::strncmp(row.name, prefix.c_str(), prefix.size()) == 0)
            return std::string(row.name, kMidiNameLength);
    return {};
}

// Starts a JACK server of the test's own, named in `server`, and waits until
// the MIDI service, made anew by restartService, lists the ports of it (its
// own virtual port among them); null when no server came up. The server ends
// after limitSeconds.
inline std::unique_ptr<Peer> startJackForTheService(
    const std::function<void()>& restartService, std::string& server, int limitSeconds = 25)
{
    std::unique_ptr<Peer> jackd = startJackServer(server, limitSeconds);
    if (jackd && eventually([&] {
            restartService();
            return !instanceNamed(kMidiVirtualInstanceName).empty();
        }))
        return jackd;
    return nullptr;
}

inline std::unique_ptr<Peer> startJackForTheService(
    const std::function<void()>& restartService, int limitSeconds = 25)
{
    std::string server;
    return startJackForTheService(restartService, server, limitSeconds);
}

// Waits until the MIDI service, made anew by restartService, lists a port
// whose name starts with prefix over four scans in a row (a JACK client
// lists its port a moment before it can be connected); the instance's name,
// empty when it did not within the limit.
inline std::string steadyInstance(const std::string& prefix, const std::function<void()>& restartService,
    std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    std::string name;
    int seen = 0;
    eventually(
        [&] {
            restartService();
            name = instanceNamed(prefix);
            seen = name.empty() ? 0 : seen + 1;
            return seen >= 4;
        },
        limit);
    return seen >= 4 ? name : std::string();
}

// A JACK MIDI input port "<client>:in" of the test. SysEx messages arrive
// whole, as one message each.
class PortProbe {
public:
    using Bytes = std::vector<unsigned char>;

    explicit PortProbe(const char* client)
        : in_(RtMidi::UNIX_JACK, client)
    {
        in_.setErrorCallback([](RtMidiError::Type, const std::string&, void*) {});
        in_.ignoreTypes(false, false, false);
        in_.setCallback(
            [](double, Bytes* message, void* self) {
                auto* probe = static_cast<PortProbe*>(self);
                std::lock_guard<std::mutex> lock(probe->mutex_);
                probe->received_.push_back({ *message, std::chrono::steady_clock::now() });
            },
            this);
        in_.openVirtualPort("in");
    }

    struct Arrival {
        Bytes bytes;
        std::chrono::steady_clock::time_point at;
    };

    std::vector<Arrival> waitFor(std::size_t count)
    {
        eventually([&] {
            std::lock_guard<std::mutex> lock(mutex_);
            return received_.size() >= count;
        });
        std::lock_guard<std::mutex> lock(mutex_);
        return received_;
    }

    // A new JACK connection carries data from a later process cycle on; this
    // sends Active Sensing until one arrives, then one Timing Clock, and
    // forgets everything up to that clock: what was sent before it has come.
    bool syncWith(const std::function<void(std::uint8_t status)>& sendOne)
    {
        auto isMarker = [](const Arrival& arrival) { return arrival.bytes == Bytes { kMarker }; };
        const bool through = eventually([&] {
            sendOne(0xFE);
            std::lock_guard<std::mutex> lock(mutex_);
            return !received_.empty();
        });
        sendOne(kMarker);
        const bool marked = eventually([&] {
            std::lock_guard<std::mutex> lock(mutex_);
            return std::find_if(received_.begin(), received_.end(), isMarker) != received_.end();
        });
        std::lock_guard<std::mutex> lock(mutex_);
        received_.erase(
            received_.begin(), std::find_if(received_.begin(), received_.end(), isMarker) + (marked ? 1 : 0));
        return through && marked;
    }

    // The Timing Clock that syncWith sends last.
    static constexpr std::uint8_t kMarker = 0xF8;

private:
    // The port's JACK thread calls in as soon as the port exists and until it
    // is gone: what the callback uses is made before the port and goes after it.
    std::mutex mutex_;
    std::vector<Arrival> received_;
    RtMidiIn in_;
};
