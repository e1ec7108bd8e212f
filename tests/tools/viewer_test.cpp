// The MIDI viewer and its receive thread: what it lists of the messages that
// reach the application instance, its tool bar, the thread's priority from
// the profile, and the stop sequence at close (also while lines arrive, with
// two viewers, and when the service refuses links).
#include "toolsfixture.hpp"

#include "itoolbar.hpp"
#include "scriptedservice.hpp"

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

class ViewerTest : public ToolsTest {
protected:
    void SetUp() override
    {
        ToolsTest::SetUp();
        buildOnLoopback();
        if (!HasFatalFailure())
            injector = std::make_unique<Injector>(frame->realTimeMidi()->applicationInstance());
    }
    void TearDown() override
    {
        closeOwnedFrames();
        injector.reset();
        ToolsTest::TearDown();
    }

    // Waits until the thread of every viewer reads from the service, so that
    // a message sent now reaches all of them (a thread that has not yet
    // asked for messages misses what the others took before), then empties
    // their lists.
    void ready(std::initializer_list<IMidiViewer*> viewers)
    {
        auto listing = [](IMidiViewer* viewer) { return listOf(viewer)->count() > 0; };
        ASSERT_TRUE(eventually([&] {
            injector->send({ { 0xFE, 0, 0 } });
            ITestDriver::processEvents();
            return std::all_of(viewers.begin(), viewers.end(), listing);
        }));
        injector->send({ { 0xCF, 127, 0 } });
        for (IMidiViewer* viewer : viewers) {
            ASSERT_TRUE(eventually([&] {
                Lines lines = waitForLines(viewer, 1, 10ms);
                return !lines.empty() && lines.back() == "Program Change To: 127  Channel: 16";
            }));
            viewer->clearList();
        }
    }

    std::unique_ptr<Injector> injector;
};

// Messages taken in one call are listed in slot order, one line each; those
// the viewer does not list leave no gap.
TEST_F(ViewerTest, ListsWhatArrivesInOrder)
{
    IMidiViewer* viewer = makeViewer();
    ASSERT_NE(viewer, nullptr);
    ASSERT_EQ(injector->send({ { 0x92, 61, 64 }, { 0xBF, 7, 100 }, { 0xB0, 123, 0 } }), 0u);
    EXPECT_EQ(waitForLines(viewer, 3),
        (Lines { "Note On:  C#  Octave: 5  Channel: 3",
            "Controller - Volume(coarse)  Channel: 16  Value: 100",
            "Controller - All Notes Off  Channel: 1" }));

    ASSERT_EQ(injector->send({ { 0xC4, 19, 0 }, { 0xE0, 0, 64 }, { 0xB0, 3, 1 }, { 0xA0, 60, 1 },
                  { 0xF8, 0, 0 }, { 0xFE, 0, 0 }, { 0x83, 0, 0 }, { 0xD0, 5, 0 }, { 0x9F, 127, 0 } }),
        0u);
    EXPECT_EQ(waitForLines(viewer, 8),
        (Lines { "Note On:  C#  Octave: 5  Channel: 3",
            "Controller - Volume(coarse)  Channel: 16  Value: 100", "Controller - All Notes Off  Channel: 1",
            "Program Change To: 19  Channel: 5", "Active Sense", "Note Off: C   Octave: 0  Channel: 4",
            "Channel Pressure on Channel: 1 - Amount: 5", "Note On:  G   Octave: 10  Channel: 16" }));
}

// Stop: what arrives is taken and dropped, and starting again does not list
// it; clear empties the list and changes no flag.
TEST_F(ViewerTest, StopStartAndClearButtons)
{
    IMidiViewer* viewer = makeViewer();
    ASSERT_NE(viewer, nullptr);
    auto* start = ITestDriver::findAs<IToolBarButton>(viewer, 15252);
    auto* stop = ITestDriver::findAs<IToolBarButton>(viewer, 15253);
    auto* clear = ITestDriver::findAs<IToolBarButton>(viewer, 15254);

    injector->send({ { 0x90, 60, 1 } });
    ASSERT_EQ(waitForLines(viewer, 1).size(), 1u);

    driver->click(stop);
    EXPECT_FALSE(viewer->isDisplaying());
    const long sleeps = asleep(viewer);
    injector->send({ { 0x90, 62, 1 }, { 0x90, 64, 1 } });
    ASSERT_TRUE(waitUntilAsleepAgain(viewer->receiveThreadId(), sleeps));

    driver->click(start);
    EXPECT_TRUE(viewer->isDisplaying());
    injector->send({ { 0x80, 65, 0 } });
    EXPECT_EQ(waitForLines(viewer, 2),
        (Lines { "Note On:  C   Octave: 5  Channel: 1", "Note Off: F   Octave: 5  Channel: 1" }));

    driver->click(clear);
    EXPECT_EQ(listOf(viewer)->count(), 0u);
    EXPECT_TRUE(viewer->isDisplaying());
    injector->send({ { 0xC0, 1, 0 } });
    EXPECT_EQ(waitForLines(viewer, 1), (Lines { "Program Change To: 1  Channel: 1" }));
}

// A full list starts over: after 32,767 lines the next one is the first of
// a new list.
TEST_F(ViewerTest, FullListStartsOver)
{
    IMidiViewer* viewer = makeViewer();
    ASSERT_NE(viewer, nullptr);
    IListBox* list = listOf(viewer);
    const unsigned long total = IBaseListBox::maximumItems + 5;
    auto message = [](unsigned long i) {
        return Injector::Message { static_cast<std::uint8_t>(0xC0 + i % 16),
            static_cast<std::uint8_t>(i / 16 % 128), 0 };
    };
    unsigned long sent = 0;
    while (sent < total) {
        std::vector<Injector::Message> chunk;
        for (; chunk.size() < 1000 && sent < total; ++sent)
            chunk.push_back(message(sent));
        // Far fewer than the service keeps for a reader that lags behind.
        for (std::size_t i = 0; i < chunk.size(); i += 200)
            injector->send(std::vector<Injector::Message>(
                chunk.begin() + long(i), chunk.begin() + long(std::min(chunk.size(), i + 200))));
        const unsigned long rows = (sent - 1) % IBaseListBox::maximumItems + 1;
        ASSERT_TRUE(eventually([&] {
            ITestDriver::processEvents();
            return list->count() == rows;
        })) << sent;
    }
    Lines expected;
    for (unsigned long i = IBaseListBox::maximumItems; i < total; ++i)
        expected.push_back("Program Change To: " + std::to_string(message(i).data1)
            + "  Channel: " + std::to_string(i % 16 + 1));
    EXPECT_EQ(waitForLines(viewer, 5), expected);
}

// Closing with no traffic ends the thread through the wake-up message, and
// no viewer lists the wake-up; several viewers each see every message and
// closing one leaves the others listing.
TEST_F(ViewerTest, TwoViewersAndTheirWakeUps)
{
    IMidiViewer* first = makeViewer();
    IMidiViewer* second = makeViewer();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(first, second);
    ready({ first, second });
    const unsigned long firstThread = first->receiveThreadId();
    const unsigned long secondThread = second->receiveThreadId();
    EXPECT_TRUE(threadAlive(firstThread));
    EXPECT_TRUE(threadAlive(secondThread));

    injector->send({ { 0x90, 60, 1 }, { 0x80, 60, 0 } });
    const Lines both = { "Note On:  C   Octave: 5  Channel: 1", "Note Off: C   Octave: 5  Channel: 1" };
    EXPECT_EQ(waitForLines(first, 2), both);
    EXPECT_EQ(waitForLines(second, 2), both);

    closeWindow(first);
    EXPECT_FALSE(threadAlive(firstThread));
    EXPECT_TRUE(threadAlive(secondThread));
    injector->send({ { 0xC0, 5, 0 } });
    EXPECT_EQ(waitForLines(second, 3),
        (Lines { both[0], both[1], "Program Change To: 5  Channel: 1" })); // no "Active Sense"

    closeWindow(second);
    EXPECT_FALSE(threadAlive(secondThread));
    EXPECT_TRUE(partsOf<IMidiViewer>().empty());
}

// Closing while lines pour in never waits on the window's thread.
TEST_F(ViewerTest, ClosingWhileLinesArrive)
{
    std::atomic<bool> flooding { true };
    std::thread flood([&] {
        for (int i = 0; flooding; ++i) {
            injector->send({ { 0x90, std::uint8_t(i % 128), 1 }, { 0x80, std::uint8_t(i % 128), 0 } });
            std::this_thread::sleep_for(50us);
        }
    });
    for (int round = 0; round < 5; ++round) {
        IMidiViewer* viewer = makeViewer();
        ASSERT_NE(viewer, nullptr);
        const unsigned long thread = viewer->receiveThreadId();
        waitForLines(viewer, 50);
        closeWindow(viewer);
        EXPECT_FALSE(threadAlive(thread)) << round;
    }
    flooding = false;
    flood.join();
}

// The wake-up at close goes through a link made for the moment. A link the
// service refuses once is made again; when it refuses every link, closing
// still ends within a few seconds, and the thread ends with the next message.
TEST_F(ViewerTest, ClosingWhenTheServiceRefusesTheLink)
{
    IMidiViewer* viewer = makeViewer();
    ASSERT_NE(viewer, nullptr);
    unsigned long thread = viewer->receiveThreadId();
    // Made while the receive thread waits in a call of its own: the service
    // stays until the thread has ended.
    ScriptedService scripted(midiService.get());
    scripted.fail("MIDIAddLink", kMidiErrInternal, 1);
    closeWindow(viewer);
    EXPECT_FALSE(threadAlive(thread));

    viewer = makeViewer();
    ASSERT_NE(viewer, nullptr);
    thread = viewer->receiveThreadId();
    scripted.fail("MIDIAddLink", kMidiErrInternal, -1);
    const auto started = std::chrono::steady_clock::now();
    closeWindow(viewer);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    EXPECT_TRUE(partsOf<IMidiViewer>().empty());
    scripted.clearFaults();
    injector->send({ { 0x90, 60, 1 } });
    EXPECT_TRUE(eventually([&] { return !threadAlive(thread); }));
}

// A retrieve that fails at once ends the thread instead of spinning, and
// the viewer still closes.
TEST_F(ViewerTest, FailingRetrieveEndsTheThread)
{
    ScriptedService scripted(midiService.get());
    scripted.fail("MIDIRetrieveMessages", kMidiErrInternal);
    IMidiViewer* viewer = makeViewer();
    ASSERT_NE(viewer, nullptr);
    const unsigned long thread = viewer->receiveThreadId();
    EXPECT_TRUE(eventually([&] { return !threadAlive(thread); }));
    closeWindow(viewer);
    EXPECT_TRUE(partsOf<IMidiViewer>().empty());
}

struct PriorityCase {
    const char* name;
    // Writes a new profile; none leaves the profile empty.
    void (*write)(IProfile&);
    IApplication::PriorityClass threadClass;
    unsigned long threadLevel;
};

void PrintTo(const PriorityCase& c, std::ostream* out)
{
    *out << c.name;
}

class ViewerPriorityTest : public ViewerTest, public testing::WithParamInterface<PriorityCase> { };

// The receive thread's priority from the profile; a thread left alone runs
// at the class library's default (regular, level 0).
TEST_P(ViewerPriorityTest, ReceiveThreadPriority)
{
    const PriorityCase& c = GetParam();
    std::filesystem::remove("KELVORAN.INI");
    if (c.write) {
        IProfile profile("KELVORAN.INI");
        c.write(profile);
    }
    IMidiViewer* viewer = makeViewer();
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->receiveThreadClass(), c.threadClass);
    EXPECT_EQ(viewer->receiveThreadLevel(), c.threadLevel);
    const unsigned long thread = viewer->receiveThreadId();
    injector->send({ { 0xFE, 0, 0 } });
    EXPECT_EQ(waitForLines(viewer, 1), (Lines { "Active Sense" }));
    closeWindow(viewer);
    EXPECT_FALSE(threadAlive(thread));
}

void receiveKeys(IProfile& profile, const char* priorityClass, const char* level)
{
    profile.addOrReplaceElementWithKey("Receive Thread Class", priorityClass, "Receive Thread Parameters");
    profile.addOrReplaceElementWithKey("Receive Thread Level", level, "Receive Thread Parameters");
}

INSTANTIATE_TEST_SUITE_P(Profiles, ViewerPriorityTest,
    testing::Values(PriorityCase { "EmptyProfile", nullptr, IApplication::regular, 15 },
        PriorityCase { "IdleTime", [](IProfile& p) { receiveKeys(p, "1", "5"); }, IApplication::idleTime, 5 },
        PriorityCase {
            "TimeCritical", [](IProfile& p) { receiveKeys(p, "3", "31"); }, IApplication::timeCritical, 31 },
        PriorityCase { "Class0", [](IProfile& p) { receiveKeys(p, "0", "20"); }, IApplication::regular, 0 },
        PriorityCase { "Class4", [](IProfile& p) { receiveKeys(p, "4", "20"); }, IApplication::regular, 0 },
        PriorityCase { "Level40", [](IProfile& p) { receiveKeys(p, "2", "40"); }, IApplication::regular, 0 },
        PriorityCase {
            "ClassNotANumber", [](IProfile& p) { receiveKeys(p, "two", "9"); }, IApplication::regular, 9 },
        PriorityCase { "KeysMissing",
            [](IProfile& p) { p.addOrReplaceElementWithKey("Hardware Instance", "Synth", "Connections"); },
            IApplication::regular, 15 }),
    [](const testing::TestParamInfo<PriorityCase>& info) { return std::string(info.param.name); });

} // namespace
