/*
 * Starts a JACK server of the test's own, then FluidSynth as a client of it, and waits until the
 * MIDI service lists FluidSynth's MIDI port; any step that fails leaves its reason and log in
 * problem_. A Recording runs jack_rec on FluidSynth's two outputs and counts as started only once
 * jack_lsp shows both connected; its peak() then reads the WAV file's loudest sample.
 * jackConnections parses jack_lsp -c and serves both that check and alsoFeed's search for whatever
 * already plays FluidSynth.
 */
#include "jackinstrument.hpp"

#include "jackportprobe.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// The connections of the JACK server's ports as jack_lsp -c lists them: each
// port, and below it, indented, the ports it is connected to.
std::map<std::string, std::vector<std::string>> jackConnections()
{
    std::map<std::string, std::vector<std::string>> connections;
    // When jack_lsp fails or finds no server, the stream is empty and so is the map.
    std::istringstream ports(commandOutput("jack_lsp -c 2>/dev/null"));
    std::string port;
    for (std::string line; std::getline(ports, line);) {
        if (line.empty())
            continue;
        if (line[0] != ' ' && line[0] != '\t') {
            port = line;
            // Lists a port even with no connections, so that a lookup finds it with an empty list
            // rather than not at all.
            connections[port];
        } else {
            // An indented line belongs to the last unindented one; the leading blanks are cut off.
            connections[port].push_back(line.substr(line.find_first_not_of(" \t")));
        }
    }
    return connections;
}

} // namespace

JackInstrument::JackInstrument(const std::function<void()>& rescan)
{
    jackd_ = startJackForTheService(rescan);
    // Without a server, FluidSynth is never started and fluidsynth_ stays null.
    if (!jackd_) {
        problem_ = "no JACK server came up:\n" + commandOutput("cat jackd.log");
        return;
    }

    const std::string client = synthClient;
    fluidsynth_
        = std::make_unique<Peer>(std::vector<std::string> { "fluidsynth", "-a", "jack", "-m", "jack", "-i",
                                     "-s", "-g", "1.0", "-r", "48000", "-o", "midi.jack.id=" + client, "-o",
                                     "audio.jack.id=" + client, "-o", "audio.jack.autoconnect=0", "-o",
                                     // -s keeps FluidSynth running as a server; its shell port must
                                     // differ from that of any FluidSynth another test runs at once.
                                     "shell.port=" + std::to_string(40000 + getpid() % 20000), kSoundFont },
            "fluidsynth.log");
    // FluidSynth is ready once its MIDI port stays listed over a few scans.
    synthInstance_ = steadyInstance(client + ":", rescan);
    // steadyInstance returns an empty name when four scans in a row did not see the port within
    // its limit.
    if (synthInstance_.empty())
        problem_ = "FluidSynth's MIDI port did not appear:\n" + commandOutput("cat fluidsynth.log");
}

JackInstrument::~JackInstrument()
{
    // Stops FluidSynth before the server it is a client of, whatever order the members are
    // declared in.
    fluidsynth_.reset();
    jackd_.reset();
}

JackInstrument::Recording::Recording(const std::string& wav, int seconds)
    : wav_(wav)
    , seconds_(seconds)
    , recorder_(std::make_unique<Peer>(
          std::vector<std::string> { "jack_rec", "-f", wav, "-d", std::to_string(seconds), "-b", "16",
              std::string(synthClient) + ":left", std::string(synthClient) + ":right" },
          wav + ".log"))
{
    // Nothing but the recorder connects to FluidSynth's outputs.
    const std::string outputs[] = { std::string(synthClient) + ":left", std::string(synthClient) + ":right" };
    // Polls jack_lsp for up to 20 s until each output has at least one connection. An output
    // missing from the list counts as unconnected.
    if (!eventually(
            [&] {
                const auto connections = jackConnections();
                for (const std::string& output : outputs)
                    if (auto it = connections.find(output); it == connections.end() || it->second.empty())
                        return false;
                return true;
            },
            20s))
        problem_ = "jack_rec did not connect to " + outputs[0] + " and " + outputs[1] + " within 20 s:\n"
            + commandOutput("jack_lsp -c 2>&1") + commandOutput("cat '" + wav + ".log'");
}

JackInstrument::Recording::~Recording() = default;

int JackInstrument::Recording::peak()
{
    if (!problem_.empty())
        return -1;
    // Allows the recording's own length plus 7 s, so a 3 s recording may take up to 10 s.
    if (!recorder_->waitFor(std::chrono::seconds(seconds_ + 7))) {
        problem_ = "jack_rec did not finish its " + std::to_string(seconds_) + " s recording within "
            + std::to_string(seconds_ + 7) + " s:\n" + commandOutput("cat '" + wav_ + ".log'");
        return -1;
    }
    // peakOf also gives -1 when the file has no data chunk.
    return peakOf(wav_);
}

int JackInstrument::recordWhile(const std::string& wav, const std::function<void()>& play, int seconds)
{
    Recording recording(wav, seconds);
    // play runs only once the recorder is connected. Otherwise peak() returns -1 at once, and the
    // failure carries the reason.
    if (recording.started())
        play();
    const int peak = recording.peak();
    if (peak < 0)
        ADD_FAILURE() << recording.problem();
    return peak;
}

bool JackInstrument::alsoFeed(const std::string& input)
{
    // The port that feeds FluidSynth's MIDI input, other than the listener's.
    const std::string listener = input.substr(0, input.find(':'));
    // For example, with input "probe:in" the listener client is "probe". The source is a port
    // connected to some "kvsynth:" port, whose name contains neither "kvsynth" nor "probe". If
    // several match, the last in the map's sorted order wins.
    const std::string synth = std::string(synthClient) + ":";
    std::string source;
    for (const auto& [port, connected] : jackConnections())
        for (const std::string& other : connected)
            if (other.find(synth) != std::string::npos && port.find(synthClient) == std::string::npos
                && port.find(listener) == std::string::npos)
                source = port;
    // True only when a source was found and jack_connect exits with 0.
    return !source.empty() && std::system(("jack_connect '" + source + "' '" + input + "'").c_str()) == 0;
}
