// Start and end of the program inside the main window: the MIDI link, the
// profile KELVORAN.INI (first-run defaults or the stored settings), the MIDI
// start-up sequence and the shut-down order.
#include "imidivelkora.hpp"

#include "datapath.hpp"
#include "imidicontrol.hpp"
#include "imidivelkoraconn.hpp"

#include "icanvas.hpp"
#include "icontrolfile.hpp"
#include "icontrols.hpp"
#include "iexception.hpp"
#include "iflyover.hpp"
#include "ihelp.hpp"
#include "imenu.hpp"
#include "imsgbox.hpp"
#include "ipagefile.hpp"
#include "iprofile.hpp"
#include "itoolbar.hpp"
#include "profilekeys.hpp"
#include "profilevalues.hpp"
#include "realmidi.hpp"
#include "unseenhandoff.hpp"

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace {

const char* const kNoInstance = "None Available";

// Ports named in the error window when the stored one is not found.
constexpr std::size_t kListedPorts = 64;
// A port name as the error window shows it. Names are at most 32
// characters: a longer stored one gives way to the default at start-up.
std::string shownName(std::string_view name)
{
    return "\"" + std::string(name) + "\"";
}

// Runs one shut-down step; a step that fails (a timer never started, a link
// never made) must not keep the later steps from running.
template <typename Step> void tryStep(Step step)
{
    try {
        step();
    } catch (const IException&) {
    }
}

} // namespace

void IMidiVelkora::startUp()
{
    midiErrorFlag = 0;
    midiLink = new IRealTimeMidi(0, 0);
    // The link tells what no caller hears of here; on other threads the
    // failure reaches the main thread through the toolkit's queue.
    const std::thread::id mainThread = std::this_thread::get_id();
    const ULONG errorsHeard = midiLink->setErrorCallback(
        [this, mainThread](IRealTimeMidi::Failure failure, const std::string& text) {
            // A failure while the link stops is shown at once: the window
            // is going. Every other one waits for the event loop, so that
            // no window opens while the MIDI service is in the middle of a call.
            if (failure == IRealTimeMidi::Failure::stopping && std::this_thread::get_id() == mainThread) {
                midiFailed(static_cast<int>(failure), text);
                return;
            }
            {
                std::lock_guard<std::mutex> lock(midiFailuresMutex);
                midiFailures.emplace_back(static_cast<int>(failure), text);
            }
            UnseenHandOff handOff; // the event reaches the main thread through the toolkit's queue
            postEvent(IEvent::command, CMD_MIDI_FAILURE);
        });
    if (errorsHeard != 0) {
        const char* words = midiServiceErrorText(errorsHeard);
        midiFailed(static_cast<int>(IRealTimeMidi::Failure::sending),
            "MIDIWatchErrors: " + std::string(words ? words : "No error text is available.")
                + " Failed sends to the MIDI port are not told.");
    }
    startupProfile = new IProfile(profilekeys::fileName);
    if (startupProfile->numberOfApplications() == 0)
        firstRun();
    else
        normalStart();
    delete startupProfile;
    startupProfile = nullptr;
    // Told once the frame shows, so the box stands over the main window.
    if (!mendedProfile.empty())
        postEvent(IEvent::command, CMD_PROFILE_MENDED);

    // The empty page starts with one control that belongs to no page.
    controls.reserve(100);
    controls.add(std::make_unique<IMidiControl>(
        ID_CONTROL, pageCanvas, pageCanvas, midiLink, 0, nullptr, nullptr, session.numbering()));
}

void IMidiVelkora::firstRun()
{
    IProfile& profile = *startupProfile;
    const std::string dataPath = firstRunDataPath();
    profile.addOrReplaceElementWithKey(
        profilekeys::dataPath.key, dataPath, profilekeys::dataPath.application);
    // A new user's first page goes there. A folder that cannot be made is
    // named to the user when a page is created.
    makeDataDirectory(dataPath);
    profile.addOrReplaceElementWithKey(profilekeys::sendClass.key, 3, profilekeys::sendClass.application);
    profile.addOrReplaceElementWithKey(profilekeys::sendLevel.key, 15, profilekeys::sendLevel.application);
    profile.addOrReplaceElementWithKey(
        profilekeys::receiveClass.key, 2, profilekeys::receiveClass.application);
    profile.addOrReplaceElementWithKey(
        profilekeys::receiveLevel.key, 15, profilekeys::receiveLevel.application);

    hardwareName = IString(defaultHardwareName());
    profile.addOrReplaceElementWithKey(
        profilekeys::hardwareInstance.key, hardwareName, profilekeys::hardwareInstance.application);

    // The sender threads keep the priority they start with.
    initializeMidiSystem();
}

std::string IMidiVelkora::defaultHardwareName() const
{
    // The first instance name, without the blanks that pad it (the link
    // object finds an instance whatever trailing blanks either name has).
    char names[199] = {};
    if (midiLink->instanceNames(names, sizeof names) <= 0)
        return kNoInstance;
    const std::string first(names, strnlen(names, kMidiNameLength));
    return first.substr(0, first.find_last_not_of(' ') + 1);
}

void IMidiVelkora::normalStart()
{
    // A setting that cannot be used gives way to its first-run value, and
    // the user is told; the profile stays as it is until Settings > Apply.
    IProfile& profile = *startupProfile;
    mendedProfile.clear();
    hardwareName = IString(profilevalues::hardwareInstance(profile, defaultHardwareName(), mendedProfile));
    const long priorityClass
        = profilevalues::priorityClass(profile, profilekeys::sendClass, 3, mendedProfile);
    initializeMidiSystem();
    if (priorityClass >= IApplication::idleTime && priorityClass <= IApplication::timeCritical) {
        const long level = profilevalues::priorityLevel(profile, profilekeys::sendLevel, mendedProfile);
        midiLink->setSendThreadPriority(
            static_cast<IApplication::PriorityClass>(priorityClass), static_cast<unsigned long>(level));
    }
}

void IMidiVelkora::tellMendedProfile(unsigned long)
{
    if (mendedProfile.empty())
        return;
    const std::string text
        = profilevalues::faultText(mendedProfile) + "\nChoose Settings and Apply to store good values.";
    mendedProfile.clear();
    IMessageBox box(this);
    box.setTitle(title());
    box.show(text,
        IMessageBox::okButton | IMessageBox::defButton1 | IMessageBox::warningIcon
            | IMessageBox::applicationModal | IMessageBox::moveable);
}

void IMidiVelkora::initializeMidiSystem()
{
    if (const int found = midiLink->findHardwareInstance(hardwareName.c_str())) {
        reportMidiError(found, missingInstanceCauses());
        return;
    }
    if (reportMidiError(midiLink->initializeApplicationInstance()))
        return;
    if (reportMidiError(midiLink->enableInstance(midiLink->hardwareInstance(), 1)))
        return;
    if (reportMidiError(midiLink->enableInstance(midiLink->hardwareInstance(), 2)))
        return;
    if (reportMidiError(midiLink->startTimer()))
        return;
    if (reportMidiError(
            midiLink->linkInstances(midiLink->applicationInstance(), midiLink->hardwareInstance())))
        return;
    if (reportMidiError(
            midiLink->linkInstances(midiLink->hardwareInstance(), midiLink->applicationInstance())))
        return;
    midiLink->startSendThreads();
    // The service tells of a lost port on a thread of its own; the frame
    // tells the user on the main thread.
    reportMidiError(midiLink->watchHardwarePort([this](bool present) {
        UnseenHandOff handOff; // the event reaches the main thread through the toolkit's queue
        postEvent(IEvent::command, present ? CMD_MIDI_PORT_BACK : CMD_MIDI_PORT_LOST);
    }));
}

void IMidiVelkora::midiPortChanged(unsigned long commandId)
{
    const std::string name(hardwareName.c_str());
    const std::string port = "The MIDI port \"" + std::string(unpaddedInstanceName(name)) + "\"";
    if (commandId == CMD_MIDI_PORT_LOST) {
        const IString lost(port + " is gone: nothing is sent to it until it is back.");
        // Shown again whenever the mouse leaves a window with help of its own.
        flyOverHelp->setDefaultText(lost);
        infoArea->setText(lost);
    } else {
        flyOverHelp->setDefaultText("");
        infoArea->setText(IString(port + " is back."));
    }
}

std::vector<std::string> IMidiVelkora::missingInstanceCauses()
{
    std::vector<std::string> causes
        = { " ", "Not found: the MIDI port " + shownName(hardwareName.c_str()) + "." };
    char names[kMidiNameLength * kListedPorts + 1] = {};
    const int count = midiLink->instanceNames(names, sizeof names);
    if (count <= 0) {
        causes.push_back("There are no MIDI ports.");
        return causes;
    }
    std::string listed = "The MIDI ports there are:";
    for (int i = 0; i < count; ++i) {
        const std::string_view padded(
            names + kMidiNameLength * i, strnlen(names + kMidiNameLength * i, kMidiNameLength));
        listed += (i == 0 ? " " : ", ") + shownName(unpaddedInstanceName(padded));
    }
    causes.push_back(listed + ".");
    return causes;
}

void IMidiVelkora::midiFailed(int failure, const std::string& text)
{
    switch (static_cast<IRealTimeMidi::Failure>(failure)) {
    case IRealTimeMidi::Failure::stopping: {
        IMessageBox box(IWindow::desktopWindow());
        box.show(text.c_str(),
            IMessageBox::okButton | IMessageBox::defButton1 | IMessageBox::errorIcon
                | IMessageBox::applicationModal | IMessageBox::moveable);
        break;
    }
    case IRealTimeMidi::Failure::portSystem:
        showErrorWindow(kMidiErrHardware, { " ", text });
        break;
    case IRealTimeMidi::Failure::sending:
    case IRealTimeMidi::Failure::receiving: {
        const std::string name(hardwareName.c_str());
        const IString line(failure == static_cast<int>(IRealTimeMidi::Failure::sending)
                ? "Sending to the MIDI port \"" + std::string(unpaddedInstanceName(name))
                    + "\" failed: " + text
                : text);
        // Shown again whenever the mouse leaves a window with help of its own.
        flyOverHelp->setDefaultText(line);
        infoArea->setText(line);
        break;
    }
    }
}

void IMidiVelkora::showMidiFailures(unsigned long)
{
    std::vector<std::pair<int, std::string>> told;
    {
        std::lock_guard<std::mutex> lock(midiFailuresMutex);
        told.swap(midiFailures);
    }
    for (const auto& [failure, text] : told)
        midiFailed(failure, text);
}

void IMidiVelkora::stopMidi()
{
    if (!midiLink)
        return;
    IRealTimeMidi& link = *midiLink;
    // Should the service refuse, the link tries again and tells it when it
    // is deleted below.
    link.watchHardwarePort(nullptr);
    tryStep([&] { link.setSendThreadPriority(IApplication::regular, 15); });
    tryStep([&] { link.stopTimer(); });
    tryStep([&] { link.unlinkInstances(link.applicationInstance(), link.hardwareInstance()); });
    tryStep([&] { link.unlinkInstances(link.hardwareInstance(), link.applicationInstance()); });
    tryStep([&] { link.disableInstance(link.applicationInstance(), 2); });
    tryStep([&] { link.disableInstance(link.applicationInstance(), 1); });
    tryStep([&] { link.disableInstance(link.hardwareInstance(), 1); });
    tryStep([&] { link.disableInstance(link.hardwareInstance(), 2); });
    delete midiLink;
    midiLink = nullptr;
}

void IMidiVelkora::release()
{
    stopMidi();
    delete startupProfile;
    startupProfile = nullptr;
    // The controls hold the page's control file: they go first. Nothing is
    // saved here; only closing the page saves it.
    controls.clear();
    session.close();

    // Connections and the fly-over help first, so no window notifies an
    // action while the windows go; then the windows in creation order. The
    // frame's own window goes with the base class.
    connections.clear();
    flyOverHelp = nullptr;
    flyText = nullptr;
    helpWindow = nullptr;
    parts.release();
}
