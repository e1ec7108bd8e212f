// Pictures of a viewer with a few dozen lines and of a mixer, on desktops of
// 1024 x 768 and 800 x 600, saved under the build tree for people to look at,
// and checked for what a person sees: every part whole, nothing overlapping,
// and the texts of the window.
#include "shownwhole.hpp"
#include "toolsfixture.hpp"

#include "icslider.hpp"

namespace {

// The name labels the case in test output and in picture file names; width and height are the
// desktop size the test overrides.
struct DesktopCase {
    const char* name;
    long width, height;
};

// Lets GoogleTest print a case by its name instead of its raw bytes.
void PrintTo(const DesktopCase& c, std::ostream* out)
{
    *out << c.name;
}

class ToolsScreenshotTest : public ToolsTest, public testing::WithParamInterface<DesktopCase> {
protected:
    // The directory is created on every call. A name gives, for example,
    // KELVORAN_SCREENSHOT_DIR/viewer-1024x768.png.
    static std::string picture(const std::string& name)
    {
        std::filesystem::create_directories(KELVORAN_SCREENSHOT_DIR);
        return std::string(KELVORAN_SCREENSHOT_DIR) + "/" + name + "-" + GetParam().name + ".png";
    }
};

TEST_P(ToolsScreenshotTest, ViewerAndMixer)
{
    overrideDesktopSize(GetParam().width, GetParam().height);
    ASSERT_NO_FATAL_FAILURE(buildOnLoopback());
    frame->show();

    IMidiViewer* viewer = openViewer();
    ASSERT_NE(viewer, nullptr);
    // Messages go straight to the program's application instance, so the viewer lists them without
    // any hardware.
    Injector injector(frame->realTimeMidi()->applicationInstance());
    std::vector<Injector::Message> played;
    // Twelve notes, each switched on and off, make 24 messages; the 16 added below bring the total
    // to 40.
    for (std::uint8_t note : { 60, 64, 67, 72, 71, 69, 67, 65, 64, 62, 60, 48 }) {
        played.push_back({ 0x90, note, 90 });
        played.push_back({ 0x80, note, 0 });
    }
    played.insert(played.end(),
        { { 0xC0, 19, 0 }, { 0xB0, 7, 100 }, { 0xB0, 10, 20 }, { 0xB0, 64, 127 }, { 0xB0, 64, 0 },
            { 0xB1, 91, 40 }, { 0xB1, 93, 30 }, { 0xD0, 64, 0 }, { 0xFE, 0, 0 }, { 0xB0, 123, 0 },
            { 0xB9, 0, 1 }, { 0xC9, 25, 0 }, { 0x99, 36, 100 }, { 0x99, 42, 80 }, { 0x89, 36, 0 },
            { 0xB0, 121, 0 } });
    // Sent in batches of ten, four service calls for 40 messages; std::min keeps the last batch's
    // end inside the vector.
    for (std::size_t i = 0; i < played.size(); i += 10)
        injector.send(std::vector<Injector::Message>(
            played.begin() + long(i), played.begin() + long(std::min(played.size(), i + 10))));
    // All 40 lines must be listed before the picture is taken.
    EXPECT_EQ(waitForLines(viewer, played.size()).size(), played.size());
    ITestDriver::processEvents(100);
    EXPECT_TRUE(ITestDriver::grab(viewer, picture("viewer")));
    expectShownWhole(viewer, { "MIDI Viewer" });

    IMixer* mixer = openMixer();
    ASSERT_NE(mixer, nullptr);
    const std::pair<unsigned long, short> turned[] = { { 15101, 100 }, { 15102, 80 }, { 15125, 20 },
        { 15126, 110 }, { 15110, 127 }, { 15118, 0 }, { 15116, 30 } };
    for (auto [id, value] : turned)
        driver->turnKnob(ITestDriver::findAs<ICircularSlider>(mixer, id), value);
    ITestDriver::processEvents(100);
    EXPECT_TRUE(ITestDriver::grab(mixer, picture("mixer")));
    expectShownWhole(mixer, { "Mixer", "Channel 1", "Channel 16" });
}

INSTANTIATE_TEST_SUITE_P(Desktops, ToolsScreenshotTest,
    testing::Values(DesktopCase { "1024x768", 1024, 768 }, DesktopCase { "800x600", 800, 600 }),
    [](const testing::TestParamInfo<DesktopCase>& info) {
        // Test names come from the width; only the 1024 and 800 cases exist.
        return std::string(info.param.width == 1024 ? "Desktop1024" : "Desktop800");
    });

} // namespace
