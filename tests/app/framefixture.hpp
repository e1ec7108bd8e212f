// Fixture of the main window tests: a MIDI service of the test's own, the
// standard desktop, a profile naming the built-in loopback as the hardware,
// and the class library's test driver standing in for the user.
#pragma once

#include "imidivelkora.hpp"
#include "loopbackprobe.hpp"
#include "mainframe.hpp"
#include "testprofile.hpp"

#include "iprofile.hpp"
#include "itestdriver.hpp"
#include "portservice.hpp"
#include "realmidi.hpp"
#include "winsys.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

class FrameTest : public testing::Test {
protected:
    void SetUp() override
    {
        restartMidiService();
        clearDesktopSizeOverride();
        resetSystemVersion();
        driver = std::make_unique<ITestDriver>();
    }

    void TearDown() override
    {
        delete frame;
        frame = nullptr;
        driver.reset();
        midiService.reset();
        clearDesktopSizeOverride();
        resetSystemVersion();
    }

    // Closes the windows the main window owns (a viewer stops its receive
    // thread as it closes), as the user would before leaving.
    void closeOwnedFrames()
    {
        if (!frame)
            return;
        for (IFrameWindow* open : ITestDriver::frames())
            if (open->owner() == frame && open->isValid())
                open->close();
        ITestDriver::processEvents();
    }

    // A profile as a settings notebook leaves it.
    static void writeProfile(const std::string& hardware, long sendClass = 3, long sendLevel = 15,
        const std::string& dataPath = "/tmp/PAGES/")
    {
        writeTestProfile(
            { .dataPath = dataPath, .hardware = hardware, .sendClass = sendClass, .sendLevel = sendLevel });
    }

    // A new service in place of the test's one: the old one's instances are
    // gone, its ports closed, and the machine's ports are scanned anew.
    void restartMidiService()
    {
        midiService.reset();
        midiService = std::make_unique<midiservice::PortService>(midiservice::makeRtMidiBackend());
    }

    IMidiVelkora* build()
    {
        frame = buildMainFrame();
        return frame;
    }

public:
    IMidiVelkora* frameWindow() const { return frame; }

protected:
    template <class T> T* child(unsigned long id) const
    {
        T* window = ITestDriver::findAs<T>(frame, id);
        EXPECT_NE(window, nullptr) << "window " << id;
        return window;
    }

    std::unique_ptr<midiservice::PortService> midiService;
    std::unique_ptr<ITestDriver> driver;
    IMidiVelkora* frame = nullptr;
};
