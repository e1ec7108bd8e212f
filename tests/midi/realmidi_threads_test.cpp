// The sender threads and their hand-off over the scripted service, which
// records every batch with the thread that sent it.
#include "handoffcount.hpp"
#include "iexception.hpp"
#include "observedmidi.hpp"
#include "realmidi.hpp"
#include "scriptedservice.hpp"
#include "testdesktop.hpp"
#include "threadstate.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

class SenderThreads : public testing::Test {
protected:
    void SetUp() override { FailureReports::clear(); }

    // A new scripted service in place of the test's one.
    void fresh()
    {
        service.reset();
        service = std::make_unique<ScriptedService>();
    }

    static void sendNote(IRealTimeMidi& midi, UCHAR note, ULONG time = 0)
    {
        MidiMessageRecord* record = midi.lockSendBuffer();
        record->source = midi.applicationInstance();
        record->time = time;
        record->track = 0;
        record->status = 0x90;
        record->data1 = note;
        record->data2 = 100;
        EXPECT_EQ(midi.sendMessages(1), 0u);
    }

    static void sendSysEx(IRealTimeMidi& midi, UCHAR value)
    {
        SysExRecord* record = midi.lockSysExBuffer();
        *record = { midi.applicationInstance(), 0, 0, { 0xF0, 0x7D, value, 0xF7 } };
        EXPECT_EQ(midi.sendSysExMessage(16), 0u);
    }

    // Waits (bounded) until the service saw `batches` batches and `sysExes` records.
    bool waitForSends(std::size_t batches, std::size_t sysExes)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            if (service->batches().size() >= batches && service->sysExes().size() >= sysExes)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    std::unique_ptr<ScriptedService> service = std::make_unique<ScriptedService>();
};

TEST_F(SenderThreads, ThreadsStartTimeCriticalAndTakeLaterPriorities)
{
    ObservedMidi midi(5, 6);
    midi.setSendThreadPriority(IApplication::idleTime, 5); // no threads yet: nothing happens
    EXPECT_EQ(midi.sendThreadClass(), 0u);
    EXPECT_EQ(midi.sendThreadLevel(), 0u);
    midi.startSendThreads();
    EXPECT_EQ(midi.sendThreadClass(), 3u);
    EXPECT_EQ(midi.sendThreadLevel(), 31u);
    struct Case {
        IApplication::PriorityClass cls;
        unsigned long level;
    } cases[] = { { IApplication::regular, 15 }, { IApplication::idleTime, 0 },
        { IApplication::timeCritical, 12 } };
    for (const Case& c : cases) {
        midi.setSendThreadPriority(c.cls, c.level);
        EXPECT_EQ(midi.sendThreadClass(), static_cast<unsigned long>(c.cls));
        EXPECT_EQ(midi.sendThreadLevel(), c.level);
        sendNote(midi, 60);
    }
    // A level out of range is refused by the thread and changes nothing.
    EXPECT_THROW(midi.setSendThreadPriority(IApplication::regular, 32), IAccessError);
    EXPECT_EQ(midi.sendThreadLevel(), 12u);
    midi.startSendThreads(); // a second start resumes the running threads
    sendNote(midi, 61);
    ASSERT_TRUE(waitForSends(4, 0));
}

TEST_F(SenderThreads, HandedOverBatchesLeaveOnTheSenderThreads)
{
    ObservedMidi midi(5, 6);
    midi.startSendThreads();
    sendNote(midi, 60);
    sendSysEx(midi, 1);
    ASSERT_TRUE(waitForSends(1, 1));
    EXPECT_NE(service->batches()[0].thread, std::this_thread::get_id());
    EXPECT_NE(service->sysExes()[0].thread, std::this_thread::get_id());
    EXPECT_NE(service->batches()[0].thread, service->sysExes()[0].thread);
    EXPECT_EQ(service->sysExes()[0].record.size(), 16u);
    EXPECT_EQ(service->sysExes()[0].record[14], 1);
}

// A note button hands over its note-on and at once its note-off: both must
// reach the service, in that order.
TEST_F(SenderThreads, NoteOnAndNoteOffBothLeaveInOrder)
{
    ObservedMidi midi(5, 6);
    midi.startSendThreads();
    for (int round = 0; round < 200; ++round) {
        sendNote(midi, 60, 0);
        sendNote(midi, 60, 1000 + round);
    }
    ASSERT_TRUE(waitForSends(400, 0));
    const std::vector<SentBatch> batches = service->batches();
    ASSERT_EQ(batches.size(), 400u);
    for (int round = 0; round < 200; ++round) {
        EXPECT_EQ(batches[2 * round].records[0].time, 0u);
        EXPECT_EQ(batches[2 * round + 1].records[0].time, 1000u + round);
    }
}

TEST_F(SenderThreads, AFailingSenderReportsAndGoesOnServing)
{
    ObservedMidi midi(5, 6);
    midi.startSendThreads();
    service->fail("MIDISendMessages", kMidiErrInternal, 1);
    service->fail("MIDISendSysexMessage", kMidiErrBadSysEx, 1);
    sendNote(midi, 60); // fails on the thread; the writer sees 0
    sendSysEx(midi, 1);
    sendNote(midi, 61);
    sendSysEx(midi, 2);
    ASSERT_TRUE(waitForSends(1, 1));
    {
        EXPECT_EQ(service->batches()[0].records[0].data1, 61);
        EXPECT_EQ(service->sysExes()[0].record[14], 2);
    }
    std::vector<ReportedFailure> failures = FailureReports::all();
    ASSERT_EQ(failures.size(), 2u);
    std::sort(failures.begin(), failures.end(),
        [](const ReportedFailure& a, const ReportedFailure& b) { return a.errorId < b.errorId; });
    EXPECT_EQ(failures[0].text, "MIDISendMessages: The MIDI service failed.");
    EXPECT_EQ(failures[0].function, "IRealTimeMidi::sendRealThreadComm()");
    EXPECT_EQ(failures[0].errorId, kMidiErrInternal);
    EXPECT_FALSE(failures[0].recoverable);
    EXPECT_EQ(failures[1].text, "MIDISendSysexMessage: No error text is available.");
    EXPECT_EQ(failures[1].function, "IRealTimeMidi::sendSysExThreadComm()");
    EXPECT_EQ(failures[1].errorId, kMidiErrBadSysEx);
    EXPECT_NE(failures[0].thread, std::this_thread::get_id());
    // The sender released its mutex: the writer can lock again at once.
    sendNote(midi, 62);
    ASSERT_TRUE(waitForSends(2, 1));
}

// A SysEx length beyond the 24-byte buffer is refused before the service
// reads it, with or without threads, and the buffer stays usable.
TEST_F(SenderThreads, ASysExLongerThanItsBufferIsRefused)
{
    for (bool threads : { false, true }) {
        fresh();
        ObservedMidi midi(5, 6);
        if (threads)
            midi.startSendThreads();
        midi.lockSysExBuffer();
        try {
            midi.sendSysExMessage(25);
            ADD_FAILURE() << "no exception";
        } catch (const IAccessError& error) {
            EXPECT_EQ(error.errorId(), kMidiErrInvalidParameter);
            EXPECT_EQ(std::string(error.text()).substr(0, 21), "MIDISendSysexMessage:");
        }
        EXPECT_EQ(midi.lastReturnCode(), kMidiErrInvalidParameter);
        sendSysEx(midi, 3);
        ASSERT_TRUE(waitForSends(0, 1));
        EXPECT_EQ(service->sysExes().size(), 1u) << threads;
    }
}

// What was handed over is sent before the threads end; afterwards the
// object sends directly.
TEST_F(SenderThreads, StoppingSendsWhatWasHandedOver)
{
    {
        ObservedMidi midi(5, 6);
        midi.startSendThreads();
        midi.setSendThreadPriority(IApplication::idleTime, 0);
        sendNote(midi, 60);
        sendSysEx(midi, 1);
        midi.stopSendThreads();
        {
            EXPECT_EQ(service->batches().size(), 1u);
            EXPECT_EQ(service->sysExes().size(), 1u);
        }
        EXPECT_EQ(midi.sendThreadClass(), 0u);
        sendNote(midi, 61);
        ASSERT_EQ(service->batches().size(), 2u);
        EXPECT_EQ(service->batches()[1].thread, std::this_thread::get_id());
    }
    fresh();
    auto midi = std::make_unique<ObservedMidi>(5, 6);
    midi->startSendThreads();
    sendNote(*midi, 62);
    sendSysEx(*midi, 2);
    midi.reset();
    EXPECT_EQ(service->batches().size(), 1u);
    EXPECT_EQ(service->sysExes().size(), 1u);
}

// A sender thread whose body has ended cannot be stopped: the destructor
// tells the failure on the error channel, on the main thread, and goes on.
class EndingSysExThread : public IRealTimeMidi {
public:
    EndingSysExThread()
        : IRealTimeMidi(5, 6)
    {
    }
    void sendSysExThreadComm() override { tid = currentThreadId(); }
    std::atomic<pid_t> tid { 0 };
};

TEST_F(SenderThreads, AFailedStopIsToldAndTheDestructorGoesOn)
{
    std::vector<std::pair<IRealTimeMidi::Failure, std::string>> told;
    std::vector<std::thread::id> threads;
    auto midi = std::make_unique<EndingSysExThread>();
    ASSERT_EQ(midi->setErrorCallback([&](IRealTimeMidi::Failure failure, const std::string& text) {
        told.emplace_back(failure, text);
        threads.push_back(std::this_thread::get_id());
    }),
        0u);
    midi->startSendThreads();
    // Gone from the kernel, the thread has also marked itself no longer running.
    EXPECT_TRUE(eventuallyGone(midi->tid));
    sendNote(*midi, 60);
    midi.reset();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].first, IRealTimeMidi::Failure::stopping);
    EXPECT_EQ(told[0].second, "The thread is not running.");
    EXPECT_EQ(threads[0], std::this_thread::get_id());
    // The send thread was stopped after it: the note went out.
    EXPECT_EQ(service->batches().size(), 1u);
}

// Sender threads tell a failing send on the error channel once per run of
// failures, on their own thread; a send that works ends the run.
TEST_F(SenderThreads, FailedSendsAreToldOncePerRun)
{
    std::mutex lock;
    std::vector<std::pair<IRealTimeMidi::Failure, std::string>> told;
    const std::thread::id mainThread = std::this_thread::get_id();
    IRealTimeMidi midi(5, 6);
    midi.setErrorCallback([&](IRealTimeMidi::Failure failure, const std::string& text) {
        EXPECT_NE(std::this_thread::get_id(), mainThread);
        std::lock_guard<std::mutex> guard(lock);
        told.emplace_back(failure, text);
    });
    midi.startSendThreads();
    service->fail("MIDISendMessages", kMidiErrInternal, 3);
    for (int note = 60; note < 63; ++note)
        sendNote(midi, note); // each fails
    sendNote(midi, 63);
    ASSERT_TRUE(waitForSends(1, 0));
    service->fail("MIDISendMessages", kMidiErrInternal, 1);
    sendNote(midi, 64);
    sendNote(midi, 65);
    ASSERT_TRUE(waitForSends(2, 0));
    midi.setErrorCallback(nullptr);
    std::lock_guard<std::mutex> guard(lock);
    const std::pair<IRealTimeMidi::Failure, std::string> failed
        = { IRealTimeMidi::Failure::sending, "MIDISendMessages: The MIDI service failed." };
    EXPECT_EQ(told, (std::vector { failed, failed }));
}

// Many hand-offs in both directions at every priority class: each batch is
// sent exactly once, whole, and in the order it was handed over. (The full
// count runs through the real service in the loopback test.)
TEST_F(SenderThreads, EveryBatchOnceAndInOrderAtEveryPriority)
{
    const long total = handOffCount() / 4;
    const IApplication::PriorityClass classes[]
        = { IApplication::idleTime, IApplication::regular, IApplication::timeCritical };
    ObservedMidi midi(5, 6);
    midi.startSendThreads();
    unsigned sequence = 0;
    unsigned sysExSequence = 0;
    for (int part = 0; part < 3; ++part) {
        midi.setSendThreadPriority(classes[part], part == 2 ? 31 : 15);
        for (long i = 0; i < total / 3; ++i) {
            if (i % 4 == 3) {
                SysExRecord* record = midi.lockSysExBuffer();
                *record = { 5, 0, 0,
                    { 0xF0, 0x7D, UCHAR(sysExSequence & 0x7F), UCHAR((sysExSequence >> 7) & 0x7F),
                        UCHAR((sysExSequence >> 14) & 0x7F), 0xF7 } };
                ++sysExSequence;
                midi.sendSysExMessage(18);
            } else {
                const int count = 1 + static_cast<int>(i % 3);
                MidiMessageRecord* records = midi.lockSendBuffer();
                for (int r = 0; r < count; ++r, ++sequence)
                    records[r] = { 5, 0, sequence, 0xB0, UCHAR(sequence & 0x7F), 0, 0 };
                midi.sendMessages(count);
            }
        }
    }
    midi.stopSendThreads();
    unsigned expected = 0;
    for (const SentBatch& batch : service->batches())
        for (const MidiMessageRecord& record : batch.records)
            ASSERT_EQ(record.track, expected++);
    EXPECT_EQ(expected, sequence);
    unsigned expectedSysEx = 0;
    for (const SentSysEx& sysEx : service->sysExes()) {
        ASSERT_EQ(sysEx.record.size(), 18u);
        const unsigned value = sysEx.record[14] | (sysEx.record[15] << 7) | (sysEx.record[16] << 14);
        ASSERT_EQ(value, expectedSysEx++);
    }
    EXPECT_EQ(expectedSysEx, sysExSequence);
}

} // namespace
