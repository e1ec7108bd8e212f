// The main window of MIDI Velkora: the frame with its menu bar, tool bar,
// information line, the General MIDI panel above and the scrolling page canvas
// below. Its constructor also starts the program: it creates the MIDI link,
// reads the profile (or writes the first-run defaults) and starts MIDI.
#pragma once

#include "controlids.hpp"
#include "datapath.hpp"
#include "pagecontrols.hpp"
#include "pagesession.hpp"

#include "iframe.hpp"
#include "iguardedconn.hpp"
#include "imsgbox.hpp"
#include "inotify.hpp"
#include "istring.hpp"
#include "ivpart.hpp"
#include "ostypes.hpp"

#include <cstdint>

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class ICheckBox;
class ICircularSlider;
class IComboBox;
class IGroupBox;
class IHelpWindow;
class IInfoArea;
class IMenuBar;
class IMultiCellCanvas;
class INumericSpinButton;
class IProfile;
class IPushButton;
class IRealTimeMidi;
class ISetCanvas;
class ISplitCanvas;
class IStaticText;
class IToolBar;
class IToolBarButton;
class IViewPort;

// Window and resource ids of the main window.
enum : unsigned long {
    ID_MAIN_FRAME = 15000,
    MENU_MAIN = 15070,
    HELPTABLE_MAIN = 15068,
    // Menu commands handled by IMidiVelkora::menuCommand.
    MI_OPEN = 15042,
    MI_CLOSE = 15043,
    MI_EXIT = 15045,
    MI_NEW_PAGE = 15047,
    MI_NEW_CONTROL = 15048,
    MI_SETTINGS = 15050,
    MI_MIXER = 15051,
    MI_VIEWER = 15052,
    MI_USING_HELP = 15054,
    MI_PRODUCT_INFO = 15057,
    // The MIDI service lost the hardware instance's port / opened it again.
    CMD_MIDI_PORT_LOST = 1901,
    CMD_MIDI_PORT_BACK = 1902,
    // The MIDI link told of a failure on another thread (midiFailures holds it).
    CMD_MIDI_FAILURE = 1903,
    // Start-up read settings of the profile that could not be used: the
    // frame tells them once it shows.
    CMD_PROFILE_MENDED = 1904
};

// The main window's child windows: each one's id is the frame's part id plus
// its offset here (the program builds the frame with ID_MAIN_FRAME).
namespace mainwindow {
inline constexpr unsigned long kInfoArea = 1;
inline constexpr unsigned long kProgramSpin = 3;
inline constexpr unsigned long kProgramNumberText = 4;
inline constexpr unsigned long kGmLabel = 5;
inline constexpr unsigned long kVolumeKnob = 6;
inline constexpr unsigned long kVolumeText = 7;
inline constexpr unsigned long kGmSynthBox = 8;
inline constexpr unsigned long kNoteA = 9;
inline constexpr unsigned long kNoteC = 10; // C to G# are 10 to 18, A# and B are 19 and 20
inline constexpr unsigned long kNoteCSharp = 11;
inline constexpr unsigned long kNoteB = 20;
inline constexpr unsigned long kOctaveSpin = 21;
inline constexpr unsigned long kOctaveText = 22;
inline constexpr unsigned long kAllSoundsOff = 23;
inline constexpr unsigned long kPlayNoteGroup = 25;
inline constexpr unsigned long kResetButton = 26;
inline constexpr unsigned long kControllerList = 27;
inline constexpr unsigned long kControllerValueSpin = 28;
inline constexpr unsigned long kControllersGroup = 29;
inline constexpr unsigned long kProgramChangeGroup = 30;
inline constexpr unsigned long kChannelSpin = 31;
inline constexpr unsigned long kChannelText = 32;
inline constexpr unsigned long kToolBar = 33;
inline constexpr unsigned long kClosePageButton = 34;
inline constexpr unsigned long kNewPageButton = 35;
inline constexpr unsigned long kNewControlButton = 36;
inline constexpr unsigned long kPageCanvas = 60;
inline constexpr unsigned long kVolumePanel = 61;
inline constexpr unsigned long kControllerPanel = 62;
inline constexpr unsigned long kProgramPanel = 63;
inline constexpr unsigned long kNotePanel = 64;
inline constexpr unsigned long kPanelCanvas = 65;
inline constexpr unsigned long kPageViewPort = 66;
inline constexpr unsigned long kHelpWindow = 67;
inline constexpr unsigned long kHelpTable = 68;
inline constexpr unsigned long kOpenPageButton = 69;
inline constexpr unsigned long kMenu = 70;

// Id offset of each note button, in semitone order C to B.
inline constexpr unsigned long kNoteOffsets[12] = { 10, 11, 12, 13, 14, 15, 16, 17, 18, 9, 19, 20 };
} // namespace mainwindow

class IMidiVelkora : public IVFramePart<IMidiVelkora> {
public:
    static const INotificationId readyId; // "IMidiVelkora::readyId"
    static const IVPartDefaults partDefaults;

    IMidiVelkora(unsigned long id, IWindow* parent, IWindow* owner, const IRectangle& rect,
        const IFrameWindow::Style& style, const char* title);
    ~IMidiVelkora() override;

    // The three font sets of the panel: set W on a system of minor version
    // 40, else set S on desktops up to 800 pixels wide and set L above.
    enum class FontSet { warp, small, large };
    static FontSet fontSetFor(unsigned long minorVersion, unsigned long desktopWidth);
    FontSet fontSet() const { return fontSetFor(minorVersion, desktopWidth); }

    bool makeConnections();

    // General MIDI panel actions: each reads the panel's current values and
    // sends one message (a note button sends its note-off a second later).
    void playNote(unsigned long semitone);
    void sendController();
    void allSoundsOff();
    void resetSynth();
    void changeProgram();
    void setMasterVolume();

    // Menu commands 15042 to 15057; other ids do nothing.
    void menuCommand(unsigned long commandId);

    // Page management. A page named N lies in the data directory as N.PGE
    // (its page record) with index N.PGI and N.BYT (one record per control)
    // with index N.BYI. The page session keeps the open page's files; while
    // a page is open the title reads "MIDI Velkora - <page title>".
    //
    // Asks for a new page's file name and title and creates its four files
    // (an open page is closed first, so saved).
    void createNewPage();
    // Asks for a page's N.PGE and opens it (an open page is saved and closed
    // once a .PGE was chosen): its panel values and its controls.
    void loadPage();
    // Stores the panel values and every control of the open page, then
    // empties the page canvas; the page stays open. Controls that could not
    // be stored are named to the user and stay on the page.
    void savePage();
    // Saves and closes the open page; without one, drops the controls that
    // belong to no page. A page that could not be stored whole stays open,
    // with what was not stored, and the user is told: false then.
    bool closePage();
    // File > Exit: closes the page and then the window. When the page could
    // not be stored whole the user is asked whether to quit all the same.
    void exitProgram();
    // The program is asked to end by the system (a signal at log-out):
    // what can be stored is stored, and the window closes without a
    // question; what could not be stored is written to the error output.
    void endOnRequest();
    // Deletes every control object of the page without saving it.
    void deleteControls();
    // Adds a control: with a page open, one with the next free number of the
    // page, whose editor opens at once; without one, a control of no page.
    void createNewControl();
    // A control of the page asked to be removed (CMD_REMOVE_CONTROL with its
    // number): it leaves the list of controls and is deleted.
    void removeControl(unsigned long number);
    // The hardware instance's port went away or is back (CMD_MIDI_PORT_LOST,
    // CMD_MIDI_PORT_BACK): the information area says so, once each time.
    void midiPortChanged(unsigned long commandId);
    // Tells, in one box, the settings of the profile that start-up could not
    // use and what stood in their place (CMD_PROFILE_MENDED).
    void tellMendedProfile(unsigned long commandId);
    // The control objects on the page canvas, in the order they were added.
    const PageControls& pageControls() const { return controls; }
    bool isPageOpen() const { return session.isOpen(); }
    // Counts the controls of the window; it can be read after the window is gone.
    std::shared_ptr<const ControlNumbering> controlNumbering() const { return session.sharedNumbering(); }

    // Shows the error window for the first failing MIDI start-up step and
    // puts MIDI into the failed state; true when it reported the code.
    // `causes` are shown under the code's own cause lines.
    bool reportMidiError(unsigned long code, const std::vector<std::string>& causes = {});
    // What the MIDI link's error channel told, on the main thread: a failure
    // while the link stops in a message box, a port system that cannot be
    // used in the error window, a failed send in the information area.
    void midiFailed(int failure, const std::string& text);
    // Shows what the link told on other threads (CMD_MIDI_FAILURE).
    void showMidiFailures(unsigned long commandId);
    // The cause lines of a stored hardware instance that is not among the
    // ports: its name and the names there are.
    std::vector<std::string> missingInstanceCauses();
    // The error window for a code, with `causes` under its own cause lines.
    void showErrorWindow(unsigned long code, const std::vector<std::string>& causes);

    // The MIDI link object (owned); windows that send or read MIDI get it.
    IRealTimeMidi* realTimeMidi() const { return midiLink; }
    // True once a MIDI start-up step has failed: no sender threads run for
    // the rest of the run, sends go out directly and the viewer is refused.
    bool hasMidiError() const { return midiErrorFlag != 0; }

    IFlyOverHelpHandler* flyOverHelpHandler() const { return flyOverHelp; }

protected:
    // The window is closed from its title bar, a key of the desktop or the
    // window manager: the page is stored as File > Exit stores it.
    bool closeRequested() override;

private:
    // Status byte of a channel message on the panel's channel.
    std::uint8_t channelStatus(std::uint8_t kind) const;
    void sendChannelMessage(ULONG time, std::uint8_t status, std::uint8_t data1, std::uint8_t data2);

    void buildWindows();
    void setFirstProperties();
    void setFonts();
    void setSecondProperties();
    void placePanels();
    void startUp();
    void firstRun();
    void normalStart();
    // The first instance name the service lists, or "None Available".
    std::string defaultHardwareName() const;
    void initializeMidiSystem();
    // Deletes what the frame created, in shut-down order; safe after a
    // construction that stopped anywhere.
    void release();
    void stopMidi();

    // Page management helpers (imidivelkora_pages.cpp).
    // A message box of the main window with the program's title.
    IMessageBox::Response tell(const IString& text, const IStyle& style);
    // Closes the page's files: no page is open, and the title says so.
    void releasePageFiles();
    // Stores the panel and every control of the open page; the stored
    // controls leave the page, those that could not be stored stay on it.
    // What happened, with the words for the user, who is to mend it and try
    // `again`.
    PageSession::Stored storePage(const std::string& again);
    // Closes the open page on the way out of the program, and drops the
    // controls of none. When the page could not be stored whole the user is
    // asked (canAsk) whether to go on all the same: false when not.
    bool leavePage(bool canAsk);
    // The page record's values onto the panel (the volume knob stays).
    void restorePanel();

    // Window members, in the order the frame creates them.
    IMenuBar* menuBar = nullptr;
    IInfoArea* infoArea = nullptr;
    ISplitCanvas* clientCanvas = nullptr;
    IMultiCellCanvas* volumePanel = nullptr;
    IMultiCellCanvas* controllerPanel = nullptr;
    IMultiCellCanvas* programPanel = nullptr;
    IMultiCellCanvas* notePanel = nullptr;
    IViewPort* pageViewPort = nullptr;
    ISetCanvas* pageCanvas = nullptr;
    IMultiCellCanvas* panelCanvas = nullptr;
    INumericSpinButton* programSpin = nullptr;
    IStaticText* programNumberText = nullptr;
    IStaticText* gmLabel = nullptr;
    ICircularSlider* volumeKnob = nullptr;
    IStaticText* volumeText = nullptr;
    ICheckBox* gmSynthBox = nullptr;
    // In semitone order: C, C#, D, D#, E, F, F#, G, G#, A, A#, B.
    IPushButton* noteButtons[12] = {};
    INumericSpinButton* octaveSpin = nullptr;
    IStaticText* octaveText = nullptr;
    IPushButton* allSoundsOffButton = nullptr;
    IGroupBox* playNoteGroup = nullptr;
    IPushButton* resetButton = nullptr;
    IComboBox* controllerList = nullptr;
    INumericSpinButton* controllerValueSpin = nullptr;
    IGroupBox* controllersGroup = nullptr;
    IGroupBox* programChangeGroup = nullptr;
    INumericSpinButton* channelSpin = nullptr;
    IStaticText* channelText = nullptr;
    IToolBar* toolBar = nullptr;
    IToolBarButton* openPageButton = nullptr;
    IToolBarButton* closePageButton = nullptr;
    IToolBarButton* newPageButton = nullptr;
    IToolBarButton* newControlButton = nullptr;
    IVBFlyText* flyText = nullptr;
    IFlyOverHelpHandler* flyOverHelp = nullptr;
    IHelpWindow* helpWindow = nullptr;
    // The connections of the frame, one row each: the window it observes and
    // the connection, which knows the notification it serves and the action
    // it runs. makeConnections wires them in this order.
    struct Wiring {
        IStandardNotifier* source;
        IGuardedConn<IMidiVelkora>* connection;
    };
    std::vector<Wiring> connections;
    // The open page: its files, the hold on it and the numbering of the
    // controls.
    PageSession session;
    // The control objects of the page, in the order they were added.
    PageControls controls;

    // Start-up state.
    IRealTimeMidi* midiLink = nullptr;
    unsigned long midiErrorFlag = 0;
    // Failures the link told on other threads, until the main thread shows them.
    std::mutex midiFailuresMutex;
    std::vector<std::pair<int, std::string>> midiFailures;
    IProfile* startupProfile = nullptr;
    IString hardwareName;
    std::vector<std::string> mendedProfile;
    unsigned long desktopWidth = 0;
    unsigned long desktopHeight = 0;
    unsigned long minorVersion = 0;
};
