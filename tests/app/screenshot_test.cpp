// Pictures of the main window and of the error window on a 1024 x 768
// desktop, saved under the build tree for people to look at, and checked for
// what a person would see first: the whole window, every control of the
// panel whole, and the coloured fields painted in their colours.
#include "framefixture.hpp"

#include "ierror.hpp"

#include <gmock/gmock.h>

#include <QImage>

#include <filesystem>

namespace {

class ScreenshotTest : public FrameTest {
protected:
    static std::string picture(const char* name)
    {
        std::filesystem::create_directories(KELVORAN_SCREENSHOT_DIR);
        return std::string(KELVORAN_SCREENSHOT_DIR) + "/" + name;
    }

    // Grabs the window to the file and reads the picture back.
    static QImage grabbed(const IWindow* window, const char* name)
    {
        const std::string path = picture(name);
        EXPECT_TRUE(ITestDriver::grab(window, path)) << path;
        return QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB32);
    }

    // The share of the pixels of the window's box in the picture that are
    // within `tolerance` of the colour in each of red, green and blue.
    static double shareOf(const QImage& shot, const IWindow* window, QRgb colour, int tolerance = 40)
    {
        const ITestDriver::Box box = ITestDriver::boxOf(window);
        long matching = 0;
        long all = 0;
        for (long y = box.y; y < box.y + box.height; ++y) {
            for (long x = box.x; x < box.x + box.width; ++x) {
                if (!shot.valid(static_cast<int>(x), static_cast<int>(y)))
                    continue;
                const QRgb pixel = shot.pixel(static_cast<int>(x), static_cast<int>(y));
                ++all;
                matching += std::abs(qRed(pixel) - qRed(colour)) <= tolerance
                    && std::abs(qGreen(pixel) - qGreen(colour)) <= tolerance
                    && std::abs(qBlue(pixel) - qBlue(colour)) <= tolerance;
            }
        }
        return all ? static_cast<double>(matching) / static_cast<double>(all) : 0.0;
    }
};

TEST_F(ScreenshotTest, MainWindow)
{
    overrideDesktopSize(1024, 768);
    writeProfile(LoopbackProbe::loopbackName());
    ASSERT_NE(build(), nullptr);
    frame->show();
    ITestDriver::processEvents(100);
    const QImage shot = grabbed(frame, "main-window.png");
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(shot.width(), ITestDriver::boxOf(frame).width);
    EXPECT_EQ(shot.height(), ITestDriver::boxOf(frame).height);

    // The panel and its controls are on the picture whole.
    IWindow* panel = child<IWindow>(15065);
    ASSERT_NE(panel, nullptr);
    const ITestDriver::Box box = ITestDriver::boxOf(panel);
    EXPECT_GE(box.x, 0);
    EXPECT_GE(box.y, 0);
    EXPECT_LE(box.x + box.width, shot.width());
    EXPECT_LE(box.y + box.height, shot.height());
    EXPECT_THAT(ITestDriver::layoutFaults(frame), testing::IsEmpty());

    // The program name: dark green on black.
    IWindow* programName = child<IWindow>(15005);
    EXPECT_GT(shareOf(shot, programName, qRgb(0, 0, 0)), 0.6);
    EXPECT_GT(shareOf(shot, programName, qRgb(0, 128, 0)), 0.02);
}

TEST_F(ScreenshotTest, ErrorWindows)
{
    overrideDesktopSize(1024, 768);
    for (ULONG code : { 7008u, 7003u }) {
        SCOPED_TRACE(code);
        auto* error = new IError(code, ID_MAIN_FRAME, IWindow::desktopWindow(), nullptr,
            IError::defaultFramingSpec(), IError::defaultStyle(), IError::defaultTitle().c_str());
        error->initializePart();
        error->show();
        ITestDriver::processEvents(100);
        const QImage shot = grabbed(error, ("error-window-" + std::to_string(code) + ".png").c_str());
        ASSERT_FALSE(shot.isNull());
        EXPECT_EQ(shot.width(), ITestDriver::boxOf(error).width);
        EXPECT_EQ(shot.height(), ITestDriver::boxOf(error).height);
        EXPECT_THAT(ITestDriver::layoutFaults(error), testing::IsEmpty());

        // The title: yellow on red.
        IWindow* title = ITestDriver::find(error, 15003);
        ASSERT_NE(title, nullptr);
        EXPECT_GT(shareOf(shot, title, qRgb(255, 0, 0)), 0.6);
        EXPECT_GT(shareOf(shot, title, qRgb(255, 255, 0)), 0.02);
        delete error;
    }
}

} // namespace
