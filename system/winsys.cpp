#include "winsys.hpp"

#include <QGuiApplication>
#include <QScreen>

#include <cstring>
#include <mutex>
#include <utility>

namespace {

struct BeepSound {
    std::mutex mutex;
    std::function<void(ULONG, ULONG)> sound;
};

BeepSound& beepSound()
{
    static BeepSound state;
    return state;
}

bool validBeepFrequency(ULONG frequency)
{
    return frequency >= 37 && frequency <= 32767;
}

} // namespace

SystemServices& SystemServices::current()
{
    static SystemServices own { Own {} };
    return StandIns<SystemServices>::currentOr(own);
}

LONG SystemServices::desktopValue(LONG value) const
{
    // Without a GUI application object, such as a plain QCoreApplication or none at all, the
    // primary screen is not asked for.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
        return 0;
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return 0;
    }
    QRect geometry = screen->geometry();
    return value == SV_CXSCREEN ? geometry.width() : geometry.height();
}

void SystemServices::beep(ULONG frequency, ULONG duration)
{
    if (!validBeepFrequency(frequency)) {
        return;
    }
    std::function<void(ULONG, ULONG)> sound;
    {
        BeepSound& state = beepSound();
        std::lock_guard<std::mutex> lock(state.mutex);
        // Copied under the lock and called after release, so a slow sound or a sound that calls
        // setBeepSound does not block on or deadlock the slot.
        sound = state.sound;
    }
    if (sound) {
        sound(frequency, duration);
    }
}

LONG WinQuerySysValue(HWND desktop, LONG value)
{
    if (desktop != HWND_DESKTOP || (value != SV_CXSCREEN && value != SV_CYSCREEN)) {
        return 0;
    }
    return SystemServices::current().desktopValue(value);
}

APIRET DosQuerySysInfo(ULONG first, ULONG last, void* buffer, std::size_t bufferSize)
{
    if (buffer == nullptr || first < QSV_VERSION_MAJOR || last > QSV_VERSION_MINOR || first > last) {
        return ERROR_INVALID_PARAMETER;
    }
    const SystemServices& services = SystemServices::current();
    const ULONG values[] = { services.versionMajor(), services.versionMinor() };
    // Items 11 to 12 copy 2 values (8 bytes); 12 to 12 copies 1 value from offset 1, the minor
    // version alone.
    std::size_t count = last - first + 1;
    if (bufferSize < count * sizeof(ULONG)) {
        return ERROR_BUFFER_OVERFLOW;
    }
    std::memcpy(buffer, values + (first - QSV_VERSION_MAJOR), count * sizeof(ULONG));
    return 0;
}

APIRET DosBeep(ULONG frequency, ULONG duration)
{
    SystemServices::current().beep(frequency, duration);
    // The result is decided here from the frequency alone, whatever the services' beep did.
    return validBeepFrequency(frequency) ? 0 : ERROR_INVALID_FREQUENCY;
}

void setBeepSound(std::function<void(ULONG, ULONG)> sound)
{
    BeepSound& state = beepSound();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.sound = std::move(sound);
}
