// The RtMidi backend's JACK inputs, read by a JACK client of their own.
#include "jackinput.hpp"

#include "inputparser.hpp"

#include <jack/jack.h>
#include <jack/midiport.h>

namespace midiservice {

namespace {

// A JACK input: a client of its own with one MIDI input port, read in the
// server's process cycle. Each event's bytes go through the parser as they
// came, so that a SysEx without its F7 ends at the next status byte, a
// real-time byte is a message wherever it comes and nothing grows without
// bound while a sender goes on.
class JackInput : public InputPort {
public:
    JackInput(InputHandler handler, std::shared_ptr<JackSession> session, PortDescription d)
        : handler_(std::move(handler))
        , session_(std::move(session))
        , d_(std::move(d))
    {
    }
    ~JackInput() override
    {
        if (client_ != nullptr) {
            jack_client_close(client_); // the process cycle has ended when this returns
        }
    }
    JackInput(const JackInput&) = delete;
    JackInput& operator=(const JackInput&) = delete;

    bool lost() const override { return jackLost(session_, d_, d_.inPort); }

    bool open()
    {
        quietenJack();
        jack_status_t status {};
        client_ = jack_client_open(kOwnClientName, JackNoStartServer, &status);
        if (client_ == nullptr) {
            return false;
        }
        port_ = jack_port_register(
            client_, d_.isVirtual ? kOwnClientName : "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        if (port_ == nullptr || jack_set_process_callback(client_, &JackInput::process, this) != 0
            || jack_activate(client_) != 0) {
            return false;
        }
        return d_.isVirtual || jack_connect(client_, d_.inPort.c_str(), jack_port_name(port_)) == 0;
    }

private:
    static int process(jack_nframes_t frames, void* self)
    {
        auto* input = static_cast<JackInput*>(self);
        void* buffer = jack_port_get_buffer(input->port_, frames);
        const std::uint32_t count = jack_midi_get_event_count(buffer);
        for (std::uint32_t i = 0; i < count; ++i) {
            jack_midi_event_t event {};
            if (jack_midi_event_get(&event, buffer, i) == 0) {
                input->parser_.feed(event.buffer, event.size, input->handler_);
            }
        }
        return 0;
    }

    InputHandler handler_;
    InputParser parser_;
    std::shared_ptr<JackSession> session_; // goes after the client
    const PortDescription d_;
    jack_client_t* client_ = nullptr;
    jack_port_t* port_ = nullptr;
};

} // namespace

std::unique_ptr<InputPort> openJackInput(
    InputHandler handler, std::shared_ptr<JackSession> session, const PortDescription& d)
{
    auto in = std::make_unique<JackInput>(std::move(handler), std::move(session), d);
    if (!in->open()) {
        return nullptr;
    }
    return in;
}

} // namespace midiservice
