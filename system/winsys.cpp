#include "winsys.hpp"

#include <QGuiApplication>
#include <QScreen>

#include <atomic>
#include <cstring>
#include <mutex>
#include <utility>

namespace {

std::atomic<bool> desktopOverridden { false };
std::atomic<LONG> overriddenWidth { 0 };
std::atomic<LONG> overriddenHeight { 0 };

std::atomic<ULONG> versionMajor { defaultVersionMajor };
std::atomic<ULONG> versionMinor { defaultVersionMinor };

struct BeepState {
    std::mutex mutex;
    std::vector<DosBeepCall> calls;
    std::function<void(ULONG, ULONG)> sound;
};

BeepState& beepState()
{
    static BeepState state;
    return state;
}

} // namespace

LONG WinQuerySysValue(HWND desktop, LONG value)
{
    if (desktop != HWND_DESKTOP || (value != SV_CXSCREEN && value != SV_CYSCREEN)) {
        return 0;
    }
    if (desktopOverridden.load()) {
        return value == SV_CXSCREEN ? overriddenWidth.load() : overriddenHeight.load();
    }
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

void overrideDesktopSize(LONG width, LONG height)
{
    overriddenWidth = width;
    overriddenHeight = height;
    desktopOverridden = true;
}

void clearDesktopSizeOverride()
{
    desktopOverridden = false;
}

APIRET DosQuerySysInfo(ULONG first, ULONG last, void* buffer, std::size_t bufferSize)
{
    if (buffer == nullptr || first < QSV_VERSION_MAJOR || last > QSV_VERSION_MINOR || first > last) {
        return ERROR_INVALID_PARAMETER;
    }
    const ULONG values[] = { versionMajor.load(), versionMinor.load() };
    std::size_t count = last - first + 1;
    if (bufferSize < count * sizeof(ULONG)) {
        return ERROR_BUFFER_OVERFLOW;
    }
    std::memcpy(buffer, values + (first - QSV_VERSION_MAJOR), count * sizeof(ULONG));
    return 0;
}

void setSystemVersion(ULONG major, ULONG minor)
{
    versionMajor = major;
    versionMinor = minor;
}

void resetSystemVersion()
{
    setSystemVersion(defaultVersionMajor, defaultVersionMinor);
}

APIRET DosBeep(ULONG frequency, ULONG duration)
{
    BeepState& state = beepState();
    std::function<void(ULONG, ULONG)> sound;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        state.calls.push_back({ frequency, duration });
        sound = state.sound;
    }
    if (frequency < 37 || frequency > 32767) {
        return ERROR_INVALID_FREQUENCY;
    }
    if (sound) {
        sound(frequency, duration);
    }
    return 0;
}

std::vector<DosBeepCall> recordedBeeps()
{
    BeepState& state = beepState();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.calls;
}

void clearRecordedBeeps()
{
    BeepState& state = beepState();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.calls.clear();
}

void setBeepSound(std::function<void(ULONG, ULONG)> sound)
{
    BeepState& state = beepState();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.sound = std::move(sound);
}
