// The MIDI link object: its failures, its life, the wrappers of the
// service's calls and its small operations. Its instances are in
// realmidiinstances.cpp, the sender and receive threads in realmidithreads.cpp.
#include "realmidi.hpp"

#include "iexception.hpp"
#include "ithread.hpp"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>

namespace {

// A method's signature as the source writes it, from the compiler's name of
// the function the check is in: "ULONG IRealTimeMidi::f(MINSTANCE, ULONG)"
// gives "IRealTimeMidi::f(MINSTANCE,ULONG)"; a lambda inside a method gives
// that method.
std::string signatureOf(std::string_view function)
{
    // A lambda's name holds the enclosing method's name and parameter list before "::<lambda", so
    // cutting there leaves a signature shaped like a method's.
    const std::size_t lambda = function.find("::<lambda");
    if (lambda != std::string_view::npos)
        function = function.substr(0, lambda);
    // Everything up to the last blank before the parenthesis is the return type and is dropped:
    // "ULONG IRealTimeMidi::f(MINSTANCE, ULONG)" keeps "IRealTimeMidi::f(MINSTANCE, ULONG)".
    const std::size_t open = function.find('(');
    const std::size_t blank = function.rfind(' ', open);
    if (blank != std::string_view::npos)
        function = function.substr(blank + 1);
    // Only a blank that follows a comma is left out, so the example becomes
    // "IRealTimeMidi::f(MINSTANCE,ULONG)"; other blanks stay.
    std::string signature;
    for (std::size_t i = 0; i < function.size(); ++i)
        if (!(function[i] == ' ' && i > 0 && function[i - 1] == ','))
            signature += function[i];
    return signature;
}

} // namespace

void IRealTimeMidi::check(ULONG code, const char* text, bool recoverable, std::source_location where)
{
    // The code is stored before the zero test, so lastReturnCode() also shows a success.
    store(code);
    if (code == 0)
        return;
    const char* words = midiServiceErrorText(code);
    // midiServiceErrorText may give null; the message then carries a fixed fallback text.
    std::string message = std::string(text) + ": " + (words ? words : "No error text is available.");
    IAccessError error(
        message.c_str(), code, recoverable ? IException::recoverable : IException::unrecoverable);
    error.addLocation(
        IExceptionLocation("realmidi", signatureOf(where.function_name()).c_str(), where.line()));
    throw error;
}

std::tm IRealTimeMidi::timeOfDay() const
{
    std::time_t now = std::time(nullptr);
    std::tm local {};
    // localtime_r fills the caller's struct rather than a shared one, so threads calling this do
    // not overwrite each other's result.
    localtime_r(&now, &local);
    return local;
}

void IRealTimeMidi::reportFailure(Failure failure, const std::string& text)
{
    // Held while the callback runs, so a report never overlaps a serviceError call or a
    // replacement of the callback; the callback must not call back into anything that takes
    // errorMutex_.
    std::lock_guard<std::mutex> lock(errorMutex_);
    if (errorCallback_)
        errorCallback_(failure, text);
    else
        std::fprintf(stderr, "kelvoran: %s\n", text.c_str());
}

void IRealTimeMidi::chooseHardware(MINSTANCE instance)
{
    hardwareInstance_ = instance;
    // erroredInstance_ is read by serviceError under the same mutex, so it is written under it
    // too.
    std::lock_guard<std::mutex> lock(errorMutex_);
    erroredInstance_ = instance;
}

ULONG IRealTimeMidi::setErrorCallback(ErrorCallback callback)
{
    // The service's watcher is off while the function is replaced, so that
    // a call from it never meets the function half replaced.
    ULONG code = 0;
    // If turning the watcher off fails, hearingService_ stays true, the callback is still replaced
    // under the mutex, and no new registration follows; the failing code is returned.
    if (hearingService_) {
        code = MIDIWatchErrors(nullptr, nullptr, 0);
        hearingService_ = code != 0;
    }
    {
        std::lock_guard<std::mutex> lock(errorMutex_);
        errorCallback_ = std::move(callback);
        // Service errors are matched against the hardware instance in use when the callback is
        // set.
        erroredInstance_ = hardwareInstance_;
    }
    // An empty callback leaves the watcher off; otherwise it is registered only when it is not
    // already on, and the return value is the last service code, or 0 when no call was made.
    if (errorCallback_ && !hearingService_) {
        code = MIDIWatchErrors(&IRealTimeMidi::serviceError, this, 0);
        hearingService_ = code == 0;
    }
    return code;
}

void IRealTimeMidi::serviceError(MINSTANCE instance, const char* text, void* self)
{
    auto* link = static_cast<IRealTimeMidi*>(self);
    std::lock_guard<std::mutex> lock(link->errorMutex_);
    // Called by the service with `self` set to the registering object; it runs under errorMutex_,
    // so it waits while setErrorCallback swaps the function.
    if (!link->errorCallback_)
        return;
    // Instance 0 reports a port-system failure, the errored instance a sending failure; errors of
    // any other instance are dropped.
    if (instance == 0)
        link->errorCallback_(Failure::portSystem, text);
    else if (instance == link->erroredInstance_)
        link->errorCallback_(Failure::sending, text);
}

// ---- construction and destruction ----------------------------------------

IRealTimeMidi::IRealTimeMidi(MINSTANCE application, MINSTANCE hardware)
    : sendBufferPointer_(sendBuffer_)
    , sysExBufferPointer_(&sysExBuffer_)
{
    // Both instances must be nonzero to be used; otherwise only the class and instance tables are
    // loaded, and no instance is chosen here.
    if (application != 0 && hardware != 0) {
        applicationInstance_ = application;
        chooseHardware(hardware);
    } else {
        loadClasses();
        loadInstances();
    }
    // The maximum SysEx length is written to a local that is discarded; only the current-time
    // pointer is kept, and a failure raises a recoverable error.
    ULONG ignored = 0;
    MidiSetupRecord setup {};
    setup.length = 28;
    setup.maxSysExLength = &ignored;
    setup.currentTime = &currentTimePointer_;
    check(MIDISetup(&setup, 0), "MIDISetup", true);
}

// Reads one table: its number of rows (a failure raises), then the rows
// (their code is only kept).
template <class Row>
ULONG IRealTimeMidi::loadTable(std::vector<Row>& table, ULONG& number, ULONG (*queryNumber)(ULONG*, ULONG),
    ULONG (*queryList)(ULONG, Row*, ULONG), const char* text, std::source_location where)
{
    number = 0;
    check(queryNumber(&number, 0), text, false, where);
    // Each row's length field is set to the row size before the list query fills the rows.
    table.assign(number, Row {});
    for (Row& row : table)
        row.length = sizeof(Row);
    // With zero rows the list is not queried, and the result is the count query's code, which is 0
    // once check has let it pass.
    if (number > 0)
        store(queryList(number, table.data(), 0));
    return lastReturnCode();
}

ULONG IRealTimeMidi::loadClasses()
{
    return loadTable(
        classTable_, numberOfClasses_, MIDIQueryNumClasses, MIDIQueryClassList, "MIDIQueryNumClasses");
}

ULONG IRealTimeMidi::loadInstances()
{
    return loadTable(instanceTable_, numberOfInstances_, MIDIQueryNumInstances, MIDIQueryInstanceList,
        "MIDIQueryNumInstances");
}

IRealTimeMidi::~IRealTimeMidi()
{
    if (portWatch_) {
        // watchHardwarePort(nullptr) only turns the port watcher off; a failure is reported rather
        // than thrown, since a destructor must not throw.
        if (const ULONG code = watchHardwarePort(nullptr)) {
            const char* words = midiServiceErrorText(code);
            reportFailure(Failure::stopping,
                "MIDIWatchPorts: " + std::string(words ? words : "No error text is available.")
                    + "\nThe MIDI port may still be watched after the link is gone.");
        }
    }
    if (hearingService_) {
        if (const ULONG code = MIDIWatchErrors(nullptr, nullptr, 0)) {
            const char* words = midiServiceErrorText(code);
            reportFailure(Failure::stopping,
                "MIDIWatchErrors: " + std::string(words ? words : "No error text is available.")
                    + "\nThe MIDI service may still tell of errors after the link is gone.");
        }
    }
    // The SysEx hand-off is stopped before the send hand-off.
    for (HandOff* handOff : { &sysExHandOff_, &sendHandOff_ }) {
        bool ended = true;
        try {
            stopSender(*handOff);
        } catch (const IException& failure) {
            reportFailure(Failure::stopping, failure.text());
            // A thread that still runs may still use its semaphores: they are then left open.
            ended = !handOff->thread->isStarted();
        }
        delete handOff->thread;
        handOff->thread = nullptr;
        handOff->started = false;
        if (ended)
            closeHandOff(*handOff);
    }
    // Instances never created (start-up stopped early) are not touched; a
    // failing delete or disable is passed over so that the rest is released.
    auto passOver = [](auto step) {
        try {
            step();
        } catch (const IException&) {
        }
    };
    // The receive thread is stopped before the application instance is deleted; if it survives the
    // stop, deleting the instance unblocks it for releaseReceiveThread.
    if (receiveThread_)
        passOver([this] { stopReceiveThread(); });
    if (applicationInstance_ != 0)
        passOver([this] { check(MIDIDeleteInstance(applicationInstance_, 0), "MIDIDeleteInstance"); });
    if (receiveThread_) {
        // The bounded stop ran out: with the application instance gone the
        // blocked retrieve returns and the thread ends.
        releaseReceiveThread();
    }
    // The stop instance is disabled with each of the two flag values, then deleted, each step
    // independent of the others' failures.
    if (stopInstance_ != 0) {
        passOver([this] { disableInstance(stopInstance_, 1); });
        passOver([this] { disableInstance(stopInstance_, 2); });
        passOver([this] { check(MIDIDeleteInstance(stopInstance_, 0), "MIDIDeleteInstance"); });
    }
}

// ---- wrappers -------------------------------------------------------------------

ULONG IRealTimeMidi::enableInstance(MINSTANCE instance, ULONG flags)
{
    const ULONG code = MIDIEnableInstance(instance, flags);
    store(code);
    if (code != 0) {
        // The text names the application instance or, for any other instance, the hardware;
        // snprintf cuts it to the size of failureText_.
        std::snprintf(failureText_, sizeof failureText_,
            instance == applicationInstance_ ? "MIDIEnableInstance Application: %d"
                                             : "MIDIEnableInstance Hardware: %d",
            static_cast<int>(code));
        check(code, failureText_);
    }
    return code;
}

ULONG IRealTimeMidi::disableInstance(MINSTANCE instance, ULONG flags)
{
    // These wrappers raise through check on a nonzero code, so a call that returns always returns
    // 0.
    check(MIDIDisableInstance(instance, flags), "MIDIDisableInstance");
    return 0;
}

ULONG IRealTimeMidi::linkInstances(MINSTANCE source, MINSTANCE target)
{
    check(MIDIAddLink(source, target, linkWord_, 0), "MIDIAddLink");
    return 0;
}

ULONG IRealTimeMidi::unlinkInstances(MINSTANCE source, MINSTANCE target)
{
    check(MIDIRemoveLink(source, target, linkWord_, 0), "MIDIRemoveLink");
    return 0;
}

ULONG IRealTimeMidi::queryLinks(MINSTANCE instance, PMIDILINKINFO& information, ULONG count)
{
    check(MIDIQueryInstanceLinks(instance, information, count, 0), "MIDIQueryInstanceLinks");
    return 0;
}

ULONG IRealTimeMidi::startTimer()
{
    check(MIDITimer(kMidiTimerStart, 0), "MIDITimer - Start");
    return 0;
}

ULONG IRealTimeMidi::stopTimer()
{
    check(MIDITimer(kMidiTimerStop, 0), "MIDITimer - Stop");
    return 0;
}

ULONG IRealTimeMidi::version(char* buffer, int which)
{
    ULONG word = 0;
    check(MIDIQueryVersion(&word), "MIDIQueryVersion", true);
    if (!buffer)
        return 0;
    // `which` 0 takes the low 16 bits of the version word, any other value the high 16 bits.
    const ULONG half = which == 0 ? (word & 0xFFFF) : (word >> 16);
    static const char* const stages[] = { "Develop", "Beta", "Alpha", "GA" };
    // With half = 0xC05: bits 0-1 give 1, bits 2-5 give 1, bits 6-9 give 0, bits 10-11 give 3
    // ("GA"), bits 12-15 give 0, so the text is "1.1.0 GA 0". The buffer must hold 32 bytes.
    std::snprintf(buffer, 32, "%u.%d.%u %s %d", static_cast<unsigned>(half & 0x3),
        static_cast<int>((half >> 2) & 0xF), static_cast<unsigned>((half >> 6) & 0xF),
        stages[(half >> 10) & 0x3], static_cast<int>((half >> 12) & 0xF));
    return 0;
}

ULONG IRealTimeMidi::currentTime() const
{
    // Gives 0 until MIDISetup has supplied the time pointer.
    return currentTimePointer_ ? midiReadCurrentTime(currentTimePointer_) : 0;
}

// ---- small operations ---------------------------------------------------------------

ULONG IRealTimeMidi::setupQuery()
{
    ULONG word = 0;
    ULONG* timePointer = nullptr;
    MidiSetupRecord setup {};
    setup.length = 28;
    setup.maxSysExLength = &word;
    setup.currentTime = &timePointer;
    // Unlike the constructor's setup, the code is stored, not raised; the word stays 0 when the
    // service does not fill it.
    store(MIDISetup(&setup, 0));
    return word;
}

ULONG IRealTimeMidi::fourteenBitValue(USHORT pair)
{
    // Each byte adds 7 bits: 0x7F7F gives 127 + 127 * 128 = 16383, and 0x4001 gives 1 + 64 * 128 =
    // 8193.
    return (pair & 0xFFu) + (static_cast<ULONG>(pair) >> 8) * 128u;
}

void IRealTimeMidi::setSendBuffer(void* buffer)
{
    // Only the pointer is kept; the constructor points it at the object's own buffer, and a
    // caller's buffer must outlive its use here.
    sendBufferPointer_ = static_cast<MidiMessageRecord*>(buffer);
}

void IRealTimeMidi::setSysExBuffer(void* buffer)
{
    sysExBufferPointer_ = static_cast<SysExRecord*>(buffer);
}

ULONG IRealTimeMidi::queryCurrentTime(ULONG* time)
{
    // These calls store and return the service's code without raising.
    store(MIDIQueryCurrentTime(time, 0));
    return lastReturnCode();
}

ULONG IRealTimeMidi::queryTimerRunning(ULONG* running)
{
    store(MIDIQueryTimerRunning(running, 0));
    return lastReturnCode();
}

ULONG IRealTimeMidi::flushInstance(MINSTANCE instance)
{
    store(MIDIFlushInstance(instance, 0));
    return lastReturnCode();
}

ULONG IRealTimeMidi::watchHardwarePort(std::function<void(bool present)> changed)
{
    // The service's watcher is off while the function is replaced; a
    // service that cannot turn it off keeps the function it calls.
    store(MIDIWatchPorts(nullptr, nullptr, 0));
    // When the watcher cannot be turned off, the old function and watched instance are kept, since
    // the service may still call them.
    if (lastReturnCode() != 0) {
        return lastReturnCode();
    }
    portWatch_ = std::move(changed);
    // Port events are matched against the hardware instance chosen at the time of this call; a
    // later chooseHardware does not change it until the watch is set again.
    watchedInstance_ = hardwareInstance_;
    if (portWatch_) {
        store(MIDIWatchPorts(&IRealTimeMidi::hardwarePortChanged, this, 0));
        if (lastReturnCode() != 0) {
            // A failed registration clears the function, so the destructor does not try to turn
            // off a watcher that was never on.
            portWatch_ = nullptr;
        }
    }
    return lastReturnCode();
}

void IRealTimeMidi::hardwarePortChanged(MINSTANCE instance, ULONG present, void* self)
{
    auto* link = static_cast<IRealTimeMidi*>(self);
    // Events of other instances are ignored; the function is called without taking errorMutex_.
    if (instance == link->watchedInstance_) {
        link->portWatch_(present != 0);
    }
}
