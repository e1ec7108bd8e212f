// The RtMidi backend of the port layer: ALSA sequencer ports and JACK MIDI
// ports, and the program's virtual port pair.
#include "inputparser.hpp"
#include "jackinput.hpp"
#include "jacksession.hpp"
#include "midiservice.hpp"
#include "portnames.hpp"
#include "ports.hpp"
#include "unseenhandoff.hpp"

#include <rtmidi/RtMidi.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace midiservice {

namespace {

RtMidi::Api rtApi(PortApi api)
{
    return api == PortApi::Jack ? RtMidi::UNIX_JACK : RtMidi::LINUX_ALSA;
}

// What RtMidi said went wrong: its words for the first error, if any.
struct RtProblem {
    bool failed = false;
    std::string text;
};

// RtMidi reports problems through this callback instead of printing them or
// raising them; the opener learns that something went wrong, and what.
void noteError(RtMidiError::Type type, const std::string& text, void* problem)
{
    if (type != RtMidiError::WARNING && type != RtMidiError::DEBUG_WARNING && problem != nullptr) {
        auto& noted = *static_cast<RtProblem*>(problem);
        if (!noted.failed) {
            noted.failed = true;
            noted.text = text;
        }
    }
}

constexpr const char* kAlsaSequencer = "/dev/snd/seq";

// Whether the machine has an ALSA sequencer at all; one that is there but
// cannot be opened is a problem the scan tells.
bool alsaPresent()
{
    return access(kAlsaSequencer, F_OK) == 0;
}

template <typename Port> std::vector<std::string> portNames(Port& port)
{
    std::vector<std::string> names;
    const unsigned count = port.getPortCount();
    for (unsigned i = 0; i < count; ++i) {
        names.push_back(port.getPortName(i));
    }
    return names;
}

template <typename Port>
bool openNamed(Port& port, const PortDescription& d, const std::string& portName, const char* ownPortName)
{
    if (d.isVirtual) {
        port.openVirtualPort(kOwnClientName);
        return true;
    }
    const auto names = portNames(port);
    const auto found = std::find(names.begin(), names.end(), portName);
    if (found == names.end()) {
        return false;
    }
    port.openPort(static_cast<unsigned>(found - names.begin()), ownPortName);
    return port.isPortOpen();
}

// Closed RtMidi outputs wait a while before they are destroyed: the JACK
// output of RtMidi frees its buffers before it stops its process callback, so
// destroying one at once can crash a callback that is still running. Once the
// port is closed, every later callback returns without touching the buffers;
// after a quarter second (longer than any JACK period in use), none of the
// earlier ones is still running. They must not wait much longer: libjack
// keeps its connection to a server while any client of the process is open,
// so a restarted server is reachable only once the old clients are gone.
class OutputGraveyard {
public:
    void bury(std::unique_ptr<RtMidiOut> out, std::shared_ptr<JackSession> session)
    {
        try {
            out->closePort();
        } catch (const RtMidiError&) {
            // Closed or gone already.
        }
        out->setErrorCallback(noteError, nullptr);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            graves_.push_back({ std::chrono::steady_clock::now(), std::move(session), std::move(out) });
        }
        collect();
    }

    // Destroys the outputs closed long enough ago; with `all`, first waits
    // until every closed output has been closed long enough.
    void collect(bool all = false)
    {
        if (all) {
            std::chrono::steady_clock::time_point newest {};
            {
                std::lock_guard<std::mutex> lock(mutex_);
                for (const Grave& g : graves_) {
                    newest = std::max(newest, g.closedAt);
                }
            }
            if (newest != std::chrono::steady_clock::time_point {}) {
                std::this_thread::sleep_until(newest + kQuiet);
            }
        }
        std::vector<Grave> expired;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            const auto limit
                = std::chrono::steady_clock::now() - (all ? std::chrono::milliseconds(0) : kQuiet);
            for (auto it = graves_.begin(); it != graves_.end();) {
                if (it->closedAt < limit) {
                    expired.push_back(std::move(*it));
                    it = graves_.erase(it);
                } else {
                    ++it;
                }
            }
        }
        // `expired` is destroyed here, outside the lock.
    }

private:
    static constexpr auto kQuiet = std::chrono::milliseconds(250);
    struct Grave {
        std::chrono::steady_clock::time_point closedAt;
        std::shared_ptr<JackSession> session; // goes after the output
        std::unique_ptr<RtMidiOut> out;
    };
    std::mutex mutex_;
    std::vector<Grave> graves_;
};

class RtOutput : public OutputPort {
public:
    RtOutput(std::shared_ptr<OutputGraveyard> graveyard, std::shared_ptr<JackSession> session,
        const PortDescription& d, std::unique_ptr<RtMidiOut> out)
        : graveyard_(std::move(graveyard))
        , session_(std::move(session))
        , d_(d)
        , out_(std::move(out))
    {
        out_->setErrorCallback(&RtOutput::refused, this);
    }
    ~RtOutput() override { graveyard_->bury(std::move(out_), std::move(session_)); }

    bool lost() const override { return jackLost(session_, d_, d_.outPort); }

    // Records that are no whole message never reach the wire. Called with
    // the service's write lock of the port held, which guards `refusal_`.
    bool send(const Message& message) override
    {
        const std::uint8_t* bytes = message.sysex != nullptr ? message.sysex : message.record;
        const std::size_t length
            = message.sysex != nullptr ? message.sysexLength : wireLength(message.record);
        if (length == 0) {
            return true;
        }
        refusal_.failed = false;
        try {
            // The bytes reach JACK's process thread through its ring buffer.
            UnseenHandOff handOff;
            out_->sendMessage(bytes, length);
        } catch (const RtMidiError& error) {
            refusal_.failed = true;
            refusal_.text = error.getMessage();
        }
        return !refusal_.failed;
    }
    std::string failureText() const override { return refusal_.text; }

private:
    // RtMidi's words for a message it could not send, warnings included: a
    // message that does not go out is a failure whatever RtMidi calls it.
    static void refused(RtMidiError::Type, const std::string& text, void* self)
    {
        auto& refusal = static_cast<RtOutput*>(self)->refusal_;
        refusal.failed = true;
        refusal.text = text;
    }

    RtProblem refusal_;
    std::shared_ptr<OutputGraveyard> graveyard_;
    std::shared_ptr<JackSession> session_; // null for ALSA
    const PortDescription d_;
    std::unique_ptr<RtMidiOut> out_;
};

// An ALSA input through RtMidi. RtMidi hands over each sequencer event
// decoded into bytes; it joins the pieces of a SysEx itself, in a buffer of
// its own, until their F7 or the next other event. The parser splits what it
// hands over into whole messages.
class RtInput : public InputPort {
public:
    explicit RtInput(InputHandler handler)
        : handler_(std::move(handler))
    {
    }
    ~RtInput() override
    {
        if (in_) {
            in_->cancelCallback();
            in_->closePort();
        }
    }

    bool open(const PortDescription& d)
    {
        in_ = std::make_unique<RtMidiIn>(rtApi(d.api), kOwnClientName, 1000);
        in_->setErrorCallback(noteError, &problem_);
        in_->ignoreTypes(false, false, false);
        in_->setCallback(&RtInput::arrived, this);
        return openNamed(*in_, d, d.inPort, "in") && !problem_.failed;
    }

private:
    static void arrived(double, std::vector<unsigned char>* bytes, void* self)
    {
        if (bytes == nullptr) {
            return;
        }
        auto* input = static_cast<RtInput*>(self);
        input->parser_.feed(bytes->data(), bytes->size(), input->handler_);
    }

    InputHandler handler_;
    InputParser parser_;
    RtProblem problem_;
    std::unique_ptr<RtMidiIn> in_; // declared last: closed before the handler goes
};

// One device of the machine: its directions open through RtMidi by the port
// system's names found by the latest scan.
class RtPort : public Port {
public:
    RtPort(PortDescription description, std::shared_ptr<OutputGraveyard> graveyard,
        std::shared_ptr<JackSessions> sessions)
        : Port(description.name)
        , d_(std::move(description))
        , graveyard_(std::move(graveyard))
        , sessions_(std::move(sessions))
    {
    }

    bool hasInput() const override { return !d_.inPort.empty(); }
    bool hasOutput() const override { return !d_.outPort.empty(); }

    std::unique_ptr<OutputPort> openOutput() override
    {
        if (d_.outPort.empty()) {
            return nullptr;
        }
        try {
            graveyard_->collect();
            std::shared_ptr<JackSession> session;
            if (d_.api == PortApi::Jack && !(session = sessions_->use())) {
                return nullptr; // no server, or the clients of one that stopped are still closing
            }
            RtProblem problem;
            auto out = std::make_unique<RtMidiOut>(rtApi(d_.api), kOwnClientName);
            out->setErrorCallback(noteError, &problem);
            bool opened = false;
            try {
                opened = openNamed(*out, d_, d_.outPort, "out") && !problem.failed;
            } catch (const RtMidiError&) {
                opened = false;
            }
            if (!opened) {
                graveyard_->bury(std::move(out), std::move(session));
                return nullptr;
            }
            return std::make_unique<RtOutput>(graveyard_, std::move(session), d_, std::move(out));
        } catch (const RtMidiError&) {
            return nullptr;
        }
    }

    std::unique_ptr<InputPort> openInput(InputHandler handler) override
    {
        if (d_.inPort.empty()) {
            return nullptr;
        }
        try {
            if (d_.api == PortApi::Jack) {
                std::shared_ptr<JackSession> session = sessions_->use();
                if (!session) {
                    return nullptr;
                }
                return openJackInput(std::move(handler), std::move(session), d_);
            }
            auto in = std::make_unique<RtInput>(std::move(handler));
            if (!in->open(d_)) {
                return nullptr;
            }
            return in;
        } catch (const RtMidiError&) {
            return nullptr;
        }
    }

private:
    PortDescription d_;
    std::shared_ptr<OutputGraveyard> graveyard_;
    std::shared_ptr<JackSessions> sessions_;
};

class RtMidiBackend : public PortBackend {
public:
    std::vector<std::shared_ptr<Port>> scan() override
    {
        graveyard_->collect();
        std::vector<PortListing> listings;
        std::vector<PortApi> apis;
        problems_.clear();
        if (alsaPresent()) {
            // A sequencer that cannot be used contributes no ports; RtMidi's
            // words say why.
            RtProblem problem;
            try {
                RtMidiIn in(RtMidi::LINUX_ALSA, kOwnClientName);
                in.setErrorCallback(noteError, &problem);
                RtMidiOut out(RtMidi::LINUX_ALSA, kOwnClientName);
                out.setErrorCallback(noteError, &problem);
                PortListing listing;
                listing.api = PortApi::Alsa;
                listing.inputs = portNames(in);
                listing.outputs = portNames(out);
                if (!problem.failed) {
                    listings.push_back(std::move(listing));
                    apis.push_back(PortApi::Alsa);
                }
            } catch (const RtMidiError& error) {
                problem.failed = true;
                problem.text = error.getMessage();
            }
            if (problem.failed) {
                problems_.push_back(std::string("The ALSA sequencer cannot be used: ") + problem.text);
            }
        }
        PortListing jack;
        const std::shared_ptr<JackSession> session = sessions_->use();
        if (session && session->list(jack)) {
            listings.push_back(std::move(jack));
            apis.push_back(PortApi::Jack);
        }
        auto devices = describePorts(listings);
        if (!apis.empty()) {
            PortDescription own;
            own.name = kOwnClientName;
            own.api = apis.front();
            own.inPort = kOwnClientName;
            own.outPort = kOwnClientName;
            own.isVirtual = true;
            devices.push_back(own);
        }
        std::vector<std::shared_ptr<Port>> ports;
        for (PortDescription& d : devices) {
            ports.push_back(std::make_shared<RtPort>(std::move(d), graveyard_, sessions_));
        }
        return ports;
    }

    std::vector<std::string> problems() const override { return problems_; }

    unsigned libraryMajorVersion() const override
    {
        return static_cast<unsigned>(std::atoi(RtMidi::getVersion().c_str()));
    }

    void settle() override
    {
        sessions_->drop();
        graveyard_->collect(true);
    }

    // Often enough that a user hears of a lost port at once; each look
    // costs a few lookups in JACK's shared port table.
    std::chrono::milliseconds watchInterval() const override { return std::chrono::milliseconds(500); }

private:
    std::shared_ptr<OutputGraveyard> graveyard_ = std::make_shared<OutputGraveyard>();
    std::shared_ptr<JackSessions> sessions_ = std::make_shared<JackSessions>();
    std::vector<std::string> problems_; // of the latest scan; scans run one at a time
};

} // namespace

std::unique_ptr<PortBackend> makeRtMidiBackend()
{
    return std::make_unique<RtMidiBackend>();
}

} // namespace midiservice
