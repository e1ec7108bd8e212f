/*
 * Implements a page's MIDI control: a canvas with a title and either a circular knob or a Transmit
 * push button. It is built either from a stored record or as a new knob of range 0 to 127 that is
 * numbered from the count of controls. Turning the knob or clicking the button sends a ten-byte
 * system-exclusive message made from the byte places and the current value. A modal settings
 * dialog edits the title, places, kind and range, and record() and save() turn the state back into
 * the file's record. Deleting removes the record first and then posts a command so the main window
 * removes the control.
 */
#include "imidicontrol.hpp"

#include "imidiobjectsettings.hpp"
#include "modalrun.hpp"
#include "pagefiletext.hpp"

#include "icolor.hpp"
#include "icontrolfile.hpp"
#include "icontrols.hpp"
#include "icslider.hpp"
#include "iexception.hpp"
#include "ifont.hpp"
#include "imenu.hpp"
#include "imsgbox.hpp"
#include "realmidi.hpp"
#include "winsys.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

const char* const kNewControlTitle = "New Control";
const char* const kDeleteTitle = "Midi Control";
const char* const kDeleteQuestion
    = "Are you sure you want to delete this              \t    control? \n      Deletion is permanent!!";
constexpr std::size_t kTitleLength = 30;
constexpr std::size_t kPlaceLength = 2; // characters of one byte place, without its NUL

} // namespace

// This runs in the initializer list before `counted` enters, so count() holds only the other
// controls: with 998 existing, the new control gets 999, and with 999 existing it throws before
// anything is built or counted. Controls built from a record are not limited, since their number
// comes from the file.
ControlNumbering& IMidiControl::roomIn(ControlNumbering& numbering, const ControlValues* record)
{
    // A fourth digit would not fit the record's number, and a number that
    // came round again would overwrite another control's record.
    if (!record && numbering.count() >= static_cast<std::int32_t>(ControlValues::highestNumber))
        throw IException("No further control can be made: there are 999 controls already.");
    return numbering;
}

IMidiControl::IMidiControl(unsigned long id, IWindow* parent, IWindow* owner, IRealTimeMidi* midi,
    unsigned long openEditor, IControlFile* controlFile, const ControlValues* record,
    ControlNumbering& numbering, const IRectangle& rect, const IMultiCellCanvas::Style& style)
    : IMultiCellCanvas(id, parent, owner, rect, style)
    , midi(midi)
    , controlFile(controlFile)
    , counted(roomIn(numbering, record))
    , screenWidth(static_cast<std::int32_t>(WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN)))
{
    if (record) {
        // Only sizeof controlNumber - 1 characters are copied, which leaves its last byte for the
        // terminator.
        std::memcpy(controlNumber, record->number, sizeof controlNumber - 1);
    } else {
        // Three digits: the count stays at or below 999 (checked above).
        char digits[12];
        // The precision pads to three digits: a count of 7 gives "007".
        std::snprintf(digits, sizeof digits, "%.03d", static_cast<int>(counted.countAtEntry()));
        std::memcpy(controlNumber, digits, sizeof controlNumber - 1);
    }

    titleText = std::make_unique<IStaticText>(ID_CONTROL_TITLE, this, this);
    titleText->setFont(IFont("WarpSans", 9));
    titleText->setForegroundColor(IColor(IColor::darkGreen));
    titleText->setBackgroundColor(IColor(IColor::black));
    titleText->setLimit(kTitleLength);
    titleText->setAlignment(IStaticText::centerCenter);
    // The placeholder stays until buildFromRecord or the editor replaces it; showTitle also sizes
    // the title part to fit it.
    showTitle(kNewControlTitle);
    addToCell(titleText.get(), 1, 1, 12, 1);

    if (record) {
        buildFromRecord(*record);
    } else {
        // A new control starts as a knob over 0 to 127, the range of a MIDI data byte; range1 and
        // range2 are set to match because record() and the editor read them.
        createSlider();
        setRange(0, 127);
        range1 = 0;
        range2 = 127;
        isButton = 0;
        is14Bit = 0;
    }

    // The handlers are attached only once the parts exist, and fitMinimumSize then measures the
    // cells with the title and the knob or button in place.
    ICommandHandler::handleEventsFor(this);
    IMouseClickHandler::handleEventsFor(this);
    IPopUpMenuHandler::handleEventsFor(this);
    fitMinimumSize();

    // userWork is set before the dialog opens, so it stays set even when the dialog is cancelled.
    if (openEditor) {
        userWork = true;
        editSettings();
    }
}

void IMidiControl::buildFromRecord(const ControlValues& record)
{
    // A record's title may fill all thirty characters without a NUL, so titleBuffer gets its
    // terminator explicitly.
    std::memcpy(titleBuffer, record.title, kTitleLength);
    titleBuffer[kTitleLength] = '\0';
    showTitle(titleBuffer);
    for (int n = 0; n < bytePlaces; ++n) {
        const char* place = record.place(n);
        // At most two characters of each place are copied; the rest of places[n] is left as it
        // was.
        std::memcpy(places[n], place, strnlen(place, kPlaceLength));
    }
    is14Bit = record.is14Bit == 'Y' ? 1 : 0;
    range1 = record.range1;
    range2 = record.range2;
    if (record.isSlider == 'Y') {
        createSlider();
        setRange(range1, range2);
        // The stored position is clamped into the range of a short before it reaches the knob, so
        // 40000 becomes 32767.
        knob->setValue(static_cast<short>(std::clamp<std::int32_t>(
            record.sliderValue, std::numeric_limits<short>::min(), std::numeric_limits<short>::max())));
        isButton = 0;
    } else {
        createButton();
        // A button starts off, so its first click switches it on and sends range2.
        buttonState = 0;
        isButton = 1;
    }
}

void IMidiControl::showTitle(const char* title)
{
    // At least 114 x 15, and wide enough for the whole title in its font: a
    // title of thirty characters would be cut at both ends in 114 pixels.
    titleText->setText(title);
    const ISize text = titleText->textSize();
    titleText->setMinimumSize(ISize(std::max(114l, text.width()), std::max(15l, text.height())));
}

void IMidiControl::fitMinimumSize()
{
    // At least 118 x 88, and more where the title and the knob need it: the
    // page gives each control its minimum size, and a smaller one would cut
    // off the knob's buttons.
    const ISize cells = calcMinimumSize();
    setMinimumSize(ISize(std::max(118l, cells.width()), std::max(88l, cells.height())));
}

IMidiControl::~IMidiControl()
{
    // No handler may run while the parts go.
    detachHandlers();
}

void IMidiControl::detachHandlers()
{
    ICommandHandler::stopHandlingEventsFor(this);
    IMouseClickHandler::stopHandlingEventsFor(this);
    IPopUpMenuHandler::stopHandlingEventsFor(this);
    if (knob)
        ICircularSliderHandler::stopHandlingEventsFor(knob.get());
}

IString IMidiControl::shownTitle() const
{
    return titleText->text();
}

unsigned long IMidiControl::number() const
{
    // strtoul stops at the first non-digit, so "007" gives 7.
    return std::strtoul(controlNumber, nullptr, 10);
}

void IMidiControl::createSlider()
{
    // Switching kinds removes the other part first; the knob is made only when it is missing, so
    // an existing knob keeps its value and its handler.
    if (transmitButton) {
        removeFromCell(transmitButton.get());
        transmitButton.reset();
    }
    if (!knob) {
        knob = std::make_unique<ICircularSlider>(ID_CONTROL_SLIDER, this, this, IRectangle(),
            ICircularSlider::defaultStyle() | ICircularSlider::noText | ICircularSlider::pointSelect
                | ICircularSlider::circularThumb | IControl::tabStop);
        knob->setFont(IFont("Helv", 6));
        ICircularSliderHandler::handleEventsFor(knob.get());
        addToCell(knob.get(), 2, 2, 9, 8);
    }
}

void IMidiControl::createButton()
{
    if (knob) {
        // The handler is detached before the knob is destroyed, so no slider event reaches a
        // window that is gone.
        ICircularSliderHandler::stopHandlingEventsFor(knob.get());
        removeFromCell(knob.get());
        knob.reset();
    }
    if (!transmitButton) {
        transmitButton = std::make_unique<IPushButton>(ID_CONTROL_TRANSMIT, this, this);
        // A screen 800 pixels wide or narrower gets the larger font.
        transmitButton->setFont(IFont("Helv", screenWidth <= 800 ? 10 : 8));
        transmitButton->setForegroundColor(IColor(IColor::yellow));
        transmitButton->setBackgroundColor(IColor(IColor::darkRed));
        transmitButton->setText("Transmit");
        transmitButton->setMinimumSize(ISize(68, 23));
        addToCell(transmitButton.get(), 3, 5, 8, 2);
    }
    buttonState = 0;
}

int IMidiControl::setRange(std::int32_t low, std::int32_t high)
{
    // A button has no knob, so the result is -1 and nothing is set.
    if (!knob)
        return -1;
    // The knob holds values of 16 bits; a range beyond them ends at their limits.
    constexpr long lowest = std::numeric_limits<short>::min();
    constexpr long highest = std::numeric_limits<short>::max();
    knob->setArmRange(
        IRange(std::clamp<long>(low, lowest, highest), std::clamp<long>(high, lowest, highest)));
    return 0;
}

void IMidiControl::placeTexts(IString (&texts)[bytePlaces]) const
{
    for (int n = 0; n < bytePlaces; ++n)
        texts[n] = places[n];
}

void IMidiControl::keepPlaceTexts(const IString (&texts)[bytePlaces])
{
    for (int n = 0; n < bytePlaces; ++n) {
        std::memset(places[n], 0, sizeof places[n]);
        // Each place is zeroed and then takes at most two characters of its text: "F0x" is kept as
        // "F0", and an empty text leaves the place empty.
        std::memcpy(places[n], texts[n].data(), std::min(texts[n].size(), kPlaceLength));
    }
}

long IMidiControl::currentValue() const
{
    if (knob)
        return knob->value();
    // A button sends range2 while it is on and range1 while it is off.
    return buttonState == 1 ? range2 : range1;
}

std::array<std::uint8_t, IMidiControl::bytePlaces> IMidiControl::messageBytes(
    const IString (&fields)[bytePlaces], bool fourteenBit, long value)
{
    std::array<std::uint8_t, bytePlaces> bytes {};
    for (int n = 0; n < bytePlaces; ++n) {
        const IString& field = fields[n];
        // "@H" and "@L" carry the value only in 14-bit mode: 8191 gives 63 and 127. Otherwise they
        // fall through to hexByte, which rejects them, and become 0.
        if (fourteenBit && field == "@H")
            bytes[n] = static_cast<std::uint8_t>((value >> 7) & 0x7F);
        else if (fourteenBit && field == "@L")
            bytes[n] = static_cast<std::uint8_t>(value & 0x7F);
        else if (field == "##")
            bytes[n] = static_cast<std::uint8_t>(std::clamp(value, 0l, 127l));
        else
            bytes[n] = static_cast<std::uint8_t>(std::max(hexByte(field), 0));
    }
    return bytes;
}

void IMidiControl::transmit()
{
    // Everything is read before the buffer is locked, so nothing can fail
    // between the lock and the hand-off.
    IString texts[bytePlaces];
    placeTexts(texts);
    const std::array<std::uint8_t, bytePlaces> bytes = messageBytes(texts, is14Bit == 1, currentValue());
    const MINSTANCE source = midi->applicationInstance();
    SysExRecord* record = midi->lockSysExBuffer();
    record->source = source;
    record->time = 0;
    record->track = 0;
    std::copy(bytes.begin(), bytes.end(), record->bytes);
    // The length is the record's head plus the ten message bytes.
    midi->sendSysExMessage(kMidiSysExHeadSize + bytePlaces);
}

ControlValues IMidiControl::record() const
{
    ControlValues values;
    // Every byte of the number, terminator included, is copied.
    std::memcpy(values.number, controlNumber, sizeof controlNumber);
    const IString title = shownTitle();
    // The title stored is the one shown on screen, cut to thirty characters.
    std::memcpy(values.title, title.data(), std::min(title.size(), kTitleLength));
    for (int n = 0; n < bytePlaces; ++n)
        std::memcpy(values.place(n), places[n], strnlen(places[n], kPlaceLength));
    values.is14Bit = is14Bit == 1 ? 'Y' : 'N';
    // The kind is taken from whether a knob exists, not from isButton.
    values.isSlider = knob ? 'Y' : 'N';
    values.range1 = range1;
    values.range2 = range2;
    values.sliderValue = knob ? knob->value() : 0;
    return values;
}

int IMidiControl::save()
{
    // Without a control file nothing is stored and the result is 0.
    return controlFile ? storeControl(*controlFile, record()) : 0;
}

bool IMidiControl::deleteRecord()
{
    if (!controlFile)
        return true;
    IControlFile& file = *controlFile;
    file.clearFields();
    std::memcpy(file.controlNumber, controlNumber, sizeof controlNumber);
    // removing is set only once the record has been found and reread, so askToBeDeleted reports a
    // failure after that point as writing and any earlier failure as reading.
    removing = false;
    file.perform(IKeyedFile::opFind, 0, 1);
    if (file.lastResult == 0) {
        if (file.reread() != 0)
            return false;
        removing = true;
        return file.remove() == 0;
    }
    // A control never stored has no record to remove.
    return file.lastFailure() == IKeyedFile::Failure::notFound;
}

bool IMidiControl::editSettings()
{
    // The editor is owned by the owner's owner, when there is one.
    IWindow* editorOwner = owner() ? owner()->owner() : nullptr;
    // The editor works on the places as texts; whatever it wrote back is
    // kept once it is closed, and `editor` names it only while it runs.
    IString texts[bytePlaces];
    placeTexts(texts);
    struct EditorRun {
        IMidiControl& control;
        IString (&texts)[bytePlaces];
        ~EditorRun()
        {
            control.editor = nullptr;
            control.keepPlaceTexts(texts);
        }
    };
    unsigned long result = 0;
    {
        // Clears `editor` and keeps the texts as soon as the run ends, however
        // it ends, before its result is used.
        const EditorRun run { *this, texts };
        result = runModal<IMidiObjectSettings>([this](IMidiObjectSettings& running) { editor = &running; },
            titleBuffer, texts, &isButton, &is14Bit, &range1, &range2, ID_CONTROL_EDITOR,
            IWindow::desktopWindow(), editorOwner, IMidiObjectSettings::defaultFramingSpec(),
            IMidiObjectSettings::defaultStyle(), IMidiObjectSettings::defaultTitle().c_str());
    }
    // Only a result of 1 refreshes the title, rebuilds the part and refits the size.
    if (result != 1)
        return false;
    userWork = true;
    showTitle(titleBuffer);
    // isButton chooses the part; a knob then takes its range from range1 and range2.
    if (isButton == 1) {
        createButton();
    } else {
        createSlider();
        setRange(range1, range2);
    }
    fitMinimumSize();
    return true;
}

void IMidiControl::askToBeDeleted()
{
    DosBeep(650, 400);
    IMessageBox box(this);
    box.setTitle(kDeleteTitle);
    const IMessageBox::Response answer = box.show(kDeleteQuestion,
        IMessageBox::okCancelButton | IMessageBox::defButton1 | IMessageBox::noIcon
            | IMessageBox::applicationModal);
    if (answer != IMessageBox::ok)
        return;
    // A control whose record stays would come back when the page is opened
    // again: it stays on the page, and the user is told why.
    if (!deleteRecord()) {
        const std::string text = "Control " + std::string(numberText()) + " " + quotedTitle(shownTitle())
            + " was not deleted: "
            + pageFileFailure(
                *controlFile, removalWasRefused() ? PageFileAccess::writing : PageFileAccess::reading)
            + ".";
        throw IException(text.c_str());
    }
    // Posted, so the main window removes the control once this command is over.
    removalRequested = true;
    // The control's number travels in the high 16 bits of the first parameter, so the main window
    // can find which control to remove.
    if (owner())
        owner()->postEvent(IEvent::command,
            IEventParameter1(
                static_cast<unsigned short>(CMD_REMOVE_CONTROL), static_cast<unsigned short>(number())),
            IEventParameter2(0));
}

bool IMidiControl::command(ICommandEvent& event)
{
    switch (event.commandId()) {
    case ID_CONTROL_TRANSMIT:
        if (transmitButton) {
            // Each click flips the state before sending, so successive clicks send range2, then
            // range1, and so on.
            buttonState = 1 - buttonState;
            transmit();
        }
        break;
    case CMD_EDIT_SETTINGS:
        editSettings();
        break;
    case CMD_DELETE_CONTROL:
        askToBeDeleted();
        break;
    default:
        break;
    }
    // Commands go on up the owner chain.
    return false;
}

bool IMidiControl::sliderChanged(IControlEvent& event)
{
    // Only events from the knob's own id send a message.
    if (event.controlId() == ID_CONTROL_SLIDER)
        transmit();
    return false;
}

bool IMidiControl::makePopUpMenu(IMenuEvent& event)
{
    // The menu deletes itself when it closes; popUpMenuWatch observes it and clears its own
    // pointer once the menu reports its deletion.
    popUpMenu = new IPopUpMenu(this, ID_CONTROL_POPUP);
    popUpMenu->setAutoDeleteObject();
    popUpMenuWatch.watch(*popUpMenu);
    popUpMenu->addText(CMD_EDIT_SETTINGS, "~Edit Settings");
    popUpMenu->addText(CMD_DELETE_CONTROL, "~Delete Control");
    popUpMenu->show(event.mousePosition());
    return true;
}

void IMidiControl::MenuWatch::watch(IPopUpMenu& menu)
{
    menu.enableNotification();
    handleNotificationsFor(menu);
}

IObserver& IMidiControl::MenuWatch::dispatchNotificationEvent(const INotificationEvent& event)
{
    // Only the deletion of the watched menu clears the pointer, and every other notification is
    // ignored.
    if (event.notificationId() == IStandardNotifier::deleteId && &event.notifier() == menu_)
        menu_ = nullptr;
    return *this;
}

bool IMidiControl::mouseClicked(IMouseClickEvent& event)
{
    // A double click opens the settings, and false lets the click go on to the other handlers.
    if (event.mouseAction() == IMouseClickEvent::doubleClick)
        editSettings();
    return false;
}
