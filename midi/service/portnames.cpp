// How the RtMidi backend names the machine's ports: the devices and their
// instance names, from the port systems' listings.
#include "portnames.hpp"

#include "midiservice.hpp"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <map>
#include <set>

namespace midiservice {

namespace {

// The characters kept from the start of a shortened name. With kMidiNameLength 32, the end keeps
// 32 - 20 - 1 = 11 characters, the 1 being the "~".
constexpr std::size_t kHeadKept = 20;

// The client is the text before the first colon, and a name without a colon is its own client.
std::string clientOf(const std::string& port)
{
    const auto colon = port.find(':');
    return colon == std::string::npos ? port : port.substr(0, colon);
}

bool isOwnPort(const std::string& port)
{
    // Any client whose name begins with kOwnClientName counts as ours.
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
        // Returns where the run of digits ending at `end` starts, or `end` itself when there are
        // none.
        std::size_t start = end;
        while (start > 0 && std::isdigit(static_cast<unsigned char>(port[start - 1]))) {
            --start;
        }
        return start;
    };
    const std::size_t portStart = digitsBefore(port.size());
    // The name needs port digits, a colon before them and text before that; otherwise it is kept
    // whole. For example, "Synth MIDI 1 24:0" has port "0" at 16, a colon at 15, client "24" at 13
    // and a blank at 12, giving "Synth MIDI 1".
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
    // A collision tries " #2", " #3", and so on after the full wanted name, cut only when the
    // suffix would pass the limit. Two "Piano" devices become "Piano" and "Piano #2".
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

    // Per-client counts for the JACK rule below.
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
        // Each input takes the first unused output whose stable name equals its own, so an output
        // joins at most one input.
        for (std::size_t i = 0; i < outs.size(); ++i) {
            if (!outUsed[i] && stableName(listing.api, outs[i]) == d.name) {
                outUsed[i] = true;
                d.outPort = outs[i];
                break;
            }
        }
        const std::string client = clientOf(in);
        // JACK only: a client with exactly one input and one output pairs them under the client's
        // name.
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
    // Outputs left unpaired become output-only devices, listed after all inputs.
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

} // namespace

std::string shortenPortName(const std::string& name)
{
    if (name.size() <= kMidiNameLength) {
        return name;
    }
    // For example, a 40-character name keeps characters 0 to 19, then "~", then its last 11.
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
    // Names are made unique across all port systems in device order, so the earlier device keeps
    // the plain name.
    for (auto& d : devices) {
        d.name = uniqueName(d.name, taken);
    }
    return devices;
}

} // namespace midiservice
