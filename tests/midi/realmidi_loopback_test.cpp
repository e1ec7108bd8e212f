// The MIDI link object over the real service. Its built-in loopback is the
// "hardware": a probe instance linked from the loopback retrieves everything
// the object sent, in the order it arrived.
#include "handoffcount.hpp"
#include "iexception.hpp"
#include "loopbackprobe.hpp"
#include "midiservice.hpp"
#include "observedmidi.hpp"
#include "portservice.hpp"
#include "realmidi.hpp"
#include "scriptedservice.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

class Loopback : public testing::Test {
protected:
    void SetUp() override { FailureReports::clear(); }

    // The start-up sequence of the program with the loopback as hardware.
    static std::unique_ptr<IRealTimeMidi> startUp()
    {
        auto midi = std::make_unique<ObservedMidi>();
        EXPECT_EQ(midi->findHardwareInstance(kMidiLoopbackInstanceName), 0);
        EXPECT_EQ(midi->initializeApplicationInstance(), 0);
        midi->enableInstance(midi->hardwareInstance(), 1);
        midi->enableInstance(midi->hardwareInstance(), 2);
        midi->startTimer();
        midi->linkInstances(midi->applicationInstance(), midi->hardwareInstance());
        midi->linkInstances(midi->hardwareInstance(), midi->applicationInstance());
        midi->startSendThreads();
        return midi;
    }

    static void shutDown(IRealTimeMidi& midi)
    {
        midi.setSendThreadPriority(IApplication::regular, 15);
        midi.stopTimer();
        midi.unlinkInstances(midi.applicationInstance(), midi.hardwareInstance());
        midi.unlinkInstances(midi.hardwareInstance(), midi.applicationInstance());
        midi.disableInstance(midi.applicationInstance(), 2);
        midi.disableInstance(midi.applicationInstance(), 1);
        midi.disableInstance(midi.hardwareInstance(), 1);
        midi.disableInstance(midi.hardwareInstance(), 2);
    }

    static void send(IRealTimeMidi& midi, UCHAR status, UCHAR data1, UCHAR data2, ULONG time = 0)
    {
        MidiMessageRecord* record = midi.lockSendBuffer();
        record->source = midi.applicationInstance();
        record->time = time;
        record->track = 0;
        record->status = status;
        record->data1 = data1;
        record->data2 = data2;
        midi.sendMessages(1);
    }

    // The test's own service: the machine's ports and the loopback.
    midiservice::PortService service { midiservice::makeRtMidiBackend() };
};

TEST_F(Loopback, StartUpAndShutDownOfTheProgram)
{
    auto midi = startUp();
    EXPECT_EQ(midi->applicationInstanceName().substr(0, 21), "Application Instance ");
    EXPECT_EQ(midi->hardwareInstanceName(), kMidiLoopbackInstanceName);
    char text[32];
    midi->version(text, 0);
    EXPECT_NE(std::string(text).find('.'), std::string::npos);
    shutDown(*midi);
    midi.reset();
    // The instances are gone: a new object can make its own again.
    auto again = startUp();
    shutDown(*again);
}

// A note button: note-on now, note-off one second later, through two lock
// and send cycles; both arrive, in that order, the second a second later.
TEST_F(Loopback, NoteButtonSendsBothMessagesInOrder)
{
    auto midi = startUp();
    LoopbackProbe probe;
    send(*midi, 0x90, 60, 100);
    send(*midi, 0x90, 60, 0, midi->currentTime() + 1000);
    std::vector<MidiMessageRecord> received = probe.waitFor(2);
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].status, 0x90);
    EXPECT_EQ(received[0].data2, 100);
    EXPECT_EQ(received[1].status, 0x90);
    EXPECT_EQ(received[1].data2, 0);
    EXPECT_GE(received[1].time - received[0].time, 990u);
    shutDown(*midi);
}

// A SysEx record of a control (22 bytes: head and ten places, F7 inside)
// and the master volume (20 bytes) arrive from F0 to F7.
TEST_F(Loopback, SysExRecordsArriveUpToTheirF7)
{
    auto midi = startUp();
    LoopbackProbe probe;
    SysExRecord* record = midi->lockSysExBuffer();
    *record = { midi->applicationInstance(), 0, 0,
        { 0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0xF7, 0x00 } };
    midi->sendSysExMessage(22);
    record = midi->lockSysExBuffer();
    *record = { midi->applicationInstance(), 0, 0, { 0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x00, 0x64, 0xF7 } };
    midi->sendSysExMessage(20);
    std::vector<MidiMessageRecord> received = probe.waitFor(5);
    std::vector<UCHAR> bytes;
    for (const MidiMessageRecord& r : received)
        bytes.insert(bytes.end(), { r.status, r.data1, r.data2, r.data3 });
    const std::vector<UCHAR> expected = { 0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0xF7, 0, 0, 0, 0xF0,
        0x7F, 0x7F, 0x04, 0x01, 0x00, 0x64, 0xF7 };
    EXPECT_EQ(bytes, expected);
    shutDown(*midi);
}

TEST_F(Loopback, FailuresOfTheServiceCarryItsWords)
{
    ScriptedService scripted(&service); // made first: it outlives the sender threads
    auto midi = startUp();
    scripted.fail("MIDIAddLink", kMidiErrLinkExists, 1);
    try {
        midi->linkInstances(midi->applicationInstance(), midi->hardwareInstance());
        FAIL() << "no exception";
    } catch (const IAccessError& error) {
        EXPECT_STREQ(error.text(), "MIDIAddLink: The MIDI instances are linked already");
        EXPECT_EQ(error.errorId(), kMidiErrLinkExists);
        EXPECT_EQ(midi->lastReturnCode(), kMidiErrLinkExists);
    }
    // A sender thread whose send fails reports it and serves the next batch.
    LoopbackProbe probe;
    scripted.fail("MIDISendMessages", kMidiErrInternal, 1);
    send(*midi, 0xC0, 5, 0);
    send(*midi, 0xC0, 6, 0);
    std::vector<MidiMessageRecord> received = probe.waitFor(1);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].data1, 6);
    const std::vector<ReportedFailure> reported = FailureReports::all();
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].text, "MIDISendMessages: The MIDI service failed internally");
    EXPECT_EQ(reported[0].function, "IRealTimeMidi::sendRealThreadComm()");
}

// Deleting objects whose start-up stopped early finishes and leaves nothing
// behind (the sanitizer build checks for leaks).
TEST_F(Loopback, EarlyStopsOfStartUpDeleteCleanly)
{
    ScriptedService scripted(&service);
    for (int reached = 0; reached <= 4; ++reached) {
        auto midi = std::make_unique<IRealTimeMidi>();
        if (reached >= 1)
            midi->findHardwareInstance(kMidiLoopbackInstanceName);
        if (reached >= 2)
            midi->initializeApplicationInstance();
        if (reached >= 3)
            midi->enableInstance(midi->hardwareInstance(), 1);
        if (reached >= 4) {
            scripted.fail("MIDITimer", kMidiErrInternal, 1);
            EXPECT_THROW(midi->startTimer(), IAccessError);
        }
        // Without threads the sends go out directly.
        send(*midi, 0xB0, 7, 100);
        midi.reset();
    }
}

// The stress of the hand-off: channel batches, scheduled messages and SysEx
// records from the main thread, the sender threads at idle, regular and
// time-critical priority. Everything arrives once, and in order per kind.
TEST_F(Loopback, EveryHandOffArrivesOnceAndInOrder)
{
    const long total = handOffCount();
    auto midi = startUp();
    LoopbackProbe probe;
    const IApplication::PriorityClass classes[]
        = { IApplication::idleTime, IApplication::regular, IApplication::timeCritical };
    unsigned channelSent = 0, scheduledSent = 0, sysExSent = 0;
    std::size_t recordsSent = 0;
    ULONG lastScheduled = 0;
    for (int part = 0; part < 3; ++part) {
        midi->setSendThreadPriority(classes[part], part == 2 ? 31 : 15);
        for (long i = 0; i < total / 3; ++i) {
            // The probe's queue is bounded: stay within it.
            while (recordsSent - probe.count() > 1500)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            if (i % 5 == 4) {
                SysExRecord* record = midi->lockSysExBuffer();
                *record = { midi->applicationInstance(), 0, 0,
                    { 0xF0, 0x7D, UCHAR(sysExSent & 0x7F), UCHAR((sysExSent >> 7) & 0x7F),
                        UCHAR((sysExSent >> 14) & 0x7F), 0xF7 } };
                midi->sendSysExMessage(22);
                ++sysExSent;
                recordsSent += 2;
            } else if (i % 5 == 3) {
                lastScheduled = std::max(lastScheduled, midi->currentTime() + 1);
                send(*midi, UCHAR(0xA0 | ((scheduledSent >> 14) & 0xF)), UCHAR(scheduledSent & 0x7F),
                    UCHAR((scheduledSent >> 7) & 0x7F), lastScheduled);
                ++scheduledSent;
                ++recordsSent;
            } else {
                const int count = 1 + static_cast<int>(i % 3);
                MidiMessageRecord* records = midi->lockSendBuffer();
                for (int r = 0; r < count; ++r, ++channelSent) {
                    records[r]
                        = { midi->applicationInstance(), 0, 0, UCHAR(0xB0 | ((channelSent >> 14) & 0xF)),
                              UCHAR(channelSent & 0x7F), UCHAR((channelSent >> 7) & 0x7F), 0 };
                }
                midi->sendMessages(count);
                recordsSent += count;
            }
        }
    }
    std::vector<MidiMessageRecord> received = probe.waitFor(recordsSent, std::chrono::seconds(60));
    ASSERT_EQ(received.size(), recordsSent);
    unsigned channel = 0, scheduled = 0, sysEx = 0;
    std::vector<UCHAR> sysExBytes;
    for (const MidiMessageRecord& r : received) {
        const unsigned value = r.data1 | (r.data2 << 7) | ((r.status & 0xFu) << 14);
        if ((r.status & 0xF0) == 0xB0) {
            ASSERT_EQ(value, channel++);
        } else if ((r.status & 0xF0) == 0xA0) {
            ASSERT_EQ(value, scheduled++);
        } else {
            sysExBytes.insert(sysExBytes.end(), { r.status, r.data1, r.data2, r.data3 });
            if (sysExBytes.size() == 8) {
                const std::vector<UCHAR> expected = { 0xF0, 0x7D, UCHAR(sysEx & 0x7F),
                    UCHAR((sysEx >> 7) & 0x7F), UCHAR((sysEx >> 14) & 0x7F), 0xF7, 0, 0 };
                ASSERT_EQ(sysExBytes, expected) << "SysEx " << sysEx;
                ++sysEx;
                sysExBytes.clear();
            }
        }
    }
    EXPECT_EQ(channel, channelSent);
    EXPECT_EQ(scheduled, scheduledSent);
    EXPECT_EQ(sysEx, sysExSent);
    shutDown(*midi);
}

// The object's own receive path, which the program leaves unused: with no
// receive thread a retrieve reads straight into the receive area; with one,
// the thread queues what arrives and the caller takes it under the lock.
TEST_F(Loopback, ReceivePathQueuesWhatArrives)
{
    auto midi = startUp();
    send(*midi, 0x90, 64, 90);
    ASSERT_EQ(midi->retrieveMessages(), 0u); // direct: the message is there already
    EXPECT_EQ(midi->receiveArea()[0].status, 0x90);
    EXPECT_EQ(midi->receiveArea()[0].data1, 64);
    EXPECT_EQ(midi->receiveArea()[1].source, 0u);
    EXPECT_TRUE(midi->receivedQueueEmpty());

    midi->startReceiveThread();
    midi->setReceiveThreadPriority(IApplication::regular, 10);
    EXPECT_EQ(midi->receiveThreadClass(), 2u);
    EXPECT_EQ(midi->receiveThreadLevel(), 10u);
    for (UCHAR note = 60; note < 63; ++note)
        send(*midi, 0x90, note, 80);
    std::vector<UCHAR> notes;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (notes.size() < 3 && std::chrono::steady_clock::now() < deadline) {
        ASSERT_EQ(midi->retrieveMessages(), 0u);
        while (!midi->receivedQueueEmpty())
            notes.push_back(midi->nextReceivedMessage()->data1);
        midi->unlockReceivedQueue();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(notes, (std::vector<UCHAR> { 60, 61, 62 }));
    EXPECT_EQ(midi->nextReceivedMessage()->source, 0u); // an empty queue gives a zero area

    const auto before = std::chrono::steady_clock::now();
    midi->stopReceiveThread();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1));
    EXPECT_EQ(midi->receiveThreadClass(), 0u);
    EXPECT_TRUE(midi->receivedQueueEmpty());
    // The destructor stops a running one, also when the application instance
    // no longer receives and the wake-up cannot reach the thread.
    midi->startReceiveThread();
    shutDown(*midi);
}

} // namespace
