// Shared fixture of the MIDI service tests: a service of the test's own over
// the machine's ports, helpers to create instances, send and retrieve.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "midiservice.hpp"
#include "portservice.hpp"

namespace midiservice_test {

inline std::vector<MidiInstanceRecord> listInstances()
{
    ULONG count = 0;
    EXPECT_EQ(MIDIQueryNumInstances(&count, 0), kMidiOk);
    std::vector<MidiInstanceRecord> rows(count);
    for (auto& row : rows) {
        row.length = sizeof(MidiInstanceRecord);
    }
    EXPECT_EQ(MIDIQueryInstanceList(count, rows.data(), 0), kMidiOk);
    return rows;
}

// The handle of the first listed instance whose name contains `part`; 0 if none.
inline MINSTANCE findInstance(const std::string& part)
{
    for (const auto& row : listInstances()) {
        if (std::string(row.name, kMidiNameLength).find(part) != std::string::npos) {
            return row.instance;
        }
    }
    return 0;
}

inline MidiMessageRecord message(
    MINSTANCE source, std::uint8_t status, std::uint8_t d1, std::uint8_t d2, ULONG time = 0)
{
    MidiMessageRecord r {};
    r.source = source;
    r.time = time;
    r.status = status;
    r.data1 = d1;
    r.data2 = d2;
    return r;
}

class ServiceTest : public ::testing::Test {
protected:
    void SetUp() override { restartService(); }
    void TearDown() override { service_.reset(); }

    // A new service in place of the test's one: every instance of the old one
    // is gone (its waiting retrieves return), its ports closed, and the
    // machine's ports are scanned anew (so a test's own JACK server is seen).
    void restartService()
    {
        service_.reset();
        service_ = std::make_unique<midiservice::PortService>(midiservice::makeRtMidiBackend());
    }

    MINSTANCE create(const char* name)
    {
        MINSTANCE handle = 0;
        EXPECT_EQ(MIDICreateInstance(kMidiApplicationClass, &handle, name, 0), kMidiOk) << name;
        return handle;
    }

    MINSTANCE loopback()
    {
        const MINSTANCE handle = findInstance("MIDI Velkora Loopback");
        EXPECT_NE(handle, 0u);
        return handle;
    }

    struct Wiring {
        MINSTANCE app;
        MINSTANCE probe;
    };

    // An application instance that sends into the loopback, opened both ways,
    // and a probe that receives what comes out of it.
    Wiring wireLoopback()
    {
        const Wiring w { create("app"), create("probe") };
        EXPECT_EQ(MIDIEnableInstance(loopback(), kMidiEnableSend | kMidiEnableReceive), kMidiOk);
        EXPECT_EQ(MIDIAddLink(w.app, loopback(), 0, 0), kMidiOk);
        EXPECT_EQ(MIDIAddLink(loopback(), w.probe, 0, 0), kMidiOk);
        return w;
    }

    // A second sender into `receiver`, whose message marks a point in time.
    MINSTANCE markerInto(MINSTANCE receiver)
    {
        const MINSTANCE marker = create("marker");
        EXPECT_EQ(MIDIAddLink(marker, receiver, 0, 0), kMidiOk);
        return marker;
    }

    ULONG send(MidiMessageRecord r) { return MIDISendMessages(&r, 1, 0); }

    // Retrieves into `slots` records; returns what was filled.
    std::vector<MidiMessageRecord> retrieve(MINSTANCE instance, std::size_t slots = 16)
    {
        std::vector<MidiMessageRecord> buffer(slots);
        ULONG size = static_cast<ULONG>(slots * sizeof(MidiMessageRecord));
        EXPECT_EQ(MIDIRetrieveMessages(instance, buffer.data(), &size, 0), kMidiOk);
        buffer.resize(size / sizeof(MidiMessageRecord));
        return buffer;
    }

    std::unique_ptr<midiservice::PortService> service_;
};

} // namespace midiservice_test
