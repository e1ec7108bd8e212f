// One SysEx control of a page: a small canvas on the main window's page
// canvas with a title line and either a "Transmit" button (a button control
// with an off and an on value) or a knob (a control with a value range).
// Pressing the button or setting the knob sends the control's System
// Exclusive message: ten byte places typed in hexadecimal, with "##" standing
// for the value and "@H" / "@L" for the upper and lower seven bits of a
// 14-bit value. A double click or the pop-up menu opens the control editor;
// the pop-up menu also deletes the control.
//
// The control keeps itself as one record of its page's control file (none
// for a control made while no page is open). It never deletes itself: after
// the user deleted it, it posts CMD_REMOVE_CONTROL with its number to its
// owner, and the main window removes and deletes it.
#pragma once

#include "icanvas.hpp"
#include "ievent.hpp"
#include "istring.hpp"

#include <array>
#include <cstdint>
#include <vector>

class ICircularSlider;
class IControlFile;
class IMidiObjectSettings;
class IPopUpMenu;
class IPushButton;
class IRealTimeMidi;
class IStaticText;

// Window, menu and command ids of a control.
enum : unsigned long {
    ID_CONTROL = 1000,
    ID_CONTROL_TRANSMIT = 1001,
    ID_CONTROL_SLIDER = 1002,
    ID_CONTROL_TITLE = 1003,
    ID_CONTROL_POPUP = 1010,
    CMD_EDIT_SETTINGS = 1011,
    CMD_DELETE_CONTROL = 1012
};

// Counts the control objects that exist: each control counts itself in while
// it exists, and a control made without a file takes the count, itself
// included, as its number. The main window's page session keeps one for all
// its controls; the count is touched only on the main thread.
class ControlNumbering {
public:
    std::int32_t count() const { return existing; }
    // Counts one more control in and gives the new count.
    std::int32_t enter() { return ++existing; }
    void leave() { --existing; }

private:
    std::int32_t existing = 0;
};

class IMidiControl : public IMultiCellCanvas,
                     public ICommandHandler,
                     public ICircularSliderHandler,
                     public IPopUpMenuHandler,
                     public IMouseClickHandler {
public:
    static constexpr int bytePlaces = 10;
    // Control numbers have three digits.
    static constexpr std::int32_t highestNumber = 999;

    // Builds the control from the control file's current record, or without
    // a file as a knob control 0 to 127 titled "New Control" numbered by the
    // count of `numbering`; with openEditor set, the editor opens at once. A
    // control without a file that would need a number above 999 is refused
    // with an IException, and nothing is built. The numbering must outlive
    // the control.
    IMidiControl(unsigned long id, IWindow* parent, IWindow* owner, IRealTimeMidi* midi,
        unsigned long openEditor, IControlFile* controlFile, ControlNumbering& numbering,
        const IRectangle& rect = IRectangle(),
        const IMultiCellCanvas::Style& style = IMultiCellCanvas::defaultStyle());
    ~IMidiControl() override;

    // Sends the control's message: the record head and all ten byte places.
    void transmit();
    // Stores the control as its record (added or updated); the result of the
    // file's add or update, 0 without a control file.
    int save();
    // Removes the control's record from its control file, if it has one;
    // false when the record is still there (the file's last failure says
    // why).
    bool deleteRecord();
    // Runs the control editor; Save rebuilds the control from its values.
    // True when the editor was left with Save.
    bool editSettings();
    // Turn the control into a button or a knob control.
    void createButton();
    void createSlider();
    // The knob's range (brought into the values the knob can show); -1 for a
    // button control, else 0. The knob's value is kept where the range allows.
    int setRange(std::int32_t low, std::int32_t high);

    // The ten bytes the message carries for the given byte fields and value:
    // two upper-case hexadecimal digits give their byte, "##" the value held
    // to 0..127, and for a 14-bit control "@H" and "@L" the value's upper and
    // lower seven bits; any other field gives 00, so no field can put a status
    // byte into the message by accident.
    static std::array<std::uint8_t, bytePlaces> messageBytes(
        const IString (&fields)[bytePlaces], bool fourteenBit, long value);

    // The title the control shows, which its record takes when it is saved.
    IString shownTitle() const;
    // The number as text ("001") and as a number (7 for "007").
    const char* numberText() const { return controlNumber; }
    unsigned long number() const;
    // True once the user deleted the control and it asked the main window to
    // remove it.
    bool hasAskedForRemoval() const { return removalRequested; }
    // The control a removal command for this number means: controls without
    // a file may share a number, so the one that asked goes; without such a
    // request, the first of that number. None when no control has it.
    static IMidiControl* toRemove(const std::vector<IMidiControl*>& controls, unsigned long number);
    IControlFile* file() const { return controlFile; }
    // True for a control without a file that the user made (New > Control)
    // or set up in its editor: work that no page keeps.
    bool isUnkeptWork() const { return !controlFile && userWork; }
    // When deleteRecord answered false: whether the record was found and read,
    // so that removing it failed (a write), rather than reading it.
    bool removalWasRefused() const { return removing; }

protected:
    bool command(ICommandEvent& event) override;
    bool sliderChanged(IControlEvent& event) override;
    bool makePopUpMenu(IMenuEvent& event) override;
    bool mouseClicked(IMouseClickEvent& event) override;

private:
    void buildFromRecord();
    void showTitle(const char* title);
    void fitMinimumSize();
    // Detaches the handlers, deletes the parts and counts the control out.
    void releaseParts();
    void askToBeDeleted();
    // The value the placeholders stand for now.
    long currentValue() const;
    // The byte places as texts, and back: a place keeps at most two
    // characters, as the record and the editor's fields do.
    void placeTexts(IString (&texts)[bytePlaces]) const;
    void keepPlaceTexts(const IString (&texts)[bytePlaces]);

    IMidiObjectSettings* editor = nullptr;
    IStaticText* titleText = nullptr;
    ICircularSlider* knob = nullptr;
    IPushButton* transmitButton = nullptr;
    IRealTimeMidi* midi = nullptr;
    char titleBuffer[31] = {};
    char controlNumber[4] = {};
    std::int32_t range1 = 0;
    std::int32_t range2 = 0;
    // Each byte place as typed, NUL-ended: kept as characters rather than
    // strings, since a page holds hundreds of controls.
    char places[bytePlaces][3] = {};
    std::int32_t isButton = 0;
    std::int32_t is14Bit = 0;
    std::int32_t buttonState = 0;
    IControlFile* controlFile = nullptr;
    ControlNumbering& numbering;
    IPopUpMenu* popUpMenu = nullptr;
    std::int32_t screenWidth = 0;
    bool removalRequested = false;
    // The last deleteRecord found and read the record and went on to remove
    // it: a failure then was one of changing the file, not of reading it.
    bool removing = false;
    // Made by the user or set up in the editor (see isUnkeptWork).
    bool userWork = false;
};
