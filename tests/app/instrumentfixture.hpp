// The frame fixture with a real instrument: a JACK server (dummy driver) and
// FluidSynth on its JACK MIDI input, which the test's MIDI service lists once
// the fixture is set up.
#pragma once

#include "framefixture.hpp"
#include "jackinstrument.hpp"

#include <memory>

class InstrumentFrameTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        REQUIRE_INSTRUMENT_PEERS();
        instrument = std::make_unique<JackInstrument>([this] { restartMidiService(); });
        ASSERT_TRUE(instrument->ready()) << instrument->problem();
    }

    // Whether SetUp left the instrument ready; a fixture built on this one
    // goes on with its own set-up only then.
    bool instrumentReady() const { return instrument && instrument->ready(); }

    void TearDown() override
    {
        delete frame;
        frame = nullptr;
        endTestClients();
        midiService.reset(); // every JACK client goes before the server
        instrument.reset();
        FrameTest::TearDown();
    }

    // Ends the JACK clients a test of its own made, once the frame is gone.
    virtual void endTestClients() { }

    std::unique_ptr<JackInstrument> instrument;
};
