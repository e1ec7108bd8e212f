// The RtMidi backend of the port layer: ALSA sequencer ports and JACK MIDI
// ports, and the program's virtual port pair.
#include "rtmidiports.hpp"

#include "inputparser.hpp"
#include "midiservice.hpp"
#include "ports.hpp"
#include "unseenhandoff.hpp"

#include <jack/jack.h>
#include <jack/midiport.h>
#include <rtmidi/RtMidi.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace midiservice {

namespace {

constexpr std::size_t kHeadKept = 20;

std::string clientOf(const std::string& port)
{
    const auto colon = port.find(':');
    return colon == std::string::npos ? port : port.substr(0, colon);
}

bool isOwnPort(const std::string& port)
{
    return clientOf(port).rfind(kOwnClientName, 0) == 0;
}

// ALSA names end in " <client>:<port>" numbers that change when devices are
// plugged in another order; the instance name leaves them out.
std::string stableName(PortApi api, const std::string& port)
{
    if (api != PortApi::Alsa) {
        return port;
    }
    // Walk back over "<digits>:<digits>" and the blank before them.
    auto digitsBefore = [&](std::size_t end) {
        std::size_t start = end;
        while (start > 0 && std::isdigit(static_cast<unsigned char>(port[start - 1]))) {
            --start;
        }
        return start;
    };
    const std::size_t portStart = digitsBefore(port.size());
    if (portStart == port.size() || portStart == 0 || port[portStart - 1] != ':') {
        return port;
    }
    const std::size_t clientStart = digitsBefore(portStart - 1);
    if (clientStart == portStart - 1 || clientStart == 0 || port[clientStart - 1] != ' ') {
        return port;
    }
    return port.substr(0, clientStart - 1);
}

std::string uniqueName(const std::string& wanted, std::set<std::string>& taken)
{
    std::string name = shortenPortName(wanted);
    for (int n = 2; taken.count(name) != 0; ++n) {
        const std::string suffix = " #" + std::to_string(n);
        std::string base = wanted;
        if (base.size() + suffix.size() > kMidiNameLength) {
            base = shortenPortName(base).substr(0, kMidiNameLength - suffix.size());
        }
        name = base + suffix;
    }
    taken.insert(name);
    return name;
}

void describeListing(const PortListing& listing, std::vector<PortDescription>& out)
{
    std::vector<std::string> ins;
    std::vector<std::string> outs;
    std::copy_if(listing.inputs.begin(), listing.inputs.end(), std::back_inserter(ins),
        [](const std::string& p) { return !isOwnPort(p); });
    std::copy_if(listing.outputs.begin(), listing.outputs.end(), std::back_inserter(outs),
        [](const std::string& p) { return !isOwnPort(p); });

    std::map<std::string, int> insPerClient;
    std::map<std::string, int> outsPerClient;
    for (const auto& p : ins) {
        ++insPerClient[clientOf(p)];
    }
    for (const auto& p : outs) {
        ++outsPerClient[clientOf(p)];
    }

    std::vector<bool> outUsed(outs.size(), false);
    for (const auto& in : ins) {
        PortDescription d;
        d.api = listing.api;
        d.inPort = in;
        d.name = stableName(listing.api, in);
        for (std::size_t i = 0; i < outs.size(); ++i) {
            if (!outUsed[i] && stableName(listing.api, outs[i]) == d.name) {
                outUsed[i] = true;
                d.outPort = outs[i];
                break;
            }
        }
        const std::string client = clientOf(in);
        if (d.outPort.empty() && listing.api == PortApi::Jack && insPerClient[client] == 1
            && outsPerClient[client] == 1) {
            for (std::size_t i = 0; i < outs.size(); ++i) {
                if (!outUsed[i] && clientOf(outs[i]) == client) {
                    outUsed[i] = true;
                    d.outPort = outs[i];
                    d.name = client;
                }
            }
        }
        out.push_back(d);
    }
    for (std::size_t i = 0; i < outs.size(); ++i) {
        if (!outUsed[i]) {
            PortDescription d;
            d.api = listing.api;
            d.outPort = outs[i];
            d.name = stableName(listing.api, outs[i]);
            out.push_back(d);
        }
    }
}

// --- RtMidi --------------------------------------------------------------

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

void quietJack(const char*) { }

constexpr const char* kAlsaSequencer = "/dev/snd/seq";

// Whether the machine has an ALSA sequencer at all; one that is there but
// cannot be opened is a problem the scan tells.
bool alsaPresent()
{
    return access(kAlsaSequencer, F_OK) == 0;
}

void quietenJack()
{
    static std::once_flag quiet;
    std::call_once(quiet, [] {
        jack_set_error_function(quietJack);
        jack_set_info_function(quietJack);
    });
}

std::vector<std::string> jackPorts(jack_client_t* client, unsigned long flags)
{
    std::vector<std::string> names;
    const char** ports = jack_get_ports(client, nullptr, JACK_DEFAULT_MIDI_TYPE, flags);
    if (ports != nullptr) {
        for (const char** p = ports; *p != nullptr; ++p) {
            names.emplace_back(*p);
        }
        jack_free(ports);
    }
    return names;
}

// One connection of the program to a JACK server: a client of our own,
// without ports, that the server tells when it stops, and through which the
// backend lists JACK's MIDI ports and sees whether a port is still there.
// Every RtMidi object that talks to JACK holds the session it was made in.
class JackSession {
public:
    // Null when no server runs; a missing server is normal and silent.
    static std::shared_ptr<JackSession> open()
    {
        quietenJack();
        auto session = std::shared_ptr<JackSession>(new JackSession);
        jack_status_t status {};
        session->client_ = jack_client_open(kOwnClientName, JackNoStartServer, &status);
        if (session->client_ == nullptr) {
            return nullptr;
        }
        jack_on_info_shutdown(session->client_, &JackSession::stopped, session.get());
        if (jack_activate(session->client_) != 0) {
            return nullptr; // the destructor closes the client
        }
        return session;
    }

    ~JackSession()
    {
        if (client_ != nullptr) {
            jack_client_close(client_); // its threads end here, the shutdown callback with them
        }
    }
    JackSession(const JackSession&) = delete;
    JackSession& operator=(const JackSession&) = delete;

    // True once the server stopped, or dropped this client.
    bool down() const { return down_.load(std::memory_order_acquire); }

    // Whether the server has a port of that full name ("client:port").
    bool hasPort(const std::string& name) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return !down() && jack_port_by_name(client_, name.c_str()) != nullptr;
    }

    // JACK's MIDI ports, with the names RtMidi lists, so they open through it.
    bool list(PortListing& listing) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (down()) {
            return false;
        }
        listing.api = PortApi::Jack;
        listing.inputs = jackPorts(client_, JackPortIsOutput); // ports that give messages
        listing.outputs = jackPorts(client_, JackPortIsInput); // ports that take messages
        return true;
    }

private:
    JackSession() = default;

    // On a thread of libjack's, which must not close the client itself.
    static void stopped(jack_status_t, const char*, void* self)
    {
        static_cast<JackSession*>(self)->down_.store(true, std::memory_order_release);
    }

    mutable std::mutex mutex_;
    jack_client_t* client_ = nullptr;
    std::atomic<bool> down_ { false };
};

// Hands out the session to the running JACK server. libjack keeps the
// process's link to a server while any client of the process is open, so
// when a server stops, every client of its session must be closed before any
// client of a new server opens (one opened earlier meets the old server's
// leftovers and can crash the program): until then there is no session, and
// JACK lists no ports and opens none.
class JackSessions {
public:
    std::shared_ptr<JackSession> use()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (current_ && current_->down()) {
            previous_ = current_;
            current_.reset(); // the session closes here unless ports still hold it
        }
        if (!previous_.expired()) {
            return nullptr;
        }
        if (!current_) {
            current_ = JackSession::open();
        }
        return current_;
    }

    // Lets go of the running session; ports opened in it still hold it.
    void drop()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        previous_ = current_;
        current_.reset();
    }

private:
    std::mutex mutex_;
    std::shared_ptr<JackSession> current_;
    std::weak_ptr<JackSession> previous_;
};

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

// Whether an open JACK direction still reaches its port: its server runs and,
// unless it is the program's own virtual port, the port is still there.
bool jackLost(const std::shared_ptr<JackSession>& session, const PortDescription& d, const std::string& port)
{
    return session && (session->down() || (!d.isVirtual && !session->hasPort(port)));
}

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
                auto in = std::make_unique<JackInput>(std::move(handler), std::move(session), d_);
                if (!in->open()) {
                    return nullptr;
                }
                return in;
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

std::string shortenPortName(const std::string& name)
{
    if (name.size() <= kMidiNameLength) {
        return name;
    }
    const std::size_t tail = kMidiNameLength - kHeadKept - 1;
    return name.substr(0, kHeadKept) + "~" + name.substr(name.size() - tail);
}

std::vector<PortDescription> describePorts(const std::vector<PortListing>& listings)
{
    std::vector<PortDescription> devices;
    for (const auto& listing : listings) {
        describeListing(listing, devices);
    }
    std::set<std::string> taken;
    for (auto& d : devices) {
        d.name = uniqueName(d.name, taken);
    }
    return devices;
}

std::unique_ptr<PortBackend> makeRtMidiBackend()
{
    return std::make_unique<RtMidiBackend>();
}

} // namespace midiservice
