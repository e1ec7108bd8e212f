// The test driver's account of what a person sees wrong in a shown window:
// parts cut off by what holds them, parts lying over one another and texts
// wider than their windows, but not a group box around its controls, texts
// on a picture, a canvas under a window where it holds nothing, a view
// window larger than the view port that scrolls it (and what it holds past
// the view port), or a notebook page inside its notebook, a notebook on that
// page included. The screenshot and layout tests of the windows rely
// on it.
#include "classlibfixture.hpp"

#include <memory>
#include <string>
#include <vector>

namespace {

struct Placed {
    enum Kind { text, button, group, canvas, viewPort, notebook, picture } kind;
    unsigned long id;
    IRectangle rect; // in the parent's coordinates, origin at its lower left
    unsigned long parentId = 0; // 0: the client; else a canvas placed before
    const char* shows = nullptr; // a text's or button's text, "Text <id>" when null
    unsigned long pageOf = 0; // a canvas added as a page of this notebook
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
    { "PartsSideBySide",
        { { Placed::text, 2, IRectangle(10, 10, 100, 50) },
            { Placed::text, 3, IRectangle(110, 10, 200, 50) } },
        {} },
    { "PartReachingOutOfItsCanvas",
        { { Placed::canvas, 2, IRectangle(0, 0, 100, 100) },
            { Placed::text, 3, IRectangle(50, 10, 300, 50), 2 } },
        { "window 3 \"Text 3\" at (50, 50, 250 x 40) is cut off by window 2" } },
    { "PartsOverOneAnother",
        { { Placed::text, 2, IRectangle(10, 10, 100, 50) },
            { Placed::text, 3, IRectangle(50, 20, 150, 60) } },
        { "window 3 \"Text 3\" at (50, 336, 100 x 40) overlaps window 2" } },
    { "GroupBoxAroundItsControl",
        { { Placed::group, 2, IRectangle(5, 5, 200, 100) },
            { Placed::text, 3, IRectangle(10, 10, 100, 50) } },
        {} },
    { "GroupBoxOverHalfAControl",
        { { Placed::group, 2, IRectangle(5, 5, 60, 60) }, { Placed::text, 3, IRectangle(10, 10, 100, 50) } },
        { "window 3 \"Text 3\" at (10, 346, 90 x 40) overlaps window 2" } },
    { "CanvasUnderAWindowWhereItHoldsNothing",
        { { Placed::canvas, 2, IRectangle(0, 0, 200, 200) }, { Placed::text, 3, IRectangle(0, 0, 50, 50), 2 },
            { Placed::text, 4, IRectangle(100, 100, 150, 150) } },
        {} },
    { "CanvasHoldingAPartUnderAWindow",
        { { Placed::canvas, 2, IRectangle(0, 0, 200, 200) },
            { Placed::text, 3, IRectangle(90, 90, 160, 160), 2 },
            { Placed::text, 4, IRectangle(100, 100, 150, 150) } },
        { "window 4 \"Text 4\" at (100, 246, 50 x 50) overlaps window 2" } },
    { "TextOnAPicture",
        { { Placed::picture, 2, IRectangle(0, 0, 200, 200) },
            { Placed::text, 3, IRectangle(50, 50, 150, 100) } },
        {} },
    { "PictureOverAText",
        { { Placed::text, 2, IRectangle(50, 50, 150, 100) },
            { Placed::picture, 3, IRectangle(0, 0, 200, 200) } },
        { "window 3 at (0, 196, 200 x 200) overlaps window 2" } },
    { "ViewWindowLargerThanItsViewPort",
        { { Placed::viewPort, 2, IRectangle(0, 0, 100, 100) },
            { Placed::canvas, 3, IRectangle(0, 0, 400, 300), 2 },
            { Placed::text, 4, IRectangle(250, 200, 350, 250), 3 } },
        {} },
    { "PageInsideItsNotebook",
        { { Placed::notebook, 2, IRectangle(10, 10, 300, 200) },
            { Placed::canvas, 3, IRectangle(), 0, nullptr, 2 },
            { Placed::text, 4, IRectangle(5, 5, 100, 30), 3 } },
        {} },
    { "PageOfANotebookOnAPageOfAnother",
        { { Placed::notebook, 2, IRectangle(10, 10, 300, 200) },
            { Placed::canvas, 3, IRectangle(), 0, nullptr, 2 },
            { Placed::notebook, 4, IRectangle(5, 5, 200, 120), 3 },
            { Placed::canvas, 5, IRectangle(), 3, nullptr, 4 },
            { Placed::text, 6, IRectangle(5, 5, 100, 30), 5 } },
        {} },
    { "TextWiderThanItsWindow",
        { { Placed::text, 2, IRectangle(10, 10, 60, 50), 0, "A text far too long for its window" } },
        { "window 2 \"A text far too long for its window\" needs " } },
    { "TextWiderThanItsButton",
        { { Placed::button, 2, IRectangle(10, 10, 60, 50), 0, "A text far too long for its button" } },
        { "window 2 \"A text far too long for its button\" needs " } },
    { "TextThatFitsItsWindow",
        { { Placed::text, 2, IRectangle(10, 10, 400, 50), 0, "A text far too long for its window" } }, {} },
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
            text->setText(p.shows ? IString(p.shows) : IString(("Text " + std::to_string(p.id)).c_str()));
            windows.emplace_back(text);
            break;
        }
        case Placed::button: {
            auto* button = new IPushButton(p.id, parent, parent, p.rect);
            button->setText(p.shows ? IString(p.shows) : IString(("Text " + std::to_string(p.id)).c_str()));
            windows.emplace_back(button);
            break;
        }
        case Placed::group:
            windows.emplace_back(new IGroupBox(p.id, parent, parent, p.rect));
            break;
        case Placed::canvas:
            windows.emplace_back(new ICanvas(p.id, parent, parent, p.rect));
            if (dynamic_cast<IViewPort*>(parent)) // the view window keeps its size
                windows.back()->setMinimumSize(ISize(p.rect.width(), p.rect.height()));
            if (p.pageOf) {
                auto* notebook = ITestDriver::findAs<INotebook>(client, p.pageOf);
                ASSERT_NE(notebook, nullptr);
                notebook->addLastPage(INotebook::PageSettings("Page"), windows.back().get());
            }
            break;
        case Placed::viewPort:
            windows.emplace_back(new IViewPort(p.id, parent, parent, p.rect));
            break;
        case Placed::notebook:
            windows.emplace_back(new INotebook(p.id, parent, parent, p.rect));
            break;
        case Placed::picture:
            windows.emplace_back(new IBitmapControl(p.id, parent, parent, p.rect));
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
