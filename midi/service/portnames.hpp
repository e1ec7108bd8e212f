// How the RtMidi backend names the machine's ports: port systems list inputs
// and outputs separately, with names that may change from run to run; an
// instance is one device with stable name of at most 32 characters.
#pragma once

#include <string>
#include <vector>

namespace midiservice {

// The port system a port belongs to.
enum class PortApi { Alsa, Jack };

// One MIDI device: an input port, an output port, or both. `inPort` and
// `outPort` are the port system's own names ("" when that direction is
// missing); `name` is the instance name before blank-padding.
struct PortDescription {
    std::string name;
    PortApi api = PortApi::Alsa;
    std::string inPort;
    std::string outPort;
    bool isVirtual = false;
};

// The program's own client and virtual port name in the port systems.
inline constexpr const char* kOwnClientName = "MIDI Velkora";

// One port system's ports as it lists them.
struct PortListing {
    PortApi api = PortApi::Alsa;
    std::vector<std::string> inputs; // ports that give messages
    std::vector<std::string> outputs; // ports that take messages
};

// Turns listings into devices, in listing order: ports of our own client are
// left out; an input and an output of the same name form one device, and in
// JACK so do the one input and the one output of a client that has exactly
// one of each; ALSA's client and port numbers are dropped from names so that
// they stay the same from run to run. Names longer than 32 characters keep
// their start and their end; names that would collide get a number.
std::vector<PortDescription> describePorts(const std::vector<PortListing>& listings);

// Shortens a name to at most 32 characters, keeping its start and end.
std::string shortenPortName(const std::string& name);

} // namespace midiservice
