/*
 * Checks the program's resource library: it loads without errors, the main menu carries the
 * expected command ids, texts and entry counts, bitmaps and the icon load with their sizes, and a
 * note button's help strings sit at fixed offsets from its id. Every test reads the same library
 * through library().
 */
#include "resourcelibrary.hpp"

#include <gtest/gtest.h>

#include <QImage>

namespace {

// Every test here reads ResourceLibrary::program() through this helper.
const ResourceLibrary& library()
{
    return ResourceLibrary::program();
}

TEST(MainWindowResourcesTest, ReadWithoutErrors)
{
    // Each load error becomes its own non-fatal failure, so all of them are reported.
    for (const std::string& error : library().errors())
        ADD_FAILURE() << error;
}

// The menu bar's commands are dispatched by id; a wrong id makes an item dead.
TEST(MainWindowResourcesTest, MenuCarriesTheCommandIds)
{
    const ResourceMenu* menu = library().menu(15070);
    ASSERT_NE(menu, nullptr);
    // ASSERT rather than EXPECT, so the loop below indexes only existing items.
    ASSERT_EQ(menu->items.size(), 6u);
    struct Top {
        unsigned long id;
        const char* text;
        std::size_t entries;
    };
    // entries is the number of sub-items of each top item; Help has 5, which the indexing below
    // relies on.
    const Top tops[] = { { 15038, "~File", 4 }, { 15039, "~New", 2 }, { 15051, "~Mixer", 0 },
        { 15052, "~Viewer", 0 }, { 15050, "~Settings", 0 }, { 15040, "~Help", 5 } };
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(menu->items[i].id, tops[i].id);
        EXPECT_EQ(menu->items[i].text, tops[i].text);
        EXPECT_EQ(menu->items[i].items.size(), tops[i].entries);
    }
    const ResourceMenuItem& help = menu->items[5];
    EXPECT_TRUE(help.items[0].systemCommand); // Help Index: answered by the help manager
    EXPECT_EQ(help.items[0].id, 32787u);
    EXPECT_TRUE(help.items[1].systemCommand); // General Help
    EXPECT_EQ(help.items[1].id, 32788u);
    EXPECT_FALSE(help.items[2].systemCommand); // Using Help: a program command
    EXPECT_EQ(help.items[3].kind, ResourceMenuItem::separator);
    EXPECT_EQ(menu->items[0].items[3].text, "E~xit");
}

TEST(MainWindowResourcesTest, PicturesHaveTheirSizes)
{
    struct Picture {
        unsigned long id;
        int width;
        int height;
    };
    for (const Picture& p : { Picture { 15069, 20, 17 }, Picture { 15034, 20, 17 }, Picture { 15035, 20, 17 },
             Picture { 15036, 24, 24 }, Picture { 550, 300, 300 } }) {
        QImage image = library().bitmap(p.id);
        EXPECT_EQ(image.size(), QSize(p.width, p.height)) << "bitmap " << p.id;
    }
    EXPECT_FALSE(library().icon(15000).isNull());
}

TEST(MainWindowResourcesTest, FlyOverAndLongTextsOfANoteButton)
{
    // Strings sit at fixed offsets from a control id: for 15011 the fly-over text is at 20011 and
    // the long text at 25011; ASSERT guards the dereference.
    ASSERT_NE(library().string(15011 + 5000), nullptr);
    EXPECT_EQ(*library().string(15011 + 5000), "Play the C# Key");
    EXPECT_EQ(*library().string(15011 + 10000), "Press this to send a note on - C#");
    // A missing string comes back as nullptr rather than as an empty string.
    EXPECT_EQ(library().string(15028 + 5000), nullptr); // the value spin has no texts
}

} // namespace
