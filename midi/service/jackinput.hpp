// JACK inputs of the RtMidi backend: RtMidi is not used for them, so that
// each event's bytes reach the input parser as JACK delivered them.
#pragma once

#include "jacksession.hpp"
#include "portnames.hpp"
#include "ports.hpp"

#include <memory>

namespace midiservice {

// Opens the input of `d` in `session`: a JACK client of its own with one
// MIDI input port, connected to d.inPort (the program's virtual port waits
// for others to connect). Null when JACK refuses any step.
std::unique_ptr<InputPort> openJackInput(
    InputHandler handler, std::shared_ptr<JackSession> session, const PortDescription& d);

} // namespace midiservice
