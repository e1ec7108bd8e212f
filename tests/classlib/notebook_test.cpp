// The notebook: only the top page shows, whatever its pages were told; a
// click on a tab turns to that page; a page places its children from its
// lower-left corner in the area the notebook gives it.
#include "classlibfixture.hpp"

namespace {

class NotebookTest : public ClassLibTest {
protected:
    void SetUp() override
    {
        ClassLibTest::SetUp();
        client = new ICanvas(FID_CLIENT, frame, frame);
        notebook = new INotebook(10, client, client, IRectangle(IPoint(4, 29), ISize(380, 375)));
        // Pages are made outside the notebook and handed to it, as a frame's
        // parts are.
        for (unsigned long i = 0; i < 3; ++i) {
            pages[i] = new ICanvas(20 + i, frame, frame);
            texts[i]
                = new IStaticText(30 + i, pages[i], pages[i], IRectangle(IPoint(7, 209), ISize(122, 21)));
            texts[i]->setText("Page " + std::to_string(i));
        }
        for (unsigned long i = 0; i < 3; ++i)
            notebook->addLastPage(INotebook::PageSettings(("Tab " + std::to_string(i)).c_str()), pages[i]);
        for (ICanvas* page : pages)
            page->show();
        showWith(client);
    }
    void TearDown() override
    {
        // Each window object the test made is deleted; deleting a canvas
        // takes only the widgets of what it holds.
        for (ICanvas* page : pages)
            delete page;
        for (IStaticText* text : texts)
            delete text;
        delete notebook;
        delete client;
        ClassLibTest::TearDown();
    }

    std::vector<bool> showing() const
    {
        std::vector<bool> out;
        for (ICanvas* page : pages)
            out.push_back(page->isShowing());
        return out;
    }

    ICanvas* client = nullptr;
    INotebook* notebook = nullptr;
    ICanvas* pages[3] = {};
    IStaticText* texts[3] = {};
};

TEST_F(NotebookTest, OnlyTheTopPageShowsAndATabClickTurnsThePage)
{
    EXPECT_EQ(notebook->totalPages(), 3u);
    EXPECT_EQ(notebook->tabText(2), "Tab 2");
    EXPECT_EQ(notebook->topPage(), 0u);
    EXPECT_EQ(showing(), (std::vector<bool> { true, false, false }));

    driver.selectTab(notebook, 2);
    EXPECT_EQ(notebook->topPage(), 2u);
    EXPECT_EQ(showing(), (std::vector<bool> { false, false, true }));
    pages[0]->show(); // a page not on top stays hidden
    EXPECT_EQ(showing(), (std::vector<bool> { false, false, true }));

    notebook->turnToPage(1);
    EXPECT_EQ(showing(), (std::vector<bool> { false, true, false }));
}

TEST_F(NotebookTest, PagesFillThePageAreaAndPlaceChildrenFromTheirLowerLeft)
{
    for (unsigned long i = 0; i < 3; ++i) {
        notebook->turnToPage(i);
        ITestDriver::processEvents();
        const ISize area = pages[i]->size();
        EXPECT_GT(area.width(), 300) << i;
        EXPECT_GT(area.height(), 300) << i;
        EXPECT_EQ(texts[i]->rect(), IRectangle(IPoint(7, 209), ISize(122, 21))) << i;
        const ITestDriver::Box box = ITestDriver::boxOf(texts[i]);
        const ITestDriver::Box page = ITestDriver::boxOf(pages[i]);
        EXPECT_EQ(box.y - page.y, area.height() - 230) << i;
    }
}

} // namespace
