/*
 * Runs the Settings notebook window. The constructor builds the notebook with its three pages and
 * the Apply, Cancel and Help buttons, opens the profile, loads its values into the pages while
 * warning once about any unusable value, and then sets up the help window. initializePart and
 * makeConnections must follow: the first initializes every page and shows the notebook, the second
 * wires each button's connection to this window. apply checks the data path first, passes valid
 * thread priorities to the MIDI link, writes every value to the profile and ends the modal run
 * with result 1.
 */
#include "isettings.hpp"

#include "profilekeys.hpp"
#include "profilevalues.hpp"
#include "settingspages.hpp"

#include "iapplication.hpp"
#include "icanvas.hpp"
#include "icontrols.hpp"
#include "iexception.hpp"
#include "ihelp.hpp"
#include "imsgbox.hpp"
#include "iprofile.hpp"
#include "realmidi.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

const INotificationId ISettings::readyId = "ISettings::readyId";

namespace {

// The pages are parts of their own, always numbered from the main frame's
// part id.
constexpr unsigned long kPagePartId = 15000;

// Shorthand for a rectangle given as position and size, used for the notebook and the three
// buttons.
IRectangle at(long x, long y, long width, long height)
{
    return IRectangle(IPoint(x, y), ISize(width, height));
}

// The box every refusal in dataPathAccepted uses: one Ok button, an error icon, modal to the whole
// application.
const IMessageBox::Style kErrorBox = IMessageBox::okButton | IMessageBox::defButton1 | IMessageBox::errorIcon
    | IMessageBox::applicationModal | IMessageBox::moveable;

// Stores one value under the key's name and application section of the profile, adding it or
// replacing the value already there.
template <class Value> void write(IProfile& profile, const profilekeys::Key& key, const Value& value)
{
    profile.addOrReplaceElementWithKey(key.key, value, key.application);
}

} // namespace

const IVPartDefaults ISettings::partDefaults = { IVPartDefaults::Edge::left, 65, 495, 400, 435,
    IFrameWindow::windowList | IFrameWindow::minimizeButton | IFrameWindow::maximizeButton
        | IFrameWindow::hideButton,
    IFrameWindow::dialogBorder | IFrameWindow::noMoveWithOwner | IFrameWindow::autoIcon | IWindow::visible,
    "Settings" };

ISettings::ISettings(IRealTimeMidi* midi, unsigned long id, IWindow* parent, IWindow* owner,
    const IRectangle& rect, const IFrameWindow::Style& style, const char* title)
    : IVFramePart(IResourceId(id), parent, owner, rect, style, title)
    , midiLink(midi)
{
    // A failure leaves the constructor; what was built goes with the part.
    build(id);
    // The profile is opened only after build, because loadProfile writes its values into the pages
    // build created.
    profile = parts.own(new IProfile(profilekeys::fileName));
    loadProfile();
    const IResourceLibrary& resources = IApplication::current().userResourceLibrary();
    // The help window takes the settings help table, and below its sub-table, from the user
    // resource library. It is tied to this frame as both its active and its associated window.
    helpWindow = parts.own(new IHelpWindow(IResourceId(HELPTABLE_SETTINGS, resources), this));
    helpWindow->addLibraries("KELVORAN.HLP");
    helpWindow->setHelpTable(IResourceId(HELPSUBTABLE_SETTINGS, resources));
    helpWindow->setTitle("MIDI Velkora");
    helpWindow->setActiveWindow(this);
    helpWindow->setAssociatedWindow(this);
    setAutoDeleteObject();
}

void ISettings::build(unsigned long id)
{
    clientCanvas = parts.own(new ICanvas(FID_CLIENT, this, this));
    notebook = parts.own(new INotebook(ID_SETTINGS_NOTEBOOK, clientCanvas, clientCanvas, IRectangle(),
        INotebook::tabbedDialog | INotebook::majorTabsTop));
    notebook->setFont(IFont("WarpSans", 9));

    // All three pages get the same part id, kPagePartId, whatever id this window has.
    threadsPage = parts.own(new PageOne(kPagePartId, this, this, PageOne::defaultFramingSpec()));
    pathPage = parts.own(new PageTwo(kPagePartId, this, this, PageTwo::defaultFramingSpec()));
    connectionsPage = parts.own(new IPageThree(kPagePartId, this, this, IPageThree::defaultFramingSpec()));
    const unsigned long pageSettings
        = INotebook::PageSettings::majorTab | INotebook::PageSettings::autoPageSize;
    // Pages are added in the order Path, Message Threads, Connections. Path is therefore page 0,
    // the page dataPathAccepted turns back to on a refusal.
    notebook->addLastPage(INotebook::PageSettings("Path", "", pageSettings), pathPage);
    notebook->addLastPage(INotebook::PageSettings("Message Threads", "", pageSettings), threadsPage);
    notebook->addLastPage(INotebook::PageSettings("Connections", "", pageSettings), connectionsPage);
    threadsPage->show();
    pathPage->show();
    connectionsPage->show();
    // The notebook fills the client above the button row: the buttons take y 1 to 28 and the
    // notebook starts at y 29.
    notebook->moveSizeTo(at(4, 29, 380, 375));

    // Button ids are the window id plus 2, 3 and 4. The three buttons are each 100 wide and start
    // 123 apart, at x 23, 146 and 269.
    applyButton = parts.own(new IPushButton(id + 2, clientCanvas, clientCanvas, at(23, 1, 100, 27)));
    cancelButton = parts.own(new IPushButton(id + 3, clientCanvas, clientCanvas, at(146, 1, 100, 27)));
    helpButton = parts.own(new IPushButton(id + 4, clientCanvas, clientCanvas, at(269, 1, 100, 27)));
    applyConn = parts.ownWiring(new ISettingsApplyConn);
    cancelConn = parts.ownWiring(new ISettingsCancelConn);
    helpConn = parts.ownWiring(new ISettingsHelpConn);
    applyButton->setText("Apply");
    cancelButton->setText("Cancel");
    helpButton->setText("Help");

    setFocus();
    setClient(clientCanvas);
    // Enter triggers Apply and Esc triggers Cancel.
    setDefaultButton(applyButton);
    setCancelButton(cancelButton);
}

void ISettings::loadProfile()
{
    // A value that cannot be used shows its default instead, so that Apply
    // stores a good one; the user is told which, before the window shows.
    profilevalues::Faults faults;
    pathPage->pathEntry()->setText(profilevalues::dataPath(*profile, defaultDataPath(), faults));
    threadsPage->setSendLevel(profilevalues::priorityLevel(*profile, profilekeys::sendLevel, faults));
    threadsPage->setReceiveLevel(profilevalues::priorityLevel(*profile, profilekeys::receiveLevel, faults));
    // When a stored class cannot be used, the send class falls back to 3 and the receive class to
    // 2.
    threadsPage->selectSendClass(profilevalues::priorityClass(*profile, profilekeys::sendClass, 3, faults));
    threadsPage->selectReceiveClass(
        profilevalues::priorityClass(*profile, profilekeys::receiveClass, 2, faults));
    // The instance list must be filled before the stored name is looked up. Its first row, or
    // "None Available" when the list is empty, is the fallback name.
    fillInstanceList();
    // A stored name matches a listed one whatever trailing blanks either
    // has; a name that is not listed selects nothing.
    IBaseListBox* list = connectionsPage->instances();
    std::string firstListed = "None Available";
    if (list->count() > 0)
        firstListed = list->itemText(0);
    storedInstance = unpaddedInstanceName(profilevalues::hardwareInstance(*profile, firstListed, faults));
    // storedInstance keeps the unpadded name so that apply can write it back when no row is
    // selected.
    const unsigned long row = list->locateText(storedInstance);
    if (row != IBaseListBox::notFound)
        list->select(row);
    if (faults.empty())
        return;
    // The warning is owned by the window's owner, or by the desktop when there is none.
    IMessageBox box(owner() ? owner() : IWindow::desktopWindow());
    box.setTitle(title());
    box.show(profilevalues::faultText(faults) + "\nApply stores the values the settings show.",
        IMessageBox::okButton | IMessageBox::defButton1 | IMessageBox::warningIcon
            | IMessageBox::applicationModal | IMessageBox::moveable);
}

std::string ISettings::defaultDataPath()
{
    // As the first run sets it: the current directory and "PAGES/".
    std::error_code failed;
    // Example: the working directory "/home/u" gives "/home/u/PAGES/". When the directory cannot
    // be read, here is cleared and the result is "/PAGES/".
    std::string here = std::filesystem::current_path(failed).string();
    if (failed)
        here.clear();
    if (here.empty() || here.back() != '/')
        here += '/';
    return here + "PAGES/";
}

std::vector<std::string> ISettings::listedInstanceNames(IRealTimeMidi& midi)
{
    // The service places a name only while it fits the buffer, so the buffer
    // grows until every instance has found room.
    std::vector<std::string> names;
    for (std::size_t capacity = 16;; capacity *= 2) {
        // Each round the buffer holds capacity fixed-width names of kMidiNameLength bytes, plus
        // one byte. A name is read up to its first zero byte or up to kMidiNameLength bytes.
        std::vector<char> buffer(capacity * kMidiNameLength + 1, '\0');
        const int count = midi.instanceNames(buffer.data(), static_cast<int>(buffer.size()));
        // A count of zero or below, on any round, gives an empty list.
        if (count <= 0)
            return names;
        const std::size_t placed = static_cast<std::size_t>(count);
        // A count equal to the capacity means the buffer may have been full, so the call repeats
        // with twice the room. Example: 20 instances give 16 on the first round and 20 on the
        // second, which ends the loop. Growth stops once the capacity reaches the list box's item
        // limit, and at most that many names are kept.
        if (placed == capacity && capacity < IBaseListBox::maximumItems)
            continue;
        const std::size_t listed = std::min<std::size_t>(placed, IBaseListBox::maximumItems);
        for (std::size_t i = 0; i < listed; ++i) {
            const char* name = buffer.data() + i * kMidiNameLength;
            names.emplace_back(unpaddedInstanceName(std::string_view(name, strnlen(name, kMidiNameLength))));
        }
        return names;
    }
}

void ISettings::fillInstanceList()
{
    // Without a MIDI link the list stays empty, and loadProfile then falls back to "None
    // Available".
    if (!midiLink)
        return;
    IBaseListBox* list = connectionsPage->instances();
    for (const std::string& name : listedInstanceNames(*midiLink))
        list->addAsLast(name);
}

ISettings& ISettings::initializePart()
{
    // The frame is initialized before its pages, and the notebook is shown only after all three
    // pages are ready.
    IVFramePart::initializePart();
    threadsPage->initializePart();
    pathPage->initializePart();
    connectionsPage->initializePart();
    notebook->show();
    return *this;
}

bool ISettings::makeConnections()
{
    enableNotification();
    clientCanvas->enableNotification();
    notebook->enableNotification();
    applyButton->enableNotification();
    cancelButton->enableNotification();
    helpButton->enableNotification();
    // Pairs each connection with its own button, so every connection is given its button and this
    // window.
    const std::pair<ISettingsConn*, IPushButton*> wiring[]
        = { { applyConn, applyButton }, { cancelConn, cancelButton }, { helpConn, helpButton } };
    for (auto [connection, button] : wiring) {
        connection->connect(*button, *this);
    }
    return true;
}

// Returns true only when the typed path names a folder the program may write and search. That
// folder may already exist or be made now with the user's consent. Every refusal turns back to the
// Path page and puts the focus in the path field.
bool ISettings::dataPathAccepted()
{
    IEntryField* field = pathPage->pathEntry();
    const std::string path = field->text();
    // refuse shows its text in an error box unless the text is empty, as it is when the user
    // declines to make the folder. It then returns false, so each check can return its result
    // directly.
    const auto refuse = [&](const std::string& text) {
        if (!text.empty()) {
            IMessageBox box(this);
            box.setTitle(title());
            box.show(text, kErrorBox);
        }
        notebook->turnToPage(0);
        field->setFocus();
        return false;
    };
    if (path.empty())
        return refuse("The path for data files is empty.\nType the folder that keeps the pages.");

    // The folder must take new pages now, not at the next new page, when the
    // open page would already be closed.
    const std::string quoted = "\"" + path + "\"";
    std::string folder = path;
    // Trailing slashes are removed before stat, but a lone "/" is kept: "/data//" becomes "/data".
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    struct stat status { };
    if (::stat(folder.c_str(), &status) != 0) {
        const int error = errno;
        // Only a missing folder may be made. Any other stat error, such as no permission on a
        // parent, is reported with its system text.
        if (error != ENOENT)
            return refuse("The data path " + quoted + " cannot be used: " + std::strerror(error) + ".");
        IMessageBox ask(this);
        ask.setTitle(title());
        const IMessageBox::Response answer
            = ask.show("The folder " + quoted + " does not exist.\nMake it now?",
                IMessageBox::yesNoButton | IMessageBox::defButton1 | IMessageBox::queryIcon
                    | IMessageBox::applicationModal | IMessageBox::moveable);
        if (answer != IMessageBox::yes)
            return refuse("");
        std::error_code failed;
        // create_directories also makes any missing parent folders, such as both levels of
        // "/data/pages".
        std::filesystem::create_directories(folder, failed);
        if (failed)
            return refuse("The folder " + quoted + " could not be made: " + failed.message() + ".");
    } else if (!S_ISDIR(status.st_mode)) {
        // A path that exists but is a file or another non-folder is refused outright; the user is
        // not offered to make it.
        return refuse("The data path " + quoted + " is not a folder.\nType the folder that keeps the pages.");
    }
    // Checked with the rights the program writes with.
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return refuse("The folder " + quoted
            + " cannot be written, so no page can be kept there.\nType another folder, or allow writing to "
              "it.");
    return true;
}

void ISettings::apply()
{
    // The one check comes first, so a refused Apply changes nothing.
    if (!dataPathAccepted())
        return;

    // A class outside 1 to 3 is not sent to the MIDI link, but it is still written to the profile
    // below, as are both levels.
    const unsigned long sendClass = threadsPage->sendClass();
    if (sendClass >= 1 && sendClass <= 3 && midiLink)
        midiLink->setSendThreadPriority(static_cast<IApplication::PriorityClass>(sendClass),
            static_cast<unsigned long>(threadsPage->sendLevel()));
    const unsigned long receiveClass = threadsPage->receiveClass();
    if (receiveClass >= 1 && receiveClass <= 3 && midiLink)
        midiLink->setReceiveThreadPriority(static_cast<IApplication::PriorityClass>(receiveClass),
            static_cast<unsigned long>(threadsPage->receiveLevel()));

    // A Linux path keeps its case; it always ends with '/'.
    std::string path = pathPage->pathEntry()->text();
    // dataPathAccepted has already refused an empty path, so back() reads a real character:
    // "PAGES" becomes "PAGES/".
    if (path.back() != '/')
        path += '/';
    write(*profile, profilekeys::dataPath, path);

    write(*profile, profilekeys::sendClass, sendClass);
    write(*profile, profilekeys::sendLevel, threadsPage->sendLevel());
    write(*profile, profilekeys::receiveClass, receiveClass);
    write(*profile, profilekeys::receiveLevel, threadsPage->receiveLevel());

    // With no listed instance selected (the stored one is unplugged, or none
    // is listed) the stored name stays.
    IBaseListBox* list = connectionsPage->instances();
    const unsigned long row = list->selection();
    const std::string instance = row == IBaseListBox::notFound ? storedInstance : list->itemText(row);
    // The written name is unpadded, whether it came from the list or from storedInstance.
    write(*profile, profilekeys::hardwareInstance, std::string(unpaddedInstanceName(instance)));

    // Result 1 ends the modal run after a successful Apply; the dismiss connections end their
    // windows with 0.
    dismiss(1);
}

void ISettings::showHelp()
{
    // Opens the settings panel, by its resource id, in the help window the constructor made.
    helpWindow->show(IResourceId(HELP_PANEL_SETTINGS));
}
