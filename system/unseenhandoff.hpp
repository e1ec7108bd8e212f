// Work handed from one thread to another through a library built without
// ThreadSanitizer: the toolkit's event queue (a queued QMetaObject::
// invokeMethod, a posted event), JACK's lock-free ring buffer (a message
// written to a JACK MIDI port).
//
//     {
//         UnseenHandOff handOff;
//         QMetaObject::invokeMethod(list, [list, line] { ... }, Qt::QueuedConnection);
//     }
//
// The library orders the hand-off with locks or memory barriers of its own,
// which ThreadSanitizer cannot see: it would take the other thread's reading
// of what this thread wrote (the function object, the event, the bytes) for
// a data race. In a ThreadSanitizer build the calling thread's memory accesses
// inside the scope are left out of its records; what the other thread then
// does is checked as usual. In every other build the scope is empty.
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

class UnseenHandOff {
public:
#ifdef KELVORAN_TSAN
    UnseenHandOff()
    {
        __tsan_ignore_thread_begin();
    }
    ~UnseenHandOff()
    {
        __tsan_ignore_thread_end();
    }
#else
    UnseenHandOff() { }
#endif
    UnseenHandOff(const UnseenHandOff&) = delete;
    UnseenHandOff& operator=(const UnseenHandOff&) = delete;
};
