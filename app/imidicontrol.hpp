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

#include "controlids.hpp"
#include "controlnumbering.hpp"
#include "controlrecord.hpp"

#include "icanvas.hpp"
#include "ievent.hpp"
#include "inotify.hpp"
#include "istring.hpp"

#include <array>
#include <cstdint>
#include <memory>

class ICircularSlider;
class IControlFile;
class IMidiObjectSettings;
class IPopUpMenu;
class IPushButton;
class IRealTimeMidi;
class IStaticText;

class IMidiControl : public IMultiCellCanvas,
                     public ICommandHandler,
                     public ICircularSliderHandler,
                     public IPopUpMenuHandler,
                     public IMouseClickHandler {
public:
    static constexpr int bytePlaces = ControlValues::bytePlaces;

    // Builds the control from its record, or without one as a knob control
    // 0 to 127 titled "New Control" numbered by the count of `numbering`;
    // with openEditor set, the editor opens at once. The control stores
    // itself in `controlFile`, the control file of its page (none for a
    // control of no page). A control without a record that would need a
    // number above 999 is refused with an IException, and nothing is built.
    // The numbering must outlive the control.
    IMidiControl(unsigned long id, IWindow* parent, IWindow* owner, IRealTimeMidi* midi,
        unsigned long openEditor, IControlFile* controlFile, const ControlValues* record,
        ControlNumbering& numbering, const IRectangle& rect = IRectangle(),
        const IMultiCellCanvas::Style& style = IMultiCellCanvas::defaultStyle());
    ~IMidiControl() override;

    // Sends the control's message: the record head and all ten byte places.
    void transmit();
    // The control as its record holds it: what storing it writes.
    ControlValues record() const;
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
    // The control of `controls` (a range of control pointers) a removal
    // command for this number means: controls without a file may share a
    // number, so the one that asked goes; without such a request, the first
    // of that number. None when no control has it.
    template <class Controls> static IMidiControl* toRemove(const Controls& controls, unsigned long number)
    {
        IMidiControl* first = nullptr;
        for (IMidiControl* control : controls) {
            if (control->number() != number)
                continue;
            if (control->hasAskedForRemoval())
                return control;
            if (!first)
                first = control;
        }
        return first;
    }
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
    // Forgets the pop-up menu once it has deleted itself (when it closed),
    // so that the control never holds a menu that is gone.
    class MenuWatch : public IObserver {
    public:
        explicit MenuWatch(IPopUpMenu*& menu)
            : menu_(menu)
        {
        }
        void watch(IPopUpMenu& menu);
        IObserver& dispatchNotificationEvent(const INotificationEvent& event) override;

    private:
        IPopUpMenu*& menu_;
    };

    // The numbering, checked to have room for a control without a record.
    static ControlNumbering& roomIn(ControlNumbering& numbering, const ControlValues* record);
    void buildFromRecord(const ControlValues& record);
    void showTitle(const char* title);
    void fitMinimumSize();
    void detachHandlers();
    void askToBeDeleted();
    // The value the placeholders stand for now.
    long currentValue() const;
    // The byte places as texts, and back: a place keeps at most two
    // characters, as the record and the editor's fields do.
    void placeTexts(IString (&texts)[bytePlaces]) const;
    void keepPlaceTexts(const IString (&texts)[bytePlaces]);

    // The editor while it runs.
    IMidiObjectSettings* editor = nullptr;
    std::unique_ptr<IStaticText> titleText;
    // Exactly one of the knob and the button exists once the control is built.
    std::unique_ptr<ICircularSlider> knob;
    std::unique_ptr<IPushButton> transmitButton;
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
    // Counts the control in while it exists.
    ControlNumbering::Entry counted;
    // The last pop-up menu shown, while it is there.
    IPopUpMenu* popUpMenu = nullptr;
    MenuWatch popUpMenuWatch { popUpMenu };
    std::int32_t screenWidth = 0;
    bool removalRequested = false;
    // The last deleteRecord found and read the record and went on to remove
    // it: a failure then was one of changing the file, not of reading it.
    bool removing = false;
    // Made by the user or set up in the editor (see isUnkeptWork).
    bool userWork = false;
};
