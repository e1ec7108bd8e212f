#include "testdesktop.hpp"

#include "idesktopservices.hpp"

#include <atomic>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace {

// Overrides only the queries a test needs to steer; every other service comes from SystemServices
// unchanged.
class TestSystemServices final : public SystemServices {
public:
    LONG desktopValue(LONG value) const override
    {
        // With no override the base answer is returned for any index; once overridden, SV_CXSCREEN
        // reads the width and every other index reads the height.
        if (!desktopOverridden_.load())
            return SystemServices::desktopValue(value);
        return value == SV_CXSCREEN ? width_.load() : height_.load();
    }
    ULONG versionMajor() const override { return major_.load(); }
    ULONG versionMinor() const override { return minor_.load(); }
    void beep(ULONG frequency, ULONG duration) override
    {
        {
            // The inner scope drops the lock before the base call, so a thread calling
            // recordedBeeps() never waits on the beep itself.
            std::lock_guard<std::mutex> lock(beepsMutex_);
            beeps_.push_back({ frequency, duration });
        }
        SystemServices::beep(frequency, duration);
    }

    // The size is stored before the flag, so a reader that sees the flag set also sees this width
    // and height.
    void overrideDesktop(LONG width, LONG height)
    {
        width_ = width;
        height_ = height;
        desktopOverridden_ = true;
    }
    void clearDesktop() { desktopOverridden_ = false; }
    void setVersion(ULONG major, ULONG minor)
    {
        major_ = major;
        minor_ = minor;
    }
    // Returns a copy taken under the lock, a snapshot that later beeps do not change.
    std::vector<DosBeepCall> beeps() const
    {
        std::lock_guard<std::mutex> lock(beepsMutex_);
        return beeps_;
    }
    void clearBeeps()
    {
        std::lock_guard<std::mutex> lock(beepsMutex_);
        beeps_.clear();
    }

private:
    // Atomics let a test set values while other threads query them without a data race.
    std::atomic<bool> desktopOverridden_ { false };
    std::atomic<LONG> width_ { 0 };
    std::atomic<LONG> height_ { 0 };
    // Starts from the same defaults that resetSystemVersion() restores.
    std::atomic<ULONG> major_ { defaultVersionMajor };
    std::atomic<ULONG> minor_ { defaultVersionMinor };
    // Mutable so the const beeps() can lock it.
    mutable std::mutex beepsMutex_;
    std::vector<DosBeepCall> beeps_;
};

// While a hook is set it takes the call; without one the call goes on to the
// program's own services.
class TestDesktopServices final : public IDesktopServices {
public:
    IMessageBox::Response showMessageBox(const IMessageBox::Record& box) override
    {
        return messageBoxHook ? messageBoxHook(box) : IDesktopServices::showMessageBox(box);
    }
    std::optional<IString> showFileDialog(IWindow* owner, const IFileDialog::Settings& settings) override
    {
        return fileDialogHook ? fileDialogHook(owner, settings)
                              : IDesktopServices::showFileDialog(owner, settings);
    }
    // Unlike the other three, this has no fallback: with no hook set, a modal start does nothing
    // here.
    void modalRunStarted(IFrameWindow& frame) override
    {
        if (modalStartHook)
            modalStartHook(frame);
    }
    // The hook receives only the request, never the help window.
    void showHelp(IHelpWindow& help, const IHelpWindow::Request& request) override
    {
        if (helpHook)
            helpHook(request);
        else
            IDesktopServices::showHelp(help, request);
    }

    // An empty std::function tests false, so setting an empty hook sends calls back to the
    // program's own services.
    std::function<IMessageBox::Response(const IMessageBox::Record&)> messageBoxHook;
    std::function<std::optional<IString>(IWindow*, const IFileDialog::Settings&)> fileDialogHook;
    std::function<void(IFrameWindow&)> modalStartHook;
    std::function<void(const IHelpWindow::Request&)> helpHook;
};

// Static local initialisation runs once, even under concurrent first calls, and the object lives
// until exit.
TestSystemServices& testSystem()
{
    static TestSystemServices services;
    return services;
}

TestDesktopServices& testDesktop()
{
    static TestDesktopServices services;
    return services;
}

} // namespace

// Only constructs both statics; a later call finds them already built.
void kelvoran_test::standInForTheDesktop()
{
    testSystem();
    testDesktop();
}

void overrideDesktopSize(LONG width, LONG height)
{
    testSystem().overrideDesktop(width, height);
}

void clearDesktopSizeOverride()
{
    testSystem().clearDesktop();
}

void setSystemVersion(ULONG major, ULONG minor)
{
    testSystem().setVersion(major, minor);
}

void resetSystemVersion()
{
    testSystem().setVersion(defaultVersionMajor, defaultVersionMinor);
}

std::vector<DosBeepCall> recordedBeeps()
{
    return testSystem().beeps();
}

void clearRecordedBeeps()
{
    testSystem().clearBeeps();
}

void setMessageBoxAnswerHook(std::function<IMessageBox::Response(const IMessageBox::Record&)> hook)
{
    // The hook is moved in and replaces any earlier one.
    testDesktop().messageBoxHook = std::move(hook);
}

void setFileDialogAnswerHook(
    std::function<std::optional<IString>(IWindow* owner, const IFileDialog::Settings&)> hook)
{
    testDesktop().fileDialogHook = std::move(hook);
}

void setModalStartHook(std::function<void(IFrameWindow&)> hook)
{
    testDesktop().modalStartHook = std::move(hook);
}

void setHelpRequestHook(std::function<void(const IHelpWindow::Request&)> hook)
{
    testDesktop().helpHook = std::move(hook);
}
