// Window-system and system-information calls: the desktop's size, the system's
// version numbers, and the beep.
#pragma once

#include "doserrors.hpp"
#include "ostypes.hpp"
#include "standins.hpp"

#include <cstddef>
#include <functional>

// Handle of a window as the system calls take it; the desktop is the only window
// these calls know.
using HWND = unsigned long;
inline constexpr HWND HWND_DESKTOP = 1;

// System values of WinQuerySysValue.
inline constexpr LONG SV_CXSCREEN = 20; // desktop width in pixels
inline constexpr LONG SV_CYSCREEN = 21; // desktop height in pixels

// The desktop value asked for, from the process's system services (the primary
// screen); 0 for another window or another value.
LONG WinQuerySysValue(HWND desktop, LONG value);

// Items of DosQuerySysInfo.
inline constexpr ULONG QSV_VERSION_MAJOR = 11;
inline constexpr ULONG QSV_VERSION_MINOR = 12;
inline constexpr ULONG defaultVersionMajor = 20;
inline constexpr ULONG defaultVersionMinor = 45;

// Writes the ULONG values of the items first to last (QSV_VERSION_MAJOR and
// QSV_VERSION_MINOR, in that order) into buffer. Gives 0, 87 for a null buffer
// or an item outside 11..12 or first > last, and ERROR_BUFFER_OVERFLOW when
// bufferSize cannot hold them all (nothing is written then). The version numbers
// come from the process's system services: fixed values of this layer, major 20
// and minor 45.
APIRET DosQuerySysInfo(ULONG first, ULONG last, void* buffer, std::size_t bufferSize);

// Hands every call to the process's system services, which sound a short beep
// of the frequency (Hz) and duration (ms) where the desktop offers one.
// Frequencies run from 37 to 32767 Hz; another one gives ERROR_INVALID_FREQUENCY
// and sounds nothing. The call does not wait for the duration.
APIRET DosBeep(ULONG frequency, ULONG duration);

// How a valid beep is sounded. The window layer installs the desktop's beep when
// it starts the application; until then, or with an empty function, a beep
// sounds nothing.
void setBeepSound(std::function<void(ULONG frequency, ULONG duration)> sound);

// The machine under these calls. WinQuerySysValue, DosQuerySysInfo and DosBeep
// ask the process's system services: the one made last of those that still
// exist, and this layer's own when none does (the program makes none). A test
// makes services of its own that override the desktop size and the version
// and record the beeps (tests/support/testdesktop.cpp).
class SystemServices {
public:
    static SystemServices& current();

    virtual ~SystemServices() = default;

    // SV_CXSCREEN or SV_CYSCREEN in pixels, from the primary screen; 0 when
    // there is no screen (no GUI application object yet).
    virtual LONG desktopValue(LONG value) const;
    // defaultVersionMajor, defaultVersionMinor.
    virtual ULONG versionMajor() const { return defaultVersionMajor; }
    virtual ULONG versionMinor() const { return defaultVersionMinor; }
    // Every DosBeep call, the invalid frequencies too; sounds the valid ones
    // through the sound setBeepSound installed.
    virtual void beep(ULONG frequency, ULONG duration);

protected:
    // Services made stand in for this layer's own while they exist.
    SystemServices()
        : standIn_(this)
    {
    }

private:
    struct Own { };
    explicit SystemServices(Own)
        : standIn_(nullptr)
    {
    }
    StandIns<SystemServices>::Membership standIn_;
};
