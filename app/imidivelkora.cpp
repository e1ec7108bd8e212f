// The main window: construction of the frame and its General MIDI panel,
// the font sets, the connections, the menu commands and the shut-down order.
// Start-up of MIDI lives in imidivelkora_startup.cpp and the panel actions in
// imidivelkora_panel.cpp.
#include "imidivelkora.hpp"

#include "gmtables.hpp"
#include "imidivelkoraconn.hpp"
#include "modalrun.hpp"

#include "iapplication.hpp"
#include "icanvas.hpp"
#include "icolor.hpp"
#include "icontrols.hpp"
#include "icslider.hpp"
#include "ierror.hpp"
#include "iflyover.hpp"
#include "ifont.hpp"
#include "ihelp.hpp"
#include "imenu.hpp"
#include "imidiviewer.hpp"
#include "imixer.hpp"
#include "imsgbox.hpp"
#include "iproductinfo.hpp"
#include "isettings.hpp"
#include "itoolbar.hpp"
#include "realmidi.hpp"
#include "winsys.hpp"

#include <memory>

// A notification id whose value is the text of its own qualified name, so observers can match it
// as a string.
const INotificationId IMidiVelkora::readyId = "IMidiVelkora::readyId";

namespace {

using namespace mainwindow;

// Id passed to addFlyOverHelp in buildWindows for the fly-over text window of the frame.
constexpr unsigned long kFlyTextId = 11;

// Indexed by semitone, 0 for C to 11 for B, the same order as noteButtons, kNoteOffsets and
// kNoteCells; setSecondProperties writes these onto the buttons.
constexpr const char* kNoteNames[12] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
// Cell (column, row) of each note button in the note panel, semitone order.
constexpr long kNoteCells[12][2] = { { 2, 4 }, { 3, 4 }, { 4, 4 }, { 5, 4 }, { 2, 5 }, { 3, 5 }, { 4, 5 },
    { 5, 5 }, { 2, 6 }, { 3, 6 }, { 4, 6 }, { 5, 6 } };

// Wires and shows a modeless window part; one that fails to wire is closed
// (it deletes itself) before the failure goes on.
template <typename Part> void showPart(Part* part)
{
    // The bare throw rethrows the original exception, so the caller of menuCommand sees the real
    // failure. The part is never touched again after close, because closing deletes it.
    try {
        part->initializePart();
        part->show();
    } catch (...) {
        part->close();
        throw;
    }
}

// A window given its minimum size as it is created.
template <typename Window> Window* sized(Window* window, const ISize& minimum)
{
    // Returns the same pointer it was given, so the call can nest inside parts.own(...) and the
    // minimum size is in place before any canvas lays the window out.
    window->setMinimumSize(minimum);
    return window;
}

} // namespace

// Static, so it needs no frame. Worked cases: (40, 640) gives warp whatever the width; (30, 1024)
// gives large; (30, 800) gives small, because 800 is not greater than 800.
IMidiVelkora::FontSet IMidiVelkora::fontSetFor(unsigned long minorVersion, unsigned long desktopWidth)
{
    if (minorVersion == 40)
        return FontSet::warp;
    return desktopWidth > 800 ? FontSet::large : FontSet::small;
}

// Defaults for the visual part: attached at the left edge, a visible frame with title bar and
// automatic icon, titled "MIDI Velkora".
const IVPartDefaults IMidiVelkora::partDefaults = { IVPartDefaults::Edge::left, 30, 572, 728, 544, IStyle(),
    IFrameWindow::titleBar | IFrameWindow::autoIcon | IWindow::visible, "MIDI Velkora" };

// The resource id is taken from the application's user resource library, the same library that
// buildWindows uses for the menu bar, help window and help table.
IMidiVelkora::IMidiVelkora(unsigned long id, IWindow* parent, IWindow* owner, const IRectangle& rect,
    const IFrameWindow::Style& style, const char* title)
    : IVFramePart(
        IResourceId(id, IApplication::current().userResourceLibrary()), parent, owner, rect, style, title)
{
    try {
        // The desktop width must be read before setFonts, because fontSetFor chooses the set from
        // it and from minorVersion.
        desktopWidth = WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN);
        desktopHeight = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
        // The minor version picks the fonts.
        ULONG version = 0;
        // Start and end index are the same, so exactly one ULONG is written into version.
        DosQuerySysInfo(QSV_VERSION_MINOR, QSV_VERSION_MINOR, &version, sizeof version);
        minorVersion = version;

        // buildWindows must run first, because every later step dereferences the member pointers
        // it fills.
        buildWindows();
        setFirstProperties();
        // Runs after both system values above are stored, since the font set depends on them.
        setFonts();
        setSecondProperties();
        // Needs all four panels filled and every control created, because it also sets the tab
        // order across them.
        placePanels();
        setFocus();
        // The split canvas was created with FID_CLIENT, which lets the frame take it as its client
        // area.
        setClient(clientCanvas);
        // Runs last, so any error window that MIDI start-up shows finds the frame fully built.
        startUp();
    } catch (...) {
        // A frame that failed half-way is never used: give back MIDI, the
        // profile and the windows before the failure leaves the constructor.
        release();
        // A constructor that throws never runs the destructor, so release is reached only once on
        // this path.
        throw;
    }
}

IMidiVelkora::~IMidiVelkora()
{
    // release also runs when construction fails, so it has to cope with members that are still
    // null.
    release();
}

// Creates every child window and hands it to parts to own, parents before children. It then sets
// up help and records the connections without connecting them; makeConnections does that later.
void IMidiVelkora::buildWindows()
{
    // Each child id is this id plus its offset. With ID_MAIN_FRAME 15000, kMenu 70 gives 15070
    // (MENU_MAIN) and kHelpTable 68 gives 15068 (HELPTABLE_MAIN).
    const unsigned long id = this->id();

    menuBar = parts.own(
        new IMenuBar(IResourceId(id + kMenu, IApplication::current().userResourceLibrary()), this));
    infoArea = parts.own(new IInfoArea(this, id + kInfoArea));

    // The split canvas must exist before panelCanvas and pageViewPort, which use it as both parent
    // and owner.
    clientCanvas = parts.own(new ISplitCanvas(
        FID_CLIENT, this, this, IRectangle(), ISplitCanvas::defaultStyle() | IWindow::visible));
    // Holds the four panels; placePanels lays them out in its cells.
    panelCanvas = parts.own(new IMultiCellCanvas(id + kPanelCanvas, clientCanvas, clientCanvas));
    // Both scroll bars are always shown, so the page area does not jump as its content grows or
    // shrinks.
    pageViewPort = parts.own(new IViewPort(id + kPageViewPort, clientCanvas, clientCanvas, IRectangle(),
        IViewPort::defaultStyle() | IViewPort::alwaysHorizontalScrollBar
            | IViewPort::alwaysVerticalScrollBar));

    // Each panel gets a minimum size, so panelCanvas keeps room for it when the window is small.
    volumePanel = parts.own(
        sized(new IMultiCellCanvas(id + kVolumePanel, panelCanvas, panelCanvas), ISize(115, 150)));
    controllerPanel = parts.own(
        sized(new IMultiCellCanvas(id + kControllerPanel, panelCanvas, panelCanvas), ISize(240, 144)));
    notePanel
        = parts.own(sized(new IMultiCellCanvas(id + kNotePanel, panelCanvas, panelCanvas), ISize(115, 150)));
    programPanel = parts.own(
        sized(new IMultiCellCanvas(id + kProgramPanel, panelCanvas, panelCanvas), ISize(230, 144)));

    programSpin = parts.own(
        sized(new INumericSpinButton(id + kProgramSpin, programPanel, programPanel), ISize(65, 21)));
    programNumberText = parts.own(
        sized(new IStaticText(id + kProgramNumberText, programPanel, programPanel), ISize(107, 21)));
    gmLabel = parts.own(sized(new IStaticText(id + kGmLabel, programPanel, programPanel), ISize(173, 22)));
    // The knob has no text of its own; volumeText beneath it carries the label.
    volumeKnob = parts.own(
        sized(new ICircularSlider(id + kVolumeKnob, volumePanel, volumePanel, IRectangle(),
                  ICircularSlider::defaultStyle() | ICircularSlider::noText | ICircularSlider::pointSelect
                      | ICircularSlider::circularThumb | IControl::tabStop),
            ISize(91, 87)));
    volumeText = parts.own(new IStaticText(id + kVolumeText, volumePanel, volumePanel));
    volumeText->setAlignment(IStaticText::centerCenter);
    volumeText->setMinimumSize(ISize(50, 18));
    gmSynthBox = parts.own(sized(new ICheckBox(id + kGmSynthBox, programPanel, programPanel), ISize(89, 23)));
    // Note buttons in keyboard order, "C" to "B".
    for (std::size_t semitone : { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 })
        noteButtons[semitone] = parts.own(new IPushButton(id + kNoteOffsets[semitone], notePanel, notePanel));
    octaveSpin = parts.own(new INumericSpinButton(id + kOctaveSpin, notePanel, notePanel));
    octaveText = parts.own(new IStaticText(id + kOctaveText, notePanel, notePanel));
    allSoundsOffButton = parts.own(new IPushButton(id + kAllSoundsOff, notePanel, notePanel));
    playNoteGroup = parts.own(new IGroupBox(id + kPlayNoteGroup, notePanel, notePanel));
    resetButton
        = parts.own(sized(new IPushButton(id + kResetButton, volumePanel, volumePanel), ISize(58, 27)));
    // The simple-type bit is cleared and read-only drop-down is set, so the user can only pick
    // entries from ControllerTable (filled in setSecondProperties).
    controllerList
        = parts.own(sized(new IComboBox(id + kControllerList, controllerPanel, controllerPanel, IRectangle(),
                              (IComboBox::defaultStyle() & ~IComboBox::simpleType)
                                  | IComboBox::readOnlyDropDownType | IControl::tabStop),
            ISize(216, 25)));
    controllerValueSpin = parts.own(sized(
        new INumericSpinButton(id + kControllerValueSpin, controllerPanel, controllerPanel), ISize(65, 19)));
    controllersGroup = parts.own(new IGroupBox(id + kControllersGroup, controllerPanel, controllerPanel));
    programChangeGroup = parts.own(new IGroupBox(id + kProgramChangeGroup, programPanel, programPanel));
    channelSpin = parts.own(
        sized(new INumericSpinButton(id + kChannelSpin, controllerPanel, controllerPanel), ISize(49, 25)));
    channelText = parts.own(
        sized(new IStaticText(id + kChannelText, controllerPanel, controllerPanel), ISize(85, 21)));

    // A child of the viewport, so its contents scroll; setFirstProperties gives it three decks.
    pageCanvas = parts.own(new ISetCanvas(id + kPageCanvas, pageViewPort, pageViewPort));

    // The standard bitmap size is set after each button: the last setting,
    // 24 x 24, is the one in force.
    toolBar = parts.own(new IToolBar(id + kToolBar, this, IToolBar::aboveClient, false));
    // The buttons are only created here; setSecondProperties adds them to the tool bar.
    const auto toolBarButton = [&](unsigned long offset, long bitmapSize) {
        IToolBarButton* button = parts.own(new IToolBarButton(id + offset, toolBar, toolBar,
            IRectangle(0, 0, 20, 20), IToolBarButton::defaultStyle() | IControl::group));
        IToolBarButton::setStandardBitmapSize(ISize(bitmapSize, bitmapSize));
        return button;
    };
    openPageButton = toolBarButton(kOpenPageButton, 28);
    closePageButton = toolBarButton(kClosePageButton, 24);
    newPageButton = toolBarButton(kNewPageButton, 24);
    newControlButton = toolBarButton(kNewControlButton, 24);

    // The fly-over help returns both its text window and its handler. Its long-text control is set
    // later, in makeConnections, once infoArea has notification enabled.
    const IVPartOwner::FlyOverHelp help
        = parts.addFlyOverHelp(*this, kFlyTextId, infoArea, IVPartOwner::FlyOverTexts::flyOverAndLong);
    flyText = help.text;
    flyOverHelp = help.handler;

    // With the active and associated window set to this frame, help requests from the frame look
    // up the help table at id + kHelpTable.
    helpWindow = parts.own(
        new IHelpWindow(IResourceId(id + kHelpWindow, IApplication::current().userResourceLibrary()), this));
    helpWindow->addLibraries("KELVORAN.HLP");
    helpWindow->setHelpTable(IResourceId(id + kHelpTable, IApplication::current().userResourceLibrary()));
    helpWindow->setTitle("MIDI Velkora");
    helpWindow->setActiveWindow(this);
    helpWindow->setAssociatedWindow(this);

    // Connection 24 (the long-text control) runs once in makeConnections;
    // the others observe their sources from then on.
    // Each connection is kept by the part as soon as it exists.
    const auto wire = [this](IStandardNotifier* source, IGuardedConn<IMidiVelkora>* connection) {
        connections.push_back({ source, parts.ownWiring(connection) });
    };
    // The program spin's value notification runs changeProgram; the volume knob's value
    // notification runs setMasterVolume.
    wire(programSpin, new IMidiVelkoraConn(&IMidiVelkora::changeProgram, IBaseSpinButton::valueId));
    wire(volumeKnob, new IMidiVelkoraConn(&IMidiVelkora::setMasterVolume, ICircularSlider::valueId));
    wire(allSoundsOffButton, new IMidiVelkoraConn(&IMidiVelkora::allSoundsOff));
    wire(resetButton, new IMidiVelkoraConn(&IMidiVelkora::resetSynth));
    // The range 15042 to 15057 covers every menu id in the header. Ids inside it that are not
    // listed, such as 15044, fall to menuCommand's default and do nothing.
    wire(this, new IMidiVelkoraCommandConn(MI_OPEN, MI_PRODUCT_INFO, &IMidiVelkora::menuCommand));
    // Unlike the other command connections, this one uses Passes::highNumber, because
    // removeControl takes a control number rather than the command id.
    wire(this,
        new IMidiVelkoraCommandConn(CMD_REMOVE_CONTROL, CMD_REMOVE_CONTROL, &IMidiVelkora::removeControl,
            IMidiVelkoraCommandConn::Passes::highNumber));
    // Both ids, 1901 and 1902, go to one handler, and midiPortChanged tells them apart by the id
    // it receives.
    wire(this,
        new IMidiVelkoraCommandConn(CMD_MIDI_PORT_LOST, CMD_MIDI_PORT_BACK, &IMidiVelkora::midiPortChanged));
    // Posted when the link reports failures from another thread; showMidiFailures reads them out
    // of midiFailures on the main thread.
    wire(this,
        new IMidiVelkoraCommandConn(CMD_MIDI_FAILURE, CMD_MIDI_FAILURE, &IMidiVelkora::showMidiFailures));
    wire(this,
        new IMidiVelkoraCommandConn(
            CMD_PROFILE_MENDED, CMD_PROFILE_MENDED, &IMidiVelkora::tellMendedProfile));
    wire(openPageButton, new IMidiVelkoraConn(&IMidiVelkora::loadPage));
    wire(closePageButton, new IMidiVelkoraConn(&IMidiVelkora::savePage));
    wire(newPageButton, new IMidiVelkoraConn(&IMidiVelkora::createNewPage));
    wire(newControlButton, new IMidiVelkoraConn(&IMidiVelkora::createNewControl));
    // Each note connection carries its semitone index, matching the button's place in noteButtons.
    for (unsigned long semitone = 0; semitone < 12; ++semitone)
        wire(noteButtons[semitone], new IMidiVelkoraNoteConn(semitone));
    // Only the value spin is wired. Changing the controller list or the channel sends nothing
    // until the value changes, and sendController then reads them as they stand.
    wire(controllerValueSpin, new IMidiVelkoraConn(&IMidiVelkora::sendController, IBaseSpinButton::valueId));
}

void IMidiVelkora::setFirstProperties()
{
    // The panel takes 35 percent of the split and the page viewport 65 percent.
    clientCanvas->setOrientation(ISplitCanvas::horizontalSplit);
    clientCanvas->setColor(ISplitCanvas::splitBarMiddle, IColor(IColor::darkGray));
    clientCanvas->setSplitWindowPercentage(panelCanvas, 35);
    clientCanvas->setSplitWindowPercentage(pageViewPort, 65);
    pageCanvas->setDeckCount(3);

    // Three digits are enough for the range 0 to 127.
    programSpin->setLimit(3);
    programSpin->setAlignment(IBaseSpinButton::right);
    programSpin->setRange(IRange(0, 127));
    programSpin->setForegroundColor(IColor(IColor::darkGreen));
    programSpin->setBackgroundColor(IColor(IColor::black));
    programNumberText->setText("Program Number");
    // Shows the name of program 0, the low end of the spin's range.
    gmLabel->setText(GMProgramNames[0]);
    gmLabel->setForegroundColor(IColor(IColor::darkGreen));
    gmLabel->setBackgroundColor(IColor(IColor::black));
    gmLabel->setLimit(30);
    gmLabel->setAlignment(IStaticText::centerCenter);
    // 0 to 127 is the range of a MIDI data byte, which is what the volume is sent as.
    volumeKnob->setArmRange(IRange(0, 127));
    controllerValueSpin->setForegroundColor(IColor(IColor::darkGreen));
    controllerValueSpin->setBackgroundColor(IColor(IColor::black));
    volumeText->setText("Volume");
    gmSynthBox->setText("GM Synth");
    // The GM Synth box starts checked.
    gmSynthBox->select();

    // Arguments are window, start column, start row, column span and row span; here the text spans
    // columns 1 to 12 and rows 1 to 2.
    volumePanel->addToCell(volumeText, 1, 1, 12, 2);
    volumePanel->addToCell(volumeKnob, 1, 3, 12, 2);
    volumePanel->addToCell(resetButton, 4, 5, 5, 2);
    // Columns 1 to 10 are expandable and take spare width, so the knob stays centred; column 12 is
    // not expandable.
    for (long column = 1; column <= 10; ++column)
        volumePanel->setColumnWidth(column, IMultiCellCanvas::defaultCell().width(), true);
    volumePanel->setColumnWidth(12, IMultiCellCanvas::defaultCell().width(), false);

    controllerPanel->addToCell(controllersGroup, 1, 1, 22, 8);
    controllerPanel->addToCell(controllerList, 2, 3, 20, 7);
    controllerPanel->addToCell(controllerValueSpin, 8, 7, 8, 1);
    // The channel row, row 11, lies below the group box, which spans rows 1 to 8.
    controllerPanel->addToCell(channelText, 2, 11, 10, 2);
    controllerPanel->addToCell(channelSpin, 12, 11, 7, 2);

    programPanel->addToCell(programChangeGroup, 1, 1, 20, 10);
    programPanel->addToCell(programNumberText, 2, 3, 11, 2);
    programPanel->addToCell(programSpin, 14, 3, 6, 2);
    programPanel->addToCell(gmSynthBox, 7, 6, 8, 2);
    programPanel->addToCell(gmLabel, 2, 9, 18, 1);
    // Rows 2 and 7 have zero height but can expand, so spare height opens gaps above the spin row
    // and the check box row.
    programPanel->setRowHeight(2, 0, true);
    programPanel->setRowHeight(7, 0, true);

    // The group box spans columns 1 to 6. kNoteCells puts the buttons in columns 2 to 5, rows 4 to
    // 6, four per row; for example C is at (2, 4) and B at (5, 6).
    notePanel->addToCell(playNoteGroup, 1, 1, 6, 8);
    notePanel->addToCell(octaveText, 2, 3, 2, 1);
    notePanel->addToCell(octaveSpin, 4, 3, 2, 1);
    for (std::size_t semitone = 0; semitone < 12; ++semitone)
        notePanel->addToCell(noteButtons[semitone], kNoteCells[semitone][0], kNoteCells[semitone][1]);
    notePanel->addToCell(allSoundsOffButton, 2, 7, 4, 1);

    for (IPushButton* button : noteButtons)
        button->setMinimumSize(ISize(24, 24));
    allSoundsOffButton->setMinimumSize(ISize(48, 24));
    octaveSpin->setMinimumSize(ISize(48, 24));
    octaveText->setMinimumSize(ISize(48, 24));
}

// Applies one of the three font sets to the panel controls.
void IMidiVelkora::setFonts()
{
    // Each set: program spin, label and octave spin, channel spin, small
    // texts, buttons and lists, information line, and (set W only) the
    // remaining texts and group boxes.
    struct Set {
        unsigned long programPoints, labelPoints, channelPoints, textPoints;
        const char* buttonFace;
        unsigned long buttonPoints;
        bool buttonOutline;
    };
    // Traced: a 1024-pixel desktop on a system whose minor version is not 40 gives large, so the
    // program spin gets 12 points and the buttons Helv at 8 points with outline.
    const FontSet set = fontSetFor(minorVersion, desktopWidth);
    const Set sizes = set == FontSet::warp ? Set { 14, 12, 14, 10, "WarpSans", 9, false }
        : set == FontSet::small            ? Set { 14, 12, 14, 10, "Helv", 10, true }
                                           : Set { 12, 10, 12, 8, "Helv", 8, true };

    // An outline font, so the size given is met at any resolution.
    programSpin->setFont(IFont("Times New Roman", sizes.programPoints).useVectorOnly());
    const IFont labelFont("Tms Rmn", sizes.labelPoints);
    gmLabel->setFont(labelFont);
    octaveSpin->setFont(labelFont);
    channelSpin->setFont(IFont("Tms Rmn", sizes.channelPoints));
    const IFont textFont("Tms Rmn", sizes.textPoints);
    programNumberText->setFont(textFont);
    octaveText->setFont(textFont);
    gmSynthBox->setFont(textFont);

    // With set W, the button font is not restricted to outline; both Helv sets are.
    IFont buttonFont(sizes.buttonFace, sizes.buttonPoints);
    buttonFont.useVectorOnly(sizes.buttonOutline);
    for (IPushButton* button : noteButtons)
        button->setFont(buttonFont);
    allSoundsOffButton->setFont(buttonFont);
    resetButton->setFont(buttonFont);
    controllerList->setFont(buttonFont);
    controllerValueSpin->setFont(buttonFont);
    // The information line gets a new font with the same face and size, without the outline
    // setting.
    infoArea->setFont(IFont(sizes.buttonFace, sizes.buttonPoints));

    // Only set W touches the remaining texts and group boxes; with the other sets they keep their
    // default font.
    if (set == FontSet::warp) {
        const IFont helv("Helv", 10);
        for (IWindow* window : std::initializer_list<IWindow*> {
                 volumeText, channelText, playNoteGroup, controllersGroup, programChangeGroup })
            window->setFont(helv);
    }
}

void IMidiVelkora::setSecondProperties()
{
    for (std::size_t semitone = 0; semitone < 12; ++semitone)
        noteButtons[semitone]->setText(kNoteNames[semitone]);
    // The octave spin takes a single digit, 1 to 8, and starts at 1.
    octaveSpin->setLimit(1);
    octaveSpin->setRange(IRange(1, 8));
    octaveSpin->setAlignment(IBaseSpinButton::right);
    octaveSpin->setValue(1);
    octaveSpin->setForegroundColor(IColor(IColor::darkGreen));
    octaveSpin->setBackgroundColor(IColor(IColor::black));
    octaveText->setText("Octave");
    octaveText->setAlignment(IStaticText::centerLeft);
    allSoundsOffButton->setText("All Sounds Off");
    playNoteGroup->setText("Play Note");
    playNoteGroup->setMinimumSize(ISize(36, 19));
    resetButton->setForegroundColor(IColor(IColor::yellow));
    resetButton->setBackgroundColor(IColor(IColor::darkRed));
    resetButton->setText("Reset");
    // Entries are added in table order and the first is selected, so sendController has a
    // selection from the start.
    for (const ControllerEntry& entry : ControllerTable)
        controllerList->addAsLast(entry.text);
    controllerList->select(0);
    controllerList->setLimit(40);
    controllerValueSpin->setLimit(5);
    controllerValueSpin->setRange(IRange(0, 127));
    // The value spin starts at 63 within its range of 0 to 127.
    controllerValueSpin->setValue(63);
    controllerValueSpin->setAlignment(IBaseSpinButton::right);
    controllersGroup->setText("Controllers");
    programChangeGroup->setText("Program Change");
    // Two digits for channels 1 to 16.
    channelSpin->setLimit(2);
    channelSpin->setRange(IRange(1, 16));
    channelSpin->setValue(1);
    channelSpin->setAlignment(IBaseSpinButton::right);
    channelSpin->setForegroundColor(IColor(IColor::darkGreen));
    channelSpin->setBackgroundColor(IColor(IColor::black));
    channelText->setText("MIDI Channel");
    channelText->setAlignment(IStaticText::centerCenter);

    // The tool bar shows the buttons in this order, left to right.
    for (IToolBarButton* button : { openPageButton, closePageButton, newPageButton, newControlButton })
        toolBar->addAsLast(button, true);
}

void IMidiVelkora::placePanels()
{
    // The four panels sit in row 2, columns 2, 4, 6 and 8; the empty rows and
    // columns around them take the spare room, so the panels spread out.
    panelCanvas->addToCell(volumePanel, 2, 2);
    panelCanvas->addToCell(controllerPanel, 4, 2);
    panelCanvas->addToCell(notePanel, 6, 2);
    panelCanvas->addToCell(programPanel, 8, 2);
    // Rows 1 and 3 have zero height but can expand, so they split the spare height and keep row 2
    // centred.
    panelCanvas->setRowHeight(1, 0, true);
    panelCanvas->setRowHeight(2, IMultiCellCanvas::defaultCell().height(), true);
    panelCanvas->setRowHeight(3, 0, true);
    // Zero-width expandable columns between the panels share the spare width as gaps.
    for (long column : { 3, 5, 7 })
        panelCanvas->setColumnWidth(column, 0, true);

    // Tab reads the panel as the eye does: the panels from left to right,
    // each from top to bottom and each row from left to right.
    std::vector<IWindow*> tabOrder
        = { volumeKnob, resetButton, controllerList, controllerValueSpin, channelSpin, octaveSpin };
    tabOrder.insert(tabOrder.end(), std::begin(noteButtons), std::end(noteButtons));
    tabOrder.insert(tabOrder.end(), { allSoundsOffButton, programSpin, gmSynthBox });
    IWindow::setTabOrder(tabOrder);
}

// Enables notification on the frame and on every window that serves as a connection source, then
// connects them. The list covers each source recorded in buildWindows.
bool IMidiVelkora::makeConnections()
{
    enableNotification();
    std::vector<IWindow*> notifying = { infoArea, clientCanvas, programSpin, programNumberText, gmLabel,
        volumeKnob, volumeText, gmSynthBox };
    notifying.insert(notifying.end(), std::begin(noteButtons), std::end(noteButtons));
    notifying.insert(notifying.end(),
        { octaveSpin, octaveText, allSoundsOffButton, playNoteGroup, resetButton, controllerList,
            controllerValueSpin, controllersGroup, programChangeGroup, channelSpin, channelText, toolBar,
            openPageButton, closePageButton, newPageButton, newControlButton });
    for (IWindow* window : notifying)
        window->enableNotification();

    // Connects in the order buildWindows recorded them.
    for (const Wiring& wiring : connections)
        wiring.connection->connect(*wiring.source, *this);

    // The long-text control of the fly-over help, set once.
    flyText->setLongTextControl(infoArea);
    // Nothing in the shown steps reports failure, so the result is always true.
    return true;
}

void IMidiVelkora::menuCommand(unsigned long commandId)
{
    switch (commandId) {
    case MI_OPEN:
        loadPage();
        break;
    case MI_CLOSE:
        // closePage's result is not used here, since closePage itself tells the user when the page
        // could not be stored whole.
        closePage();
        break;
    case MI_EXIT:
        exitProgram();
        break;
    case MI_NEW_PAGE:
        createNewPage();
        break;
    case MI_NEW_CONTROL:
        createNewControl();
        break;
    case MI_USING_HELP:
        helpWindow->show(IHelpWindow::usingHelp);
        break;
    case MI_MIXER:
        // Modeless: the mixer is a child of the desktop with this frame as owner, and showPart
        // closes it if it fails to wire.
        showPart(new IMixer(midiLink, ID_MIXER, IWindow::desktopWindow(), this, IMixer::defaultFramingSpec(),
            IMixer::defaultStyle(), IMixer::defaultTitle().c_str()));
        break;
    case MI_VIEWER:
        // After a MIDI start-up failure, no viewer is created; the user is told instead.
        if (midiErrorFlag == 1) {
            IMessageBox(this).show("There was an error with RTMIDI\n  Cannot view incoming messages",
                IMessageBox::okButton | IMessageBox::defButton1 | IMessageBox::informationIcon
                    | IMessageBox::applicationModal | IMessageBox::moveable);
            break;
        }
        showPart(new IMidiViewer(midiLink, ID_VIEWER, IWindow::desktopWindow(), this,
            IMidiViewer::defaultFramingSpec(), IMidiViewer::defaultStyle(),
            IMidiViewer::defaultTitle().c_str()));
        break;
    case MI_SETTINGS:
        // Runs until the settings window is closed; noPreparation means nothing is set on the
        // window before it runs.
        runModal<ISettings>(noPreparation, midiLink, ID_MAIN_FRAME, IWindow::desktopWindow(), this,
            ISettings::defaultFramingSpec(), ISettings::defaultStyle(), ISettings::defaultTitle().c_str());
        break;
    case MI_PRODUCT_INFO:
        runModal<IProductInfo>(noPreparation, midiLink, ID_MAIN_FRAME, IWindow::desktopWindow(), this,
            IProductInfo::defaultFramingSpec(), IProductInfo::defaultStyle(),
            IProductInfo::defaultTitle().c_str());
        break;
    default:
        break;
    }
}

bool IMidiVelkora::reportMidiError(unsigned long code, const std::vector<std::string>& causes)
{
    // Code 0 means there is no error. Only the first real report is shown: a first call with a
    // nonzero code returns true, and every later call returns false.
    if (code == 0 || midiErrorFlag == 1)
        return false;
    // Set before the window is shown, so hasMidiError reads true even while the error window is
    // open.
    midiErrorFlag = 1;
    showErrorWindow(code, causes);
    return true;
}

void IMidiVelkora::showErrorWindow(unsigned long code, const std::vector<std::string>& causes)
{
    // The window has the desktop as parent and no owner. The preparation adds each cause in order,
    // after the code's own cause lines.
    runModal<IError>(
        [&causes](IError& error) {
            for (const std::string& line : causes)
                error.addCause(line);
        },
        static_cast<ULONG>(code), ID_MAIN_FRAME, IWindow::desktopWindow(), nullptr,
        IError::defaultFramingSpec(), IError::defaultStyle(), IError::defaultTitle().c_str());
}
