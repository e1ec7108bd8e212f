#include "jackinstrument.hpp"

#include "jackportprobe.hpp"

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <unistd.h>

using namespace std::chrono_literals;

JackInstrument::JackInstrument(const std::function<void()>& rescan)
{
    jackd_ = startJackForTheService(rescan);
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
    int seen = 0;
    if (!eventually(
            [&] {
                rescan();
                synthInstance_ = instanceNamed(client + ":");
                seen = synthInstance_.empty() ? 0 : seen + 1;
                return seen >= 4;
            },
            20s))
        problem_ = "FluidSynth's MIDI port did not appear:\n" + commandOutput("cat fluidsynth.log");
}

JackInstrument::~JackInstrument()
{
    fluidsynth_.reset();
    jackd_.reset();
}

int JackInstrument::recordWhile(const std::string& wav, const std::function<void()>& play, int seconds)
{
    const std::string client = synthClient;
    Peer recorder({ "jack_rec", "-f", wav, "-d", std::to_string(seconds), "-b", "16", client + ":left",
                      client + ":right" },
        wav + ".log");
    std::this_thread::sleep_for(300ms); // the recorder connects to FluidSynth's outputs
    play();
    if (!recorder.waitFor(std::chrono::seconds(seconds + 7)))
        return -1;
    return peakOf(wav);
}

bool JackInstrument::alsoFeed(const std::string& input)
{
    // jack_lsp -c lists each port, and below it, indented, the ports it is
    // connected to.
    const std::string listener = input.substr(0, input.find(':'));
    const std::string synth = std::string(synthClient) + ":";
    std::istringstream ports(commandOutput("jack_lsp -c 2>/dev/null"));
    std::string port, source;
    for (std::string line; std::getline(ports, line);) {
        if (line.empty())
            continue;
        if (line[0] != ' ' && line[0] != '\t')
            port = line;
        else if (line.find(synth) != std::string::npos && port.find(synthClient) == std::string::npos
            && port.find(listener) == std::string::npos)
            source = port;
    }
    return !source.empty() && std::system(("jack_connect '" + source + "' '" + input + "'").c_str()) == 0;
}
