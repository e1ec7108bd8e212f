// The user edits a control of the page: a double click on its title line
// opens the editor (or a new control opens it), every field is typed anew,
// and Save is pressed.
#pragma once

#include "imidicontrol.hpp"
#include "imidiobjectsettings.hpp"

#include "itestdriver.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

struct ControlSettings {
    std::string title;
    bool button = false;
    bool fourteenBit = false;
    std::vector<std::string> bytes; // typed into byte fields 1, 2, ...
    std::string low, high;
};

// Types the settings into the open editor and presses Save.
inline void fillEditor(ITestDriver& driver, IFrameWindow& editor, const ControlSettings& settings)
{
    using namespace controleditor;
    const auto part
        = [&](unsigned long offset) { return ITestDriver::find(&editor, ID_CONTROL_EDITOR + offset); };
    const auto retype = [&](unsigned long offset, const std::string& text) {
        part(offset)->setText("");
        driver.typeText(part(offset), text);
    };
    retype(kTitleField, settings.title);
    if (settings.fourteenBit != (ITestDriver::valueOf(part(kBit14Box)) == 1))
        driver.click(part(kBit14Box));
    driver.click(part(settings.button ? kButtonRadio : kSliderRadio));
    for (unsigned long n = 0; n < kByteFields; ++n)
        retype(kFirstByteField + n, n < settings.bytes.size() ? settings.bytes[n] : "");
    retype(kRange1Field, settings.low);
    retype(kRange2Field, settings.high);
    driver.click(part(kSaveButton));
    EXPECT_EQ(editor.result(), 1u) << "Save was refused";
}

inline void editControl(ITestDriver& driver, IMidiControl* control, const ControlSettings& settings)
{
    driver.onModal([&driver, settings](IFrameWindow& editor) { fillEditor(driver, editor, settings); });
    driver.doubleClick(ITestDriver::find(control, ID_CONTROL_TITLE));
}
