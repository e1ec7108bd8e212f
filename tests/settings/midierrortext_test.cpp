/*
 * Checks that midiErrorText turns a MIDI error code into the exact title and cause lines of the
 * error window, one parameterised case per code. Each case holds the code and the strings
 * expected, and the test compares both fields of the result with them, leading and trailing spaces
 * included. Codes without a text of their own fall back to a shared title and a cause line that
 * gives the code in decimal.
 */
#include "midierrortext.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct ErrorTextCase {
    std::uint32_t code;
    std::string title;
    std::vector<std::string> causes;
};

// Lets gtest print a case by its code alone when a check fails.
void PrintTo(const ErrorTextCase& c, std::ostream* out)
{
    *out << c.code;
}

class MidiErrorTextTest : public testing::TestWithParam<ErrorTextCase> { };

TEST_P(MidiErrorTextTest, TitleAndCauseLinesAreExact)
{
    const ErrorTextCase& c = GetParam();
    MidiErrorText text = midiErrorText(c.code);
    EXPECT_EQ(text.title, c.title);
    EXPECT_EQ(text.causes, c.causes);
}

const std::vector<std::string> driverCauses = {
    "Causes: MPU-401 driver may not configured",
    "        correctly. See troubleshooting",
    "        section in online help.",
};

INSTANTIATE_TEST_SUITE_P(Codes, MidiErrorTextTest,
    testing::Values(ErrorTextCase { 7003, "  RealTime MIDI Subsystem failure ",
                        { "Causes:  RTMIDI internal problem", "         Shut down this application",
                            "         and reboot." } },
        ErrorTextCase { 7008, " There are no RTMIDI devices available",
            { "Causes:  There are no RTMIDI drivers", "         installed. Check your settings",
                "         and read the INF file for", "         setting up your system ",
                "         correctly" } },
        // 7018 shares the cause lines of 7017 under a title of its own.
        ErrorTextCase { 7017, "    Driver can only send messages", driverCauses },
        ErrorTextCase { 7018, "   Driver can only receive messages", driverCauses },
        // Codes without texts of their own, inside and outside the service's range.
        ErrorTextCase { 7009, "          RTMIDI error ", { "  Error with RTMIDI: Error Code:7009" } },
        ErrorTextCase { 7000, "          RTMIDI error ", { "  Error with RTMIDI: Error Code:7000" } },
        ErrorTextCase {
            0xFFFFFFFFu, "          RTMIDI error ", { "  Error with RTMIDI: Error Code:4294967295" } }),
    [](const testing::TestParamInfo<ErrorTextCase>& info) {
        // Each case needs a distinct name of letters and digits; 0xFFFFFFFFu gives
        // "Code4294967295".
        return "Code" + std::to_string(info.param.code);
    });

} // namespace
