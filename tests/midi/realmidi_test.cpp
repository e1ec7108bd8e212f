// The MIDI link object over the scriptable stand-in service: tables, names,
// instances, the failure exception, versions and the direct send path.
#include "fakeservice.hpp"
#include "iexception.hpp"
#include "realmidi.hpp"
#include "realmidi_testing.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace {

std::string padded(const std::string& text)
{
    return text + std::string(32 - text.size(), ' ');
}

class RealMidi : public testing::Test {
protected:
    void SetUp() override { fake::reset(); }
    void TearDown() override { realmidi_testing::setTimeOfDay(nullptr); }
};

// Runs `action`, expects the failure exception and gives it back.
IAccessError expectFailure(const std::function<void()>& action)
{
    try {
        action();
    } catch (const IAccessError& error) {
        return error;
    }
    ADD_FAILURE() << "no IAccessError raised";
    return IAccessError("");
}

TEST_F(RealMidi, WithoutInstancesNothingIsFoundAndTheBufferIsLeftAlone)
{
    IRealTimeMidi midi;
    char buffer[199];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(midi.instanceNames(buffer, sizeof buffer), -1);
    EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(sizeof buffer, 'x'));
    EXPECT_EQ(midi.findHardwareInstance(padded("Anything").c_str()), 7008);
    ULONG numbers[4];
    EXPECT_EQ(midi.instanceNumbers(numbers, 4), -1);
    EXPECT_EQ(midi.chooseHardwareInstance(), -1);
    EXPECT_EQ(midi.hardwareInstance(), 0u);
}

TEST_F(RealMidi, InstanceNamesTakeWhatTheBufferSizeAllows)
{
    for (int i = 1; i <= 8; ++i)
        fake::addInstance(10 + i, ("Port " + std::to_string(i)).c_str());
    IRealTimeMidi midi;
    struct Case {
        int size;
        int names;
    } cases[] = { { 199, 6 }, { 350, 8 }, { 32, 0 }, { 33, 1 }, { 64, 1 }, { 65, 2 } };
    for (const Case& c : cases) {
        std::string buffer(c.size, 'x');
        EXPECT_EQ(midi.instanceNames(buffer.data(), c.size), c.names) << c.size;
        std::string expected;
        for (int i = 1; i <= c.names; ++i)
            expected += padded("Port " + std::to_string(i));
        expected.resize(c.size, '\0');
        EXPECT_EQ(buffer, expected) << c.size;
    }
}

TEST_F(RealMidi, HardwareInstanceIsFoundByItsWholeExactName)
{
    fake::addInstance(21, "Synth Out");
    fake::addInstance(22, "MIDI Port");
    fake::addInstance(23, "MIDI Port"); // a later row of the same name is never chosen
    IRealTimeMidi midi;
    struct Case {
        std::string name;
        int result;
        MINSTANCE chosen;
    } cases[] = {
        { padded("MIDI Port"), 0, 22 },
        { padded("midi port"), 7008, 0 },
        { "MIDI Port", 7008, 0 }, // not blank-padded: another text
        { padded("Synth Out"), 0, 21 },
    };
    for (const Case& c : cases) {
        IRealTimeMidi fresh;
        EXPECT_EQ(fresh.findHardwareInstance(c.name.c_str()), c.result) << c.name;
        EXPECT_EQ(fresh.hardwareInstance(), c.chosen) << c.name;
    }
    EXPECT_EQ(midi.findHardwareInstance(nullptr), 7008);
}

TEST_F(RealMidi, SelectChooseAndFlagsReadTheTable)
{
    fake::addInstance(31, "Plain");
    fake::addInstance(32, "mpu-401");
    fake::addInstance(33, "Out Only", 0x1);
    fake::addInstance(34, "In Only", 0x2);
    {
        IRealTimeMidi midi;
        EXPECT_EQ(midi.chooseHardwareInstance(), 0);
        EXPECT_EQ(midi.hardwareInstance(), 32u); // "MPU" in any case
        EXPECT_EQ(midi.selectHardwareInstance(34), 0);
        EXPECT_EQ(midi.hardwareInstance(), 34u);
        EXPECT_EQ(midi.selectHardwareInstance(99), 7009);
        EXPECT_EQ(midi.hardwareInstance(), 34u);
        EXPECT_TRUE(midi.instanceHasFlag1(33));
        EXPECT_FALSE(midi.instanceHasFlag2(33));
        EXPECT_TRUE(midi.instanceHasFlag2(34));
        EXPECT_FALSE(midi.instanceHasFlag1(99));
        ULONG numbers[8] = {};
        EXPECT_EQ(midi.instanceNumbers(numbers, 3), 3);
        EXPECT_EQ(numbers[2], 33u);
        EXPECT_EQ(midi.instanceNumbers(numbers, 8), 4);
    }
}

TEST_F(RealMidi, AnObjectWithTwoHandlesReadsNoTables)
{
    fake::addInstance(41, "Port");
    IRealTimeMidi midi(7, 8);
    EXPECT_EQ(midi.applicationInstance(), 7u);
    EXPECT_EQ(midi.hardwareInstance(), 8u);
    EXPECT_EQ(midi.stopInstance(), 0u);
    char buffer[64];
    EXPECT_EQ(midi.instanceNames(buffer, sizeof buffer), -1);
    EXPECT_EQ(midi.findHardwareInstance(padded("Port").c_str()), 7008);
    EXPECT_EQ(midi.initializeApplicationInstance(), -1);
    EXPECT_EQ(fake::callNames(), std::vector<std::string> { "MIDISetup" });
}

std::tm midnight()
{
    return std::tm {};
}

std::tm twoMinutesPast()
{
    std::tm t {};
    t.tm_min = 2;
    t.tm_sec = 5;
    return t;
}

std::tm lastSecond()
{
    std::tm t {};
    t.tm_hour = 23;
    t.tm_min = 59;
    t.tm_sec = 59;
    return t;
}

TEST_F(RealMidi, ApplicationAndStopInstancesAreNamedFromTheTimeOfDay)
{
    struct Case {
        std::tm (*clock)();
        const char* stop;
        const char* application;
    } cases[] = {
        { midnight, "Stop Instance 0                 ", "Application Instance 0          " },
        { twoMinutesPast, "Stop Instance 125               ", "Application Instance 125        " },
        { lastSecond, "Stop Instance 86399             ", "Application Instance 86399      " },
    };
    for (const Case& c : cases) {
        fake::reset();
        realmidi_testing::setTimeOfDay(c.clock);
        IRealTimeMidi midi;
        ASSERT_EQ(midi.initializeApplicationInstance(), 0);
        std::vector<fake::Call> creates;
        for (const fake::Call& call : fake::calls())
            if (call.function == "MIDICreateInstance")
                creates.push_back(call);
        ASSERT_EQ(creates.size(), 2u);
        EXPECT_EQ(creates[0].text, c.stop);
        EXPECT_EQ(creates[1].text, c.application);
        EXPECT_EQ(creates[0].arguments[0], 1u); // the application class
        EXPECT_EQ(midi.stopInstance(), 500u);
        EXPECT_EQ(midi.applicationInstance(), 501u);
    }
}

TEST_F(RealMidi, TheApplicationClassIsFoundWithoutRegardToCase)
{
    struct Case {
        const char* className;
        int result;
    } cases[] = { { "APPLICATION CLASS", 0 }, { "application", 0 }, { "Applicatio", -1 },
        { "My Application", -1 } };
    for (const Case& c : cases) {
        fake::reset();
        fake::service().classes.clear();
        fake::addClass(2, "Hardware");
        fake::addClass(9, c.className);
        IRealTimeMidi midi;
        EXPECT_EQ(midi.initializeApplicationInstance(), c.result) << c.className;
        int creates = 0;
        for (const fake::Call& call : fake::calls())
            if (call.function == "MIDICreateInstance") {
                ++creates;
                EXPECT_EQ(call.arguments[0], 9u);
            }
        EXPECT_EQ(creates, c.result == 0 ? 2 : 0) << c.className;
    }
}

TEST_F(RealMidi, AFailedCreateLeavesTheInstancesAsFarAsTheyGot)
{
    struct Case {
        int skip;
        ULONG code;
        const char* text;
        MINSTANCE stop;
    } cases[] = {
        { 0, 7001, "MIDICreateInstance - Stop Instance: No error text is available.", 0 },
        { 1, 7003, "MIDICreateInstance - Application Instance: The MIDI service failed.", 500 },
    };
    for (const Case& c : cases) {
        fake::reset();
        IRealTimeMidi midi;
        fake::fail("MIDICreateInstance", c.code, 1, c.skip);
        IAccessError error = expectFailure([&] { midi.initializeApplicationInstance(); });
        EXPECT_EQ(std::string(error.text()), c.text);
        EXPECT_EQ(error.errorId(), c.code);
        EXPECT_EQ(midi.lastReturnCode(), c.code);
        EXPECT_EQ(midi.stopInstance(), c.stop);
        EXPECT_EQ(midi.applicationInstance(), 0u);
    }
}

// Every wrapper stores the code, raises the access error with its own text,
// the service's code as error id and its own location, and keeps the object.
TEST_F(RealMidi, EveryWrapperRaisesWithItsTextAndLocation)
{
    struct Case {
        const char* service;
        std::function<void(IRealTimeMidi&)> call;
        const char* text;
        const char* function;
        bool recoverable;
    } cases[] = {
        { "MIDIEnableInstance", [](IRealTimeMidi& m) { m.enableInstance(m.hardwareInstance(), 1); },
            "MIDIEnableInstance Hardware: 7003", "IRealTimeMidi::enableInstance(MINSTANCE,ULONG)", false },
        { "MIDIEnableInstance", [](IRealTimeMidi& m) { m.enableInstance(m.applicationInstance(), 2); },
            "MIDIEnableInstance Application: 7003", "IRealTimeMidi::enableInstance(MINSTANCE,ULONG)", false },
        { "MIDIDisableInstance", [](IRealTimeMidi& m) { m.disableInstance(m.hardwareInstance(), 1); },
            "MIDIDisableInstance", "IRealTimeMidi::disableInstance(MINSTANCE,ULONG)", false },
        { "MIDIAddLink", [](IRealTimeMidi& m) { m.linkInstances(1, 2); }, "MIDIAddLink",
            "IRealTimeMidi::linkInstances(MINSTANCE,MINSTANCE)", false },
        { "MIDIRemoveLink", [](IRealTimeMidi& m) { m.unlinkInstances(1, 2); }, "MIDIRemoveLink",
            "IRealTimeMidi::unlinkInstances(MINSTANCE,MINSTANCE)", false },
        { "MIDIQueryInstanceLinks",
            [](IRealTimeMidi& m) {
                MidiLinkInfo rows[2];
                PMIDILINKINFO info = rows;
                m.queryLinks(1, info, 2);
            },
            "MIDIQueryInstanceLinks", "IRealTimeMidi::queryLinks(MINSTANCE,PMIDILINKINFO&,ULONG)", false },
        { "MIDITimer", [](IRealTimeMidi& m) { m.startTimer(); }, "MIDITimer - Start",
            "IRealTimeMidi::startTimer()", false },
        { "MIDITimer", [](IRealTimeMidi& m) { m.stopTimer(); }, "MIDITimer - Stop",
            "IRealTimeMidi::stopTimer()", false },
        { "MIDIQueryVersion",
            [](IRealTimeMidi& m) {
                char text[32];
                m.version(text, 0);
            },
            "MIDIQueryVersion", "IRealTimeMidi::version(char*,int)", true },
        { "MIDISendSysexMessage", [](IRealTimeMidi& m) { m.sendSysExMessage(22); }, "MIDISendSysexMessage",
            "IRealTimeMidi::sendSysExMessage(ULONG)", false },
        { "MIDIRetrieveMessages", [](IRealTimeMidi& m) { m.retrieveMessages(); },
            "MIDIRetrieveMessageInstance", "IRealTimeMidi::retrieveMessages()", false },
    };
    for (const Case& c : cases) {
        fake::reset();
        IRealTimeMidi midi(5, 6);
        fake::fail(c.service, 7003);
        IAccessError error = expectFailure([&] { c.call(midi); });
        EXPECT_EQ(std::string(error.text()), std::string(c.text) + ": The MIDI service failed.") << c.text;
        EXPECT_EQ(error.errorId(), 7003u) << c.text;
        EXPECT_EQ(error.isRecoverable(), c.recoverable) << c.text;
        ASSERT_EQ(error.locationCount(), 1u);
        EXPECT_STREQ(error.locationAtIndex(0)->fileName(), "realmidi");
        EXPECT_STREQ(error.locationAtIndex(0)->functionName(), c.function);
        EXPECT_GT(error.locationAtIndex(0)->lineNumber(), 0u);
        EXPECT_EQ(midi.lastReturnCode(), 7003u) << c.text;
        EXPECT_EQ(midi.applicationInstance(), 5u);
        EXPECT_EQ(midi.hardwareInstance(), 6u);

        // The same call works once the service does, and leaves code 0.
        fake::service().faults.clear();
        EXPECT_NO_THROW(c.call(midi)) << c.text;
        EXPECT_EQ(midi.lastReturnCode(), 0u) << c.text;
    }
}

TEST_F(RealMidi, HardwareEnableFailureNamesTheCode)
{
    IRealTimeMidi midi(5, 6);
    fake::fail("MIDIEnableInstance", 7002);
    IAccessError error = expectFailure([&] { midi.enableInstance(6, 1); });
    EXPECT_EQ(std::string(error.text()), "MIDIEnableInstance Hardware: 7002: No error text is available.");
    EXPECT_EQ(error.errorId(), 7002u);
    EXPECT_FALSE(error.isRecoverable());
}

TEST_F(RealMidi, ConstructionFailuresRaise)
{
    struct Case {
        const char* service;
        const char* text;
        const char* function;
        bool recoverable;
    } cases[] = {
        { "MIDISetup", "MIDISetup", "IRealTimeMidi::IRealTimeMidi(MINSTANCE,MINSTANCE)", true },
        { "MIDIQueryNumClasses", "MIDIQueryNumClasses", "IRealTimeMidi::loadClasses()", false },
        { "MIDIQueryNumInstances", "MIDIQueryNumInstances", "IRealTimeMidi::loadInstances()", false },
    };
    for (const Case& c : cases) {
        fake::reset();
        fake::fail(c.service, 7003);
        IAccessError error = expectFailure([] { IRealTimeMidi midi; });
        EXPECT_EQ(std::string(error.text()), std::string(c.text) + ": The MIDI service failed.");
        EXPECT_EQ(error.isRecoverable(), c.recoverable) << c.text;
        EXPECT_STREQ(error.locationAtIndex(0)->functionName(), c.function);
    }
}

TEST_F(RealMidi, ListQueryCodesAreKeptNotRaised)
{
    fake::addInstance(3, "Port");
    fake::fail("MIDIQueryInstanceList", 7003);
    IRealTimeMidi midi(0, 0);
    // The rows were filled even so; MIDISetup's 0 is the last code now.
    EXPECT_EQ(midi.lastReturnCode(), 0u);
    fake::fail("MIDIQueryInstanceList", 7016);
    EXPECT_EQ(midi.loadInstances(), 7016u);
    EXPECT_EQ(midi.findHardwareInstance(padded("Port").c_str()), 0);
}

TEST_F(RealMidi, VersionWordsAreSpelledOut)
{
    const ULONG library = 1 | (2 << 2) | (0 << 6) | (1 << 10) | (3 << 12);
    const ULONG driver = 2 | (1 << 2) | (4 << 6) | (3 << 10) | (1 << 12);
    struct Case {
        ULONG word;
        const char* library;
        const char* driver;
    } cases[] = {
        { 0, "0.0.0 Develop 0", "0.0.0 Develop 0" },
        { library | (driver << 16), "1.2.0 Beta 3", "2.1.4 GA 1" },
        { 0xFFFFFFFFu, "3.15.15 GA 15", "3.15.15 GA 15" },
        { (2u << 10) | (1u << 26), "0.0.0 Alpha 0", "0.0.0 Beta 0" },
    };
    IRealTimeMidi midi;
    for (const Case& c : cases) {
        fake::service().versionWord = c.word;
        char text[32];
        EXPECT_EQ(midi.version(text, 0), 0u);
        EXPECT_STREQ(text, c.library);
        EXPECT_EQ(midi.version(text, 1), 0u);
        EXPECT_STREQ(text, c.driver);
        EXPECT_EQ(midi.version(text, 7), 0u);
        EXPECT_STREQ(text, c.driver);
    }
}

TEST_F(RealMidi, SmallOperations)
{
    struct Case {
        USHORT pair;
        ULONG value;
    } cases[] = { { 0x0000, 0 }, { 0x007F, 127 }, { 0x0100, 128 }, { 0x7F7F, 16383 }, { 0x4000, 8192 } };
    for (const Case& c : cases)
        EXPECT_EQ(IRealTimeMidi::fourteenBitValue(c.pair), c.value) << c.pair;

    IRealTimeMidi midi(5, 6);
    EXPECT_EQ(midi.setupQuery(), 4242u);
    fake::service().timeWord = 1234;
    EXPECT_EQ(midi.currentTime(), 1234u);
    EXPECT_EQ(midi.applicationInstanceName(), padded("5"));
    EXPECT_EQ(midi.hardwareInstanceName(), padded("6"));

    MidiMessageRecord other[2] = {};
    midi.setSendBuffer(other);
    EXPECT_EQ(midi.lockSendBuffer(), other);
    SysExRecord otherSysEx {};
    midi.setSysExBuffer(&otherSysEx);
    EXPECT_EQ(midi.lockSysExBuffer(), &otherSysEx);

    ULONG word = 0;
    fake::fail("MIDIFlushInstance", 7004);
    EXPECT_EQ(midi.queryCurrentTime(&word), 0u);
    EXPECT_EQ(midi.queryTimerRunning(&word), 0u);
    EXPECT_EQ(midi.flushInstance(5), 7004u);
    EXPECT_EQ(midi.lastReturnCode(), 7004u);
}

// Without sender threads every send goes to the service on the caller's
// thread: channel messages give back the code unexamined, SysEx raises.
TEST_F(RealMidi, WithoutThreadsSendsGoDirect)
{
    IRealTimeMidi midi(5, 6);
    MidiMessageRecord* record = midi.lockSendBuffer();
    *record = { 5, 0, 0, 0x90, 60, 100, 0 };
    EXPECT_EQ(midi.sendMessages(1), 0u);
    fake::fail("MIDISendMessages", 7006);
    record = midi.lockSendBuffer();
    EXPECT_EQ(midi.sendMessages(1), 7006u);

    SysExRecord* sysEx = midi.lockSysExBuffer();
    *sysEx = { 5, 0, 0, { 0xF0, 0x7D, 0x01, 0xF7 } };
    EXPECT_EQ(midi.sendSysExMessage(16), 0u);
    fake::fail("MIDISendSysexMessage", 7012);
    sysEx = midi.lockSysExBuffer();
    IAccessError error = expectFailure([&] { midi.sendSysExMessage(22); });
    EXPECT_EQ(std::string(error.text()), "MIDISendSysexMessage: No error text is available.");
    EXPECT_EQ(midi.lastReturnCode(), 7012u);

    ASSERT_EQ(fake::service().batches.size(), 1u);
    EXPECT_EQ(fake::service().batches[0].thread, std::this_thread::get_id());
    EXPECT_EQ(fake::service().batches[0].records[0].data1, 60);
    ASSERT_EQ(fake::service().sysExes.size(), 1u);
    EXPECT_EQ(fake::service().sysExes[0].record.size(), 16u);
    EXPECT_EQ(fake::service().sysExes[0].thread, std::this_thread::get_id());
}

// The destructor deletes the application instance, disables and deletes the
// stop instance, goes on past failures, and leaves instances that were never
// created alone.
TEST_F(RealMidi, DestructorReleasesWhatWasCreated)
{
    struct Case {
        bool create;
        const char* failing;
        std::vector<std::string> calls;
    } cases[] = {
        { false, nullptr, {} },
        { true, nullptr,
            { "MIDIDeleteInstance", "MIDIDisableInstance", "MIDIDisableInstance", "MIDIDeleteInstance" } },
        { true, "MIDIDeleteInstance",
            { "MIDIDeleteInstance", "MIDIDisableInstance", "MIDIDisableInstance", "MIDIDeleteInstance" } },
        { true, "MIDIDisableInstance",
            { "MIDIDeleteInstance", "MIDIDisableInstance", "MIDIDisableInstance", "MIDIDeleteInstance" } },
    };
    for (const Case& c : cases) {
        fake::reset();
        auto midi = std::make_unique<IRealTimeMidi>();
        if (c.create) {
            ASSERT_EQ(midi->initializeApplicationInstance(), 0);
        }
        const std::size_t before = fake::calls().size();
        if (c.failing)
            fake::fail(c.failing, 7004);
        midi.reset();
        std::vector<fake::Call> after = fake::calls();
        std::vector<std::string> names;
        for (std::size_t i = before; i < after.size(); ++i)
            names.push_back(after[i].function);
        EXPECT_EQ(names, c.calls);
        if (c.create) {
            EXPECT_EQ(after[before].arguments[0], 501u); // application instance
            EXPECT_EQ(after[before + 1].arguments, (std::vector<ULONG> { 500, 1 }));
            EXPECT_EQ(after[before + 2].arguments, (std::vector<ULONG> { 500, 2 }));
            EXPECT_EQ(after[before + 3].arguments[0], 500u); // stop instance
        }
    }
}

} // namespace
