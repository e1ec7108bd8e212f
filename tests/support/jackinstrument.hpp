// The instrument of the tests that play a real synth: FluidSynth with the
// TimGM6mb soundfont on its JACK MIDI input, on a JACK server (dummy driver)
// of the test's own, listed by the MIDI service as one of its hardware
// instances.
#pragma once

#include "peers.hpp"
#include "requirepeers.hpp"

#include <functional>
#include <memory>
#include <string>

// Names what the instrument, its recordings and alsoFeed need, as
// REQUIRE_PEERS does: jackd, fluidsynth, jack_rec, jack_lsp, jack_connect,
// timeout and the soundfont kSoundFont.
#define REQUIRE_INSTRUMENT_PEERS()                                                                           \
    REQUIRE_PEERS("jackd", "fluidsynth", "jack_rec", "jack_lsp", "jack_connect", "timeout", kSoundFont)

class JackInstrument {
public:
    // FluidSynth's JACK client name: its ports are "kvsynth:midi_00",
    // "kvsynth:left" and "kvsynth:right".
    static constexpr const char* synthClient = "kvsynth";
    // It needs the peers REQUIRE_INSTRUMENT_PEERS names.

    // Starts the server and FluidSynth and waits until the service lists
    // FluidSynth's MIDI port steadily; ready() says whether all came up.
    // `rescan` makes the test's MIDI service anew, so that it lists the
    // ports there are now.
    explicit JackInstrument(const std::function<void()>& rescan);
    // Stops FluidSynth, then the server. The test's MIDI service, a JACK
    // client too, must be gone before.
    ~JackInstrument();
    JackInstrument(const JackInstrument&) = delete;
    JackInstrument& operator=(const JackInstrument&) = delete;

    bool ready() const { return problem_.empty(); }
    // What did not come up, with the peer's log.
    const std::string& problem() const { return problem_; }
    // FluidSynth's MIDI input as the service lists it.
    const std::string& synthInstance() const { return synthInstance_; }

    // A recording of FluidSynth's outputs into a WAV file for `seconds`
    // (jack_rec). It has started once made: made, it waits until the
    // recorder is connected to both outputs.
    class Recording {
    public:
        explicit Recording(const std::string& wav, int seconds = 3);
        ~Recording();
        Recording(const Recording&) = delete;
        Recording& operator=(const Recording&) = delete;

        bool started() const { return problem_.empty(); }
        // Waits until the recording is done; its peak sample, -1 when it
        // did not start or finish (problem() says why).
        int peak();
        const std::string& problem() const { return problem_; }

    private:
        std::string wav_;
        int seconds_;
        std::unique_ptr<Peer> recorder_;
        std::string problem_;
    };

    // Records while `play` runs, started once the recording is; the peak
    // sample. A recording that fails fails the test and gives -1.
    int recordWhile(const std::string& wav, const std::function<void()>& play, int seconds = 3);

    // Connects the port that plays FluidSynth (the program's output) to the
    // JACK input `input` ("client:port") too, so that a test's probe hears
    // what the program sends; false when nothing plays FluidSynth yet or the
    // connection fails.
    static bool alsoFeed(const std::string& input);

private:
    std::unique_ptr<Peer> jackd_;
    std::unique_ptr<Peer> fluidsynth_;
    std::string problem_;
    std::string synthInstance_;
};
