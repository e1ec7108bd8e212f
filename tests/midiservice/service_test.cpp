// The MIDI service on its own: tables, instances, links, timer, held
// messages, retrieve, SysEx, version and every kind of bad input.
#include "scriptedports.hpp"
#include "scriptedservice.hpp"
#include "servicefixture.hpp"
#include "threadstate.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

using namespace midiservice_test;
using namespace std::chrono_literals;

namespace {

// No JACK server of the developer's desktop may show up in these tests.
const bool kNoJack = [] {
    // The lambda runs during static initialisation, before any test builds a service, and
    // overwrites any inherited value, so every JACK client opened in this process looks for a
    // server under this name instead of the default one.
    setenv("JACK_DEFAULT_SERVER", "kelvoran-unit-no-server", 1);
    return true;
}();

// Tables adds nothing to ServiceTest; it only groups the tests of the read-only queries: classes,
// instances, names, setup and version.
class Tables : public ServiceTest { };

TEST_F(Tables, ClassesApplicationThenHardware)
{
    ULONG count = 0;
    // The count comes first because it sizes the list request that follows, while the rows array
    // keeps one spare row to catch writes past that count.
    ASSERT_EQ(MIDIQueryNumClasses(&count, 0), kMidiOk);
    ASSERT_EQ(count, 2u);
    MidiClassRecord rows[3];
    // Filling with 0xAB makes every byte the service leaves alone recognisable afterwards; only
    // each row's length field is set before the call.
    std::memset(rows, 0xAB, sizeof rows);
    for (auto& row : rows) {
        row.length = sizeof(MidiClassRecord);
    }
    ASSERT_EQ(MIDIQueryClassList(count, rows, 0), kMidiOk);
    EXPECT_EQ(rows[0].classNumber, kMidiApplicationClass);
    EXPECT_STREQ(rows[0].name, "Application");
    EXPECT_EQ(rows[1].classNumber, kMidiHardwareClass);
    EXPECT_STREQ(rows[1].name, "Hardware");
    // Only two rows were requested, so the third still holds the fill pattern, 0xAB repeated in
    // each of its four bytes.
    EXPECT_EQ(rows[2].classNumber, 0xABABABABu) << "a row beyond the count is left alone";
}

TEST_F(Tables, WithoutPortSystemsOnlyTheLoopbackIsListedAndNothingIsPrinted)
{
    // Capture starts before the service is rebuilt, so anything printed while the new backend is
    // built or listed is caught and can be checked for being empty.
    testing::internal::CaptureStderr();
    // A backend that lists no port stands for a machine without port systems,
    // whatever this machine has.
    service_.reset();
    service_ = std::make_unique<midiservice::PortService>(std::make_unique<ScriptedPorts>());
    const auto rows = listInstances();
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed, "");
    ASSERT_EQ(rows.size(), 1u);
    const MidiInstanceRecord& row = rows[0];
    // The compare covers all kMidiNameLength bytes, so any blank padding in the row is part of the
    // check, and the next line checks the terminator after them.
    EXPECT_EQ(std::string(row.name, kMidiNameLength), kMidiLoopbackInstanceName);
    EXPECT_EQ(row.name[kMidiNameLength], '\0');
    EXPECT_EQ(row.classNumber, kMidiHardwareClass);
    EXPECT_EQ(row.attributes, kMidiAttrToPort | kMidiAttrFromPort);
    char name[kMidiNameBufferSize];
    // The handle from the list row must give back the same name through MIDIQueryInstanceName.
    ASSERT_EQ(MIDIQueryInstanceName(row.instance, name, 0), kMidiOk);
    EXPECT_STREQ(name, kMidiLoopbackInstanceName);
}

TEST_F(Tables, LoopbackHandleStaysAcrossQueries)
{
    // Two separate queries through the fixture must return the same loopback handle.
    const MINSTANCE first = loopback();
    EXPECT_EQ(loopback(), first);
}

TEST_F(Tables, SetupHandsOutTheCurrentTimeWord)
{
    ULONG maxSysEx = 0;
    ULONG* time = nullptr;
    // maxSysEx and time are outputs: the service writes its SysEx limit into maxSysEx and points
    // time at its current time word; the four zeros fill the remaining fields.
    MidiSetupRecord setup { sizeof(MidiSetupRecord), &maxSysEx, &time, { 0, 0, 0, 0 } };
    ASSERT_EQ(MIDISetup(&setup, 0), kMidiOk);
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(maxSysEx, kMidiMaxSysExLength);
    // A shorter declared length of 28 is accepted too; BadInput shows that a length of 0 is
    // refused.
    setup.length = 28;
    EXPECT_EQ(MIDISetup(&setup, 0), kMidiOk);
}

TEST_F(Tables, VersionHalves)
{
    ULONG version = 0;
    ASSERT_EQ(MIDIQueryVersion(&version), kMidiOk);
    // field takes bits shift to shift+bits-1 of a half; for example field(h, 10, 2) is (h >> 10) &
    // 3.
    const auto field = [](ULONG half, int shift, int bits) { return (half >> shift) & ((1u << bits) - 1); };
    // The low 16 bits are the service's half and the high 16 the ports' half; both are read with
    // the same bit layout.
    const ULONG service = version & 0xFFFF;
    const ULONG ports = version >> 16;
    EXPECT_EQ(field(service, 0, 2), 1u); // major
    EXPECT_EQ(field(service, 10, 2), 3u); // GA
    EXPECT_EQ(field(ports, 0, 2), 1u);
    EXPECT_EQ(field(ports, 10, 2), 3u);
    // Bits 12 to 15 of the high half are bits 28 to 31 of the whole word, which is why a later
    // test reads the same value as version >> 28.
    EXPECT_EQ(field(ports, 12, 4), 5u) << "build carries the RtMidi major version";
}

class Instances : public ServiceTest { };

TEST_F(Instances, CreateQueryDelete)
{
    // A name of exactly 32 characters fills the whole name field and comes back unchanged.
    const MINSTANCE a = create("Application Instance 125        ");
    char name[kMidiNameBufferSize];
    ASSERT_EQ(MIDIQueryInstanceName(a, name, 0), kMidiOk);
    EXPECT_STREQ(name, "Application Instance 125        ");

    const MINSTANCE shortName = create("Stop");
    ASSERT_EQ(MIDIQueryInstanceName(shortName, name, 0), kMidiOk);
    // "Stop" comes back blank-padded to 32 characters: 4 letters followed by 28 blanks.
    EXPECT_EQ(std::string(name), std::string("Stop") + std::string(28, ' '));

    EXPECT_EQ(MIDIDeleteInstance(a, 0), kMidiOk);
    // A second delete of the same handle fails, and so does every later use of it.
    EXPECT_EQ(MIDIDeleteInstance(a, 0), kMidiErrInvalidInstance);
    EXPECT_EQ(MIDIQueryInstanceName(a, name, 0), kMidiErrInvalidInstance);
    // a and shortName took two handles in a row, so the next create gets a + 2; a deleted handle
    // is not given out again.
    EXPECT_EQ(create("Application Instance 125"), a + 2) << "handles are not reused";
}

TEST_F(Instances, NamesAreComparedBlankPaddedToThirtyTwo)
{
    MINSTANCE h = 0;
    create("Stop Instance 0");
    // Padded with blanks to 32, this name equals the stored "Stop Instance 0", so it counts as a
    // duplicate.
    EXPECT_EQ(MIDICreateInstance(kMidiApplicationClass, &h, "Stop Instance 0                 ", 0),
        kMidiErrDuplicateName);
    EXPECT_EQ(
        MIDICreateInstance(kMidiApplicationClass, &h, kMidiLoopbackInstanceName, 0), kMidiErrDuplicateName);
    // Only the first 32 characters count: the long name and 32 'x' characters clash even though
    // their tails differ.
    const std::string longName = std::string(32, 'x') + "tail beyond thirty-two";
    create(longName.c_str());
    EXPECT_EQ(MIDICreateInstance(kMidiApplicationClass, &h, std::string(32, 'x').c_str(), 0),
        kMidiErrDuplicateName);
}

TEST_F(Instances, OnlyTheApplicationClassCreatesAndDeletes)
{
    MINSTANCE h = 0;
    // Both the hardware class and the unknown class 99 are refused with the same code; only the
    // application class can create.
    EXPECT_EQ(MIDICreateInstance(kMidiHardwareClass, &h, "x", 0), kMidiErrInvalidClass);
    EXPECT_EQ(MIDICreateInstance(99, &h, "x", 0), kMidiErrInvalidClass);
    // The loopback handle is valid, so deleting it fails on its hardware class rather than on the
    // handle.
    EXPECT_EQ(MIDIDeleteInstance(loopback(), 0), kMidiErrInvalidClass);
}

TEST_F(Instances, EnablingTheLoopbackEitherDirectionSucceeds)
{
    // Flags 1, 2 and 3 cover each direction alone and both together; every enable is followed by a
    // disable with the same flags.
    for (ULONG flags : { 1u, 2u, 3u }) {
        EXPECT_EQ(MIDIEnableInstance(loopback(), flags), kMidiOk);
        EXPECT_EQ(MIDIDisableInstance(loopback(), flags), kMidiOk);
    }
}

TEST_F(Instances, DisabledSenderIsRefusedUntilEnabledAgain)
{
    // wireLoopback links app to the loopback and the loopback to probe, as the link query in Links
    // shows, so a send from app reaches probe.
    const auto [app, probe] = wireLoopback();
    ASSERT_EQ(MIDIDisableInstance(app, kMidiEnableSend), kMidiOk);
    // Different notes, 60 and 61, show which send got through; only 61 reaches probe, so the
    // refused send queued nothing.
    EXPECT_EQ(send(message(app, 0x90, 60, 100)), kMidiErrInstanceDisabled);
    ASSERT_EQ(MIDIEnableInstance(app, kMidiEnableSend), kMidiOk);
    EXPECT_EQ(send(message(app, 0x90, 61, 100)), kMidiOk);
    EXPECT_EQ(retrieve(probe).at(0).data1, 61);
}

TEST_F(Instances, ReceiverDisabledDropsWhatReachesIt)
{
    const auto [app, probe] = wireLoopback();
    // While probe cannot receive, the sender's call still succeeds, but note 1 is dropped rather
    // than kept until receive is enabled again.
    ASSERT_EQ(MIDIDisableInstance(probe, kMidiEnableReceive), kMidiOk);
    ASSERT_EQ(send(message(app, 0x90, 1, 1)), kMidiOk);
    ASSERT_EQ(MIDIEnableInstance(probe, kMidiEnableReceive), kMidiOk);
    ASSERT_EQ(send(message(app, 0x90, 2, 1)), kMidiOk);
    const auto got = retrieve(probe);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].data1, 2);
}

// Links tests how messages are fanned out, counted and removed when instances are linked.
class Links : public ServiceTest { };

TEST_F(Links, LoopbackCarriesEveryByteToEachLinkedProbe)
{
    const auto [app, probe] = wireLoopback();
    // A second probe, also linked from the loopback, checks that the loopback copies each message
    // to every link.
    const MINSTANCE second = create("second probe");
    ASSERT_EQ(MIDIAddLink(loopback(), second, 0, 0), kMidiOk);
    MidiMessageRecord batch[3]
        = { message(app, 0x90, 60, 127), message(app, 0xC3, 5, 0), message(app, 0xB0, 7, 99) };
    // data3 gets a non-zero value so that the four-byte compare from status also covers the last
    // data byte.
    batch[0].data3 = 0x11;
    ASSERT_EQ(MIDISendMessages(batch, 3, 0), kMidiOk);
    for (MINSTANCE receiver : { probe, second }) {
        const auto got = retrieve(receiver);
        ASSERT_EQ(got.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            // Receivers see the loopback, the last hop, as the source, not app.
            EXPECT_EQ(got[i].source, loopback());
            EXPECT_EQ(std::memcmp(&got[i].status, &batch[i].status, 4), 0) << i;
        }
    }
}

TEST_F(Links, BothDirectionsAndUnlinkStopsAtOnce)
{
    const MINSTANCE a = create("a");
    const MINSTANCE b = create("b");
    // marker is linked into a and sends a message after b's; the check relies on in-order
    // delivery: if b's note 3 had been delivered, it would come before marker's message, so
    // finding marker's message alone shows the unlink took effect at once.
    const MINSTANCE marker = create("marker");
    ASSERT_EQ(MIDIAddLink(a, b, 0, 0), kMidiOk);
    ASSERT_EQ(MIDIAddLink(b, a, 0, 0), kMidiOk);
    ASSERT_EQ(MIDIAddLink(marker, a, 0, 0), kMidiOk);
    ASSERT_EQ(send(message(a, 0x90, 1, 1)), kMidiOk);
    EXPECT_EQ(retrieve(b).at(0).source, a);
    ASSERT_EQ(send(message(b, 0x90, 2, 1)), kMidiOk);
    EXPECT_EQ(retrieve(a).at(0).source, b);

    ASSERT_EQ(MIDIRemoveLink(b, a, 0, 0), kMidiOk);
    ASSERT_EQ(send(message(b, 0x90, 3, 1)), kMidiOk);
    ASSERT_EQ(send(message(marker, 0xFE, 0x7B, 0)), kMidiOk);
    const auto got = retrieve(a);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].source, marker);
    // Removing the same link a second time finds nothing to remove.
    EXPECT_EQ(MIDIRemoveLink(b, a, 0, 0), kMidiErrNoSuchLink);
}

TEST_F(Links, ALinkMadeTwiceNeedsTwoRemovals)
{
    const MINSTANCE stop = create("stop");
    const MINSTANCE app = create("app");
    ASSERT_EQ(MIDIAddLink(stop, app, 0, 0), kMidiOk);
    // Adding a link twice counts it twice: after one removal the remaining copy still delivers one
    // message, and only the second removal empties it.
    ASSERT_EQ(MIDIAddLink(stop, app, 0, 0), kMidiOk);
    ASSERT_EQ(MIDIRemoveLink(stop, app, 0, 0), kMidiOk);
    ASSERT_EQ(send(message(stop, 0xFE, 0x7B, 0)), kMidiOk);
    EXPECT_EQ(retrieve(app).size(), 1u);
    ASSERT_EQ(MIDIRemoveLink(stop, app, 0, 0), kMidiOk);
    EXPECT_EQ(MIDIRemoveLink(stop, app, 0, 0), kMidiErrNoSuchLink);
}

TEST_F(Links, QueryListsLinksFromAndToAndZeroesTheRest)
{
    const auto [app, probe] = wireLoopback();
    MidiLinkInfo rows[4];
    // 0xCD marks untouched bytes, so rows the service zeroes can be told apart from rows it never
    // wrote.
    std::memset(rows, 0xCD, sizeof rows);
    // With room for four rows and two links, the link from the loopback comes first, then the link
    // into it, and the last two rows are zeroed.
    ASSERT_EQ(MIDIQueryInstanceLinks(loopback(), rows, 4, 0), kMidiOk);
    EXPECT_EQ(rows[0].source, loopback());
    EXPECT_EQ(rows[0].target, probe);
    EXPECT_EQ(rows[1].source, app);
    EXPECT_EQ(rows[1].target, loopback());
    EXPECT_EQ(rows[2].source, 0u);
    EXPECT_EQ(rows[3].target, 0u);
}

TEST_F(Links, DeletingAnInstanceRemovesItsLinks)
{
    const auto [app, probe] = wireLoopback();
    // Deleting probe also drops the loopback-to-probe link, leaving app-to-loopback in the first
    // row and zeros in the second.
    ASSERT_EQ(MIDIDeleteInstance(probe, 0), kMidiOk);
    MidiLinkInfo rows[2];
    ASSERT_EQ(MIDIQueryInstanceLinks(loopback(), rows, 2, 0), kMidiOk);
    EXPECT_EQ(rows[0].source, app);
    EXPECT_EQ(rows[1].source, 0u);
    // The loopback now has no outgoing link, yet a send through it still succeeds.
    EXPECT_EQ(send(message(app, 0x90, 1, 1)), kMidiOk);
}

// Timer covers the time word, start and stop, and messages held until their time comes.
class Timer : public ServiceTest { };

TEST_F(Timer, WordCountsWhileRunningAndHoldsWhenStopped)
{
    ULONG* word = nullptr;
    // Only the time pointer is asked for; a null maxSysEx pointer is accepted.
    MidiSetupRecord setup { sizeof(MidiSetupRecord), nullptr, &word, { 0, 0, 0, 0 } };
    ASSERT_EQ(MIDISetup(&setup, 0), kMidiOk);
    EXPECT_EQ(midiReadCurrentTime(word), 0u);
    ASSERT_EQ(MIDITimer(kMidiTimerStart, 0), kMidiOk);
    ULONG running = 0;
    ASSERT_EQ(MIDIQueryTimerRunning(&running, 0), kMidiOk);
    EXPECT_EQ(running, 1u);
    // The test polls in 1 ms steps until the word reaches 20 and assumes nothing about the unit of
    // the word.
    while (midiReadCurrentTime(word) < 20) {
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_EQ(MIDITimer(kMidiTimerStop, 0), kMidiOk);
    // stoppedAt is at least 20; after a 20 ms sleep the word must not have moved, and the query
    // must agree with the word.
    const ULONG stoppedAt = midiReadCurrentTime(word);
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(midiReadCurrentTime(word), stoppedAt);
    ULONG queried = 0;
    ASSERT_EQ(MIDIQueryCurrentTime(&queried, 0), kMidiOk);
    EXPECT_EQ(queried, stoppedAt);
    ASSERT_EQ(MIDITimer(kMidiTimerStart, 0), kMidiOk);
    // A new start resets the word to 0, so an immediate read is below stoppedAt, which is at least
    // 20.
    EXPECT_LT(midiReadCurrentTime(word), stoppedAt) << "a new start counts from 0";
    EXPECT_EQ(MIDITimer(kMidiTimerStart, 0), kMidiOk) << "starting twice is harmless";
    // 3 is not a timer command the service accepts.
    EXPECT_EQ(MIDITimer(3, 0), kMidiErrInvalidParameter);
}

TEST_F(Timer, HeldMessagesLeaveAtTheirTimeInTimeOrder)
{
    const auto [app, probe] = wireLoopback();
    ASSERT_EQ(MIDITimer(kMidiTimerStart, 0), kMidiOk);
    ULONG now = 0;
    ASSERT_EQ(MIDIQueryCurrentTime(&now, 0), kMidiOk);
    // With times now+60, now+20, now+40 and 0, the time-0 note leaves at once and the rest leave
    // sorted by time, giving notes 60, 62, 61 and then 60 with status 0x80.
    MidiMessageRecord batch[4] = { message(app, 0x80, 60, 0, now + 60), message(app, 0x90, 62, 1, now + 20),
        message(app, 0x90, 61, 1, now + 40), message(app, 0x90, 60, 1, 0) };
    ASSERT_EQ(MIDISendMessages(batch, 4, 0), kMidiOk);
    std::vector<MidiMessageRecord> got;
    // Held messages leave one by one, so several retrieves may be needed to collect all four.
    while (got.size() < 4) {
        for (const auto& r : retrieve(probe)) {
            got.push_back(r);
        }
    }
    const std::uint8_t expectedNotes[4] = { 60, 62, 61, 60 };
    const ULONG expectedTimes[4] = { 0, now + 20, now + 40, now + 60 };
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(got[i].data1, expectedNotes[i]) << i;
        // The expected time is a lower bound, so a late delivery passes but an early one fails.
        EXPECT_GE(got[i].time, expectedTimes[i]) << "never early: " << i;
    }
    EXPECT_EQ(got[3].status, 0x80);
}

TEST_F(Timer, HeldMessagesWaitForTheTimerToRun)
{
    const auto [app, probe] = wireLoopback();
    // markerInto(probe) gives an instance whose messages reach probe, as the source check below
    // confirms, and its message serves as a sentinel.
    const MINSTANCE marker = markerInto(probe);
    // The note is held for time 5, but the timer is not running, so 20 ms later it is still held
    // and marker's time-0 message arrives alone.
    ASSERT_EQ(send(message(app, 0x90, 60, 1, 5)), kMidiOk);
    std::this_thread::sleep_for(20ms);
    ASSERT_EQ(send(message(marker, 0xFE, 0, 0)), kMidiOk);
    auto got = retrieve(probe);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].source, marker);
    // Once the timer runs, time 5 is reached and the retrieve gets the held note.
    ASSERT_EQ(MIDITimer(kMidiTimerStart, 0), kMidiOk);
    got = retrieve(probe);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].data1, 60);
}

TEST_F(Timer, AHeldMessageOfADeletedSenderIsDropped)
{
    const auto [app, probe] = wireLoopback();
    const MINSTANCE marker = markerInto(probe);
    // The note is held for time 1 when app is deleted; marker's message at time 10 would have
    // followed it in time order, so marker arriving alone shows the note was dropped.
    ASSERT_EQ(send(message(app, 0x90, 60, 1, 1)), kMidiOk);
    ASSERT_EQ(MIDIDeleteInstance(app, 0), kMidiOk);
    ASSERT_EQ(MIDITimer(kMidiTimerStart, 0), kMidiOk);
    ASSERT_EQ(send(message(marker, 0xFE, 0, 0, 10)), kMidiOk);
    const auto got = retrieve(probe);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].source, marker);
}

TEST_F(Timer, HeldMessagesAreBoundedAndABatchThatDoesNotFitIsRefusedWhole)
{
    const auto [app, probe] = wireLoopback();
    // Every record is held for time 1000; the loop sends full batches while one more still fits in
    // kMidiHeldCapacity, and after that a single held message is refused.
    std::vector<MidiMessageRecord> batch(kMidiMaxMessagesPerSend, message(app, 0x90, 1, 1, 1000));
    for (ULONG held = 0; held + kMidiMaxMessagesPerSend <= kMidiHeldCapacity;
         held += kMidiMaxMessagesPerSend) {
        ASSERT_EQ(MIDISendMessages(batch.data(), kMidiMaxMessagesPerSend, 0), kMidiOk);
    }
    EXPECT_EQ(send(message(app, 0x90, 2, 1, 5)), kMidiErrResourceNotAvailable);
    // Length 15 counts the 12-byte head (source, time, track) plus the three bytes F0 01 F7, and
    // time 5 would need the full held store.
    SysExRecord sysex { app, 5, 0, { 0xF0, 0x01, 0xF7 } };
    EXPECT_EQ(MIDISendSysexMessage(&sysex, 15, 0), kMidiErrResourceNotAvailable);
    // A message for time 0 does not use the held store, so it is still sent while that store is
    // full.
    EXPECT_EQ(send(message(app, 0x90, 3, 1)), kMidiOk) << "messages for now still go";
    EXPECT_EQ(retrieve(probe).at(0).data1, 3);
}

// Retrieve covers blocking, partial buffers, queue overflow, wake-ups and ending a waiter.
class Retrieve : public ServiceTest { };

TEST_F(Retrieve, BlocksUntilAMessageArrives)
{
    const auto [app, probe] = wireLoopback();
    // The waiter publishes its thread id before it calls retrieve, so eventuallyAsleep can watch
    // that thread.
    std::atomic<pid_t> tid { 0 };
    std::atomic<bool> returned { false };
    std::vector<MidiMessageRecord> got;
    std::thread waiter([&] {
        tid = currentThreadId();
        got = retrieve(probe);
        returned = true;
    });
    // Only a waiter that is in the call proves that the call waits.
    EXPECT_TRUE(eventuallyAsleep(tid)) << "the waiter never blocked";
    // 30 ms more without a return shows the call keeps waiting, not just starting late.
    std::this_thread::sleep_for(30ms);
    EXPECT_FALSE(returned.load());
    // The send wakes the waiter; join then makes its write to got visible to this thread.
    EXPECT_EQ(send(message(app, 0x90, 60, 1)), kMidiOk);
    waiter.join();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].status, 0x90);
    EXPECT_EQ(got[0].data1, 60);
}

TEST_F(Retrieve, FillsWholeRecordsFromTheStartAndLeavesTheRest)
{
    const auto [app, probe] = wireLoopback();
    // Three notes wait: 20 bytes hold one 16-byte record, so only note 1 comes back with 16
    // written back; then 32 bytes take notes 2 and 3 with 32 written back.
    MidiMessageRecord batch[3]
        = { message(app, 0x90, 1, 1), message(app, 0x90, 2, 1), message(app, 0x90, 3, 1) };
    ASSERT_EQ(MIDISendMessages(batch, 3, 0), kMidiOk);

    struct Case {
        ULONG size; // bytes offered
        ULONG used; // bytes written back
        std::uint8_t first; // note of the first record
    };
    const Case cases[] = { { 20, 16, 1 }, { 32, 32, 2 } };
    for (const Case& c : cases) {
        MidiMessageRecord buffer[10];
        std::memset(buffer, 0x5A, sizeof buffer);
        ULONG size = c.size;
        ASSERT_EQ(MIDIRetrieveMessages(probe, buffer, &size, 0), kMidiOk);
        EXPECT_EQ(size, c.used);
        EXPECT_EQ(buffer[0].data1, c.first);
        // c.used / 16 is the first slot past the records written: 16 / 16 = 1 and 32 / 16 = 2.
        EXPECT_EQ(buffer[c.used / 16].status, 0x5A) << "slot after the filled ones untouched";
    }
    MidiMessageRecord buffer[10];
    std::memset(buffer, 0, sizeof buffer);
    ASSERT_EQ(send(message(app, 0x90, 4, 1)), kMidiOk);
    ULONG size = sizeof buffer;
    ASSERT_EQ(MIDIRetrieveMessages(probe, buffer, &size, 0), kMidiOk);
    // The queue was emptied, so only note 4 waits and only 16 bytes come back, although the buffer
    // offers ten records.
    EXPECT_EQ(size, 16u) << "at most what is waiting";
    EXPECT_EQ(buffer[0].data1, 4);
    EXPECT_EQ(buffer[1].source, 0u);
}

TEST_F(Retrieve, QueueWithoutReaderKeepsOnlyTheNewest)
{
    const auto [app, probe] = wireLoopback();
    const ULONG extra = 100;
    // Message i keeps its low 7 bits in data1 and the next 7 in data2; i = 200 gives data1 72 and
    // data2 1, and 72 + 128 = 200.
    for (ULONG i = 0; i < kMidiQueueCapacity + extra; ++i) {
        ASSERT_EQ(send(message(app, 0xB0, static_cast<std::uint8_t>(i & 0x7F),
                      static_cast<std::uint8_t>((i >> 7) & 0x7F))),
            kMidiOk);
    }
    ULONG taken = 0;
    std::vector<MidiMessageRecord> buffer(kMidiQueueCapacity + extra);
    ULONG size = static_cast<ULONG>(buffer.size() * sizeof(MidiMessageRecord));
    ASSERT_EQ(MIDIRetrieveMessages(probe, buffer.data(), &size, 0), kMidiOk);
    // The tests count a record as 16 bytes.
    taken = size / 16;
    EXPECT_EQ(taken, kMidiQueueCapacity);
    const ULONG firstKept = buffer[0].data1 | (buffer[0].data2 << 7);
    // The first 100 messages, 0 to 99, were dropped, so the oldest one kept is number 100: data1
    // 100, data2 0.
    EXPECT_EQ(firstKept, extra);
}

TEST_F(Retrieve, EveryWaiterSeesTheWakeUp)
{
    const auto [app, probe] = wireLoopback();
    // stop sends the wake-up and is linked to probe only for that one send.
    const MINSTANCE stop = create("stop");
    // This thread reads once and then no more: as a reader that is behind, it
    // keeps the wake-up for the waiters however late they start.
    ASSERT_EQ(send(message(app, 0x90, 1, 1)), kMidiOk);
    ASSERT_EQ(retrieve(probe).size(), 1u);
    std::atomic<int> woken { 0 };
    // Each waiter publishes its own thread id, so the main thread can wait until all three block.
    std::array<std::atomic<pid_t>, 3> tids {};
    std::vector<std::thread> waiters;
    for (auto& tid : tids) {
        waiters.emplace_back([&] {
            tid = currentThreadId();
            const auto got = retrieve(probe);
            // Only a return whose first record came from stop counts, so a waiter that returned
            // with something else is not counted.
            if (!got.empty() && got[0].source == stop) {
                ++woken;
            }
        });
    }
    for (const auto& tid : tids) {
        EXPECT_TRUE(eventuallyAsleep(tid)) << "a waiter never blocked";
    }
    // The link exists only around the one send; a count of three shows each waiter got its own
    // copy of that one message.
    ASSERT_EQ(MIDIAddLink(stop, probe, 0, 0), kMidiOk);
    ASSERT_EQ(send(message(stop, 0xFE, 0x7B, 0)), kMidiOk);
    ASSERT_EQ(MIDIRemoveLink(stop, probe, 0, 0), kMidiOk);
    for (auto& t : waiters) {
        t.join();
    }
    EXPECT_EQ(woken.load(), 3);
}

TEST_F(Retrieve, AWakeUpSentWhileTheReaderIsBusyIsNotLost)
{
    const auto [app, probe] = wireLoopback();
    // The two promises fix the order: the first retrieve returns before the 0x7B send, and the
    // second retrieve starts only after it.
    std::promise<void> firstTaken;
    std::promise<void> wakeSent;
    std::thread reader([&] {
        retrieve(probe);
        firstTaken.set_value();
        wakeSent.get_future().wait();
        // The 0x7B message arrived while the reader was between calls and is still waiting for its
        // second retrieve.
        EXPECT_EQ(retrieve(probe).at(0).data1, 0x7B);
    });
    ASSERT_EQ(send(message(app, 0x90, 1, 1)), kMidiOk);
    firstTaken.get_future().wait();
    ASSERT_EQ(send(message(app, 0xFE, 0x7B, 0)), kMidiOk);
    wakeSent.set_value();
    reader.join();
}

TEST_F(Retrieve, DeletingOrResettingEndsAWaiter)
{
    // The first round ends the waiter by deleting probe, the second by restarting the service;
    // both rounds expect invalid instance.
    for (bool reset : { false, true }) {
        // Each round starts from a fresh service, so the first round leaves nothing behind for the
        // second.
        restartService();
        const auto [app, probe] = wireLoopback();
        // The waiter takes one message, then waits in its second retrieve.
        std::atomic<pid_t> tid { 0 };
        // The init-capture gives the lambda its own copy of probe instead of referring to the
        // structured binding.
        auto result = std::async(std::launch::async, [&, probe = probe] {
            MidiMessageRecord buffer[2];
            ULONG size = sizeof buffer;
            // The first call takes note 1, sent from the main thread; tid is published only after
            // that, so eventuallyAsleep watches the second call's wait.
            MIDIRetrieveMessages(probe, buffer, &size, 0);
            size = sizeof buffer;
            tid = currentThreadId();
            return MIDIRetrieveMessages(probe, buffer, &size, 0);
        });
        ASSERT_EQ(send(message(app, 0x90, 1, 1)), kMidiOk);
        // Not ASSERT: the waiter must still be ended below, or the future waits for ever.
        EXPECT_TRUE(eventuallyAsleep(tid)) << "the waiter never blocked in its second retrieve";
        if (reset) {
            restartService();
        } else {
            ASSERT_EQ(MIDIDeleteInstance(probe, 0), kMidiOk);
        }
        // get waits for the waiter to return and yields that second retrieve's code.
        EXPECT_EQ(result.get(), kMidiErrInvalidInstance);
    }
}

TEST_F(Retrieve, FlushDropsWhatWaits)
{
    const auto [app, probe] = wireLoopback();
    ASSERT_EQ(send(message(app, 0x90, 1, 1)), kMidiOk);
    // The flush drops note 1, which is already waiting; note 2, sent afterwards, is kept.
    ASSERT_EQ(MIDIFlushInstance(probe, 0), kMidiOk);
    ASSERT_EQ(send(message(app, 0x90, 2, 1)), kMidiOk);
    const auto got = retrieve(probe);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].data1, 2);
}

class SysEx : public ServiceTest { };

// source, time and track form the head, which the lengths in these tests count as 12 bytes,
// followed by 12 byte places; the struct is cast to SysExRecord to send it.
struct SysExBuffer {
    MINSTANCE source = 0;
    ULONG time = 0;
    ULONG track = 0;
    std::uint8_t bytes[12] = {};
};

TEST_F(SysEx, SentUpToTheFirstF7AndArrivesInFourByteRecords)
{
    const auto [app, probe] = wireLoopback();
    // A control's record: ten byte places, F7 at the eighth, leftovers after it.
    SysExBuffer record;
    record.source = app;
    // Length 22 offers 12 + 10 byte places and F7 sits at index 7, so the 8 bytes F0 to F7 go out
    // as two four-byte records; 0x23 and 0x7F after F7 are not sent.
    const std::uint8_t bytes[12] = { 0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0xF7, 0x23, 0x7F, 0x55, 0x66 };
    std::memcpy(record.bytes, bytes, sizeof bytes);
    ASSERT_EQ(MIDISendSysexMessage(reinterpret_cast<SysExRecord*>(&record), 22, 0), kMidiOk);
    const auto got = retrieve(probe);
    ASSERT_EQ(got.size(), 2u);
    const std::uint8_t expected[8] = { 0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0xF7 };
    EXPECT_EQ(std::memcmp(&got[0].status, expected, 4), 0);
    EXPECT_EQ(std::memcmp(&got[1].status, expected + 4, 4), 0);
}

TEST_F(SysEx, ShortMessageEndsWithZeroBytePlaces)
{
    const auto [app, probe] = wireLoopback();
    SysExBuffer record;
    record.source = app;
    // Length 20 offers 8 places, but F7 is the sixth byte, so the second record holds 01 F7 and
    // two zero bytes.
    const std::uint8_t bytes[6] = { 0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7 };
    std::memcpy(record.bytes, bytes, sizeof bytes);
    ASSERT_EQ(MIDISendSysexMessage(reinterpret_cast<SysExRecord*>(&record), 20, 0), kMidiOk);
    const auto got = retrieve(probe);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].status, 0x01);
    EXPECT_EQ(got[1].data1, 0xF7);
    EXPECT_EQ(got[1].data2, 0);
    EXPECT_EQ(got[1].data3, 0);
}

TEST_F(SysEx, RecordsWithoutF0FirstOrF7InsideAreRefused)
{
    const auto [app, probe] = wireLoopback();
    struct Case {
        std::uint8_t first;
        std::uint8_t f7At; // index of F7 in the bytes
        ULONG length;
        ULONG code;
    };
    // F7 at index 9 lies past the 8 places that length 20 offers; a head alone (12) or less than a
    // head (8) is a bad parameter, not bad SysEx.
    const Case cases[] = {
        { 0x41, 5, 20, kMidiErrBadSysEx }, // no F0
        { 0xF0, 9, 20, kMidiErrBadSysEx }, // F7 beyond the length
        { 0xF0, 5, 12, kMidiErrInvalidParameter }, // head only
        { 0xF0, 5, 8, kMidiErrInvalidParameter }, // shorter than a head
        { 0xF0, 5, kMidiMaxSysExLength + 1, kMidiErrInvalidParameter },
    };
    for (const Case& c : cases) {
        SysExBuffer record;
        record.source = app;
        record.bytes[0] = c.first;
        record.bytes[c.f7At] = 0xF7;
        EXPECT_EQ(MIDISendSysexMessage(reinterpret_cast<SysExRecord*>(&record), c.length, 0), c.code)
            << int(c.f7At) << " " << c.length;
    }
}

TEST_F(SysEx, HeldSysExLeavesAtItsTime)
{
    const auto [app, probe] = wireLoopback();
    ASSERT_EQ(MIDITimer(kMidiTimerStart, 0), kMidiOk);
    SysExBuffer record;
    record.source = app;
    // With the timer running, time 15 holds the record until the clock gets there; the length is
    // 12 + 3 bytes, so it arrives as one record F0 01 F7 0.
    record.time = 15;
    const std::uint8_t bytes[3] = { 0xF0, 0x01, 0xF7 };
    std::memcpy(record.bytes, bytes, sizeof bytes);
    ASSERT_EQ(MIDISendSysexMessage(reinterpret_cast<SysExRecord*>(&record), 15, 0), kMidiOk);
    const auto got = retrieve(probe);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_GE(got[0].time, 15u);
    EXPECT_EQ(got[0].data2, 0xF7);
}

class BadInput : public ServiceTest { };

// Each call runs while the cases array is built, in the listed order, and the results are checked
// afterwards.
TEST_F(BadInput, EachGivesItsCode)
{
    const auto [app, probe] = wireLoopback();
    // 0xDEAD is used as a handle that no instance here has, as the expected codes show.
    const MINSTANCE unknown = 0xDEAD;
    MidiMessageRecord records[kMidiMaxMessagesPerSend + 1] = {};
    for (auto& r : records) {
        r = message(app, 0x90, 1, 1);
    }
    MidiMessageRecord buffer[2];
    ULONG size = sizeof buffer;
    // 15 bytes is one less than a record.
    ULONG tiny = 15;
    char name[kMidiNameBufferSize];
    // badSetup gives a length of 27 and no time pointer; noLength gives a pointer but a length of
    // 0.
    MidiSetupRecord badSetup { 27, nullptr, nullptr, { 0, 0, 0, 0 } };
    ULONG* word = nullptr;
    MidiSetupRecord noLength { 0, nullptr, &word, { 0, 0, 0, 0 } };
    MINSTANCE h = 0;
    // A hardware instance as sender fails on its class, and an unknown one on the handle.
    MidiMessageRecord fromLoopback = message(loopback(), 0x90, 1, 1);
    MidiMessageRecord fromUnknown = message(unknown, 0x90, 1, 1);

    struct Case {
        const char* what;
        ULONG code;
        ULONG expected;
    };
    // Because the calls run in order, "send 256" has already queued 256 notes at probe before the
    // retrieve rows run, so those refusals are made with messages waiting.
    const Case cases[] = {
        { "setup null", MIDISetup(nullptr, 0), kMidiErrInvalidParameter },
        { "setup without pointer", MIDISetup(&badSetup, 0), kMidiErrInvalidParameter },
        { "setup wrong length", MIDISetup(&noLength, 0), kMidiErrInvalidParameter },
        { "class count null", MIDIQueryNumClasses(nullptr, 0), kMidiErrInvalidParameter },
        { "instance count null", MIDIQueryNumInstances(nullptr, 0), kMidiErrInvalidParameter },
        { "class rows null", MIDIQueryClassList(2, nullptr, 0), kMidiErrInvalidParameter },
        { "instance rows null", MIDIQueryInstanceList(1, nullptr, 0), kMidiErrInvalidParameter },
        { "name buffer null", MIDIQueryInstanceName(app, nullptr, 0), kMidiErrInvalidParameter },
        { "name of unknown", MIDIQueryInstanceName(unknown, name, 0), kMidiErrInvalidInstance },
        { "create handle null", MIDICreateInstance(kMidiApplicationClass, nullptr, "x", 0),
            kMidiErrInvalidParameter },
        { "create name null", MIDICreateInstance(kMidiApplicationClass, &h, nullptr, 0),
            kMidiErrInvalidParameter },
        { "delete unknown", MIDIDeleteInstance(unknown, 0), kMidiErrInvalidInstance },
        { "enable unknown", MIDIEnableInstance(unknown, 1), kMidiErrInvalidInstance },
        { "enable flags 0", MIDIEnableInstance(loopback(), 0), kMidiErrInvalidParameter },
        { "enable flags 4", MIDIEnableInstance(loopback(), 4), kMidiErrInvalidParameter },
        { "disable unknown", MIDIDisableInstance(unknown, 2), kMidiErrInvalidInstance },
        { "link from unknown", MIDIAddLink(unknown, app, 0, 0), kMidiErrInvalidInstance },
        { "link to unknown", MIDIAddLink(app, unknown, 0, 0), kMidiErrInvalidInstance },
        { "unlink unknown", MIDIRemoveLink(unknown, app, 0, 0), kMidiErrInvalidInstance },
        { "links of unknown", MIDIQueryInstanceLinks(unknown, nullptr, 0, 0), kMidiErrInvalidInstance },
        { "links into null", MIDIQueryInstanceLinks(app, nullptr, 3, 0), kMidiErrInvalidParameter },
        { "send null", MIDISendMessages(nullptr, 1, 0), kMidiErrInvalidParameter },
        { "send 257", MIDISendMessages(records, kMidiMaxMessagesPerSend + 1, 0), kMidiErrInvalidParameter },
        { "send 256", MIDISendMessages(records, kMidiMaxMessagesPerSend, 0), kMidiOk },
        { "send from unknown", MIDISendMessages(&fromUnknown, 1, 0), kMidiErrInvalidInstance },
        { "send from hardware", MIDISendMessages(&fromLoopback, 1, 0), kMidiErrInvalidClass },
        { "sysex null", MIDISendSysexMessage(nullptr, 20, 0), kMidiErrInvalidParameter },
        { "retrieve buffer null", MIDIRetrieveMessages(probe, nullptr, &size, 0), kMidiErrInvalidParameter },
        { "retrieve size null", MIDIRetrieveMessages(probe, buffer, nullptr, 0), kMidiErrInvalidParameter },
        { "retrieve below a record", MIDIRetrieveMessages(probe, buffer, &tiny, 0), kMidiErrBufferTooSmall },
        { "retrieve unknown", MIDIRetrieveMessages(unknown, buffer, &size, 0), kMidiErrInvalidInstance },
        { "retrieve hardware", MIDIRetrieveMessages(loopback(), buffer, &size, 0), kMidiErrInvalidClass },
        { "version null", MIDIQueryVersion(nullptr), kMidiErrInvalidParameter },
        { "time null", MIDIQueryCurrentTime(nullptr, 0), kMidiErrInvalidParameter },
        { "running null", MIDIQueryTimerRunning(nullptr, 0), kMidiErrInvalidParameter },
        { "flush unknown", MIDIFlushInstance(unknown, 0), kMidiErrInvalidInstance },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.code, c.expected) << c.what;
    }
    // tiny still holding 15 shows that the refused retrieve wrote no size.
    EXPECT_EQ(tiny, 15u) << "a refused retrieve writes no size";
}

TEST_F(BadInput, ABatchWithOneBadSourceSendsNothing)
{
    const auto [app, probe] = wireLoopback();
    // 0xBAD makes the second record fail, and the whole batch is refused: note 1 is not delivered,
    // so the next retrieve starts with note 3.
    MidiMessageRecord batch[2] = { message(app, 0x90, 1, 1), message(0xBAD, 0x90, 2, 1) };
    EXPECT_EQ(MIDISendMessages(batch, 2, 0), kMidiErrInvalidInstance);
    ASSERT_EQ(send(message(app, 0x90, 3, 1)), kMidiOk);
    EXPECT_EQ(retrieve(probe).at(0).data1, 3);
}

TEST_F(BadInput, EveryFailureCodeHasWordsAndOthersHaveNone)
{
    // Each listed failure code has text of more than 10 characters.
    for (ULONG code : { kMidiErrDuplicateName, kMidiErrHardware, kMidiErrInternal, kMidiErrInvalidInstance,
             kMidiErrInvalidParameter, kMidiErrInstanceDisabled, kMidiErrInvalidClass, kMidiErrNoSuchLink,
             kMidiErrBadSysEx, kMidiErrBufferTooSmall, kMidiErrResourceNotAvailable }) {
        ASSERT_NE(midiServiceErrorText(code), nullptr) << code;
        EXPECT_GT(std::strlen(midiServiceErrorText(code)), 10u);
    }
    // 0, kMidiErrNoSuchInstanceName and the largest 32-bit value have no text.
    EXPECT_EQ(midiServiceErrorText(0), nullptr);
    EXPECT_EQ(midiServiceErrorText(kMidiErrNoSuchInstanceName), nullptr);
    EXPECT_EQ(midiServiceErrorText(4294967295u), nullptr);
}

// The scripted service over the test's service: the tests' one way to make
// service calls fail.
class ScriptedFaults : public ServiceTest { };

TEST_F(ScriptedFaults, AFunctionFailsForTheGivenCallsOrUntilCleared)
{
    const MINSTANCE a = create("a");
    const MINSTANCE b = create("b");
    // fail(name, code, n) makes the next n calls of that function return code; the failed calls
    // make no link, so after one real add a single remove succeeds.
    ScriptedService scripted(service_.get());
    scripted.fail("MIDIAddLink", kMidiErrHardware, 2);
    EXPECT_EQ(MIDIAddLink(a, b, 0, 0), kMidiErrHardware);
    EXPECT_EQ(MIDIAddLink(a, b, 0, 0), kMidiErrHardware);
    EXPECT_EQ(MIDIAddLink(a, b, 0, 0), kMidiOk);
    EXPECT_EQ(MIDIRemoveLink(a, b, 0, 0), kMidiOk) << "the failing calls made no link";
    EXPECT_EQ(MIDIRemoveLink(a, b, 0, 0), kMidiErrNoSuchLink);

    // A count of -1 keeps the function failing until clearFaults, as the five failing calls show.
    scripted.fail("MIDITimer", kMidiErrInternal, -1);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(MIDITimer(kMidiTimerStart, 0), kMidiErrInternal);
    }
    scripted.clearFaults();
    EXPECT_EQ(MIDITimer(kMidiTimerStart, 0), kMidiOk);
    // Error texts still come from the inner service while the scripted one is in place.
    EXPECT_STREQ(midiServiceErrorText(kMidiErrNoSuchLink), "The MIDI instances are not linked")
        << "the words are the inner service's";
}

// Each function reaches the process's service object, with its arguments.
TEST_F(ScriptedFaults, EveryFunctionReachesTheProcessService)
{
    // Each function gets one scripted failure, so handles like 1 and 2 never need to exist: every
    // call returns the scripted code and is recorded.
    ScriptedService scripted(service_.get());
    const char* names[] = { "MIDISetup", "MIDIQueryNumClasses", "MIDIQueryNumInstances", "MIDIQueryClassList",
        "MIDIQueryInstanceList", "MIDIQueryInstanceName", "MIDICreateInstance", "MIDIDeleteInstance",
        "MIDIEnableInstance", "MIDIDisableInstance", "MIDIAddLink", "MIDIRemoveLink",
        "MIDIQueryInstanceLinks", "MIDITimer", "MIDISendMessages", "MIDISendSysexMessage",
        "MIDIRetrieveMessages", "MIDIQueryVersion", "MIDIQueryCurrentTime", "MIDIQueryTimerRunning",
        "MIDIFlushInstance" };
    for (const char* name : names) {
        scripted.fail(name, kMidiErrResourceNotAvailable, 1);
    }
    ULONG word = 0;
    MINSTANCE h = 0;
    char text[kMidiNameBufferSize];
    MidiClassRecord classRow {};
    MidiInstanceRecord instanceRow {};
    MidiLinkInfo link {};
    MidiMessageRecord record {};
    SysExRecord sysex {};
    ULONG* time = nullptr;
    MidiSetupRecord setup { sizeof(MidiSetupRecord), nullptr, &time, { 0, 0, 0, 0 } };
    ULONG size = sizeof record;
    // A braced list runs its calls left to right, so the recorded call names come out in the same
    // order as names.
    const ULONG codes[]
        = { MIDISetup(&setup, 0), MIDIQueryNumClasses(&word, 0), MIDIQueryNumInstances(&word, 0),
              MIDIQueryClassList(1, &classRow, 0), MIDIQueryInstanceList(1, &instanceRow, 0),
              MIDIQueryInstanceName(1, text, 0), MIDICreateInstance(1, &h, "x", 0), MIDIDeleteInstance(1, 0),
              MIDIEnableInstance(1, 1), MIDIDisableInstance(1, 1), MIDIAddLink(1, 2, 0, 0),
              MIDIRemoveLink(1, 2, 0, 0), MIDIQueryInstanceLinks(1, &link, 1, 0), MIDITimer(1, 0),
              MIDISendMessages(&record, 1, 0), MIDISendSysexMessage(&sysex, 20, 0),
              MIDIRetrieveMessages(1, &record, &size, 0), MIDIQueryVersion(&word),
              MIDIQueryCurrentTime(&word, 0), MIDIQueryTimerRunning(&word, 0), MIDIFlushInstance(1, 0) };
    ASSERT_EQ(std::size(codes), std::size(names));
    for (std::size_t i = 0; i < std::size(codes); ++i) {
        EXPECT_EQ(codes[i], kMidiErrResourceNotAvailable) << names[i];
    }
    EXPECT_EQ(scripted.callNames(), std::vector<std::string>(std::begin(names), std::end(names)));
    // Index 10 is MIDIAddLink in both lists, and its recorded arguments are the four values it was
    // given.
    EXPECT_EQ(scripted.calls()[10].arguments, (std::vector<ULONG> { 1, 2, 0, 0 }))
        << "MIDIAddLink's arguments";
}

// While a service exists it is the process's; when it goes, the one made
// before it is again.
TEST_F(ScriptedFaults, TheServiceMadeLastIsTheProcessService)
{
    ULONG version = 0;
    {
        // Each default-built ScriptedService returns its own version word, so the value shows
        // which service answered.
        ScriptedService outer;
        outer.setVersionWord(0x1234);
        {
            ScriptedService inner;
            inner.setVersionWord(0x5678);
            ASSERT_EQ(MIDIQueryVersion(&version), kMidiOk);
            EXPECT_EQ(version, 0x5678u);
        }
        ASSERT_EQ(MIDIQueryVersion(&version), kMidiOk);
        EXPECT_EQ(version, 0x1234u);
    }
    ASSERT_EQ(MIDIQueryVersion(&version), kMidiOk);
    // After both scripted services are gone, the fixture's service answers again, and its top four
    // bits carry the RtMidi major version as in VersionHalves.
    EXPECT_EQ(version >> 28, 5u) << "the test's own service again (RtMidi 5)";
}

class Threads : public ServiceTest { };

// Senders, a linker and readers at once: each reader sees every message each
// sender sent, once, while links come and go on the loopback beside them.
TEST_F(Threads, SendLinkAndRetrieveFromManyThreads)
{
    // 3 senders × 500 notes, and each of the 2 readers must count all 1500.
    constexpr int kSenders = 3;
    constexpr int kPerSender = 500;
    constexpr int kReaders = 2;
    const auto [app, probe] = wireLoopback();
    const MINSTANCE stop = create("stop");
    ASSERT_EQ(MIDIAddLink(stop, probe, 0, 0), kMidiOk);
    // The timer must run, or the held notes (every third) would never leave.
    ASSERT_EQ(MIDITimer(kMidiTimerStart, 0), kMidiOk);

    // received[r][s]: note-ons of sender s that reader r took.
    std::array<std::array<std::atomic<int>, kSenders>, kReaders> received {};
    std::array<std::atomic<int>, kReaders> others {};
    std::atomic<int> registered { 0 };
    std::vector<std::thread> readers;
    for (int r = 0; r < kReaders; ++r) {
        readers.emplace_back([&, r] {
            bool first = true;
            for (;;) {
                const auto got = retrieve(probe, 8);
                // std::exchange returns true only on a reader's first pass, so registered goes up
                // once per reader.
                if (std::exchange(first, false))
                    ++registered;
                for (const MidiMessageRecord& m : got) {
                    if (m.source == stop)
                        return;
                    // A note from sender s has data1 = s and data2 = 1; the start-up control
                    // changes are skipped and anything else counts in others.
                    if (m.status == 0x90 && m.data1 < kSenders && m.data2 == 1)
                        ++received[r][m.data1];
                    else if (m.status != 0xB0)
                        ++others[r];
                }
            }
        });
    }
    // A reader sees what arrives from its first retrieve on: the senders start
    // once both took something (a control change, which the count leaves out).
    EXPECT_TRUE(eventually([&] {
        EXPECT_EQ(send(message(app, 0xB0, 0, 0)), kMidiOk);
        return registered.load() == kReaders;
    }));

    std::vector<std::thread> senders;
    for (int s = 0; s < kSenders; ++s) {
        senders.emplace_back([&, s] {
            for (int i = 0; i < kPerSender; ++i) {
                ULONG now = 0;
                MIDIQueryCurrentTime(&now, 0);
                // i % 3 == 0 holds the note until now + 1, so 167 of each sender's 500 notes (i =
                // 0, 3, ..., 498) are held.
                EXPECT_EQ(send(message(app, 0x90, static_cast<std::uint8_t>(s), 1, (i % 3) ? 0 : now + 1)),
                    kMidiOk);
            }
        });
    }
    // The linker adds and removes a loopback-to-extra link 200 times while the senders run;
    // probe's counts must not change because of it.
    std::thread linker([&] {
        const MINSTANCE extra = create("extra");
        for (int i = 0; i < 200; ++i) {
            EXPECT_EQ(MIDIAddLink(loopback(), extra, 0, 0), kMidiOk);
            EXPECT_EQ(MIDIRemoveLink(loopback(), extra, 0, 0), kMidiOk);
        }
    });
    for (auto& t : senders) {
        t.join();
    }
    linker.join();
    // The held messages (every third) leave when the clock reaches them.
    const auto all = [&] {
        // all is true only when every reader has counted 500 notes from every sender; eventually
        // gives it up to 20 s for the held notes to leave.
        for (const auto& reader : received)
            for (const auto& count : reader)
                if (count.load() != kPerSender)
                    return false;
        return true;
    };
    EXPECT_TRUE(eventually(all, 20s));
    // stop is linked to probe, so this message reaches both readers and each returns when it sees
    // it.
    ASSERT_EQ(send(message(stop, 0xFE, 0x7B, 0)), kMidiOk);
    for (auto& t : readers) {
        t.join();
    }
    for (int r = 0; r < kReaders; ++r) {
        for (int s = 0; s < kSenders; ++s) {
            EXPECT_EQ(received[r][s].load(), kPerSender) << "reader " << r << ", sender " << s;
        }
        // Counts of exactly kPerSender show that no note was lost or delivered twice, and others
        // staying 0 shows nothing unexpected arrived.
        EXPECT_EQ(others[r].load(), 0) << "reader " << r;
    }
}

} // namespace
