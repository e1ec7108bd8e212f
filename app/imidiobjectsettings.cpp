/*
 * Builds and runs the control editor window. The constructor creates every part, places them on a
 * multi-cell client canvas and sets their fonts. It records six wirings from the type radio
 * buttons and the Save and Cancel buttons to actions, fills the fields from the caller's six
 * values, and then applies the caller's type flags; the wirings only take effect once
 * makeConnections connects them. Save walks a fixed chain of checks, each failure shown by refuse
 * with the focus moved to the field at fault. Only when every check passes does writeBack copy the
 * fields into the caller's values and dismiss with 1; Cancel dismisses with 0.
 */
#include "imidiobjectsettings.hpp"

#include "controlrecord.hpp"
#include "ikeyfilterfield.hpp"
#include "imidivelkora.hpp"

#include "iapplication.hpp"
#include "icanvas.hpp"
#include "icolor.hpp"
#include "icontrols.hpp"
#include "iexception.hpp"
#include "iflyover.hpp"
#include "ifont.hpp"
#include "ihelp.hpp"
#include "imsgbox.hpp"
#include "winsys.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

const INotificationId IMidiObjectSettings::readyId = "IMidiObjectSettings::readyId";

namespace {

using namespace controleditor;

constexpr unsigned long kFlyTextId = 11;
// The longest title kept, in bytes: the caller's title buffer has 31 bytes, so 30 leave room for
// the closing NUL; presetFields reads at most this many and the title field accepts no more.
constexpr std::size_t kTitleLength = 30;

// Added line by line to the read-only help field by presetFields; that field neither wraps nor
// scrolls, so each line is short enough to show whole.
const char* const kHelpLines[] = {
    "14-BIT VALUES: Enter @H and/or @L in",
    "the two edit fields where the 14-bit",
    "values should be placed.",
    "Enter ## where slider value OR the",
    "button on/off value should be placed",
};

// Entry fields, type buttons, the check box and push buttons are tab stops.
constexpr IWindow::Style kTabStop = IWindow::visible | IControl::tabStop;

// Sets the window's minimum size and hands back the same pointer, so a part can be made, owned and
// sized in one expression.
template <typename Window> Window* sized(Window* window, const ISize& minimum)
{
    window->setMinimumSize(minimum);
    return window;
}

// A set canvas owned by the part, with the parent also as owner, given its margin and minimum
// size.
ISetCanvas* setCanvas(IVPartOwner& parts, unsigned long id, IWindow* parent, ISize minimum, ISize margin)
{
    auto* canvas = parts.own(new ISetCanvas(id, parent, parent));
    canvas->setMargin(margin);
    canvas->setMinimumSize(minimum);
    return canvas;
}

// At most max bytes of a UTF-8 text, cut where a character begins.
std::size_t boundedLength(const IString& text, std::size_t max)
{
    // A text that fits is returned whole, so text[length] below is only read when it lies inside
    // the text.
    if (text.size() <= max)
        return text.size();
    std::size_t length = max;
    // Steps back over UTF-8 continuation bytes (10xxxxxx) so the cut lands on a character's first
    // byte: with max 30 and a two-byte character at bytes 29 and 30, text[30] is a continuation
    // byte and the result is 29.
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        --length;
    return length;
}

// Base-10 reading that stops at the first non-digit; a text without leading digits gives 0.
long decimalValue(const IString& text)
{
    return std::strtol(text.c_str(), nullptr, 10);
}

// The text with "a" to "z" made upper case, as Save stores a byte field.
IString upperCased(IString text)
{
    // Only the ASCII letters change, whatever the locale; every other byte passes through as it
    // is.
    std::transform(text.begin(), text.end(), text.begin(),
        [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    return text;
}

struct ByteFault {
    int field; // 0 to 9
    std::string message;
};

// The first byte field whose text would not leave the port as typed: a text
// that is neither empty, two hexadecimal digits (either case: Save stores
// them upper-cased) nor a placeholder; a place between F0 and the first F7
// that is empty (it would go out as 00) or holds a byte of 80 or more (a
// status byte, which would end the message early); anything after that F7,
// which the port never sends.
std::optional<ByteFault> firstUnsendableByte(const IString (&bytes)[kByteFields])
{
    // The field named one-based with its text as typed, for example Byte 3 "g1".
    const auto named = [&](int n) { return "Byte " + std::to_string(n + 1) + " \"" + bytes[n] + "\""; };
    // Index of the first F7 after byte 1, or -1 while none has been seen.
    int closing = -1;
    for (int n = 0; n < kByteFields; ++n) {
        // Upper-cased so that lower-case digits and placeholders are judged as Save will store
        // them.
        const IString text = upperCased(bytes[n]);
        const bool placeholder = text == "##" || text == "@H" || text == "@L";
        const int byte = hexByte(text);
        // Format is checked first for every field, placeholders included, so a bad text is
        // reported even after the F7; a negative hexByte result counts as not a byte.
        if (!text.empty() && !placeholder && byte < 0)
            return ByteFault { n, named(n) + " is not two hexadecimal digits or a placeholder." };
        if (closing >= 0) {
            if (!text.empty())
                return ByteFault { n,
                    named(n) + " comes after the F7 that ends the message in byte "
                        + std::to_string(closing + 1) + ", so it would not be sent." };
        } else if (n > 0 && byte == 0xF7) {
            // Byte 1 is passed over by these checks, since saveSettings has already required it to
            // be F0. Example: F0 43 ## F7 followed by six empty fields passes; F0 43 F7 00 fails
            // at byte 4.
            closing = n;
        } else if (n > 0 && text.empty()) {
            // Only places before the first F7 must be filled; an empty place after it is fine.
            return ByteFault { n,
                "Byte " + std::to_string(n + 1)
                    + " is empty: each byte between F0 and F7 must be two hexadecimal digits or a "
                      "placeholder." };
        } else if (n > 0 && byte >= 0x80) {
            // A placeholder gives no byte value here, so ##, @H and @L pass this test.
            return ByteFault { n, named(n) + " is 80 or more: a byte between F0 and F7 must be 00 to 7F." };
        }
    }
    return std::nullopt;
}

} // namespace

const IVPartDefaults IMidiObjectSettings::partDefaults = { IVPartDefaults::Edge::left, 99, 464, 364, 420,
    IFrameWindow::windowList | IFrameWindow::horizontalScroll | IFrameWindow::maximizeButton
        | IFrameWindow::menuBar | IFrameWindow::minimizeButton | IFrameWindow::systemMenu,
    IFrameWindow::autoIcon | IWindow::visible, "Settings" };

// The six pointers are kept, not copied: the caller's storage must outlive the editor, which
// writes into it on Save.
IMidiObjectSettings::IMidiObjectSettings(char* title, IString* strings, std::int32_t* buttonFlag,
    std::int32_t* fourteenBitFlag, std::int32_t* rangeLow, std::int32_t* rangeHigh, unsigned long id,
    IWindow* parent, IWindow* owner, const IRectangle& rect, const IFrameWindow::Style& style,
    const char* frameTitle)
    : IVFramePart(IResourceId(id, IApplication::current().userResourceLibrary()), parent, owner, rect, style,
        frameTitle)
    , titleBuffer(title)
    , byteStrings(strings)
    , isButton(buttonFlag)
    , is14Bit(fourteenBitFlag)
    , range1(rangeLow)
    , range2(rangeHigh)
    , desktopWidth(static_cast<long>(WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN)))
{
    // Parts must exist before they are placed, given fonts, wired or filled.
    createParts();
    placeParts();

    helpWindow = parts.own(
        new IHelpWindow(IResourceId(HELPTABLE_MAIN, IApplication::current().userResourceLibrary()), this));
    // The fly-over texts are shown in the info area.
    flyText
        = parts.addFlyOverHelp(*this, kFlyTextId, infoArea, IVPartOwner::FlyOverTexts::flyOverAndLong).text;

    setFonts();

    // Each radio button drives two actions, the 14-bit box state and the range caption; Save and
    // Cancel drive one each.
    const std::pair<IStandardNotifier*, void (IMidiObjectSettings::*)()> wiring[] = {
        { buttonRadio, &IMidiObjectSettings::disableBit14Box },
        { sliderRadio, &IMidiObjectSettings::enableBit14Box },
        { saveButton, &IMidiObjectSettings::saveSettings },
        { cancelButton, &IMidiObjectSettings::cancel },
        { buttonRadio, &IMidiObjectSettings::showOnOffCaption },
        { sliderRadio, &IMidiObjectSettings::showSliderCaption },
    };
    // Only the connection objects are made and owned here; makeConnections attaches them to their
    // buttons later.
    for (const auto& [source, action] : wiring)
        connections.push_back({ source, parts.ownWiring(new IMidiObjectSettingsConn(action)) });

    // Fills the fields and selects the slider button as the default type before the caller's flags
    // are applied below.
    presetFields();

    setFocus();
    // The editor object is deleted along with its window once that window is destroyed.
    setAutoDeleteObject();
    setClient(clientCanvas);
    setDefaultButton(saveButton);
    setCancelButton(cancelButton);

    // Selected before any connection exists: the caption stays "Range" and
    // the 14-bit box enabled whatever the control's type.
    if (*is14Bit == 1)
        bit14Box->select();
    if (*isButton == 1)
        buttonRadio->select();

    helpWindow->setHelpTable(IResourceId(HELPTABLE_MAIN, IApplication::current().userResourceLibrary()));
    helpWindow->addLibraries("KELVORAN.HLP");
    helpWindow->setActiveWindow(this);
    helpWindow->setAssociatedWindow(this);
    helpWindow->setTitle("MIDI Velkora");
}

void IMidiObjectSettings::createParts()
{
    // Each child window's id is the editor's id plus its offset from controleditor.
    const unsigned long a = id();
    // FID_CLIENT marks the canvas as the frame's client window, which the constructor then sets
    // with setClient.
    clientCanvas = parts.own(new IMultiCellCanvas(FID_CLIENT, this, this));
    titleField = sized(parts.own(new IEntryField(a + kTitleField, clientCanvas, clientCanvas, IRectangle(),
                           IEntryField::defaultStyle() | IControl::tabStop)),
        ISize(240, 21));

    typeGroup = setCanvas(parts, a + kTypeGroup, clientCanvas, ISize(140, 90), ISize(6, 7));
    typeGroup->setText("Control Type");
    typeGroup->setDeckOrientation(ISetCanvas::verticalDecks);
    typeGroup->setPad(ISize(4, 2));

    rangeCanvas = setCanvas(parts, a + kRangeCanvas, clientCanvas, ISize(145, 32), ISize(7, 6));
    rangeCanvas->setPackType(ISetCanvas::packExpanded);
    rangeCanvas->setAlignment(ISetCanvas::centerCenter);
    rangeCanvas->setPad(ISize(12, 8));

    byteCanvas = setCanvas(parts, a + kByteCanvas, clientCanvas, ISize(238, 70), ISize(6, 9));
    // Ten byte fields spread over two decks, five to each.
    byteCanvas->setDeckCount(2);
    byteCanvas->setPackType(ISetCanvas::packExpanded);
    byteCanvas->setAlignment(ISetCanvas::centerCenter);

    buttonCanvas = setCanvas(parts, a + kButtonCanvas, clientCanvas, ISize(81, 79), ISize(6, 6));
    buttonCanvas->setDeckOrientation(ISetCanvas::verticalDecks);
    buttonCanvas->setPackType(ISetCanvas::packExpanded);
    buttonCanvas->setAlignment(ISetCanvas::centerCenter);
    buttonCanvas->setPad(ISize(6, 28));

    titleText = sized(parts.own(new IStaticText(a + kTitleText, clientCanvas, clientCanvas)), ISize(45, 20));
    buttonRadio
        = sized(parts.own(new IRadioButton(a + kButtonRadio, typeGroup, typeGroup, IRectangle(), kTabStop)),
            ISize(120, 23));
    sliderRadio
        = sized(parts.own(new IRadioButton(a + kSliderRadio, typeGroup, typeGroup, IRectangle(), kTabStop)),
            ISize(125, 23));
    // Range fields accept digits only, so a range is never negative; presetFields limits each to
    // five digits, at most 99999.
    range1Field = sized(parts.own(new IKeyFilterField(a + kRange1Field, rangeCanvas, rangeCanvas,
                            IRectangle(), IEntryField::defaultStyle() | IControl::tabStop)),
        ISize(61, 21));
    range1Field->setFilter(IKeyFilterField::digitsOnly);
    range2Field = sized(parts.own(new IKeyFilterField(a + kRange2Field, rangeCanvas, rangeCanvas,
                            IRectangle(), IEntryField::defaultStyle() | IControl::tabStop)),
        ISize(61, 21));
    range2Field->setFilter(IKeyFilterField::digitsOnly);
    bit14Box
        = sized(parts.own(new ICheckBox(a + kBit14Box, clientCanvas, clientCanvas, IRectangle(), kTabStop)),
            ISize(108, 24));
    // Read-only, without word wrap or scroll bars: the help lines are shown exactly as added.
    helpText = sized(parts.own(new IMultiLineEdit(a + kHelpText, clientCanvas, clientCanvas, IRectangle(),
                         (IMultiLineEdit::defaultStyle() & ~IMultiLineEdit::wordWrap
                             & ~IMultiLineEdit::verticalScroll & ~IMultiLineEdit::horizontalScroll)
                             | IMultiLineEdit::readOnly)),
        ISize(236, 86));
    rangeText = sized(parts.own(new IStaticText(a + kRangeText, clientCanvas, clientCanvas)), ISize(96, 17));
    rangeText->setAlignment(IStaticText::centerCenter);
    // Byte field n gets id a + 12 + n, so bytes 1 to 10 are a + 12 to a + 21.
    for (int n = 0; n < kByteFields; ++n)
        byteFields[n] = parts.own(new IKeyFilterField(a + kFirstByteField + static_cast<unsigned long>(n),
            byteCanvas, byteCanvas, IRectangle(), IEntryField::defaultStyle() | IControl::tabStop));
    saveButton = sized(parts.own(new IPushButton(a + kSaveButton, buttonCanvas, buttonCanvas, IRectangle(),
                           IPushButton::defaultStyle() | IControl::tabStop)),
        ISize(70, 30));
    cancelButton = sized(parts.own(new IPushButton(a + kCancelButton, buttonCanvas, buttonCanvas,
                             IRectangle(), IPushButton::defaultStyle() | IControl::tabStop)),
        ISize(70, 30));
    infoArea = parts.own(new IInfoArea(this, a + kInfoArea));
    // Two characters per field, as a byte place keeps: a hexadecimal pair or a placeholder.
    for (IKeyFilterField* field : byteFields) {
        field->setLimit(2);
        field->setMinimumSize(ISize(39, 21));
    }
}

void IMidiObjectSettings::placeParts()
{
    // After the window come column, row and, where given, the column and row spans.
    clientCanvas->addToCell(titleText, 2, 2);
    clientCanvas->addToCell(titleField, 4, 2, 18, 1);
    clientCanvas->addToCell(rangeText, 9, 4, 12, 1);
    clientCanvas->addToCell(typeGroup, 2, 5, 3, 9);
    clientCanvas->addToCell(rangeCanvas, 8, 6, 15, 3);
    clientCanvas->addToCell(bit14Box, 10, 10, 11, 3);
    clientCanvas->addToCell(byteCanvas, 2, 15, 11, 1);
    clientCanvas->addToCell(helpText, 2, 18, 12, 10);
    clientCanvas->addToCell(buttonCanvas, 15, 18, 8, 10);
    // helpText reaches row 27 (18 + 10 − 1) and buttonCanvas column 22 (15 + 8 − 1), so column 23
    // lies one past the right-most part; both edges get the default cell size.
    clientCanvas->setColumnWidth(23, IMultiCellCanvas::defaultCell().width());
    clientCanvas->setRowHeight(27, IMultiCellCanvas::defaultCell().height());
}

void IMidiObjectSettings::setFonts()
{
    ULONG versions[2] = { 0, 0 };
    DosQuerySysInfo(QSV_VERSION_MAJOR, QSV_VERSION_MINOR, versions, sizeof versions);
    // The query fills the major and minor version; a minor version of 40 selects the WarpSans
    // fonts.
    const bool warp = versions[1] == 40;
    // Screens wider than 800 pixels get 8-point Helv, narrower ones 10-point.
    const unsigned long points = desktopWidth > 800 ? 8 : 10;

    const IFont fieldFont = warp ? IFont("WarpSans", 9) : IFont("Helv", points);
    std::vector<IWindow*> fields
        = { infoArea, titleField, buttonRadio, sliderRadio, range1Field, range2Field, bit14Box };
    fields.insert(fields.end(), std::begin(byteFields), std::end(byteFields));
    for (IWindow* window : fields)
        window->setFont(fieldFont);

    helpText->setFont(warp ? IFont("WarpSans", 9) : IFont("Helv", points).useVectorOnly());
    const IFont textFont("Helv", warp ? 10 : points);
    titleText->setFont(textFont);
    rangeText->setFont(textFont);
    // Otherwise the push buttons keep their default font.
    if (warp) {
        saveButton->setFont(IFont("Helv", 10));
        cancelButton->setFont(IFont("Helv", 10));
    }
}

void IMidiObjectSettings::presetFields()
{
    // strnlen stops at 30 bytes, so a title buffer without a NUL among its first 30 bytes is still
    // read within bounds.
    const std::string title(titleBuffer, strnlen(titleBuffer, kTitleLength));
    titleField->setText(title);
    for (int n = 0; n < kByteFields; ++n)
        byteFields[n]->setText(byteStrings[n]);
    range1Field->setText(std::to_string(*range1));
    range2Field->setText(std::to_string(*range2));

    titleText->setAlignment(IStaticText::centerRight);
    titleText->setText("Title");
    titleField->setLimit(kTitleLength);
    buttonRadio->setText("Button - On/Off");
    // A control whose button flag is not 1 therefore shows as a slider.
    sliderRadio->select();
    sliderRadio->setText("Slider - Values");
    range1Field->setLimit(5);
    range2Field->setLimit(5);
    bit14Box->setText("14 - Bit Value");
    helpText->setForegroundColor(IColor(IColor::blue));
    helpText->setBackgroundColor(IColor(IColor::paleGray));
    for (const char* line : kHelpLines)
        helpText->addLineAsLast(line);
    rangeText->setText("Range");
    saveButton->setText("Save");
    cancelButton->setText("Cancel");
    infoArea->setDefaultText("Enter the MIDI settings for this control");
}

bool IMidiObjectSettings::makeConnections()
{
    // Notification is enabled on the frame and on every part before the wirings connect, so the
    // buttons' events reach the connections.
    enableNotification();
    std::vector<IWindow*> windows
        = { clientCanvas, typeGroup, byteCanvas, buttonCanvas, rangeCanvas, titleText, titleField,
              buttonRadio, sliderRadio, range1Field, range2Field, bit14Box, helpText, rangeText };
    windows.insert(windows.end(), std::begin(byteFields), std::end(byteFields));
    windows.insert(windows.end(), { saveButton, cancelButton, infoArea, flyText });
    for (IWindow* window : windows)
        window->enableNotification();

    // Each stored wiring attaches its connection with the button as source and the editor as
    // target; the result is always true.
    for (const Wiring& wiring : connections)
        wiring.connection->connect(*wiring.source, *this);
    return true;
}

void IMidiObjectSettings::disableBit14Box()
{
    bit14Box->disable();
}

void IMidiObjectSettings::enableBit14Box()
{
    bit14Box->enable();
}

void IMidiObjectSettings::cancel()
{
    // Ends the run with 0 and leaves the caller's values untouched.
    dismiss(0);
}

void IMidiObjectSettings::showOnOffCaption()
{
    rangeText->setText("On/Off Values");
}

void IMidiObjectSettings::showSliderCaption()
{
    rangeText->setText("Slider Range");
}

void IMidiObjectSettings::refuse(const char* message, IWindow* field)
{
    // An application-modal box owned by the editor, bearing the editor's title, with only an OK
    // button; the focus moves once it is closed.
    IMessageBox box(this);
    box.setTitle(title());
    box.show(message,
        IMessageBox::okButton | IMessageBox::defButton1 | IMessageBox::noIcon | IMessageBox::applicationModal
            | IMessageBox::moveable);
    field->setFocus();
}

void IMidiObjectSettings::saveSettings()
{
    const IString low = range1Field->text();
    const IString high = range2Field->text();
    IString bytes[kByteFields];
    for (int n = 0; n < kByteFields; ++n)
        bytes[n] = byteFields[n]->text();
    const auto anyByte = [&](auto test) { return std::any_of(std::begin(bytes), std::end(bytes), test); };

    // Checks run in this order and stop at the first failure. For a slider, a high value beginning
    // with 0 (0, 007) is refused; an empty high value is left to the range check below.
    if (sliderRadio->isSelected() && !high.empty() && high[0] == '0')
        return refuse("You must enter a range for the spin button", range2Field);
    // Two spaces is the widest blank a two-character field can hold.
    if (bytes[0].empty() || bytes[0] == "  ")
        return refuse("You must enter SysEx Values", byteFields[0]);
    // Compared as typed, so the first field must read exactly F0.
    if (bytes[0] != "F0")
        return refuse("You must start SysEx command with F0", byteFields[0]);
    if (low == "   " || high == "   " || low.empty() || high.empty())
        return refuse("You must enter ranges", range1Field);
    // Equal values pass: 10 and 10 is accepted, 11 and 10 refused.
    if (decimalValue(low) > decimalValue(high))
        return refuse("Range 1 must be less than Range 2", range1Field);
    // At least one field must read exactly F7 as typed; firstUnsendableByte then judges where it
    // stands.
    if (!anyByte([](const IString& text) { return text == "F7"; }))
        return refuse("You must end a Sysex command with F7", byteFields[0]);
    // Any field beginning with @ counts; ## is allowed with or without the 14-bit box.
    const bool placeholders = anyByte([](const IString& text) { return !text.empty() && text[0] == '@'; });
    if (bit14Box->isSelected() && !placeholders)
        return refuse("You must enter @ values for 14-bit value command", byteFields[0]);
    if (!bit14Box->isSelected() && placeholders)
        return refuse("You cannot use @ values with non 14-bit command", byteFields[0]);
    // The last check reports the first byte that would not be sent as typed and focuses that
    // byte's field.
    if (const std::optional<ByteFault> fault = firstUnsendableByte(bytes))
        return refuse(fault->message.c_str(), byteFields[fault->field]);
    writeBack();
}

void IMidiObjectSettings::writeBack()
{
    const IString title = titleField->text();
    // Cut at 30 bytes on a character boundary, so the copy and the NUL written at index length
    // stay inside the 31-byte buffer.
    const std::size_t length = boundedLength(title, kTitleLength);
    std::memcpy(titleBuffer, title.data(), length);
    titleBuffer[length] = '\0';
    // Byte texts are stored upper-cased; the flags become 1 or 0 and the ranges are read as
    // decimal.
    for (int n = 0; n < kByteFields; ++n)
        byteStrings[n] = upperCased(byteFields[n]->text());
    *isButton = buttonRadio->isSelected() ? 1 : 0;
    *is14Bit = bit14Box->isSelected() ? 1 : 0;
    *range1 = static_cast<std::int32_t>(decimalValue(range1Field->text()));
    *range2 = static_cast<std::int32_t>(decimalValue(range2Field->text()));
    // Ends the run with 1, the result that tells the caller Save was chosen.
    dismiss(1);
}
