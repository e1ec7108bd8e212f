// Fixture of the control and control-editor tests: a frame holding a page
// like the main window's (a view port scrolling a set canvas of three decks),
// a MIDI link over the scripted service (no sender threads, so
// every SysEx record reaches the service at once, head, bytes and length as
// sent), control files in the test's directory, and the class library's test
// driver standing in for the user.
#pragma once

#include "imidicontrol.hpp"
#include "imidiobjectsettings.hpp"
#include "imidivelkora.hpp"

#include "scriptedservice.hpp"

#include "icontrolfile.hpp"
#include "itestdriver.hpp"
#include "realmidi.hpp"
#include "winsys.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

// The removal requests that reach a frame: each command event's first
// parameter (other commands pass the frame too: menu items, buttons).
class RemovalLog : public IObserver {
public:
    IObserver& dispatchNotificationEvent(const INotificationEvent& event) override
    {
        if (event.notificationId() == IWindow::commandId
            && event.eventData().lowNumber() == CMD_REMOVE_CONTROL)
            commands.push_back(event.eventData().asUnsignedLong());
        return *this;
    }
    std::vector<unsigned long> commands;
};

// One control record as a test writes it.
struct StoredControl {
    const char* number = "001";
    const char* title = "";
    std::vector<const char*> bytes;
    char is14Bit = 'N';
    char isSlider = 'Y';
    std::int32_t range1 = 0;
    std::int32_t range2 = 127;
    std::int32_t sliderValue = 0;
};

class ControlTest : public testing::Test {
protected:
    static constexpr MINSTANCE kApplication = 0x0A0B0C0D;
    static constexpr MINSTANCE kHardware = 0x11;

    void SetUp() override
    {
        service = std::make_unique<ScriptedService>();
        clearDesktopSizeOverride();
        resetSystemVersion();
        midi = std::make_unique<IRealTimeMidi>(kApplication, kHardware);
        driver = std::make_unique<ITestDriver>();
        frame = new IFrameWindow(
            15000, IWindow::desktopWindow(), nullptr, IRectangle(IPoint(30, 100), ISize(728, 544)));
        viewPort = new IViewPort(15066, frame, frame);
        page = new ISetCanvas(15060, viewPort, viewPort);
        page->setDeckCount(3);
        frame->setClient(viewPort);
        frame->enableNotification();
        removals.handleNotificationsFor(*frame);
        frame->show();
    }

    void TearDown() override
    {
        controls.clear();
        EXPECT_EQ(numbering.count(), 0) << "a control was left behind";
        file.reset();
        removals.stopHandlingNotificationsFor(*frame);
        delete page;
        delete viewPort;
        delete frame;
        driver.reset();
        midi.reset();
        service.reset();
        clearDesktopSizeOverride();
        resetSystemVersion();
    }

    // The control file of the page, made on first use.
    IControlFile& controlFile()
    {
        if (!file)
            file = std::make_unique<IControlFile>("PAGE.BYT", "PAGE.BYI", 1);
        return *file;
    }

    // Adds the record to the control file and leaves the file on it.
    void store(const StoredControl& stored)
    {
        IControlFile& f = controlFile();
        f.clearFields();
        std::strcpy(f.controlNumber, stored.number);
        std::strncpy(f.controlTitle, stored.title, sizeof f.controlTitle - 1);
        for (std::size_t n = 0; n < stored.bytes.size(); ++n)
            std::strncpy(f.sysExPlace(static_cast<int>(n)), stored.bytes[n], 2);
        f.is14Bit = stored.is14Bit;
        f.isSlider = stored.isSlider;
        f.range1 = stored.range1;
        f.range2 = stored.range2;
        f.sliderValue = stored.sliderValue;
        ASSERT_EQ(f.add(), 0);
        position(stored.number);
    }

    // Puts the control file on the record of a number; false when there is none.
    bool position(const char* number)
    {
        IControlFile& f = controlFile();
        f.clearFields();
        std::strcpy(f.controlNumber, number);
        f.perform(IKeyedFile::opFind, 0, 1);
        if (f.lastResult != 0)
            return false;
        f.reread();
        return true;
    }

    // A control built as the page does: from the record the control file
    // is on, or without a file.
    IMidiControl* add(IControlFile* from, unsigned long openEditor = 0)
    {
        const std::optional<ControlValues> record
            = from ? std::optional<ControlValues>(ControlValues::of(*from)) : std::nullopt;
        controls.emplace_back(new IMidiControl(
            ID_CONTROL, page, page, midi.get(), openEditor, from, record ? &*record : nullptr, numbering));
        return controls.back().get();
    }
    IMidiControl* addStored(const StoredControl& stored)
    {
        store(stored);
        return add(&controlFile());
    }
    void remove(IMidiControl* control)
    {
        std::erase_if(controls, [&](const std::unique_ptr<IMidiControl>& c) { return c.get() == control; });
    }

    // A part of a control, or of the editor while it runs.
    template <class T> static T* part(IWindow* window, unsigned long id)
    {
        T* found = ITestDriver::findAs<T>(window, id);
        EXPECT_NE(found, nullptr) << "window " << id;
        return found;
    }
    static IWindow* editorPart(IFrameWindow& editor, unsigned long offset)
    {
        return part<IWindow>(&editor, ID_CONTROL_EDITOR + offset);
    }
    static IWindow* byteField(IFrameWindow& editor, int n)
    {
        return editorPart(editor, controleditor::kFirstByteField + static_cast<unsigned long>(n) - 1);
    }

    // Runs the editor of a control by a double click on its title line;
    // fill acts in the editor while it runs and must end its run.
    void edit(IMidiControl* control, std::function<void(IFrameWindow&)> fill)
    {
        driver->onModal(std::move(fill));
        driver->doubleClick(part<IWindow>(control, ID_CONTROL_TITLE));
    }

    // Fills the editor as the user would for a button or a knob control with
    // these bytes and range, then presses Save.
    void fillAndSave(IFrameWindow& editor, bool asButton, std::vector<const char*> bytes, const char* low,
        const char* high)
    {
        driver->click(
            editorPart(editor, asButton ? controleditor::kButtonRadio : controleditor::kSliderRadio));
        for (int n = 1; n <= controleditor::kByteFields; ++n)
            byteField(editor, n)->setText(
                n <= static_cast<int>(bytes.size()) ? bytes[static_cast<std::size_t>(n - 1)] : "");
        editorPart(editor, controleditor::kRange1Field)->setText(low);
        editorPart(editor, controleditor::kRange2Field)->setText(high);
        driver->click(editorPart(editor, controleditor::kSaveButton));
        if (editor.result() != 1) {
            ADD_FAILURE() << "Save was refused: "
                          << (driver->messageBoxes().empty() ? "" : driver->messageBoxes().back().text);
            editor.dismiss(0);
        }
    }

    // Every SysEx record the service was given, head and bytes.
    std::vector<Bytes> sentRecords() const
    {
        std::vector<Bytes> out;
        for (const SentSysEx& sent : service->sysExes())
            out.push_back(sent.record);
        return out;
    }

    // A record as transmit writes it: head (application instance, time 0,
    // third word 0) and the ten byte places.
    static Bytes record(const Bytes& places)
    {
        Bytes r(22, 0);
        for (std::size_t i = 0; i < 4; ++i)
            r[i] = static_cast<unsigned char>(kApplication >> (8 * i));
        for (std::size_t i = 0; i < places.size() && i < 10; ++i)
            r[12 + i] = places[i];
        return r;
    }

    std::unique_ptr<ScriptedService> service;
    std::unique_ptr<IRealTimeMidi> midi;
    std::unique_ptr<ITestDriver> driver;
    IFrameWindow* frame = nullptr;
    IViewPort* viewPort = nullptr;
    ISetCanvas* page = nullptr;
    RemovalLog removals;
    std::unique_ptr<IControlFile> file;
    ControlNumbering numbering; // outlives the controls
    std::vector<std::unique_ptr<IMidiControl>> controls;
};
