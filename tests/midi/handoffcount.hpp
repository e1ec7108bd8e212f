// How many hand-offs the stress tests make: KELVORAN_STRESS_HANDOFFS when
// set, else 200,000, or 20,000 under ThreadSanitizer, which is ten times slower.
#pragma once

#include <cstdlib>

inline long handOffCount()
{
    if (const char* text = std::getenv("KELVORAN_STRESS_HANDOFFS")) {
        const long count = std::strtol(text, nullptr, 10);
        if (count > 0)
            return count;
    }
#if defined(__SANITIZE_THREAD__)
    return 20000;
#else
    return 200000;
#endif
}
