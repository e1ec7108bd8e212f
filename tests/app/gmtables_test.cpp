/*
 * Checks the General MIDI tables. ControllerTable must ascend by controller number and map known
 * texts to numbers, controllerSendsZero is checked against a fixed set of seven across all 128
 * controllers, and each GMProgramNames label must have a numbered prefix and a length limit.
 */
#include "gmtables.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The controller list is built in controller order; a row out of order
// would send a neighbour's controller number.
TEST(ControllerTableTest, RowsAscendByControllerNumber)
{
    // Starts at row 1 so each row is compared with the one before it; an empty or one-row table
    // passes.
    for (std::size_t row = 1; row < ControllerTable.size(); ++row)
        EXPECT_LT(ControllerTable[row - 1].controller, ControllerTable[row].controller) << "row " << row;
}

TEST(ControllerTableTest, RowsTheUserNamesSendTheirControllers)
{
    struct Row {
        std::size_t row;
        const char* text;
        int controller;
    };
    // Spot checks at fixed rows; e.g. row 43 must read "All Sound Off" and send 120.
    for (const Row& r : { Row { 0, "Bank Select", 0 }, Row { 39, "Non-registered Parameter (fine)", 98 },
             Row { 40, "Non-registered Parameter (coarse)", 99 }, Row { 43, "All Sound Off", 120 },
             Row { 46, "All Notes Off", 123 }, Row { 50, "Poly Operation", 127 } }) {
        EXPECT_STREQ(ControllerTable[r.row].text, r.text);
        EXPECT_EQ(ControllerTable[r.row].controller, r.controller);
    }
}

TEST(ControllerTableTest, ValuelessControllersSendZero)
{
    for (int c = 0; c < 128; ++c) {
        // Only 96, 97, 120, 121, 124, 125 and 127 must report true; every other number must report
        // false.
        bool zero = c == 96 || c == 97 || c == 120 || c == 121 || c == 124 || c == 125 || c == 127;
        EXPECT_EQ(controllerSendsZero(static_cast<std::uint8_t>(c)), zero) << "controller " << c;
    }
}

// Each label starts with its own program number and fits the label's limit.
TEST(GMProgramNamesTest, LabelsCarryTheirNumberAndFitTheLabel)
{
    for (std::size_t program = 0; program < GMProgramNames.size(); ++program) {
        std::string label = GMProgramNames[program];
        std::string prefix = std::to_string(program) + "=";
        // rfind from position 0 is a prefix test: "5=Chorused Piano" passes for program 5.
        EXPECT_EQ(label.rfind(prefix, 0), 0u) << label;
        // The label needs text after the prefix, so "5=" alone fails.
        EXPECT_GT(label.size(), prefix.size()) << label;
        EXPECT_LE(label.size(), 30u) << label;
    }
    EXPECT_STREQ(GMProgramNames[5], "5=Chorused Piano");
    EXPECT_STREQ(GMProgramNames[127], "127=Gunshot");
}

} // namespace
