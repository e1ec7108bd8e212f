// The MIDI service against real JACK MIDI peers: a JACK server with the dummy
// driver (no sound card, not real-time), RtMidi ports of the test's own, and
// FluidSynth playing the TimGM6mb soundfont recorded by jack_rec. Every test
// has its own server name, so tests can run in parallel.
#include "jackportprobe.hpp"
#include "peers.hpp"
#include "requirepeers.hpp"
#include "servicefixture.hpp"

#include <jack/jack.h>
#include <rtmidi/RtMidi.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <iostream>
#include <mutex>
#include <thread>

using namespace midiservice_test;
using namespace std::chrono_literals;

namespace {

// Whether the test's JACK server has a port of that name (any type).
bool jackPortExists(const char* name)
{
    jack_status_t status {};
    jack_client_t* client = jack_client_open("kvlookup", JackNoStartServer, &status);
    if (client == nullptr) {
        return false;
    }
    const bool found = jack_port_by_name(client, name) != nullptr;
    jack_client_close(client);
    return found;
}

class JackTest : public ServiceTest {
protected:
    void SetUp() override
    {
        REQUIRE_PEERS("jackd", "timeout");
        std::string server;
        jackd_ = startJackServer(server);
        ASSERT_TRUE(jackd_) << "no JACK server could be started";
        ASSERT_TRUE(eventually([this] {
            restartService();
            return findInstance(kMidiVirtualInstanceName) != 0;
        })) << "the JACK server did not come up";
    }

    void TearDown() override
    {
        service_.reset(); // our JACK clients close before the server goes
        peers_.clear();
        jackd_.reset();
        if (HasFailure()) {
            for (const char* name : { "jackd.log", "fluidsynth.log", "jack_rec.log" }) {
                std::ifstream log(name);
                if (log) {
                    std::cerr << "---- " << name << "\n" << log.rdbuf() << "----\n";
                }
            }
        }
    }

    Peer& startPeer(std::vector<std::string> args, const std::string& log, int limitSeconds = 25)
    {
        peers_.push_back(std::make_unique<Peer>(std::move(args), log, limitSeconds));
        return *peers_.back();
    }

    // The instance of a port, once the service lists it.
    MINSTANCE waitForInstance(const std::string& name, std::chrono::milliseconds limit = 10s)
    {
        MINSTANCE handle = 0;
        eventually(
            [&] {
                handle = findInstance(name);
                return handle != 0;
            },
            limit);
        return handle;
    }

    // Retrieve that gives up after a while: a wake-up from a stop instance
    // ends the waiting call, and the result is then empty.
    std::vector<MidiMessageRecord> retrieveWithin(MINSTANCE app, std::chrono::seconds limit)
    {
        const MINSTANCE stop = create("watchdog");
        EXPECT_EQ(MIDIAddLink(stop, app, 0, 0), kMidiOk);
        auto result = std::async(std::launch::async, [&] { return retrieve(app); });
        if (result.wait_for(limit) != std::future_status::ready) {
            send(message(stop, 0xFE, 0, 0));
        }
        auto got = result.get();
        MIDIDeleteInstance(stop, 0);
        if (!got.empty() && got[0].source == stop) {
            got.clear();
        }
        return got;
    }

    std::unique_ptr<Peer> jackd_;
    std::vector<std::unique_ptr<Peer>> peers_;
};

using Bytes = std::vector<unsigned char>;

TEST_F(JackTest, MessagesSentThroughTheServiceArriveByteExact)
{
    PortProbe probe("kvprobe");
    const MINSTANCE port = waitForInstance("kvprobe:in");
    ASSERT_NE(port, 0u);
    const MINSTANCE app = create("Application Instance 1");
    ASSERT_EQ(MIDIEnableInstance(port, kMidiEnableSend), kMidiOk);
    ASSERT_EQ(MIDIEnableInstance(port, kMidiEnableReceive), kMidiOk) << "a missing direction is no error";
    ASSERT_EQ(MIDIAddLink(app, port, 0, 0), kMidiOk);
    ASSERT_TRUE(probe.syncWith([&](std::uint8_t status) { send(message(app, status, 0, 0)); }));

    // Records that are no whole message never reach the wire: a data byte
    // first, a data byte with its top bit set, a stray F7.
    for (const auto& odd :
        { message(app, 0x3C, 0x40, 0), message(app, 0x90, 0x80, 0x7F), message(app, 0xF7, 0, 0) }) {
        ASSERT_EQ(send(odd), kMidiOk);
    }
    ASSERT_EQ(send(message(app, 0x90, 60, 100)), kMidiOk);
    ASSERT_EQ(send(message(app, 0xC0, 5, 0)), kMidiOk);
    struct {
        MINSTANCE source;
        ULONG time;
        ULONG track;
        std::uint8_t bytes[10];
    } record = { app, 0, 0, { 0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0xF7 } };
    static_assert(sizeof record == 24);
    ASSERT_EQ(MIDISendSysexMessage(reinterpret_cast<SysExRecord*>(&record), 22, 0), kMidiOk);

    // A marker last: anything the odd records had put on the wire comes before it.
    ASSERT_EQ(send(message(app, PortProbe::kMarker, 0, 0)), kMidiOk);

    const auto got = probe.waitFor(4);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].bytes, (Bytes { 0x90, 60, 100 }));
    EXPECT_EQ(got[1].bytes, (Bytes { 0xC0, 5 }));
    EXPECT_EQ(got[2].bytes, (Bytes { 0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0xF7 }));
    EXPECT_EQ(got[3].bytes, (Bytes { PortProbe::kMarker }));
}

TEST_F(JackTest, BytesSentIntoThePortReachTheApplicationInstance)
{
    RtMidiOut source(RtMidi::UNIX_JACK, "kvsource");
    source.openVirtualPort("out");
    const MINSTANCE port = waitForInstance("kvsource:out");
    ASSERT_NE(port, 0u);
    const MINSTANCE app = create("Application Instance 2");
    ASSERT_EQ(MIDIEnableInstance(port, kMidiEnableReceive), kMidiOk);
    ASSERT_EQ(MIDIAddLink(port, app, 0, 0), kMidiOk);
    const Bytes sensing { 0xFE };
    std::atomic<bool> synced { false };
    std::thread syncer([&] {
        for (int i = 0; i < 100 && !synced; ++i) {
            source.sendMessage(&sensing);
            std::this_thread::sleep_for(50ms);
        }
    });
    const auto first = retrieveWithin(app, 5s);
    synced = true;
    syncer.join();
    ASSERT_FALSE(first.empty()) << "the port's connection never carried anything";
    // Active Sensing may still be on its way: a Timing Clock sent after it
    // comes after it, and everything up to the clock is dropped.
    const Bytes clock { 0xF8 };
    source.sendMessage(&clock);
    for (auto got = first;
         std::none_of(got.begin(), got.end(), [](const MidiMessageRecord& r) { return r.status == 0xF8; });) {
        got = retrieveWithin(app, 5s);
        ASSERT_FALSE(got.empty()) << "the Timing Clock did not arrive";
    }

    const Bytes note { 0x91, 64, 90 };
    const Bytes identity { 0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7 };
    source.sendMessage(&note);
    source.sendMessage(&identity);
    std::vector<MidiMessageRecord> got;
    while (got.size() < 3) {
        const auto more = retrieveWithin(app, 5s);
        ASSERT_FALSE(more.empty()) << "nothing arrived from the port";
        got.insert(got.end(), more.begin(), more.end());
    }
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].source, port);
    EXPECT_EQ(got[0].status, 0x91);
    EXPECT_EQ(got[0].data1, 64);
    EXPECT_EQ(got[0].data2, 90);
    const std::uint8_t sysex[8] = { 0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7, 0, 0 };
    EXPECT_EQ(std::memcmp(&got[1].status, sysex, 4), 0);
    EXPECT_EQ(std::memcmp(&got[2].status, sysex + 4, 4), 0);

    ASSERT_EQ(MIDIDisableInstance(port, kMidiEnableReceive), kMidiOk);
    ASSERT_EQ(MIDIEnableInstance(port, kMidiEnableReceive), kMidiOk) << "a port opens again after closing";
}

TEST_F(JackTest, AVanishedPortGivesAHardwareFailure)
{
    auto source = std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, "kvgone");
    source->openVirtualPort("out");
    const MINSTANCE port = waitForInstance("kvgone:out");
    ASSERT_NE(port, 0u);
    source.reset();
    EXPECT_EQ(MIDIEnableInstance(port, kMidiEnableReceive), kMidiErrHardware);
}

TEST_F(JackTest, TheOwnVirtualPortCarriesMessagesToOtherPrograms)
{
    struct Sink {
        std::mutex mutex;
        std::vector<Bytes> received;
    } sink;
    RtMidiIn listener(RtMidi::UNIX_JACK, "kvlistener");
    const MINSTANCE own = findInstance(kMidiVirtualInstanceName);
    ASSERT_NE(own, 0u);
    ASSERT_EQ(MIDIEnableInstance(own, kMidiEnableSend), kMidiOk);
    const MINSTANCE app = create("Application Instance 3");
    ASSERT_EQ(MIDIAddLink(app, own, 0, 0), kMidiOk);
    // The listener connects to our virtual port as to any other program's.
    unsigned index = listener.getPortCount();
    for (unsigned i = 0; i < listener.getPortCount(); ++i) {
        if (listener.getPortName(i).find("MIDI Velkora") != std::string::npos) {
            index = i;
        }
    }
    ASSERT_LT(index, listener.getPortCount());
    listener.setCallback(
        [](double, Bytes* m, void* user) {
            auto* to = static_cast<Sink*>(user);
            std::lock_guard<std::mutex> lock(to->mutex);
            to->received.push_back(*m);
        },
        &sink);
    listener.openPort(index, "in");
    ASSERT_TRUE(eventually([&] {
        EXPECT_EQ(send(message(app, 0xB0, 7, 100)), kMidiOk); // until the new connection carries it
        std::lock_guard<std::mutex> lock(sink.mutex);
        return !sink.received.empty();
    }));
    std::lock_guard<std::mutex> lock(sink.mutex);
    EXPECT_EQ(sink.received[0], (Bytes { 0xB0, 7, 100 }));
}

TEST_F(JackTest, ClosingAPortWhileOtherThreadsSendIsSafe)
{
    PortProbe probe("kvprobe");
    const MINSTANCE port = waitForInstance("kvprobe:in");
    ASSERT_NE(port, 0u);
    const MINSTANCE app = create("Application Instance 5");
    ASSERT_EQ(MIDIAddLink(app, port, 0, 0), kMidiOk);
    std::atomic<bool> done { false };
    std::atomic<int> sent { 0 };
    std::vector<std::thread> senders;
    for (int s = 0; s < 2; ++s) {
        senders.emplace_back([&] {
            while (!done) {
                EXPECT_EQ(send(message(app, 0xB0, 1, 2)), kMidiOk);
                ++sent;
                std::this_thread::yield();
            }
        });
    }
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(MIDIEnableInstance(port, kMidiEnableSend), kMidiOk);
        const int before = sent;
        EXPECT_TRUE(eventually([&] { return sent >= before + 20; }))
            << "both threads send while the port is open";
        EXPECT_EQ(MIDIDisableInstance(port, kMidiEnableSend), kMidiOk);
    }
    done = true;
    for (auto& t : senders) {
        t.join();
    }
    ASSERT_EQ(MIDIEnableInstance(port, kMidiEnableSend), kMidiOk);
    EXPECT_TRUE(probe.syncWith([&](std::uint8_t status) { send(message(app, status, 0, 0)); }))
        << "the port works after all that";
}

TEST_F(JackTest, ANoteSentToFluidSynthMakesSound)
{
    REQUIRE_PEERS("fluidsynth", "jack_rec", kSoundFont);
    startPeer({ "fluidsynth", "-a", "jack", "-m", "jack", "-i", "-s", "-g", "1.0", "-r", "48000", "-o",
                  "midi.jack.id=kvfs", "-o", "audio.jack.id=kvfs", "-o", "audio.jack.autoconnect=0", "-o",
                  // -s keeps FluidSynth running as a server; its shell port must
                  // differ from that of any FluidSynth another test runs at once.
                  "shell.port=" + std::to_string(20000 + getpid() % 20000), kSoundFont },
        "fluidsynth.log");
    const MINSTANCE synth = waitForInstance("kvfs:midi_00", 20s);
    ASSERT_NE(synth, 0u) << "FluidSynth's MIDI port did not appear";
    const MINSTANCE app = create("Application Instance 4");
    // FluidSynth lists its port a moment before its client is active and
    // can be connected; until then the port cannot be opened.
    ASSERT_TRUE(eventually(
        [&] { return MIDIEnableInstance(synth, kMidiEnableSend | kMidiEnableReceive) == kMidiOk; }));
    ASSERT_EQ(MIDIAddLink(app, synth, 0, 0), kMidiOk);

    ASSERT_TRUE(eventually([] { return jackPortExists("kvfs:left") && jackPortExists("kvfs:right"); }))
        << "FluidSynth's audio ports did not appear";
    Peer& recorder = startPeer(
        { "jack_rec", "-f", "note.wav", "-d", "2", "-b", "16", "kvfs:left", "kvfs:right" }, "jack_rec.log");
    // A note every quarter second, its note-off held for 200 ms: the new
    // connections and the recorder take a moment before they carry anything.
    ASSERT_EQ(MIDITimer(kMidiTimerStart, 0), kMidiOk);
    for (int i = 0; i < 8; ++i) {
        ULONG now = 0;
        ASSERT_EQ(MIDIQueryCurrentTime(&now, 0), kMidiOk);
        MidiMessageRecord note[2] = { message(app, 0x90, 60, 127), message(app, 0x80, 60, 0, now + 200) };
        ASSERT_EQ(MIDISendMessages(note, 2, 0), kMidiOk);
        if (recorder.waitFor(250ms)) {
            break;
        }
    }
    ASSERT_TRUE(recorder.waitFor(10s)) << "jack_rec did not finish";
    const int peak = peakOf("note.wav");
    EXPECT_GT(peak, 300) << "the recording is silent (peak " << peak << ")";
}

} // namespace
