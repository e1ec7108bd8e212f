// The port layer of the MIDI service: one backend per kind of port.
//
//   PortBackend   lists the ports of its kind (scan) and finishes closing
//                 them (settle);
//   Port          one listed port: an input, an output or both, which open
//                 separately;
//   OutputPort    an open output: the service hands it every message that a
//                 link carries to the port;
//   InputPort     an open input: while it is open, every message that arrives
//                 goes to the handler given when it was opened.
//
// The service always adds the loopback backend after the backend it is given
// (the machine's ports through RtMidi in the program): an in-process port that
// passes what reaches its output straight back to its input.
//
// Messages travel as Message: the four byte places of a record (a channel or
// system message, or whatever a record held), or the bytes of one SysEx
// message from F0 to F7. An output that writes to a wire leaves out records
// that are no whole MIDI message; the loopback passes every record on as it is.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace midiservice {

struct Message {
    std::uint8_t record[4] = { 0, 0, 0, 0 }; // used when sysex is null
    const std::uint8_t* sysex = nullptr; // F0 ... F7, valid during the call it is handed to
    std::size_t sysexLength = 0;
};

// Bytes a record's message takes on the wire: 0 for a record that is no
// complete message (a data byte first, a stray F0 or F7, a data byte with its
// top bit set).
std::size_t wireLength(const std::uint8_t* record);

class OutputPort {
public:
    virtual ~OutputPort() = default;
    // A port that fails drops the message and returns false; it never
    // raises. A message left out by design (no whole message) is no failure.
    virtual bool send(const Message& message) = 0;
    // The port system's words for the latest send that returned false.
    virtual std::string failureText() const { return {}; }
    // True once the output can no longer reach its port (a JACK port that
    // was removed, or whose server stopped; an ALSA port is never found
    // lost): it carries nothing from then on, even if the port comes back,
    // and must be opened anew. Called on
    // the service's watch thread while other threads may send.
    virtual bool lost() const { return false; }
};

// Destroying an input closes it: once the destructor has returned, its
// handler is not running and is never called again.
class InputPort {
public:
    virtual ~InputPort() = default;
    // As OutputPort::lost, for what arrives from the port.
    virtual bool lost() const { return false; }
};

// Called for every message that arrives at an open input, on the port
// system's thread (or, for an in-process port, inside the send to its output).
using InputHandler = std::function<void(const Message& message)>;

class Port {
public:
    explicit Port(std::string name)
        : name_(std::move(name))
    {
    }
    virtual ~Port() = default;

    // The instance name before blank-padding, at most 32 characters.
    const std::string& name() const { return name_; }
    // True for a port that needs no port system (the loopback): opening,
    // closing and writing it never wait, so the service does them holding its
    // lock, writes it while it routes a message, and routes in the same pass
    // what the port's output hands straight to its input. Such a port calls
    // into the service only through its input's handler. Ports of a port
    // system are opened and closed without that lock and written once it is free.
    virtual bool inProcess() const { return false; }
    virtual bool hasInput() const = 0;
    virtual bool hasOutput() const = 0;
    // nullptr when the direction cannot be opened (the port is gone, the
    // port system refuses it, the port has no such direction).
    virtual std::unique_ptr<OutputPort> openOutput() = 0;
    virtual std::unique_ptr<InputPort> openInput(InputHandler handler) = 0;

private:
    std::string name_;
};

class PortBackend {
public:
    virtual ~PortBackend() = default;
    // The ports there are now, in list order. A missing port system gives no
    // ports and prints nothing.
    virtual std::vector<std::shared_ptr<Port>> scan() = 0;
    // Finishes closing the ports closed so far; afterwards the backend holds
    // nothing of a port system (a server may go or change).
    virtual void settle() { }
    // The port systems the latest scan could not use, each told in the port
    // system's own words; a port system that is not there is no problem.
    virtual std::vector<std::string> problems() const { return {}; }
    // The major version of the library under the backend, 0 when there is none.
    virtual unsigned libraryMajorVersion() const { return 0; }
    // How often the service looks for open ports that were lost and for
    // lost ports that came back (PortService::watchPorts); zero when the
    // service is not to look by itself.
    virtual std::chrono::milliseconds watchInterval() const { return std::chrono::milliseconds(0); }
};

// The machine's MIDI ports: ALSA sequencer and JACK through RtMidi, and the
// program's own virtual port pair.
std::unique_ptr<PortBackend> makeRtMidiBackend();
// The built-in loopback: one port (kMidiLoopbackInstanceName), always there.
std::unique_ptr<PortBackend> makeLoopbackBackend();

} // namespace midiservice
