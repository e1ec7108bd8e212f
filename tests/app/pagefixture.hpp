// Fixture of the page tests: the main window on the built-in loopback with a
// data directory PAGES/ in the test's own directory, and the user's page
// actions through the menu, the tool bar, the new-page dialog, the control
// editor and the file dialog.
#pragma once

#include "editcontrol.hpp"
#include "framefixture.hpp"

#include "inewpage.hpp"

#include "icontrolfile.hpp"
#include "ipagefile.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

class PageTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        dataDir = std::filesystem::current_path().string() + "/PAGES/";
        std::filesystem::create_directories(dataDir);
    }

    // The main window, shown, with the data path given.
    IMidiVelkora* start(const std::string& dataPath)
    {
        writeProfile(LoopbackProbe::loopbackName(), 3, 15, dataPath);
        if (build())
            frame->show();
        return frame;
    }
    IMidiVelkora* start() { return start(dataDir); }

    void command(unsigned long id)
    {
        driver->chooseMenuItem(frame->frameMenuBar(), id);
        ITestDriver::processEvents();
    }
    void toolButton(unsigned long offset)
    {
        driver->click(child<IWindow>(ID_MAIN_FRAME + offset));
        ITestDriver::processEvents();
    }

    // The new-page dialog answered with the two texts and Ok.
    void answerNewPage(const std::string& name, const std::string& title)
    {
        driver->onModal([this, name, title](IFrameWindow& dialog) {
            driver->typeText(ITestDriver::find(&dialog, ID_NEW_PAGE + newpage::kFileNameField), name);
            driver->typeText(ITestDriver::find(&dialog, ID_NEW_PAGE + newpage::kPageTitleField), title);
            driver->click(ITestDriver::find(&dialog, ID_NEW_PAGE + newpage::kOkButton));
        });
    }
    void newPage(const std::string& name, const std::string& title)
    {
        answerNewPage(name, title);
        command(MI_NEW_PAGE);
    }
    // A new control, set up in its editor.
    void addControl(const ControlSettings& settings)
    {
        driver->onModal([this, settings](IFrameWindow& editor) { fillEditor(*driver, editor, settings); });
        command(MI_NEW_CONTROL);
    }
    void openPage(const std::string& file)
    {
        driver->answerFileDialog(IString(file));
        command(MI_OPEN);
    }

    std::string inData(const std::string& name) const { return dataDir + name; }

    std::vector<std::string> numbers() const
    {
        std::vector<std::string> out;
        for (const IMidiControl* control : frame->pageControls())
            out.emplace_back(control->numberText());
        return out;
    }
    std::vector<std::string> titles() const
    {
        std::vector<std::string> out;
        for (const IMidiControl* control : frame->pageControls())
            out.emplace_back(control->shownTitle());
        return out;
    }

    // The texts of the message boxes shown since the last call.
    std::vector<std::string> newBoxes()
    {
        std::vector<std::string> texts;
        const auto& boxes = driver->messageBoxes();
        for (; seenBoxes < boxes.size(); ++seenBoxes)
            texts.emplace_back(boxes[seenBoxes].text);
        return texts;
    }

    static std::string bytesOf(const std::string& path)
    {
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }

    std::string dataDir;
    std::size_t seenBoxes = 0;
};

// A control as the tests type it into the editor.
inline ControlSettings knob(const std::string& title,
    std::vector<std::string> bytes = { "f0", "43", "##", "f7" }, const std::string& low = "0",
    const std::string& high = "127")
{
    return { title, false, false, std::move(bytes), low, high };
}
inline ControlSettings button(const std::string& title,
    std::vector<std::string> bytes = { "f0", "41", "##", "f7" }, const std::string& off = "0",
    const std::string& on = "127")
{
    return { title, true, false, std::move(bytes), off, on };
}
