// A link object whose sender and receive threads report their failures to
// the test instead of the standard error stream.
#pragma once

#include "iexception.hpp"
#include "realmidi.hpp"

#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct ReportedFailure {
    std::string text;
    std::string function;
    unsigned long errorId;
    bool recoverable;
    std::thread::id thread;
};

// The failures reported so far, by every observed object of the test.
class FailureReports {
public:
    static void add(const IException& failure)
    {
        std::lock_guard guard(lock());
        list().push_back({ failure.text(), failure.locationAtIndex(0)->functionName(), failure.errorId(),
            failure.isRecoverable(), std::this_thread::get_id() });
    }
    static std::vector<ReportedFailure> all()
    {
        std::lock_guard guard(lock());
        return list();
    }
    static void clear()
    {
        std::lock_guard guard(lock());
        list().clear();
    }

private:
    static std::mutex& lock()
    {
        static std::mutex mutex;
        return mutex;
    }
    static std::vector<ReportedFailure>& list()
    {
        static std::vector<ReportedFailure> failures;
        return failures;
    }
};

class ObservedMidi : public IRealTimeMidi {
public:
    explicit ObservedMidi(MINSTANCE application = 0, MINSTANCE hardware = 0)
        : IRealTimeMidi(application, hardware)
    {
    }
    // The threads end before the object stops being an ObservedMidi.
    ~ObservedMidi() override { stopSendThreads(); }

protected:
    void reportThreadFailure(const IException& failure) override { FailureReports::add(failure); }
};
