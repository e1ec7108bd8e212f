// The control editor's resources: its fly-over and long texts, and the help
// sub-table that help table 15068 names for it.
#include "resourcelibrary.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// Every lookup in these tests goes to the single library that ResourceLibrary::program() returns,
// so the tests check the program's own resources.
const ResourceLibrary& library()
{
    return ResourceLibrary::program();
}

std::string stringOf(unsigned long id)
{
    const std::string* text = library().string(id);
    return text ? *text : "<none>";
}

TEST(EditorResourcesTest, FlyOverAndLongTextsOfTheFields)
{
    struct Texts {
        unsigned long id;
        const char* flyOver;
        const char* longText;
    };
    // For each row, the fly-over text is looked up at id + 5000 and the long text at id + 10000.
    // For example, 15178 reads strings 20178 and 25178.
    for (const Texts& t :
        { Texts { 15178, "Title of Midi Control", "Enter the title of the control this is handling" },
            Texts { 15179, "Select this for on/off selection",
                "Select this if the control needs an on/off value" },
            Texts { 15180, "Select this for slider values", "Select this if you need to pass slider values" },
            Texts { 15181, "Enter the start range or the ON value",
                "Enter the start range for the slider OR the ON value" },
            Texts { 15182, "Enter the end range OR the OFF value",
                "Enter the end range for the slider OR the OFF value" },
            Texts { 15183, "Select if value is 14-bit",
                "Select this if the value to be passed is a 14-bit value" },
            Texts { 15187, "Enter the 1st SysEx Byte", "Enter the 1st SysEx Byte - Always F0" },
            Texts { 15198, "Save your work", "Press save button to save your work" },
            Texts { 15199, "Cancel your work", "Press cancel to discard your work" } }) {
        EXPECT_EQ(stringOf(t.id + 5000), t.flyOver) << t.id;
        EXPECT_EQ(stringOf(t.id + 10000), t.longText) << t.id;
    }
    const char* ordinals[] = { "2nd", "3rd", "4th", "5th", "6th", "7th", "8th", "9th", "10th" };
    // Byte fields 2 to 10 use ids 15188 to 15196 (15186 + n). ordinals[n - 2] maps n = 2 to "2nd"
    // and n = 10 to "10th".
    for (unsigned long n = 2; n <= 10; ++n) {
        const std::string ordinal = ordinals[n - 2];
        EXPECT_EQ(stringOf(15186 + n + 5000), "Enter the " + ordinal + " SysEx Byte") << n;
        EXPECT_EQ(
            stringOf(15186 + n + 10000), "Enter the " + ordinal + " SysEx Byte in format HH (HH = Hex value)")
            << n;
    }
    // These ids must have no fly-over string at all. The raw pointer is compared with nullptr, so
    // even an empty string would fail.
    for (unsigned long quiet : { 15176ul, 15177ul, 15184ul, 15185ul, 15186ul, 15197ul, 15200ul })
        EXPECT_EQ(library().string(quiet + 5000), nullptr) << quiet;
}

TEST(EditorResourcesTest, HelpTableNamesTheEditorsSubTable)
{
    const auto* table = library().helpTable(15068);
    ASSERT_NE(table, nullptr);
    int rows = 0;
    // Every row is counted instead of stopping at the first match, so a duplicate entry for window
    // 15175 fails the rows == 1 check.
    for (const ResourceHelpTableEntry& row : *table)
        if (row.windowId == 15175) {
            ++rows;
            EXPECT_EQ(row.subTableId, 15202u);
            EXPECT_EQ(row.extendedHelpPanel, 133u);
        }
    EXPECT_EQ(rows, 1);

    const auto* sub = library().helpSubTable(15202);
    ASSERT_NE(sub, nullptr);
    std::vector<unsigned long> children;
    // Child ids are collected in table order, so the comparison below checks their order as well
    // as their set.
    for (const ResourceHelpSubTableEntry& row : *sub) {
        children.push_back(row.childId);
        EXPECT_EQ(row.panel, 133u) << row.childId;
    }
    // The expected list is the six fields 15178 to 15183, then the ten byte fields 15187 to 15196.
    // The ids 15184 to 15186 are left out.
    std::vector<unsigned long> expected = { 15178, 15179, 15180, 15181, 15182, 15183 };
    for (unsigned long id = 15187; id <= 15196; ++id)
        expected.push_back(id);
    EXPECT_EQ(children, expected);
}

} // namespace
