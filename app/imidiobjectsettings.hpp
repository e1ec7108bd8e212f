// The control editor: the modal window, titled "Settings", in which the
// user defines one control of a page: its title, button (two values) or
// slider (a value range), the two range values, whether the value goes out
// as a 14-bit value, and the ten bytes of its SysEx message in hexadecimal
// with the placeholders "##", "@H" and "@L".
//
// The editor works on six values of the control through the pointers its
// constructor receives: it fills its fields from them, and Save writes them
// back only when every check passes, ending the run with 1; Cancel ends it
// with 0 and writes nothing. It sends no MIDI and opens no file.
#pragma once

#include "iguardedconn.hpp"

#include "iframe.hpp"
#include "inotify.hpp"
#include "istring.hpp"
#include "ivpart.hpp"

#include <cstdint>
#include <vector>

class ICheckBox;
class IHelpWindow;
class IKeyFilterField;
class IMultiCellCanvas;
class IMultiLineEdit;
class IPushButton;
class IRadioButton;
class ISetCanvas;
class IStaticText;
class IVBFlyText;
class IEntryField;

enum : unsigned long {
    ID_CONTROL_EDITOR = 15175,
    // The help sub-table of the editor's fields (help table 15068 names it).
    HELPSUBTABLE_EDITOR = 15202
};

// The editor's child windows: each one's id is the editor's part id plus its
// offset here (the control builds the editor with ID_CONTROL_EDITOR).
namespace controleditor {
inline constexpr unsigned long kTypeGroup = 1;
inline constexpr unsigned long kTitleText = 2;
inline constexpr unsigned long kTitleField = 3;
inline constexpr unsigned long kButtonRadio = 4;
inline constexpr unsigned long kSliderRadio = 5;
inline constexpr unsigned long kRange1Field = 6;
inline constexpr unsigned long kRange2Field = 7;
inline constexpr unsigned long kBit14Box = 8;
inline constexpr unsigned long kHelpText = 9;
inline constexpr unsigned long kRangeText = 10;
inline constexpr unsigned long kFirstByteField = 12; // byte fields 1 to 10 are 12 to 21
inline constexpr unsigned long kSaveButton = 23;
inline constexpr unsigned long kCancelButton = 24;
inline constexpr unsigned long kInfoArea = 25;
inline constexpr unsigned long kByteCanvas = 28;
inline constexpr unsigned long kButtonCanvas = 29;
inline constexpr unsigned long kRangeCanvas = 30;
inline constexpr int kByteFields = 10;
} // namespace controleditor

class IMidiObjectSettings;
// One wiring of the editor: a button's click runs one action of the editor.
using IMidiObjectSettingsConn = IActionConn<IMidiObjectSettings>;

class IMidiObjectSettings : public IVFramePart<IMidiObjectSettings> {
public:
    static const INotificationId readyId; // "IMidiObjectSettings::readyId"
    static const IVPartDefaults partDefaults;

    // title: the caller's 31-byte title buffer; strings: the first of its ten
    // byte strings; then its button flag, 14-bit flag and two range values.
    IMidiObjectSettings(char* title, IString* strings, std::int32_t* buttonFlag,
        std::int32_t* fourteenBitFlag, std::int32_t* rangeLow, std::int32_t* rangeHigh, unsigned long id,
        IWindow* parent, IWindow* owner, const IRectangle& rect, const IFrameWindow::Style& style,
        const char* frameTitle);

    bool makeConnections();

    // Save: runs the checks in order; the first that fails shows its
    // message and moves the focus; when all pass, writes the six values back
    // and ends the run with 1.
    void saveSettings();

private:
    // The actions of the connections besides Save.
    void disableBit14Box();
    void enableBit14Box();
    void cancel();
    void showOnOffCaption();
    void showSliderCaption();

    // Shows a failed check's message, then gives the field the focus.
    void refuse(const char* message, IWindow* field);
    void writeBack();

    void createParts();
    void placeParts();
    void setFonts();
    void presetFields();

    // The caller's values.
    char* titleBuffer;
    IString* byteStrings;
    std::int32_t* isButton;
    std::int32_t* is14Bit;
    std::int32_t* range1;
    std::int32_t* range2;

    // Parts; the part deletes them in the order it creates them.
    IMultiCellCanvas* clientCanvas = nullptr;
    ISetCanvas* typeGroup = nullptr;
    ISetCanvas* byteCanvas = nullptr;
    ISetCanvas* buttonCanvas = nullptr;
    ISetCanvas* rangeCanvas = nullptr;
    IStaticText* titleText = nullptr;
    IEntryField* titleField = nullptr;
    IRadioButton* buttonRadio = nullptr;
    IRadioButton* sliderRadio = nullptr;
    IKeyFilterField* range1Field = nullptr;
    IKeyFilterField* range2Field = nullptr;
    ICheckBox* bit14Box = nullptr;
    IMultiLineEdit* helpText = nullptr;
    IStaticText* rangeText = nullptr;
    IKeyFilterField* byteFields[controleditor::kByteFields] = {};
    IPushButton* saveButton = nullptr;
    IPushButton* cancelButton = nullptr;
    IInfoArea* infoArea = nullptr;
    IVBFlyText* flyText = nullptr;
    IHelpWindow* helpWindow = nullptr;
    long desktopWidth = 0;

    // The six connections: the button that starts each one and the action.
    struct Wiring {
        IStandardNotifier* source;
        IMidiObjectSettingsConn* connection;
    };
    std::vector<Wiring> connections;
};
