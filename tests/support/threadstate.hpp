// Whether a thread of the test is blocked: for tests that prove a call waits,
// which they can only do once the call is really waiting. A thread that
// announces its id and then makes the call is blocked in it as soon as the
// kernel reports it asleep; a test that only sleeps a while before letting the
// call go on would also pass if the thread had not yet reached the call.
//
//     std::atomic<pid_t> tid { 0 };
//     std::thread waiter([&] { tid = currentThreadId(); blockingCall(); });
//     ASSERT_TRUE(eventuallyAsleep(tid));
#pragma once

#include "peers.hpp"

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/types.h>
#include <unistd.h>

// The kernel's id of the calling thread.
inline pid_t currentThreadId()
{
    return gettid();
}

// True when the thread is asleep in the kernel (state S: waiting on a lock, a
// condition, a semaphore), false when it runs, is ready to run or is gone.
inline bool threadAsleep(pid_t tid)
{
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    // The state follows the command name, which is in parentheses and may hold blanks.
    const std::size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S';
}

// True when the thread has ended: the kernel no longer lists it among the
// process's threads.
inline bool threadGone(pid_t tid)
{
    return access(("/proc/self/task/" + std::to_string(tid)).c_str(), F_OK) != 0;
}

// Waits until the thread has announced its id and is asleep.
inline bool eventuallyAsleep(
    const std::atomic<pid_t>& tid, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    return eventually([&] { return tid.load() != 0 && threadAsleep(tid.load()); }, limit);
}

// Waits until the thread has announced its id and has ended.
inline bool eventuallyGone(
    const std::atomic<pid_t>& tid, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    return eventually([&] { return tid.load() != 0 && threadGone(tid.load()); }, limit);
}
