// The sender threads and their hand-off over the stand-in service, which
// records every batch with the thread that sent it.
#include "fakeservice.hpp"
#include "handoffcount.hpp"
#include "iexception.hpp"
#include "imsgbox.hpp"
#include "iwindow.hpp"
#include "realmidi.hpp"
#include "realmidi_testing.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

struct Reported {
    std::string text;
    std::string function;
    unsigned long errorId;
    bool recoverable;
    std::thread::id thread;
};

std::mutex reportedLock;
std::vector<Reported> reported;

void observe(const IException& failure)
{
    std::lock_guard guard(reportedLock);
    reported.push_back({ failure.text(), failure.locationAtIndex(0)->functionName(), failure.errorId(),
        failure.isRecoverable(), std::this_thread::get_id() });
}

std::vector<Reported> reports()
{
    std::lock_guard guard(reportedLock);
    return reported;
}

class SenderThreads : public testing::Test {
protected:
    void SetUp() override
    {
        fake::reset();
        {
            std::lock_guard guard(reportedLock);
            reported.clear();
        }
        realmidi_testing::setThreadFailureObserver(observe);
    }
    void TearDown() override { realmidi_testing::setThreadFailureObserver(nullptr); }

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

    // Waits (bounded) until the stand-in saw `batches` batches and `sysExes` records.
    static bool waitForSends(std::size_t batches, std::size_t sysExes)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            {
                std::lock_guard guard(fake::service().lock);
                if (fake::service().batches.size() >= batches && fake::service().sysExes.size() >= sysExes)
                    return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
};

TEST_F(SenderThreads, ThreadsStartTimeCriticalAndTakeLaterPriorities)
{
    IRealTimeMidi midi(5, 6);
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
    IRealTimeMidi midi(5, 6);
    midi.startSendThreads();
    sendNote(midi, 60);
    sendSysEx(midi, 1);
    ASSERT_TRUE(waitForSends(1, 1));
    std::lock_guard guard(fake::service().lock);
    EXPECT_NE(fake::service().batches[0].thread, std::this_thread::get_id());
    EXPECT_NE(fake::service().sysExes[0].thread, std::this_thread::get_id());
    EXPECT_NE(fake::service().batches[0].thread, fake::service().sysExes[0].thread);
    EXPECT_EQ(fake::service().sysExes[0].record.size(), 16u);
    EXPECT_EQ(fake::service().sysExes[0].record[14], 1);
}

// A note button hands over its note-on and at once its note-off: both must
// reach the service, in that order.
TEST_F(SenderThreads, NoteOnAndNoteOffBothLeaveInOrder)
{
    IRealTimeMidi midi(5, 6);
    midi.startSendThreads();
    for (int round = 0; round < 200; ++round) {
        sendNote(midi, 60, 0);
        sendNote(midi, 60, 1000 + round);
    }
    ASSERT_TRUE(waitForSends(400, 0));
    std::lock_guard guard(fake::service().lock);
    ASSERT_EQ(fake::service().batches.size(), 400u);
    for (int round = 0; round < 200; ++round) {
        EXPECT_EQ(fake::service().batches[2 * round].records[0].time, 0u);
        EXPECT_EQ(fake::service().batches[2 * round + 1].records[0].time, 1000u + round);
    }
}

TEST_F(SenderThreads, AFailingSenderReportsAndGoesOnServing)
{
    IRealTimeMidi midi(5, 6);
    midi.startSendThreads();
    fake::fail("MIDISendMessages", 7003, 1);
    fake::fail("MIDISendSysexMessage", 7012, 1);
    sendNote(midi, 60); // fails on the thread; the writer sees 0
    sendSysEx(midi, 1);
    sendNote(midi, 61);
    sendSysEx(midi, 2);
    ASSERT_TRUE(waitForSends(1, 1));
    {
        std::lock_guard guard(fake::service().lock);
        EXPECT_EQ(fake::service().batches[0].records[0].data1, 61);
        EXPECT_EQ(fake::service().sysExes[0].record[14], 2);
    }
    std::vector<Reported> failures = reports();
    ASSERT_EQ(failures.size(), 2u);
    std::sort(failures.begin(), failures.end(),
        [](const Reported& a, const Reported& b) { return a.errorId < b.errorId; });
    EXPECT_EQ(failures[0].text, "MIDISendMessages: The MIDI service failed.");
    EXPECT_EQ(failures[0].function, "IRealTimeMidi::sendRealThreadComm()");
    EXPECT_EQ(failures[0].errorId, 7003u);
    EXPECT_FALSE(failures[0].recoverable);
    EXPECT_EQ(failures[1].text, "MIDISendSysexMessage: No error text is available.");
    EXPECT_EQ(failures[1].function, "IRealTimeMidi::sendSysExThreadComm()");
    EXPECT_EQ(failures[1].errorId, 7012u);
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
        fake::reset();
        IRealTimeMidi midi(5, 6);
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
        std::lock_guard guard(fake::service().lock);
        EXPECT_EQ(fake::service().sysExes.size(), 1u) << threads;
    }
}

// What was handed over is sent before the threads end; afterwards the
// object sends directly.
TEST_F(SenderThreads, StoppingSendsWhatWasHandedOver)
{
    {
        IRealTimeMidi midi(5, 6);
        midi.startSendThreads();
        midi.setSendThreadPriority(IApplication::idleTime, 0);
        sendNote(midi, 60);
        sendSysEx(midi, 1);
        midi.stopSendThreads();
        {
            std::lock_guard guard(fake::service().lock);
            EXPECT_EQ(fake::service().batches.size(), 1u);
            EXPECT_EQ(fake::service().sysExes.size(), 1u);
        }
        EXPECT_EQ(midi.sendThreadClass(), 0u);
        sendNote(midi, 61);
        std::lock_guard guard(fake::service().lock);
        ASSERT_EQ(fake::service().batches.size(), 2u);
        EXPECT_EQ(fake::service().batches[1].thread, std::this_thread::get_id());
    }
    fake::reset();
    auto midi = std::make_unique<IRealTimeMidi>(5, 6);
    midi->startSendThreads();
    sendNote(*midi, 62);
    sendSysEx(*midi, 2);
    midi.reset();
    std::lock_guard guard(fake::service().lock);
    EXPECT_EQ(fake::service().batches.size(), 1u);
    EXPECT_EQ(fake::service().sysExes.size(), 1u);
}

// A sender thread whose body has ended cannot be stopped: the destructor
// shows the failure in a message box owned by the desktop and goes on.
class EndingSysExThread : public IRealTimeMidi {
public:
    EndingSysExThread()
        : IRealTimeMidi(5, 6)
    {
    }
    void sendSysExThreadComm() override { ended = true; }
    std::atomic<bool> ended { false };
};

TEST_F(SenderThreads, AFailedStopIsShownAndTheDestructorGoesOn)
{
    std::vector<IMessageBox::Record> boxes;
    IMessageBox::setAnswerHook([&](const IMessageBox::Record& box) {
        boxes.push_back(box);
        return IMessageBox::ok;
    });
    auto midi = std::make_unique<EndingSysExThread>();
    midi->startSendThreads();
    while (!midi->ended)
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the thread winds up
    sendNote(*midi, 60);
    midi.reset();
    IMessageBox::setAnswerHook(nullptr);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].owner, IWindow::desktopWindow());
    EXPECT_EQ(boxes[0].text, "The thread is not running.");
    EXPECT_EQ(boxes[0].buttons, std::vector<IMessageBox::Response> { IMessageBox::ok });
    // The send thread was stopped after it: the note went out.
    std::lock_guard guard(fake::service().lock);
    EXPECT_EQ(fake::service().batches.size(), 1u);
}

// Many hand-offs in both directions at every priority class: each batch is
// sent exactly once, whole, and in the order it was handed over. (The full
// count runs through the real service in the loopback test.)
TEST_F(SenderThreads, EveryBatchOnceAndInOrderAtEveryPriority)
{
    const long total = handOffCount() / 4;
    const IApplication::PriorityClass classes[]
        = { IApplication::idleTime, IApplication::regular, IApplication::timeCritical };
    IRealTimeMidi midi(5, 6);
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
    std::lock_guard guard(fake::service().lock);
    unsigned expected = 0;
    for (const fake::SentBatch& batch : fake::service().batches)
        for (const MidiMessageRecord& record : batch.records)
            ASSERT_EQ(record.track, expected++);
    EXPECT_EQ(expected, sequence);
    unsigned expectedSysEx = 0;
    for (const fake::SentSysEx& sysEx : fake::service().sysExes) {
        ASSERT_EQ(sysEx.record.size(), 18u);
        const unsigned value = sysEx.record[14] | (sysEx.record[15] << 7) | (sysEx.record[16] << 14);
        ASSERT_EQ(value, expectedSysEx++);
    }
    EXPECT_EQ(expectedSysEx, sysExSequence);
}

} // namespace
