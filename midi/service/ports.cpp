// Port layer over RtMidi: ALSA sequencer ports and JACK MIDI ports, and the
// program's virtual port pair.
#include "ports.hpp"

#include <rtmidi/RtMidi.h>
#include <jack/jack.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <set>

namespace midiservice {

namespace {

constexpr std::size_t kNameLength = 32;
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
        if (base.size() + suffix.size() > kNameLength) {
            base = shortenPortName(base).substr(0, kNameLength - suffix.size());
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

// RtMidi reports problems through this callback instead of printing them; a
// flag tells the opener that something went wrong.
void noteError(RtMidiError::Type type, const std::string&, void* failed)
{
    if (type != RtMidiError::WARNING && type != RtMidiError::DEBUG_WARNING && failed != nullptr) {
        *static_cast<bool*>(failed) = true;
    }
}

void quietJack(const char*) {}

bool alsaAvailable()
{
    return access("/dev/snd/seq", R_OK | W_OK) == 0;
}

// Asks for the JACK server without starting one; JACK's own messages about a
// missing server are silenced, a missing server is normal.
bool jackAvailable()
{
    static std::once_flag quiet;
    std::call_once(quiet, [] {
        jack_set_error_function(quietJack);
        jack_set_info_function(quietJack);
    });
    jack_status_t status{};
    jack_client_t* client = jack_client_open(kOwnClientName, JackNoStartServer, &status);
    if (client == nullptr) {
        return false;
    }
    jack_client_close(client);
    return true;
}

template <typename Port>
std::vector<std::string> portNames(Port& port)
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

class RtOutput : public OutputPort {
public:
    explicit RtOutput(std::unique_ptr<RtMidiOut> out) : out_(std::move(out)) {}
    void send(const std::uint8_t* bytes, std::size_t length) override
    {
        try {
            out_->sendMessage(bytes, length);
        } catch (const RtMidiError&) {
            // A port that went away drops the message; the next enable reports it.
        }
    }

private:
    std::unique_ptr<RtMidiOut> out_;
};

class RtInput : public InputPort {
public:
    explicit RtInput(InputHandler handler) : handler_(std::move(handler)) {}
    ~RtInput() override
    {
        if (in_) {
            in_->cancelCallback();
            in_->closePort();
        }
    }
    bool open(PortApi api, const PortDescription& d)
    {
        in_ = std::make_unique<RtMidiIn>(rtApi(api), kOwnClientName, 1000);
        in_->setErrorCallback(noteError, &failed_);
        in_->ignoreTypes(false, false, false);
        in_->setCallback(&RtInput::arrived, this);
        return openNamed(*in_, d, d.inPort, "in") && !failed_;
    }

private:
    static void arrived(double, std::vector<unsigned char>* message, void* self)
    {
        auto* input = static_cast<RtInput*>(self);
        if (message != nullptr && !message->empty()) {
            input->handler_(message->data(), message->size());
        }
    }

    InputHandler handler_;
    bool failed_ = false;
    std::unique_ptr<RtMidiIn> in_;  // declared last: closed before the handler goes
};

class RtMidiPortLayer : public PortLayer {
public:
    std::vector<PortDescription> scan() override
    {
        std::vector<PortListing> listings;
        std::vector<PortApi> apis;
        if (alsaAvailable()) {
            apis.push_back(PortApi::Alsa);
        }
        if (jackAvailable()) {
            apis.push_back(PortApi::Jack);
        }
        for (PortApi api : apis) {
            try {
                bool failed = false;
                RtMidiIn in(rtApi(api), kOwnClientName);
                in.setErrorCallback(noteError, &failed);
                RtMidiOut out(rtApi(api), kOwnClientName);
                out.setErrorCallback(noteError, &failed);
                PortListing listing;
                listing.api = api;
                listing.inputs = portNames(in);
                listing.outputs = portNames(out);
                if (!failed) {
                    listings.push_back(std::move(listing));
                }
            } catch (const RtMidiError&) {
                // This port system cannot be used now: it contributes nothing.
            }
        }
        auto ports = describePorts(listings);
        if (!apis.empty()) {
            PortDescription own;
            own.name = kOwnClientName;
            own.api = apis.front();
            own.inPort = kOwnClientName;
            own.outPort = kOwnClientName;
            own.isVirtual = true;
            ports.push_back(own);
        }
        return ports;
    }

    std::unique_ptr<OutputPort> openOutput(const PortDescription& d) override
    {
        if (d.outPort.empty()) {
            return nullptr;
        }
        try {
            bool failed = false;
            auto out = std::make_unique<RtMidiOut>(rtApi(d.api), kOwnClientName);
            out->setErrorCallback(noteError, &failed);
            if (!openNamed(*out, d, d.outPort, "out") || failed) {
                return nullptr;
            }
            out->setErrorCallback(noteError, nullptr);
            return std::make_unique<RtOutput>(std::move(out));
        } catch (const RtMidiError&) {
            return nullptr;
        }
    }

    std::unique_ptr<InputPort> openInput(const PortDescription& d, InputHandler handler) override
    {
        if (d.inPort.empty()) {
            return nullptr;
        }
        try {
            auto in = std::make_unique<RtInput>(std::move(handler));
            if (!in->open(d.api, d)) {
                return nullptr;
            }
            return in;
        } catch (const RtMidiError&) {
            return nullptr;
        }
    }

    unsigned libraryMajorVersion() const override
    {
        return static_cast<unsigned>(std::atoi(RtMidi::getVersion().c_str()));
    }
};

}  // namespace

std::string shortenPortName(const std::string& name)
{
    if (name.size() <= kNameLength) {
        return name;
    }
    const std::size_t tail = kNameLength - kHeadKept - 1;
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

std::unique_ptr<PortLayer> makeRtMidiPortLayer()
{
    return std::make_unique<RtMidiPortLayer>();
}

}  // namespace midiservice
