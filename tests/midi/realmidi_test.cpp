// The MIDI link object over the scripted service: tables, names,
// instances, the failure exception, versions and the direct send path.
#include "iexception.hpp"
#include "realmidi.hpp"
#include "scriptedservice.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace {

// Fills the text out with blanks to 32 characters, the width the tests expect of every instance
// name; the callers here only pass texts of 32 characters or fewer.
std::string padded(const std::string& text)
{
    return text + std::string(32 - text.size(), ' ');
}

// Each test starts with its own scripted service, which scripts the tables, faults and version
// word the link object sees and records every call the object makes.
class RealMidi : public testing::Test {
protected:
    // A new scripted service in place of the test's one.
    void fresh()
    {
        // The old service is destroyed before the new one is made, so two scripted services never
        // exist at once.
        service.reset();
        service = std::make_unique<ScriptedService>();
    }

    std::unique_ptr<ScriptedService> service = std::make_unique<ScriptedService>();
};

// A link object that names its instances from a time of day of the test's.
class ClockedMidi : public IRealTimeMidi {
public:
    // The clock is a plain function pointer, so each case can hand in a fixed time of day such as
    // midnight or 23:59:59.
    explicit ClockedMidi(std::tm (*clock)())
        : clock_(clock)
    {
    }

protected:
    // The link object names its stop and application instances from this time of day. The naming
    // test shows it counts seconds since midnight: 0:02:05 gives 2 × 60 + 5 = 125.
    std::tm timeOfDay() const override { return clock_(); }

private:
    std::tm (*clock_)();
};

// Runs `action`, expects the failure exception and gives it back.
IAccessError expectFailure(const std::function<void()>& action)
{
    try {
        action();
    } catch (const IAccessError& error) {
        return error;
    }
    // When nothing is thrown, the test is marked failed but goes on. The error with empty text
    // makes the caller's later checks fail visibly instead of crashing.
    ADD_FAILURE() << "no IAccessError raised";
    return IAccessError("");
}

TEST_F(RealMidi, WithoutInstancesNothingIsFoundAndTheBufferIsLeftAlone)
{
    // Built with no handles, so the object reads the scripted tables, and those hold no instances
    // here.
    IRealTimeMidi midi;
    char buffer[199];
    // Filling the buffer with 'x' shows that a lookup with no instances writes nothing at all, not
    // even a terminator.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(midi.instanceNames(buffer, sizeof buffer), -1);
    EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(sizeof buffer, 'x'));
    EXPECT_EQ(midi.findHardwareInstance(padded("Anything").c_str()), int(kMidiErrNoSuchInstanceName));
    ULONG numbers[4];
    EXPECT_EQ(midi.instanceNumbers(numbers, 4), -1);
    EXPECT_EQ(midi.chooseHardwareInstance(), -1);
    EXPECT_EQ(midi.hardwareInstance(), 0u);
}

TEST_F(RealMidi, InstanceNamesTakeWhatTheBufferSizeAllows)
{
    // Eight rows named "Port 1" to "Port 8", with handles 11 to 18.
    for (int i = 1; i <= 8; ++i)
        service->addInstance(10 + i, ("Port " + std::to_string(i)).c_str());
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
        // The bytes after the last name are expected to be zeros, up to the full buffer size. For
        // 199 bytes that is 6 × 32 = 192 bytes of names and 7 zero bytes.
        expected.resize(c.size, '\0');
        EXPECT_EQ(buffer, expected) << c.size;
    }
}

// A name typed by hand into the profile, or written padded by an older run:
// trailing blanks on either side do not matter, everything else does.
TEST_F(RealMidi, HardwareInstanceIsFoundByNameWhateverItsTrailingBlanks)
{
    service->addInstance(21, "Synth Out");
    service->addInstance(22, "fs:midi_00");
    // The two rows share a name, so the lookup must stop at the first match in table order.
    service->addInstance(23, "fs:midi_00"); // a later row of the same name is never chosen
    service->addInstance(24, "Wide  Name  ");
    IRealTimeMidi midi;
    constexpr int notFound = kMidiErrNoSuchInstanceName;
    struct Case {
        std::string name;
        int result;
        MINSTANCE chosen;
    } cases[] = {
        { padded("fs:midi_00"), 0, 22 }, // padded to 32, as the first run of older programs wrote it
        { "fs:midi_00", 0, 22 }, // typed by hand
        { "fs:midi_00" + std::string(40, ' '), 0, 22 }, // more blanks than the padding
        { "fs:midi_00 ", 0, 22 },
        { "Wide  Name", 0, 24 }, // blanks inside are part of the name
        { "Wide Name", notFound, 0 },
        { "FS:MIDI_00", notFound, 0 }, // case differs
        { "fs:midi", notFound, 0 }, // a prefix
        { "fs:midi_000", notFound, 0 }, // longer
        { " fs:midi_00", notFound, 0 }, // leading blanks count
        { "", notFound, 0 },
        { std::string(32, ' '), notFound, 0 },
        { padded("Synth Out"), 0, 21 },
    };
    for (const Case& c : cases) {
        // A new object per case, so a match from an earlier case cannot leave a hardware handle
        // behind. The `chosen` column is also checked on failure, where the handle must stay 0.
        IRealTimeMidi fresh;
        EXPECT_EQ(fresh.findHardwareInstance(c.name.c_str()), c.result) << "'" << c.name << "'";
        EXPECT_EQ(fresh.hardwareInstance(), c.chosen) << "'" << c.name << "'";
    }
    // A null name is treated like any unknown name: it gives the not-found code and no exception.
    EXPECT_EQ(midi.findHardwareInstance(nullptr), notFound);
}

TEST_F(RealMidi, SelectChooseAndFlagsReadTheTable)
{
    service->addInstance(31, "Plain");
    service->addInstance(32, "mpu-401");
    // The to-port attribute shows up as flag 1 and the from-port attribute as flag 2, as the
    // checks below test.
    service->addInstance(33, "Out Only", kMidiAttrToPort);
    service->addInstance(34, "In Only", kMidiAttrFromPort);
    {
        IRealTimeMidi midi;
        EXPECT_EQ(midi.chooseHardwareInstance(), 0);
        // Choosing needs no name from the caller; it takes the row whose name contains "mpu".
        EXPECT_EQ(midi.hardwareInstance(), 32u); // "MPU" in any case
        EXPECT_EQ(midi.selectHardwareInstance(34), 0);
        EXPECT_EQ(midi.hardwareInstance(), 34u);
        // An unknown number gives the not-found code and keeps the earlier selection, 34.
        EXPECT_EQ(midi.selectHardwareInstance(99), int(kMidiErrNoSuchInstanceNumber));
        EXPECT_EQ(midi.hardwareInstance(), 34u);
        EXPECT_TRUE(midi.instanceHasFlag1(33));
        EXPECT_FALSE(midi.instanceHasFlag2(33));
        EXPECT_TRUE(midi.instanceHasFlag2(34));
        EXPECT_FALSE(midi.instanceHasFlag1(99));
        ULONG numbers[8] = {};
        // At most the given count is filled, in table order (31, 32, 33), and the count filled is
        // returned. With room for 8 the result is the 4 rows that exist.
        EXPECT_EQ(midi.instanceNumbers(numbers, 3), 3);
        EXPECT_EQ(numbers[2], 33u);
        EXPECT_EQ(midi.instanceNumbers(numbers, 8), 4);
    }
}

TEST_F(RealMidi, AnObjectWithTwoHandlesReadsNoTables)
{
    service->addInstance(41, "Port");
    // Given both handles, the constructor loads no class or instance tables. Every lookup below
    // then fails, and the application instance cannot be created.
    IRealTimeMidi midi(7, 8);
    EXPECT_EQ(midi.applicationInstance(), 7u);
    EXPECT_EQ(midi.hardwareInstance(), 8u);
    EXPECT_EQ(midi.stopInstance(), 0u);
    char buffer[64];
    EXPECT_EQ(midi.instanceNames(buffer, sizeof buffer), -1);
    EXPECT_EQ(midi.findHardwareInstance(padded("Port").c_str()), int(kMidiErrNoSuchInstanceName));
    EXPECT_EQ(midi.initializeApplicationInstance(), -1);
    // MIDISetup is the only service call from construction through all these lookups.
    EXPECT_EQ(service->callNames(), std::vector<std::string> { "MIDISetup" });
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
        fresh();
        ClockedMidi midi(c.clock);
        ASSERT_EQ(midi.initializeApplicationInstance(), 0);
        // Only the create calls are picked out, since the order of the other set-up calls is not
        // under test here.
        std::vector<ScriptedCall> creates;
        for (const ScriptedCall& call : service->calls())
            if (call.function == "MIDICreateInstance")
                creates.push_back(call);
        // The first create is the stop instance and the second the application instance. Both
        // names are blank-padded to 32 characters.
        ASSERT_EQ(creates.size(), 2u);
        EXPECT_EQ(creates[0].text, c.stop);
        EXPECT_EQ(creates[1].text, c.application);
        EXPECT_EQ(creates[0].arguments[0], 1u); // the application class
        // The handles come from the scripted service's counter in order: 500 for the first create,
        // 501 for the second.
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
        fresh();
        // Only "Hardware" and the candidate are left as classes, so the result depends on the
        // candidate name alone.
        service->clearClasses();
        service->addClass(2, "Hardware");
        service->addClass(9, c.className);
        IRealTimeMidi midi;
        EXPECT_EQ(midi.initializeApplicationInstance(), c.result) << c.className;
        int creates = 0;
        for (const ScriptedCall& call : service->calls())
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
        { 0, kMidiErrDuplicateName, "MIDICreateInstance - Stop Instance: No error text is available.", 0 },
        { 1, kMidiErrInternal, "MIDICreateInstance - Application Instance: The MIDI service failed.", 500 },
    };
    for (const Case& c : cases) {
        fresh();
        IRealTimeMidi midi;
        // One fault, after `skip` calls that still work. With skip 0 the stop instance fails and
        // stays 0. With skip 1 the stop instance exists as 500 and the application instance fails.
        service->fail("MIDICreateInstance", c.code, 1, c.skip);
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
        // Each case names the service function to break and a call that reaches it; the expected
        // text is that call's own message without the service's sentence.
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
                // The rows pointer is passed by reference, which is why the recorded signature
                // below shows it as a reference to the pointer.
                m.queryLinks(1, info, 2);
            },
            // The compiler names the signature, and spells the reference to
            // the pointer type PMIDILINKINFO by what it stands for.
            "MIDIQueryInstanceLinks", "IRealTimeMidi::queryLinks(MINSTANCE,MidiLinkInfo*&,ULONG)", false },
        { "MIDITimer", [](IRealTimeMidi& m) { m.startTimer(); }, "MIDITimer - Start",
            "IRealTimeMidi::startTimer()", false },
        { "MIDITimer", [](IRealTimeMidi& m) { m.stopTimer(); }, "MIDITimer - Stop",
            "IRealTimeMidi::stopTimer()", false },
        { "MIDIQueryVersion",
            [](IRealTimeMidi& m) {
                char text[32];
                // Version failures are the only recoverable ones among these wrappers.
                m.version(text, 0);
            },
            "MIDIQueryVersion", "IRealTimeMidi::version(char*,int)", true },
        { "MIDISendSysexMessage", [](IRealTimeMidi& m) { m.sendSysExMessage(22); }, "MIDISendSysexMessage",
            "IRealTimeMidi::sendSysExMessage(ULONG)", false },
        { "MIDIRetrieveMessages", [](IRealTimeMidi& m) { m.retrieveMessages(); },
            "MIDIRetrieveMessageInstance", "IRealTimeMidi::retrieveMessages()", false },
    };
    for (const Case& c : cases) {
        fresh();
        // Fixed handles keep the tables out of the way. The checks below show that a failing
        // wrapper changes neither handle.
        IRealTimeMidi midi(5, 6);
        // No count is given, so the fault lasts until it is cleared.
        service->fail(c.service, kMidiErrInternal);
        IAccessError error = expectFailure([&] { c.call(midi); });
        EXPECT_EQ(std::string(error.text()), std::string(c.text) + ": The MIDI service failed.") << c.text;
        EXPECT_EQ(error.errorId(), kMidiErrInternal) << c.text;
        EXPECT_EQ(error.isRecoverable(), c.recoverable) << c.text;
        ASSERT_EQ(error.locationCount(), 1u);
        // The location's file name is the bare module name, with no directory or extension.
        EXPECT_STREQ(error.locationAtIndex(0)->fileName(), "realmidi");
        EXPECT_STREQ(error.locationAtIndex(0)->functionName(), c.function);
        EXPECT_GT(error.locationAtIndex(0)->lineNumber(), 0u);
        EXPECT_EQ(midi.lastReturnCode(), kMidiErrInternal) << c.text;
        EXPECT_EQ(midi.applicationInstance(), 5u);
        EXPECT_EQ(midi.hardwareInstance(), 6u);

        // The same call works once the service does, and leaves code 0.
        service->clearFaults();
        // The same object must work after a raised failure, so no state is left broken by the
        // throw.
        EXPECT_NO_THROW(c.call(midi)) << c.text;
        EXPECT_EQ(midi.lastReturnCode(), 0u) << c.text;
    }
}

TEST_F(RealMidi, HardwareEnableFailureNamesTheCode)
{
    IRealTimeMidi midi(5, 6);
    service->fail("MIDIEnableInstance", kMidiErrHardware);
    // A hardware code has no text of its own, so the digits are followed by the generic sentence.
    IAccessError error = expectFailure([&] { midi.enableInstance(6, 1); });
    EXPECT_EQ(std::string(error.text()), "MIDIEnableInstance Hardware: 7002: No error text is available.");
    EXPECT_EQ(error.errorId(), kMidiErrHardware);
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
        fresh();
        service->fail(c.service, kMidiErrInternal);
        // The object is built inside the lambda, so the exception comes straight out of
        // construction.
        IAccessError error = expectFailure([] { IRealTimeMidi midi; });
        EXPECT_EQ(std::string(error.text()), std::string(c.text) + ": The MIDI service failed.");
        EXPECT_EQ(error.isRecoverable(), c.recoverable) << c.text;
        EXPECT_STREQ(error.locationAtIndex(0)->functionName(), c.function);
    }
}

TEST_F(RealMidi, ListQueryCodesAreKeptNotRaised)
{
    service->addInstance(3, "Port");
    // A failing list query during construction is not raised; the object still ends up with the
    // row.
    service->fail("MIDIQueryInstanceList", kMidiErrInternal);
    IRealTimeMidi midi(0, 0);
    // The rows were filled even so; MIDISetup's 0 is the last code now.
    EXPECT_EQ(midi.lastReturnCode(), 0u);
    service->fail("MIDIQueryInstanceList", kMidiErrResourceNotAvailable);
    // Called directly, the table load gives back the code instead of raising, and the row is still
    // found afterwards.
    EXPECT_EQ(midi.loadInstances(), kMidiErrResourceNotAvailable);
    EXPECT_EQ(midi.findHardwareInstance(padded("Port").c_str()), 0);
}

TEST_F(RealMidi, VersionWordsAreSpelledOut)
{
    // Each 16-bit half is laid out as bits 0–1 major, 2–5 minor, 6–9 fix, 10–11 stage and 12–15
    // build. This word spells "1.2.0 Beta 3".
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
        service->setVersionWord(c.word);
        char text[32];
        EXPECT_EQ(midi.version(text, 0), 0u);
        EXPECT_STREQ(text, c.library);
        EXPECT_EQ(midi.version(text, 1), 0u);
        EXPECT_STREQ(text, c.driver);
        // Any selector other than 0 reads the driver half; 7 gives the same text as 1.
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
    service->setCurrentTime(1234);
    EXPECT_EQ(midi.currentTime(), 1234u);
    // An object built from two handles names its instances by their numbers in decimal, padded to
    // 32 characters.
    EXPECT_EQ(midi.applicationInstanceName(), padded("5"));
    EXPECT_EQ(midi.hardwareInstanceName(), padded("6"));

    MidiMessageRecord other[2] = {};
    midi.setSendBuffer(other);
    // After the buffer is replaced, the lock hands out the caller's buffer instead of the object's
    // own.
    EXPECT_EQ(midi.lockSendBuffer(), other);
    SysExRecord otherSysEx {};
    midi.setSysExBuffer(&otherSysEx);
    EXPECT_EQ(midi.lockSysExBuffer(), &otherSysEx);

    ULONG word = 0;
    service->fail("MIDIFlushInstance", kMidiErrInvalidInstance);
    // The fault is only on flush, so these queries still return 0.
    EXPECT_EQ(midi.queryCurrentTime(&word), 0u);
    EXPECT_EQ(midi.queryTimerRunning(&word), 0u);
    // The flush code is returned and stored, not raised.
    EXPECT_EQ(midi.flushInstance(5), kMidiErrInvalidInstance);
    EXPECT_EQ(midi.lastReturnCode(), kMidiErrInvalidInstance);
}

// Without sender threads every send goes to the service on the caller's
// thread: channel messages give back the code unexamined, SysEx raises.
TEST_F(RealMidi, WithoutThreadsSendsGoDirect)
{
    IRealTimeMidi midi(5, 6);
    MidiMessageRecord* record = midi.lockSendBuffer();
    *record = { 5, 0, 0, 0x90, 60, 100, 0 };
    // Without sender threads, a channel send returns the service code straight to the caller.
    EXPECT_EQ(midi.sendMessages(1), 0u);
    service->fail("MIDISendMessages", kMidiErrInstanceDisabled);
    record = midi.lockSendBuffer();
    EXPECT_EQ(midi.sendMessages(1), kMidiErrInstanceDisabled);

    SysExRecord* sysEx = midi.lockSysExBuffer();
    *sysEx = { 5, 0, 0, { 0xF0, 0x7D, 0x01, 0xF7 } };
    EXPECT_EQ(midi.sendSysExMessage(16), 0u);
    // A SysEx failure is raised, unlike a channel send failure; the code is also kept as the last
    // return code.
    service->fail("MIDISendSysexMessage", kMidiErrBadSysEx);
    sysEx = midi.lockSysExBuffer();
    IAccessError error = expectFailure([&] { midi.sendSysExMessage(22); });
    EXPECT_EQ(std::string(error.text()), "MIDISendSysexMessage: No error text is available.");
    EXPECT_EQ(midi.lastReturnCode(), kMidiErrBadSysEx);

    // Only the successful sends are recorded, one of each kind, and both on the test's own thread.
    // The length passed, 16, is the number of record bytes the service received.
    ASSERT_EQ(service->batches().size(), 1u);
    EXPECT_EQ(service->batches()[0].thread, std::this_thread::get_id());
    EXPECT_EQ(service->batches()[0].records[0].data1, 60);
    ASSERT_EQ(service->sysExes().size(), 1u);
    EXPECT_EQ(service->sysExes()[0].record.size(), 16u);
    EXPECT_EQ(service->sysExes()[0].thread, std::this_thread::get_id());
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
        fresh();
        // Held by a pointer so the destructor can run at a chosen point, after the fault is set.
        auto midi = std::make_unique<IRealTimeMidi>();
        if (c.create) {
            ASSERT_EQ(midi->initializeApplicationInstance(), 0);
        }
        // Counting the calls first lets the check look only at the ones the destructor makes.
        const std::size_t before = service->calls().size();
        if (c.failing)
            service->fail(c.failing, kMidiErrInvalidInstance);
        midi.reset();
        std::vector<ScriptedCall> after = service->calls();
        std::vector<std::string> names;
        for (std::size_t i = before; i < after.size(); ++i)
            names.push_back(after[i].function);
        EXPECT_EQ(names, c.calls);
        if (c.create) {
            EXPECT_EQ(after[before].arguments[0], 501u); // application instance
            // The stop instance is disabled twice, with 1 and then 2, between deleting the
            // application instance and deleting the stop instance itself. A failing call does not
            // shorten this sequence.
            EXPECT_EQ(after[before + 1].arguments, (std::vector<ULONG> { 500, 1 }));
            EXPECT_EQ(after[before + 2].arguments, (std::vector<ULONG> { 500, 2 }));
            EXPECT_EQ(after[before + 3].arguments[0], 500u); // stop instance
        }
    }
}

} // namespace
