// Port listings turned into instance names.
#include <gtest/gtest.h>

#include "portnames.hpp"

using midiservice::describePorts;
using midiservice::PortApi;
using midiservice::PortListing;

namespace {

// One expected device. An empty in or out means the device has no port in that direction.
struct Device {
    std::string name;
    std::string in;
    std::string out;
};

// Compares the devices in order and checks that every name fits in 32 characters.
void expectDevices(const std::vector<PortListing>& listings, const std::vector<Device>& expected)
{
    const auto got = describePorts(listings);
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].name, expected[i].name) << i;
        EXPECT_EQ(got[i].inPort, expected[i].in) << i;
        EXPECT_EQ(got[i].outPort, expected[i].out) << i;
        EXPECT_LE(got[i].name.size(), 32u);
    }
}

// The trailing client and port numbers leave the name but stay in the port strings. An input and
// an output with the same stripped name become one device, while the output-only port gets an
// empty input.
TEST(PortNames, AlsaPairsByNameWithoutClientNumbers)
{
    expectDevices(
        { { PortApi::Alsa, { "Midi Through:Midi Through Port-0 14:0", "SM-50:SM-50 MIDI 1 20:0" },
            { "SM-50:SM-50 MIDI 1 20:0", "Midi Through:Midi Through Port-0 14:0", "Synth:Out only 24:0" } } },
        { { "Midi Through:Midi Through Port-0", "Midi Through:Midi Through Port-0 14:0",
              "Midi Through:Midi Through Port-0 14:0" },
            { "SM-50:SM-50 MIDI 1", "SM-50:SM-50 MIDI 1 20:0", "SM-50:SM-50 MIDI 1 20:0" },
            { "Synth:Out only", "", "Synth:Out only 24:0" } });
}

// The two inputs named as the program's own are dropped, leaving fs:midi_00 as an output-only
// device.
TEST(PortNames, OwnPortsAreLeftOut)
{
    expectDevices(
        { { PortApi::Jack, { "MIDI Velkora:MIDI Velkora", "MIDI Velkora-01:in" }, { "fs:midi_00" } } },
        { { "fs:midi_00", "", "fs:midi_00" } });
}

// synth has exactly one capture and one playback, so they merge under the client name. system has
// two captures, so each of its ports stays a device under its full name.
TEST(PortNames, JackClientWithOneOfEachDirectionIsOneDevice)
{
    expectDevices({ { PortApi::Jack, { "synth:capture", "system:midi_capture_1", "system:midi_capture_2" },
                      { "synth:playback", "system:midi_playback_1" } } },
        { { "synth", "synth:capture", "synth:playback" },
            { "system:midi_capture_1", "system:midi_capture_1", "" },
            { "system:midi_capture_2", "system:midi_capture_2", "" },
            { "system:midi_playback_1", "", "system:midi_playback_1" } });
}

// A 32-character name keeps the first 20 characters, a tilde and the last 11. Here that is "Very
// Long Manufactur", "~" and "el X Port 1".
TEST(PortNames, LongNamesKeepStartAndEndAndStayDistinct)
{
    const std::string a = "Very Long Manufacturer Name:Synthesizer Model X Port 1";
    const std::string b = "Very Long Manufacturer Name:Synthesizer Model X Port 2";
    const auto got = describePorts({ { PortApi::Jack, { a, b }, {} } });
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].name, "Very Long Manufactur~el X Port 1");
    EXPECT_EQ(got[0].name.size(), 32u);
    EXPECT_NE(got[0].name, got[1].name);
}

// The ALSA name strips to "Synth:Port", which collides with the JACK one, so the second gets "
// #2".
TEST(PortNames, CollidingNamesAreNumbered)
{
    const auto got = describePorts(
        { { PortApi::Alsa, { "Synth:Port 20:0" }, {} }, { PortApi::Jack, { "Synth:Port" }, {} } });
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].name, "Synth:Port");
    EXPECT_EQ(got[1].name, "Synth:Port #2");
}

} // namespace
