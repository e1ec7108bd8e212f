// A page written by a test straight through the storage engine, as the
// program would have stored it: its page record and one knob control (0 to
// 127, message F0 ## F7) a title, numbered from 001.
#pragma once

#include "icontrolfile.hpp"
#include "ipagefile.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

inline void writeKnobPage(
    const std::string& base, const std::string& title, const std::vector<std::string>& controls)
{
    IPageFile page((base + ".PGE").c_str(), (base + ".PGI").c_str(), 1);
    page.clearFields();
    std::strcpy(page.pageTitle, title.c_str());
    page.octave = 4;
    ASSERT_EQ(page.add(), 0);
    IControlFile file((base + ".BYT").c_str(), (base + ".BYI").c_str(), 1);
    int number = 0;
    for (const std::string& control : controls) {
        file.clearFields();
        const std::string digits = std::to_string(++number);
        std::strcpy(file.controlNumber, (std::string(3 - digits.size(), '0') + digits).c_str());
        std::strcpy(file.controlTitle, control.c_str());
        std::strcpy(file.sysExPlace(0), "F0");
        std::strcpy(file.sysExPlace(1), "##");
        std::strcpy(file.sysExPlace(2), "F7");
        file.is14Bit = 'N';
        file.isSlider = 'Y';
        file.range2 = 127;
        ASSERT_EQ(file.add(), 0) << control;
    }
}
