// Fixture of the settings and product information tests: a scripted MIDI
// service with the instances a test gives it, a profile in the test's own
// directory, and the class library's test driver standing in for the user.
#pragma once

#include "iproductinfo.hpp"
#include "isettings.hpp"
#include "profilekeys.hpp"
#include "settingspages.hpp"

#include "icontrols.hpp"
#include "itestdriver.hpp"
#include "peers.hpp"
#include "realmidi.hpp"
#include "scriptedservice.hpp"
#include "testprofile.hpp"
#include "winsys.hpp"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

// The scripted service, noting the kernel threads that send through it.
class SenderWatchingService : public ScriptedService {
public:
    ULONG sendMessages(MidiMessageRecord* records, ULONG count, ULONG flags) override
    {
        note();
        return ScriptedService::sendMessages(records, count, flags);
    }
    ULONG sendSysexMessage(SysExRecord* record, ULONG length, ULONG flags) override
    {
        note();
        return ScriptedService::sendSysexMessage(record, length, flags);
    }
    std::vector<pid_t> senders() const
    {
        std::lock_guard guard(lock_);
        return senders_;
    }

private:
    void note()
    {
        std::lock_guard guard(lock_);
        if (std::find(senders_.begin(), senders_.end(), gettid()) == senders_.end())
            senders_.push_back(gettid());
    }
    mutable std::mutex lock_;
    std::vector<pid_t> senders_;
};

class SettingsTest : public testing::Test {
protected:
    void SetUp() override
    {
        service = std::make_unique<SenderWatchingService>();
        overrideDesktopSize(1024, 768);
        driver = std::make_unique<ITestDriver>();
    }

    void TearDown() override
    {
        delete settings;
        settings = nullptr;
        midi.reset();
        service.reset();
        driver.reset();
        clearDesktopSizeOverride();
    }

    // The profile the first run writes, naming `hardware`; its data path is
    // a folder of the test's own unless one is given.
    static void writeProfile(const std::string& hardware, const std::string& dataPath = "")
    {
        writeTestProfile({ .dataPath = dataPath.empty() ? folder("PAGES") : dataPath, .hardware = hardware });
    }

public:
    // A folder below the test's working directory, made when missing: its
    // absolute path with a '/' at the end.
    static std::string folder(const std::string& relative)
    {
        EXPECT_FALSE(relative.starts_with("/")) << relative;
        const std::filesystem::path path = std::filesystem::current_path() / relative;
        std::filesystem::create_directories(path);
        return path.string() + "/";
    }

protected:
    static std::string profileText()
    {
        std::ifstream file("KELVORAN.INI");
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // The MIDI link over the instances added so far, with its sender threads
    // running when asked; their kernel thread ids are kept in senderThreads.
    IRealTimeMidi& link(bool withSenderThreads = false)
    {
        if (!midi) {
            midi = std::make_unique<IRealTimeMidi>(0, 0);
            if (withSenderThreads) {
                midi->startSendThreads();
                // One message and one SysEx record: the service notes the
                // thread each arrives on.
                *midi->lockSendBuffer() = MidiMessageRecord { 0, 0, 0, 0xF8, 0, 0, 0 };
                midi->sendMessages(1);
                *midi->lockSysExBuffer() = SysExRecord { 0, 0, 0, { 0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7 } };
                midi->sendSysExMessage(kMidiSysExHeadSize + 6);
                EXPECT_TRUE(eventually([&] { return service->senders().size() == 2; }));
                senderThreads = service->senders();
            }
        }
        return *midi;
    }

    // How the scheduler runs a thread: its policy, real-time priority and nice value.
    struct Scheduling {
        int policy = -1;
        int priority = -1;
        int nice = 100;
        bool operator==(const Scheduling&) const = default;
    };
    static Scheduling schedulingOf(pid_t thread)
    {
        Scheduling out;
        out.policy = sched_getscheduler(thread);
        sched_param param {};
        if (sched_getparam(thread, &param) == 0)
            out.priority = param.sched_priority;
        errno = 0;
        const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(thread));
        if (errno == 0)
            out.nice = nice;
        return out;
    }
    std::vector<Scheduling> senderScheduling() const
    {
        std::vector<Scheduling> out;
        for (pid_t thread : senderThreads)
            out.push_back(schedulingOf(thread));
        return out;
    }

    // Opens the settings window as the main window does, without its modal run.
    ISettings* open()
    {
        settings = new ISettings(&link(), 15000, IWindow::desktopWindow(), nullptr,
            ISettings::defaultFramingSpec(), ISettings::defaultStyle(), ISettings::defaultTitle().c_str());
        settings->initializePart();
        settings->show();
        return settings;
    }

    INotebook* notebook() const { return ITestDriver::findAs<INotebook>(settings, ID_SETTINGS_NOTEBOOK); }
    // The pages in tab order: "Path", "Message Threads", "Connections".
    PageTwo* pathPage() const { return dynamic_cast<PageTwo*>(notebook()->pageWindow(0)); }
    PageOne* threadsPage() const { return dynamic_cast<PageOne*>(notebook()->pageWindow(1)); }
    IPageThree* connectionsPage() const { return dynamic_cast<IPageThree*>(notebook()->pageWindow(2)); }

    template <class T> static T* child(IWindow* parent, unsigned long offset)
    {
        T* window = ITestDriver::findAs<T>(parent, 15000 + offset);
        EXPECT_NE(window, nullptr) << "window 15000 + " << offset;
        return window;
    }

    IPushButton* button(unsigned long offset) const { return child<IPushButton>(settings, offset); }
    void clickApply() { driver->click(button(2)); }
    void clickCancel() { driver->click(button(3)); }

    IEntryField* pathField() const { return child<IEntryField>(pathPage(), PageTwo::pathFieldId); }
    IBaseListBox* instanceList() const
    {
        return child<IListBox>(connectionsPage(), IPageThree::instanceListId);
    }

    std::unique_ptr<ITestDriver> driver;
    std::unique_ptr<SenderWatchingService> service;
    std::unique_ptr<IRealTimeMidi> midi;
    std::vector<pid_t> senderThreads;
    ISettings* settings = nullptr;
};
