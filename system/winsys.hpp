// Window-system and system-information calls: the desktop's size, the system's
// version numbers, and the beep.
#pragma once

#include "doserrors.hpp"
#include "ostypes.hpp"

#include <cstddef>
#include <functional>
#include <vector>

// Handle of a window as the system calls take it; the desktop is the only window
// these calls know.
using HWND = unsigned long;
inline constexpr HWND HWND_DESKTOP = 1;

// System values of WinQuerySysValue.
inline constexpr LONG SV_CXSCREEN = 20; // desktop width in pixels
inline constexpr LONG SV_CYSCREEN = 21; // desktop height in pixels

// The desktop value asked for, from the primary screen; 0 for another window,
// another value, or when there is no screen (no GUI application object yet).
LONG WinQuerySysValue(HWND desktop, LONG value);

// Makes WinQuerySysValue report this desktop size instead of the screen's, so a
// test can run a window on a desktop of any size; clear...() goes back to the
// screen.
void overrideDesktopSize(LONG width, LONG height);
void clearDesktopSizeOverride();

// Items of DosQuerySysInfo.
inline constexpr ULONG QSV_VERSION_MAJOR = 11;
inline constexpr ULONG QSV_VERSION_MINOR = 12;
inline constexpr ULONG defaultVersionMajor = 20;
inline constexpr ULONG defaultVersionMinor = 45;

// Writes the ULONG values of the items first to last (QSV_VERSION_MAJOR and
// QSV_VERSION_MINOR, in that order) into buffer. Gives 0, 87 for a null buffer
// or an item outside 11..12 or first > last, and ERROR_BUFFER_OVERFLOW when
// bufferSize cannot hold them all (nothing is written then). The version numbers
// are fixed values of this layer, major 20 and minor 45, unless a test sets
// others.
APIRET DosQuerySysInfo(ULONG first, ULONG last, void* buffer, std::size_t bufferSize);
void setSystemVersion(ULONG major, ULONG minor);
void resetSystemVersion();

// Sounds a short beep of the frequency (Hz) and duration (ms) where the desktop
// offers one, and records the call. Frequencies run from 37 to 32767 Hz; another
// one gives ERROR_INVALID_FREQUENCY, is recorded and sounds nothing. The call
// does not wait for the duration.
APIRET DosBeep(ULONG frequency, ULONG duration);

struct DosBeepCall {
    ULONG frequency = 0;
    ULONG duration = 0;
    bool operator==(const DosBeepCall&) const = default;
};

// Every DosBeep call since the start or the last clear, oldest first.
std::vector<DosBeepCall> recordedBeeps();
void clearRecordedBeeps();

// How a valid beep is sounded. The window layer installs the desktop's beep when
// it starts the application; until then, or with an empty function, a beep is
// only recorded.
void setBeepSound(std::function<void(ULONG frequency, ULONG duration)> sound);
