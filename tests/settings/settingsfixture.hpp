// Fixture of the settings and product information tests: a scripted MIDI
// service with the instances a test gives it, a profile in the test's own
// directory, and the class library's test driver standing in for the user.
#pragma once

#include "iproductinfo.hpp"
#include "isettings.hpp"
#include "profilekeys.hpp"
#include "settingspages.hpp"

#include "icontrols.hpp"
#include "iprofile.hpp"
#include "itestdriver.hpp"
#include "realmidi.hpp"
#include "scriptedservice.hpp"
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
#include <sstream>
#include <string>
#include <vector>

class SettingsTest : public testing::Test {
protected:
    void SetUp() override
    {
        service = std::make_unique<ScriptedService>();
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

    // The profile the first run writes, naming `hardware`.
    static void writeProfile(
        const std::string& hardware, const std::string& dataPath = "/home/ann/midi/PAGES/")
    {
        IProfile profile("KELVORAN.INI");
        profile.addOrReplaceElementWithKey("Data Path", dataPath, "Path");
        profile.addOrReplaceElementWithKey("Send Thread Class", 3, "Send Thread Parameters");
        profile.addOrReplaceElementWithKey("Send Thread Level", 15, "Send Thread Parameters");
        profile.addOrReplaceElementWithKey("Receive Thread Class", 2, "Receive Thread Parameters");
        profile.addOrReplaceElementWithKey("Receive Thread Level", 15, "Receive Thread Parameters");
        profile.addOrReplaceElementWithKey("Hardware Instance", hardware, "Connections");
    }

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
                const std::vector<pid_t> before = threadsOfThisProcess();
                midi->startSendThreads();
                for (pid_t thread : threadsOfThisProcess())
                    if (std::find(before.begin(), before.end(), thread) == before.end())
                        senderThreads.push_back(thread);
            }
        }
        return *midi;
    }

    static std::vector<pid_t> threadsOfThisProcess()
    {
        std::vector<pid_t> out;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
            out.push_back(static_cast<pid_t>(std::stol(entry.path().filename().string())));
        return out;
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
    std::unique_ptr<ScriptedService> service;
    std::unique_ptr<IRealTimeMidi> midi;
    std::vector<pid_t> senderThreads;
    ISettings* settings = nullptr;
};
