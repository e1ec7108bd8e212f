// Start and end of the program: first run, stored settings, failures that
// reach the Retry/Cancel box, and MIDI start-up codes in the error window.
#include "brokenprofile.hpp"
#include "framefixture.hpp"

#include "datapath.hpp"
#include "ierror.hpp"
#include "profilekeys.hpp"
#include "scriptedservice.hpp"

#include <filesystem>
#include <fstream>
#include <functional>

namespace {

std::string fileText(const std::string& path)
{
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

class LifeCycleTest : public FrameTest { };

// The first instance's name without the blanks that pad it, as the first
// run stores it.
std::string firstInstanceName()
{
    std::vector<MidiInstanceRecord> rows = hardwareInstances();
    const std::string name = rows.empty() ? std::string() : std::string(rows[0].name, kMidiNameLength);
    return name.substr(0, name.find_last_not_of(' ') + 1);
}

TEST_F(LifeCycleTest, FirstRunWritesTheDefaults)
{
    std::filesystem::create_directories("midi/tools");
    std::filesystem::current_path("midi/tools");
    const std::string here = std::filesystem::current_path().string();

    ASSERT_NE(build(), nullptr);
    ASSERT_FALSE(frame->hasMidiError());

    IProfile profile("KELVORAN.INI");
    EXPECT_EQ(profile.elementWithKey("Data Path", "Path"), here + "/PAGES/");
    EXPECT_EQ(profile.integerWithKey("Send Thread Class", "Send Thread Parameters"), 3);
    EXPECT_EQ(profile.integerWithKey("Send Thread Level", "Send Thread Parameters"), 15);
    EXPECT_EQ(profile.integerWithKey("Receive Thread Class", "Receive Thread Parameters"), 2);
    EXPECT_EQ(profile.integerWithKey("Receive Thread Level", "Receive Thread Parameters"), 15);
    EXPECT_EQ(profile.elementWithKey("Hardware Instance", "Connections"), firstInstanceName());
    EXPECT_EQ(profile.numberOfApplications(), 4u);
    // The first run sets no priority; it creates the data directory it names.
    EXPECT_EQ(frame->realTimeMidi()->sendThreadClass(), 3u);
    EXPECT_EQ(frame->realTimeMidi()->sendThreadLevel(), 31u);
    EXPECT_TRUE(std::filesystem::is_directory("PAGES"));
}

// At the root the directory below the root is empty: the root text and
// "/PAGES/" meet with two separators in a row. (The program's first run there
// is the one in a nested directory; the root is not ours to write a profile to.)
TEST_F(LifeCycleTest, FirstRunDataPathAtTheRootDirectory)
{
    EXPECT_EQ(dataPathFor("/", "home/ann/midi"), "/home/ann/midi/PAGES/");
    const std::filesystem::path back = std::filesystem::current_path();
    std::filesystem::current_path("/");
    const std::string atRoot = firstRunDataPath();
    std::filesystem::current_path(back);
    EXPECT_EQ(atRoot, "//PAGES/");
}

TEST_F(LifeCycleTest, LongCurrentDirectoryIsKeptWhole)
{
    std::string deep = std::string(120, 'd') + "/" + std::string(120, 'e') + "/" + std::string(120, 'f');
    std::filesystem::create_directories(deep);
    std::filesystem::current_path(deep);
    const std::string here = std::filesystem::current_path().string();
    EXPECT_EQ(firstRunDataPath(), here + "/PAGES/");
}

struct PriorityCase {
    const char* name;
    long storedClass, storedLevel;
    unsigned long threadClass, threadLevel;
};

void PrintTo(const PriorityCase& c, std::ostream* out)
{
    *out << c.name;
}

class SendPriorityTest : public FrameTest, public testing::WithParamInterface<PriorityCase> { };

// A stored class of 1 to 3 sets the sender threads' priority; any other
// class sets none and the threads keep the time-critical start.
TEST_P(SendPriorityTest, StoredClassDecides)
{
    const PriorityCase& c = GetParam();
    writeProfile(LoopbackProbe::loopbackName(), c.storedClass, c.storedLevel);
    ASSERT_NE(build(), nullptr);
    EXPECT_EQ(frame->realTimeMidi()->sendThreadClass(), c.threadClass);
    EXPECT_EQ(frame->realTimeMidi()->sendThreadLevel(), c.threadLevel);
}

INSTANTIATE_TEST_SUITE_P(Profile, SendPriorityTest,
    testing::Values(PriorityCase { "Class0", 0, 7, 3, 31 }, PriorityCase { "Class4", 4, 7, 3, 31 },
        PriorityCase { "Regular10", 2, 10, 2, 10 }),
    [](const testing::TestParamInfo<PriorityCase>& info) { return std::string(info.param.name); });

// A profile value the program cannot use: the program starts all the same,
// with the value's default in its place, and once the main window shows, a
// box of it names the key and the profile file. The profile stays as it was.
struct BadProfileCase {
    const char* name;
    profilekeys::Key key;
    const char* value; // none: the key is left out
    unsigned long threadClass, threadLevel; // the sender threads' priority after start-up
    bool told = true;
};

void PrintTo(const BadProfileCase& c, std::ostream* out)
{
    *out << c.name;
}

class BadProfileTest : public FrameTest, public testing::WithParamInterface<BadProfileCase> { };

TEST_P(BadProfileTest, TheProgramStartsWithTheDefaultAndSaysWhich)
{
    const BadProfileCase& c = GetParam();
    writeProfileBrokenAt(
        { { profilekeys::dataPath, "/tmp/PAGES/" }, { profilekeys::sendClass, "2" },
            { profilekeys::sendLevel, "10" }, { profilekeys::receiveClass, "2" },
            { profilekeys::receiveLevel, "15" }, { profilekeys::hardwareInstance, firstInstanceName() } },
        c.key, c.value);
    const std::string before = fileText("KELVORAN.INI");

    // A Retry/Cancel box, should one come, is answered Cancel: the start
    // then fails at once instead of asking again.
    driver->answerMessageBox(IMessageBox::cancel);
    ASSERT_NE(build(), nullptr) << "no Retry/Cancel box stops the start";
    EXPECT_TRUE(driver->messageBoxes().empty()) << "nothing is told before the main window shows";
    frame->show();
    ITestDriver::processEvents();
    EXPECT_FALSE(frame->hasMidiError()) << "the default instance opens";
    EXPECT_EQ(frame->realTimeMidi()->sendThreadClass(), c.threadClass);
    EXPECT_EQ(frame->realTimeMidi()->sendThreadLevel(), c.threadLevel);
    const auto& boxes = driver->messageBoxes();
    if (!c.told) {
        EXPECT_TRUE(boxes.empty());
    } else {
        ASSERT_EQ(boxes.size(), 1u);
        const IMessageBox::Record& box = boxes[0];
        EXPECT_EQ(box.owner, frame);
        EXPECT_EQ(box.title, frame->title());
        EXPECT_EQ(box.buttons, std::vector<IMessageBox::Response> { IMessageBox::ok });
        EXPECT_NE(box.text.find("\"" + std::string(c.key.key) + "\""), std::string::npos) << box.text;
        EXPECT_NE(box.text.find(std::filesystem::absolute("KELVORAN.INI").string()), std::string::npos)
            << box.text;
        EXPECT_NE(box.text.find("stands in its place"), std::string::npos) << box.text;
    }
    // Told once: a further turn of the message loop shows nothing more.
    ITestDriver::processEvents();
    EXPECT_EQ(boxes.size(), c.told ? 1u : 0u);
    EXPECT_EQ(fileText("KELVORAN.INI"), before);
}

INSTANTIATE_TEST_SUITE_P(Profile, BadProfileTest,
    testing::Values(BadProfileCase { "LevelNegative", profilekeys::sendLevel, "-5", 2, 15 },
        BadProfileCase { "LevelAbove31", profilekeys::sendLevel, "40", 2, 15 },
        BadProfileCase { "LevelTooLargeForAnInt", profilekeys::sendLevel, "99999999999", 2, 15 },
        BadProfileCase { "LevelText", profilekeys::sendLevel, "fifteen", 2, 15 },
        BadProfileCase { "LevelEmpty", profilekeys::sendLevel, "", 2, 15 },
        BadProfileCase { "LevelMissing", profilekeys::sendLevel, nullptr, 2, 15 },
        // A class that is not a number gives way to the first-run class 3.
        BadProfileCase { "ClassText", profilekeys::sendClass, "abc", 3, 10 },
        BadProfileCase { "ClassEmpty", profilekeys::sendClass, "", 3, 10 },
        BadProfileCase { "ClassTooLargeForAnInt", profilekeys::sendClass, "99999999999", 3, 10 },
        BadProfileCase { "ClassMissing", profilekeys::sendClass, nullptr, 3, 10 },
        // Any number is a choice: one without a class sets no priority.
        BadProfileCase { "ClassNegative", profilekeys::sendClass, "-5", 3, 31, false },
        BadProfileCase { "InstanceEmpty", profilekeys::hardwareInstance, "", 2, 10 },
        BadProfileCase { "InstanceMissing", profilekeys::hardwareInstance, nullptr, 2, 10 },
        BadProfileCase { "InstanceLongerThanAName", profilekeys::hardwareInstance,
            "An instance name far longer than 32", 2, 10 },
        // Start-up does not read these: they are the notebook's and the viewer's.
        BadProfileCase { "DataPathMissing", profilekeys::dataPath, nullptr, 2, 10, false },
        BadProfileCase { "ReceiveLevelText", profilekeys::receiveLevel, "abc", 2, 10, false }),
    [](const testing::TestParamInfo<BadProfileCase>& info) { return std::string(info.param.name); });

// A profile with only a part of its keys still starts the program.
TEST_F(LifeCycleTest, AProfileWithoutConnectionsStarts)
{
    {
        IProfile profile("KELVORAN.INI");
        profile.addOrReplaceElementWithKey("Send Thread Class", 3, "Send Thread Parameters");
    }
    const std::string before = fileText("KELVORAN.INI");
    driver->answerMessageBox(IMessageBox::cancel);
    ASSERT_NE(build(), nullptr);
    frame->show();
    ITestDriver::processEvents();
    ASSERT_EQ(driver->messageBoxes().size(), 1u);
    const std::string told = driver->messageBoxes()[0].text;
    EXPECT_NE(told.find("\"Hardware Instance\""), std::string::npos) << told;
    EXPECT_NE(told.find("\"Send Thread Level\""), std::string::npos) << told;
    EXPECT_EQ(frame->realTimeMidi()->sendThreadLevel(), 15u);
    EXPECT_EQ(fileText("KELVORAN.INI"), before);
}

// A build that fails on a MIDI call and then succeeds after Retry leaves
// exactly one main window.
TEST_F(LifeCycleTest, RetryAfterAFailedBuildGivesOneFrame)
{
    writeProfile(LoopbackProbe::loopbackName());
    ScriptedService scripted(midiService.get());
    scripted.fail("MIDIEnableInstance", kMidiErrHardware, 1);
    driver->answerMessageBoxes({ IMessageBox::retry });
    ASSERT_NE(build(), nullptr);

    ASSERT_EQ(driver->messageBoxes().size(), 1u);
    EXPECT_NE(driver->messageBoxes()[0].text.find("MIDIEnableInstance Hardware: 7002"), std::string::npos)
        << driver->messageBoxes()[0].text;
    ITestDriver::processEvents();
    int mainFrames = 0;
    for (IFrameWindow* open : ITestDriver::frames())
        mainFrames += dynamic_cast<IMidiVelkora*>(open) != nullptr;
    EXPECT_EQ(mainFrames, 1);
    EXPECT_FALSE(frame->hasMidiError());
}

// A service that refuses to watch the port: the error window tells it, once,
// instead of a start-up that seems whole and never says the port is gone.
TEST_F(LifeCycleTest, AWatchOfThePortThatTheServiceRefusesIsReported)
{
    writeProfile(LoopbackProbe::loopbackName());
    ScriptedService scripted(midiService.get());
    scripted.fail("MIDIWatchPorts", kMidiErrInternal, 1);
    int errorWindows = 0;
    driver->onModal([&](IFrameWindow& modal) {
        errorWindows += dynamic_cast<IError*>(&modal) != nullptr;
        modal.dismiss(0);
    });
    ASSERT_NE(build(), nullptr);
    EXPECT_EQ(errorWindows, 1);
    EXPECT_TRUE(frame->hasMidiError());
}

// No hardware instance of the stored name: 7008 in the error window, once;
// MIDI stays failed, sends go out directly, and a failing send inside an
// action shows nothing and leaves the next action working.
TEST_F(LifeCycleTest, UnknownHardwareInstanceIsReportedOnce)
{
    writeProfile("No Such Port");
    std::vector<std::string> titleLines;
    driver->onModal([&](IFrameWindow& modal) {
        EXPECT_NE(dynamic_cast<IError*>(&modal), nullptr);
        titleLines.push_back(
            ITestDriver::textOf(ITestDriver::find(&modal, ID_MAIN_FRAME + errorwindow::kTitleBox)));
        modal.dismiss(0);
    });
    ASSERT_NE(build(), nullptr);

    EXPECT_EQ(driver->modalRuns(), 1u);
    ASSERT_EQ(titleLines.size(), 1u);
    EXPECT_NE(titleLines[0].find(" There are no RTMIDI devices available"), std::string::npos);
    EXPECT_TRUE(frame->hasMidiError());
    EXPECT_EQ(frame->realTimeMidi()->sendThreadClass(), 0u); // no sender threads
    EXPECT_FALSE(frame->reportMidiError(kMidiErrInternal)); // reported once only
    EXPECT_EQ(driver->modalRuns(), 1u);

    driver->turnKnob(ITestDriver::findAs<ICircularSlider>(frame, ID_MAIN_FRAME + mainwindow::kVolumeKnob),
        90); // the direct SysEx send fails
    driver->click(ITestDriver::findAs<IPushButton>(frame, ID_MAIN_FRAME + mainwindow::kNoteC));
    driver->typeValue(
        ITestDriver::findAs<INumericSpinButton>(frame, ID_MAIN_FRAME + mainwindow::kProgramSpin), 5);
    EXPECT_EQ(ITestDriver::textOf(ITestDriver::find(frame, ID_MAIN_FRAME + mainwindow::kGmLabel)),
        "5=Chorused Piano");
    // The knob's SysEx send that failed is told once, in a box of the main
    // window, and the panel goes on.
    ASSERT_EQ(driver->messageBoxes().size(), 1u);
    EXPECT_EQ(driver->messageBoxes()[0].owner, frame);
    EXPECT_EQ(driver->messageBoxes()[0].text.rfind("MIDISendSysexMessage", 0), 0u)
        << driver->messageBoxes()[0].text;
}

// A service that lists no "Application" class: the start-up code -1 shows
// the generic texts with the code as an unsigned number.
TEST_F(LifeCycleTest, MissingApplicationClassIsReportedWithItsNumber)
{
    writeProfile(LoopbackProbe::loopbackName());
    ScriptedService scripted(midiService.get());
    scripted.fail("MIDIQueryClassList", kMidiErrInternal, 1); // the class rows stay empty
    std::string causes;
    driver->onModal([&](IFrameWindow& modal) {
        causes = ITestDriver::textOf(ITestDriver::find(&modal, ID_MAIN_FRAME + errorwindow::kCauseBox));
        modal.dismiss(0);
    });
    ASSERT_NE(build(), nullptr);
    EXPECT_EQ(driver->modalRuns(), 1u);
    EXPECT_NE(causes.find("  Error with RTMIDI: Error Code:4294967295"), std::string::npos) << causes;
    EXPECT_TRUE(frame->hasMidiError());
}

// Exit closes the frame; its shut-down completes after a start-up that
// stopped early, and a marked frame deletes itself.
TEST_F(LifeCycleTest, ExitAfterAFailedStartUpEndsCleanly)
{
    writeProfile("No Such Port");
    driver->onModal([](IFrameWindow& modal) { modal.dismiss(0); });
    ASSERT_NE(build(), nullptr);
    bool deleted = false;
    struct Watch : IObserver {
        bool* flag;
        IObserver& dispatchNotificationEvent(const INotificationEvent& event) override
        {
            if (event.notificationId() == IStandardNotifier::deleteId)
                *flag = true;
            return *this;
        }
    } watch;
    watch.flag = &deleted;
    watch.handleNotificationsFor(*frame);
    frame->setAutoDeleteObject();
    driver->chooseMenuItem(frame->frameMenuBar(), MI_EXIT);
    ITestDriver::processEvents();
    EXPECT_TRUE(deleted);
    if (deleted)
        frame = nullptr;
}

} // namespace
