/*
 * Tests how the resource library reads text sources of strings, menus, help tables and help
 * sub-tables, and pictures whose file name carries their id. Each entry is found by kind and id,
 * and the first definition of an id within a kind is the one kept. Each problem becomes a
 * "file:line: message" string in errors() while the rest of the source is still read. The tests
 * load the fixture folder, feed sources and bitmaps to a fresh library by hand, and check that the
 * library the program itself uses reads without errors.
 */
#include "resourcelibrary.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The first error that contains the text, or "" when none does.
std::string errorWith(const ResourceLibrary& library, const std::string& text)
{
    // Errors are scanned in the order they were reported, so the first matching message wins; an
    // empty text would match the first error.
    for (const std::string& error : library.errors()) {
        if (error.find(text) != std::string::npos) {
            return error;
        }
    }
    // Returning "" lets a test check that some error mentions the text with EXPECT_NE against "".
    return "";
}

TEST(ResourceLibrary, ReadsMenusHelpTablesAndStringsOfTheFixture)
{
    ResourceLibrary library = ResourceLibrary::fromFolder(":/fixture");

    // string() returns a pointer so that an undefined id (null) is told apart from a defined one.
    ASSERT_NE(library.string(20003), nullptr);
    EXPECT_EQ(*library.string(20003), "Change the Program Number");
    // Blanks inside the quotes are kept at both ends of the text.
    EXPECT_EQ(*library.string(20009), "  Play the A Key  ");
    ASSERT_NE(library.string(25100), nullptr);
    // 25100 is defined with empty text, so its pointer is non-null and points to "", unlike the
    // undefined 20004 just below.
    EXPECT_EQ(*library.string(25100), "");
    EXPECT_EQ(library.string(20004), nullptr);
    // Every source file of the folder feeds the same library, so ids from different files are
    // found alike.
    ASSERT_NE(library.string(20252), nullptr); // from the second file

    // A menu is a tree: a submenu item has its own items, while commands and separators do not.
    const ResourceMenu* menu = library.menu(15070);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->items.size(), 3u);
    const ResourceMenuItem& file = menu->items[0];
    EXPECT_EQ(file.kind, ResourceMenuItem::submenu);
    EXPECT_EQ(file.id, 15038u);
    EXPECT_EQ(file.text, "~File");
    ASSERT_EQ(file.items.size(), 3u);
    EXPECT_EQ(file.items[0].text, "~Open");
    EXPECT_EQ(file.items[1].kind, ResourceMenuItem::separator);
    // A separator can carry the disabled attribute like any other item.
    EXPECT_TRUE(file.items[1].disabled);
    EXPECT_EQ(file.items[2].id, 15045u);
    EXPECT_EQ(menu->items[1].kind, ResourceMenuItem::command);
    EXPECT_EQ(menu->items[1].text, "~Mixer");
    const ResourceMenuItem& help = menu->items[2];
    ASSERT_EQ(help.items.size(), 2u);
    // systemCommand and helpItem are separate flags: the first help item has only the first, the
    // second has both.
    EXPECT_TRUE(help.items[0].systemCommand);
    EXPECT_FALSE(help.items[0].helpItem);
    EXPECT_TRUE(help.items[1].systemCommand);
    EXPECT_TRUE(help.items[1].helpItem);
    EXPECT_FALSE(help.items[1].disabled);

    const auto* table = library.helpTable(15068);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->size(), 2u); // one window may have two rows; order kept
    EXPECT_EQ((*table)[0].subTableId, 15069u);
    EXPECT_EQ((*table)[1].windowId, 15000u);
    EXPECT_EQ((*table)[1].subTableId, 15006u);
    EXPECT_EQ((*table)[1].extendedHelpPanel, 161u);
    // An id that no help table defines gives null rather than an empty table.
    EXPECT_EQ(library.helpTable(15067), nullptr);

    const auto* sub = library.helpSubTable(15069);
    ASSERT_NE(sub, nullptr);
    ASSERT_EQ(sub->size(), 4u); // the range 15009..15011 gives three rows
    // A "first..last" row expands to one row per id, all with the same panel, so 15009..15011
    // fills the first three rows.
    EXPECT_EQ((*sub)[0].childId, 15009u);
    EXPECT_EQ((*sub)[2].childId, 15011u);
    EXPECT_EQ((*sub)[2].panel, 116u);
    // The row written after the range follows it in file order with its own panel.
    EXPECT_EQ((*sub)[3].childId, 15003u);
    EXPECT_EQ((*sub)[3].panel, 117u);
}

TEST(ResourceLibrary, LoadsPicturesByTheIdInTheirFileName)
{
    ResourceLibrary library = ResourceLibrary::fromFolder(":/fixture");

    QImage open = library.bitmap(15034);
    ASSERT_FALSE(open.isNull());
    EXPECT_EQ(open.size(), QSize(20, 17));
    // The pixel colour shows that the file's content is decoded, not just its size.
    EXPECT_EQ(open.pixelColor(0, 0), QColor(0, 0, 170));
    EXPECT_EQ(library.bitmap(15036).size(), QSize(24, 24));
    EXPECT_EQ(library.icon(15000).size(), QSize(32, 32));
    EXPECT_TRUE(library.bitmap(15000).isNull()); // bitmaps and icons have ids of their own
    // An id with no picture gives an empty path.
    EXPECT_TRUE(library.bitmapPath(15035).isEmpty());

    // The fixture's "picture.png" has no id: reported, not loaded.
    EXPECT_NE(errorWith(library, "picture.png"), "");
    // Exactly one error means every other fixture file read cleanly; on failure the first error is
    // printed.
    EXPECT_EQ(library.errors().size(), 1u) << library.errors().front();
}

TEST(ResourceLibrary, DuplicateIdsAcrossFilesAreErrorsAndTheFirstStays)
{
    // A default-constructed library is empty; the name given to addSource is the one cited in its
    // errors.
    ResourceLibrary library;
    // Lines are counted from 1: the string is at main.rc:1 and the menu at main.rc:2.
    library.addSource("main.rc", "string 20003 \"first\"\nmenu 15070\nend\n");
    library.addSource("other.rc",
        "\n\nstring 20003 \"second\"\nmenu 15070\n  item 1 \"x\"\nend\nhelpsubtable 15070\nend\n");
    library.addBitmap(15034, ":/a/15034.png");
    library.addBitmap(15034, ":/a/15034-again.png");

    EXPECT_EQ(*library.string(20003), "first");
    // The first menu stays in force, so the duplicate's item is never added.
    EXPECT_TRUE(library.menu(15070)->items.empty());
    EXPECT_NE(library.helpSubTable(15070), nullptr); // another kind: no clash
    EXPECT_EQ(library.bitmapPath(15034), ":/a/15034.png");
    // The message cites the place of the rejected duplicate first and then the place of the
    // definition that was kept.
    EXPECT_EQ(errorWith(library, "string 20003"), "other.rc:3: string 20003 is already defined at main.rc:1");
    EXPECT_EQ(errorWith(library, "menu 15070"), "other.rc:4: menu 15070 is already defined at main.rc:2");
    EXPECT_NE(errorWith(library, "bitmap 15034"), "");
    // Three errors: the string, the menu and the bitmap; the sub-table with the menu's id adds
    // none.
    EXPECT_EQ(library.errors().size(), 3u);
}

TEST(ResourceLibrary, ReportsEachMalformedLineAndReadsTheRest)
{
    struct Case {
        const char* line;
        const char* error;
    };
    const std::vector<Case> cases = {
        { "strings 1 \"x\"", "unknown entry \"strings\"" },
        { "string 1 x", "expected: string <id> \"<text>\"" },
        { "string 1", "expected: string <id> \"<text>\"" },
        { "string 65536 \"x\"", "expected: string <id> \"<text>\"" },
        { "string -1 \"x\"", "expected: string <id> \"<text>\"" },
        { "string 1 \"open", "text without its closing quote" },
        { "string 1 \"a\\qb\"", "unknown escape \\q" },
        { "string 1 \"a\"\"b\"", "a text must be followed by a blank" },
        { "menu", "expected: menu <id>" },
        { "menu 1\n item 2 \"x\" bold\nend", "unknown menu attribute \"bold\"" },
        { "menu 1\n item \"x\"\nend", "expected: item <id> \"<text>\" [attributes]" },
        { "menu 1\n string 2 \"x\"\nend", "expected item, submenu, separator or end in menu 1" },
        { "menu 1\n item 2 \"x\"", "not closed with end" },
        { "helptable 1\n 15000 15069\nend",
            "expected: <window id> <sub-table id> <extended help panel> or end" },
        { "helpsubtable 1\n 15020..15009 116\nend", "expected: <child id>[..<last id>] <panel> or end" },
        { "helpsubtable 1\n 15009.. 116\nend", "expected: <child id>[..<last id>] <panel> or end" },
    };
    // A fresh library per case keeps each case's errors and ids apart.
    for (const Case& c : cases) {
        ResourceLibrary library;
        library.addSource("window.rc", std::string("string 7 \"before\"\n") + c.line + "\n");
        // One error per case: a bad line inside a menu or table is reported once, with no further
        // errors from the lines after it.
        ASSERT_EQ(library.errors().size(), 1u) << c.line;
        EXPECT_NE(library.errors()[0].find(c.error), std::string::npos)
            << c.line << " gave " << library.errors()[0];
        // rfind with position 0 matches only at the start, so this checks that the message begins
        // with the file name.
        EXPECT_EQ(library.errors()[0].rfind("window.rc:", 0), 0u) << library.errors()[0];
        ASSERT_NE(library.string(7), nullptr) << c.line;
        EXPECT_EQ(*library.string(7), "before");
    }
}

TEST(ResourceLibrary, TextsKeepEscapesBlanksAndUtf8)
{
    ResourceLibrary library;
    // Lines may end in \r\n, a line whose first non-blank is # is a comment, and leading blanks or
    // tabs are allowed before an entry.
    library.addSource("t.rc",
        "  # indented comment\r\n"
        "string 1 \" This page already exists!! \\n Do you want to overwrite?\"\r\n"
        "string 2 \"tab\\there \\\"quoted\\\" back\\\\slash # not a comment\"\n"
        "\tstring 3 \"Gr\xC3\xBC\xC3\x9F\" # trailing comment words are not allowed\n");
    // The \n escape becomes a newline, and the blanks around it stay as written.
    EXPECT_EQ(*library.string(1), " This page already exists!! \n Do you want to overwrite?");
    EXPECT_EQ(*library.string(2), "tab\there \"quoted\" back\\slash # not a comment");
    EXPECT_EQ(library.string(3), nullptr);
    ASSERT_EQ(library.errors().size(), 1u);
    EXPECT_EQ(library.errors()[0], "t.rc:4: expected: string <id> \"<text>\"");
}

// Every window adds its own resource files; this is where two of them claiming
// the same id, or a file that does not read, shows up.
TEST(ResourceLibrary, TheProgramsResourcesReadWithoutErrors)
{
    // ADD_FAILURE records each error as its own failure and carries on, so every error of the
    // program's resources is listed in one run.
    const ResourceLibrary& program = ResourceLibrary::program();
    for (const std::string& error : program.errors()) {
        ADD_FAILURE() << error;
    }
}

} // namespace
