// The port layer of the MIDI service: finding the machine's MIDI ports and
// opening them. One implementation talks to RtMidi (ALSA sequencer and JACK);
// the service itself provides the loopback, which needs no port system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace midiservice {

// The port system a port belongs to.
enum class PortApi { Alsa, Jack };

// One MIDI device as an instance sees it: an input port, an output port, or
// both. `inPort` and `outPort` are the port system's own names ("" when that
// direction is missing); `name` is the instance name before blank-padding.
struct PortDescription {
    std::string name;
    PortApi api = PortApi::Alsa;
    std::string inPort;
    std::string outPort;
    bool isVirtual = false;
};

// An open direction of a port. Destroying it closes the port.
class OutputPort {
public:
    virtual ~OutputPort() = default;
    virtual void send(const std::uint8_t* bytes, std::size_t length) = 0;
};

class InputPort {
public:
    virtual ~InputPort() = default;
};

// Called on the port system's thread for every message that arrives.
using InputHandler = std::function<void(const std::uint8_t* bytes, std::size_t length)>;

class PortLayer {
public:
    virtual ~PortLayer() = default;
    // The real ports, then the program's virtual port when a port system can
    // carry it. Missing port systems give no entries and no message.
    virtual std::vector<PortDescription> scan() = 0;
    // nullptr when the port cannot be opened.
    virtual std::unique_ptr<OutputPort> openOutput(const PortDescription& port) = 0;
    virtual std::unique_ptr<InputPort> openInput(const PortDescription& port, InputHandler handler) = 0;
    // Finishes closing the ports closed so far; afterwards the layer holds
    // nothing of a port system (a server may go or change).
    virtual void settle() = 0;
    // The major version of the library under the layer (0 when unknown).
    virtual unsigned libraryMajorVersion() const = 0;
};

std::unique_ptr<PortLayer> makeRtMidiPortLayer();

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
