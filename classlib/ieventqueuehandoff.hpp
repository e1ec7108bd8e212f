// Work handed from any thread to a window's thread through the toolkit's
// event queue (a queued QMetaObject::invokeMethod, a posted event):
//
//     {
//         IEventQueueHandOff handOff;
//         QMetaObject::invokeMethod(list, [list, line] { ... }, Qt::QueuedConnection);
//     }
//
// The queue passes the call or event to the other thread under a lock of the
// toolkit's own, which ThreadSanitizer cannot see since the toolkit is not
// built with it: it would take the window thread's reading of what the
// calling thread built (the function object, the event) for a data race. In
// a ThreadSanitizer build the calling thread's memory accesses inside the
// scope are therefore left out of its records; what the call does when it
// runs is checked as usual. In every other build the scope is empty.
#pragma once

#if defined(__SANITIZE_THREAD__)
#define KELVORAN_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KELVORAN_TSAN 1
#endif
#endif

#ifdef KELVORAN_TSAN
extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();
#endif

class IEventQueueHandOff {
public:
#ifdef KELVORAN_TSAN
    IEventQueueHandOff() { __tsan_ignore_thread_begin(); }
    ~IEventQueueHandOff() { __tsan_ignore_thread_end(); }
#else
    IEventQueueHandOff() { }
#endif
    IEventQueueHandOff(const IEventQueueHandOff&) = delete;
    IEventQueueHandOff& operator=(const IEventQueueHandOff&) = delete;
};
