// The error window as the user sees it: its two boxes line by line, its
// layout and the Ok button that ends the modal run.
#include "ierror.hpp"

#include "itestdriver.hpp"
#include "winsys.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// The program builds the error window with the main frame's part id.
constexpr unsigned long kPartId = 15000;

// getline splits on '\n' and drops the separators, so a final newline adds no empty line and an
// empty text gives no lines at all.
std::vector<std::string> lines(const IString& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// Builds the window on the desktop with no owner and with the default frame, style and title.
// initializePart creates its children, and the caller deletes the window.
IError* openError(ULONG code)
{
    IError* error = new IError(code, kPartId, IWindow::desktopWindow(), nullptr, IError::defaultFramingSpec(),
        IError::defaultStyle(), IError::defaultTitle().c_str());
    error->initializePart();
    return error;
}

// For each error code, the lines expected in the title box and in the causes box.
struct BoxCase {
    ULONG code;
    std::vector<std::string> title;
    std::vector<std::string> causes;
};

// Lets googletest print a failing case as its code instead of as the struct's raw bytes.
void PrintTo(const BoxCase& c, std::ostream* out)
{
    *out << c.code;
}

class ErrorWindowTest : public testing::TestWithParam<BoxCase> { };

TEST_P(ErrorWindowTest, BoxesStartBlankThenShowTheCodesTexts)
{
    // Every expectation starts with a line holding a single blank, then the code's own text.
    const BoxCase& c = GetParam();
    IError* error = openError(c.code);
    EXPECT_EQ(
        lines(ITestDriver::textOf(ITestDriver::find(error, kPartId + errorwindow::kTitleBox))), c.title);
    EXPECT_EQ(
        lines(ITestDriver::textOf(ITestDriver::find(error, kPartId + errorwindow::kCauseBox))), c.causes);
    delete error;
}

// The causes text shared by more than one driver code; here 7018 uses it.
const std::vector<std::string> driverCauses = { " ", "Causes: MPU-401 driver may not configured",
    "        correctly. See troubleshooting", "        section in online help." };

// Codes without their own text get a generic title and the code printed in decimal: 0xFFFFFFFF
// shows as 4294967295. The name generator makes each case's name from its code, e.g. "Code7009".
INSTANTIATE_TEST_SUITE_P(Codes, ErrorWindowTest,
    testing::Values(BoxCase { 7003, { " ", "  RealTime MIDI Subsystem failure " },
                        { " ", "Causes:  RTMIDI internal problem", "         Shut down this application",
                            "         and reboot." } },
        BoxCase { 7018, { " ", "   Driver can only receive messages" }, driverCauses },
        BoxCase { 7009, { " ", "          RTMIDI error " }, { " ", "  Error with RTMIDI: Error Code:7009" } },
        BoxCase { 0xFFFFFFFFu, { " ", "          RTMIDI error " },
            { " ", "  Error with RTMIDI: Error Code:4294967295" } }),
    [](const testing::TestParamInfo<BoxCase>& info) { return "Code" + std::to_string(info.param.code); });

TEST(ErrorWindowLayoutTest, PictureBoxesAndOkButton)
{
    // The default frame is computed from the desktop size, so the size is fixed here and cleared
    // at the end.
    overrideDesktopSize(1024, 768);
    EXPECT_EQ(IError::defaultFramingSpec(), IRectangle(IPoint(137, 364), ISize(344, 377)));
    EXPECT_EQ(IError::defaultTitle(), "Error Information");
    IError* error = openError(7008);
    EXPECT_EQ(ITestDriver::textOf(error), "Error Information");

    auto* picture = ITestDriver::findAs<IBitmapControl>(error, 15001);
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(picture->hasBitmap());
    EXPECT_EQ(picture->rect(), IRectangle(IPoint(17, 44), ISize(300, 300)));
    EXPECT_EQ(ITestDriver::textOf(ITestDriver::find(error, 15002)), "Ok");
    EXPECT_EQ(ITestDriver::find(error, 15002)->rect(), IRectangle(IPoint(16, 10), ISize(300, 25)));

    auto* title = ITestDriver::findAs<IMultiLineEdit>(error, kPartId + errorwindow::kTitleBox);
    auto* causes = ITestDriver::findAs<IMultiLineEdit>(error, kPartId + errorwindow::kCauseBox);
    ASSERT_NE(title, nullptr);
    ASSERT_NE(causes, nullptr);
    EXPECT_EQ(title->rect(), IRectangle(IPoint(50, 236), ISize(233, 50)));
    EXPECT_EQ(causes->rect(), IRectangle(IPoint(50, 114), ISize(233, 122)));
    // Both boxes share read-only, word wrap, no border, no vertical scroll and 10-point Arial.
    for (IMultiLineEdit* box : { title, causes }) {
        EXPECT_TRUE(box->isReadOnly());
        EXPECT_TRUE(box->isWordWrap());
        EXPECT_FALSE(box->style().has(IMultiLineEdit::border));
        EXPECT_FALSE(box->style().has(IMultiLineEdit::verticalScroll));
        EXPECT_EQ(box->font().name(), "Arial");
        EXPECT_EQ(box->font().pointSize(), 10u);
    }
    EXPECT_EQ(title->foregroundColor(), IColor(255, 255, 0));
    EXPECT_EQ(title->backgroundColor(), IColor(255, 0, 0));
    // Only the title box has its own background colour; the causes box has none set.
    EXPECT_FALSE(causes->hasBackgroundColor());
    delete error;
    clearDesktopSizeOverride();
}

TEST(ErrorWindowLayoutTest, OkEndsTheModalRun)
{
    ITestDriver driver;
    IError* error = openError(7008);
    // The handler runs once the modal loop has started and clicks Ok, which ends the run with 0.
    driver.onModal([&](IFrameWindow& modal) { driver.click(ITestDriver::find(&modal, 15002)); });
    EXPECT_EQ(error->showModally(), 0u);
    EXPECT_EQ(driver.modalRuns(), 1u);
    delete error;
}

} // namespace
