// Peer programs of the tests that meet real peers (a JACK server, FluidSynth,
// jack_rec, the program itself under an X server): started with a time limit in
// a process group of their own and stopped, group and all, when the test ends.
// A test names the peers it needs with REQUIRE_PEERS (requirepeers.hpp) first.
#pragma once

#include <chrono>
#include <csignal>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

// Whether the program is an executable file in one of PATH's folders (or at
// that path, for a name with a slash). A test does not skip on it: it names
// its peers with REQUIRE_PEERS, which fails in CI.
bool toolInstalled(const std::string& tool);

class Peer {
public:
    // Runs args under `timeout`, stdout and stderr into log, in the tests'
    // environment without a D-Bus session bus.
    Peer(std::vector<std::string> args, const std::string& log, int limitSeconds = 25);
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;
    ~Peer();

    bool started() const { return pid_ > 0; }
    // True once the program has ended within the limit; its exit status
    // (or 128 + signal) is then in status().
    bool waitFor(std::chrono::milliseconds limit);
    int status() const { return status_; }
    // Sends the signal to `timeout`, which passes it on to the program.
    void signal(int number) const
    {
        if (pid_ > 0)
            ::kill(pid_, number);
    }

private:
    pid_t pid_ = -1;
    bool ended_ = false;
    int status_ = -1;
};

// Polls ready until it holds or the limit passes.
template <typename Ready>
bool eventually(Ready ready, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!ready()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// The whole output of a short command.
std::string commandOutput(const std::string& command);

// A JACK server for tests: the dummy driver (no sound card), not real-time,
// and synchronous, so that a client slowed down by a busy machine or a
// sanitizer makes the cycle late instead of losing its MIDI data.
std::vector<std::string> jackServerCommand(const std::string& name);

// Starts a JACK server for a test, writing its log to jackd.log, and makes it
// this process's default server; names it in `name`. Null when none started.
//
// Names come from a small pool, a new one for each server the process starts
// (libjack must never mistake a new server for one that went). JACK keeps at
// most eight servers in its registry and frees the place of one that died
// without leaving only when a server of the same name starts, so names that
// come back keep the registry from filling up; a name still held by a server
// that has not quite gone is passed over. The server ends after limitSeconds.
std::unique_ptr<Peer> startJackServer(std::string& name, int limitSeconds = 25);

// The General MIDI soundfont FluidSynth plays in the tests.
inline constexpr const char* kSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// Largest 16-bit sample of the data chunk of a WAV file; -1 without one.
int peakOf(const std::string& path);
