// The test driver's account of what a person sees wrong in a shown window:
// parts cut off by what holds them and parts lying over one another, but not
// a group box around its controls or a canvas under a window where it holds
// nothing. The screenshot tests of the windows rely on it.
#include "classlibfixture.hpp"

#include <memory>
#include <string>
#include <vector>

namespace {

struct Placed {
    enum Kind { text, group, canvas } kind;
    unsigned long id;
    IRectangle rect; // in the parent's coordinates, origin at its lower left
    unsigned long parentId = 0; // 0: the client; else a canvas placed before
};

struct FaultCase {
    const char* name;
    std::vector<Placed> windows;
    std::vector<std::string> faults; // the start of each fault's text, in order
};

void PrintTo(const FaultCase& c, std::ostream* out)
{
    *out << c.name;
}

const FaultCase faultCases[] = {
    { "PartsSideBySide", { { Placed::text, 2, IRectangle(10, 10, 100, 50) }, { Placed::text, 3, IRectangle(110, 10, 200, 50) } },
        {} },
    { "PartReachingOutOfItsCanvas",
        { { Placed::canvas, 2, IRectangle(0, 0, 100, 100) }, { Placed::text, 3, IRectangle(50, 10, 300, 50), 2 } },
        { "window 3 \"Text 3\" at (50, 50, 250 x 40) is cut off by window 2" } },
    { "PartsOverOneAnother",
        { { Placed::text, 2, IRectangle(10, 10, 100, 50) }, { Placed::text, 3, IRectangle(50, 20, 150, 60) } },
        { "window 3 \"Text 3\" at (50, 336, 100 x 40) overlaps window 2" } },
    { "GroupBoxAroundItsControl",
        { { Placed::group, 2, IRectangle(5, 5, 200, 100) }, { Placed::text, 3, IRectangle(10, 10, 100, 50) } }, {} },
    { "GroupBoxOverHalfAControl",
        { { Placed::group, 2, IRectangle(5, 5, 60, 60) }, { Placed::text, 3, IRectangle(10, 10, 100, 50) } },
        { "window 3 \"Text 3\" at (10, 346, 90 x 40) overlaps window 2" } },
    { "CanvasUnderAWindowWhereItHoldsNothing",
        { { Placed::canvas, 2, IRectangle(0, 0, 200, 200) }, { Placed::text, 3, IRectangle(0, 0, 50, 50), 2 },
            { Placed::text, 4, IRectangle(100, 100, 150, 150) } },
        {} },
    { "CanvasHoldingAPartUnderAWindow",
        { { Placed::canvas, 2, IRectangle(0, 0, 200, 200) }, { Placed::text, 3, IRectangle(90, 90, 160, 160), 2 },
            { Placed::text, 4, IRectangle(100, 100, 150, 150) } },
        { "window 4 \"Text 4\" at (100, 246, 50 x 50) overlaps window 2" } },
};

class LayoutFaultsTest : public ClassLibTest, public testing::WithParamInterface<FaultCase> { };

TEST_P(LayoutFaultsTest, NamesWhatAPersonSeesWrong)
{
    const FaultCase& c = GetParam();
    auto* client = new ICanvas(FID_CLIENT, frame, frame);
    std::vector<std::unique_ptr<IWindow>> windows;
    for (const Placed& p : c.windows) {
        IWindow* parent = p.parentId ? ITestDriver::find(client, p.parentId) : client;
        ASSERT_NE(parent, nullptr);
        switch (p.kind) {
        case Placed::text: {
            auto* text = new IStaticText(p.id, parent, parent, p.rect);
            text->setText(IString(("Text " + std::to_string(p.id)).c_str()));
            windows.emplace_back(text);
            break;
        }
        case Placed::group:
            windows.emplace_back(new IGroupBox(p.id, parent, parent, p.rect));
            break;
        case Placed::canvas:
            windows.emplace_back(new ICanvas(p.id, parent, parent, p.rect));
            break;
        }
    }
    showWith(client);

    const std::vector<std::string> faults = ITestDriver::layoutFaults(frame);
    ASSERT_EQ(faults.size(), c.faults.size()) << testing::PrintToString(faults);
    for (std::size_t n = 0; n < faults.size(); ++n)
        EXPECT_EQ(faults[n].substr(0, c.faults[n].size()), c.faults[n]);

    frame->setClient(nullptr);
    while (!windows.empty())
        windows.pop_back(); // children before the canvases that hold them
    delete client;
}

INSTANTIATE_TEST_SUITE_P(Layouts, LayoutFaultsTest, testing::ValuesIn(faultCases),
    [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

} // namespace
