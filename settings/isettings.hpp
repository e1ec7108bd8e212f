// The settings notebook: the modal window "Settings" in which the user edits
// what the profile KELVORAN.INI keeps: the data folder, the priority class
// and level of the sending and of the receiving threads, and the hardware
// instance to open. Three notebook pages ("Path", "Message Threads",
// "Connections") above the buttons "Apply", "Cancel" and "Help".
//
// The profile is read once, while the window is built. "Apply" gives the send
// priority to the running sender threads at once, writes every value back and
// closes the window; the receive values take effect when a MIDI viewer is next
// opened, the hardware instance at the next start of the program. "Cancel"
// closes the window and changes nothing.
#pragma once

#include "iframe.hpp"
#include "iguardedconn.hpp"
#include "inotify.hpp"
#include "ivpart.hpp"

#include <string>
#include <vector>

class ICanvas;
class IHelpWindow;
class INotebook;
class IPageThree;
class IProfile;
class IPushButton;
class IRealTimeMidi;
class ISettingsConn;
class PageOne;
class PageTwo;

// Window and resource ids of the settings notebook.
enum : unsigned long {
    ID_SETTINGS_NOTEBOOK = 15001,
    HELPTABLE_SETTINGS = 15005,
    HELPSUBTABLE_SETTINGS = 15006,
    HELP_PANEL_SETTINGS = 161
};

class ISettings : public IVFramePart<ISettings> {
public:
    static const INotificationId readyId; // "ISettings::readyId"
    static const IVPartDefaults partDefaults;

    // Builds the window and reads the profile. A key the profile lacks (or an
    // integer key that holds no number) is named to the user in a message
    // box, and the class library's exception then leaves the constructor: no
    // window is built and nothing is written.
    ISettings(IRealTimeMidi* midi, unsigned long id, IWindow* parent, IWindow* owner, const IRectangle& rect,
        const IFrameWindow::Style& style, const char* title);

    // Wires the window and signals readyId, then readies the three pages
    // and shows the notebook.
    ISettings& initializePart() override;
    bool makeConnections();

    // "Apply": checks the data path, applies the send priority, stores every
    // value and closes the window with result 1. An empty data path is
    // refused with a message; then nothing is applied or written.
    void apply();
    void showHelp();

    // The instance names as the service lists them, without their trailing
    // blanks; names the list shows.
    static std::vector<std::string> listedInstanceNames(IRealTimeMidi& midi);

private:
    void build(unsigned long id);
    void loadProfile();
    static std::string defaultDataPath();
    void fillInstanceList();
    bool dataPathAccepted();

    ICanvas* clientCanvas = nullptr;
    INotebook* notebook = nullptr;
    IPushButton* applyButton = nullptr;
    IPushButton* cancelButton = nullptr;
    IPushButton* helpButton = nullptr;
    ISettingsConn* applyConn = nullptr;
    ISettingsConn* cancelConn = nullptr;
    ISettingsConn* helpConn = nullptr;
    PageOne* threadsPage = nullptr;
    PageTwo* pathPage = nullptr;
    IPageThree* connectionsPage = nullptr;
    IProfile* profile = nullptr;
    IRealTimeMidi* midiLink = nullptr;
    IHelpWindow* helpWindow = nullptr;
    // The hardware instance the profile names, without trailing blanks; Apply
    // keeps it when no listed instance is selected.
    std::string storedInstance;
};

// The connections of the settings window: one button each.
class ISettingsConn : public IGuardedConn<ISettings> { };

// "Apply": runs ISettings::apply.
class ISettingsApplyConn : public ISettingsConn {
protected:
    void run(ISettings& target) override { target.apply(); }
};

// "Cancel": closes the window with result 0; nothing is applied or written.
class ISettingsCancelConn : public ISettingsConn {
protected:
    void run(ISettings& target) override { target.dismiss(0); }
};

// "Help": shows the notebook's help panel.
class ISettingsHelpConn : public ISettingsConn {
protected:
    void run(ISettings& target) override { target.showHelp(); }
};
