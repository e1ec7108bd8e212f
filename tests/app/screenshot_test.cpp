// Pictures of the main window and of the error window on a 1024 x 768
// desktop, saved under the build tree for people to look at.
#include "framefixture.hpp"

#include "ierror.hpp"

#include <filesystem>

namespace {

class ScreenshotTest : public FrameTest {
protected:
    static std::string picture(const char* name)
    {
        std::filesystem::create_directories(KELVORAN_SCREENSHOT_DIR);
        return std::string(KELVORAN_SCREENSHOT_DIR) + "/" + name;
    }
};

TEST_F(ScreenshotTest, MainWindow)
{
    overrideDesktopSize(1024, 768);
    writeProfile(LoopbackProbe::loopbackName());
    ASSERT_NE(build(), nullptr);
    frame->show();
    ITestDriver::processEvents(100);
    EXPECT_TRUE(ITestDriver::grab(frame, picture("main-window.png")));
}

TEST_F(ScreenshotTest, ErrorWindows)
{
    overrideDesktopSize(1024, 768);
    for (ULONG code : { 7008u, 7003u }) {
        auto* error = new IError(code, ID_MAIN_FRAME, IWindow::desktopWindow(), nullptr,
            IError::defaultFramingSpec(), IError::defaultStyle(), IError::defaultTitle().c_str());
        error->initializePart();
        error->show();
        ITestDriver::processEvents(100);
        EXPECT_TRUE(
            ITestDriver::grab(error, picture(("error-window-" + std::to_string(code) + ".png").c_str())));
        delete error;
    }
}

} // namespace
