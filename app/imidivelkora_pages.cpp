// Page management of the main window: the dialogs and questions of
// creating, opening, saving and closing pages, and the control objects of the
// page. The page's files are kept by the page session, which gives back what
// happened and the texts the user reads here.
#include "imidivelkora.hpp"

#include "icontrolfile.hpp"
#include "imidicontrol.hpp"
#include "inewpage.hpp"
#include "modalrun.hpp"
#include "pagefiletext.hpp"

#include "icontrols.hpp"
#include "icslider.hpp"
#include "iexception.hpp"
#include "ifiledlg.hpp"
#include "iprofile.hpp"
#include "profilekeys.hpp"
#include "winsys.hpp"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

namespace {

const char* const kExistsQuestion = " This page already exists!! \n Do you want to overwrite?";
const char* const kCreationCancelled = "Creation of new page cancelled.";
const char* const kNotAPageFile = "Invalid file type - Must be a .PGE file";
const char* const kCloseAgain = "close the page again";
const char* const kQuitAnyway = "Quit MIDI Velkora anyway? What was not stored is then lost.";

const char* const kOpenTitle = "Open a SysEx Page";
const char* const kPagePattern = "*.pge";

const IStyle kInformation = IMessageBox::okButton | IMessageBox::defButton1 | IMessageBox::informationIcon
    | IMessageBox::applicationModal | IMessageBox::moveable;
const IStyle kWarning = IMessageBox::okButton | IMessageBox::defButton1 | IMessageBox::warningIcon
    | IMessageBox::applicationModal | IMessageBox::moveable;

// A buffer the new-page dialog filled: its text, embedded NULs included
// (the buffer starts all zeros, so bytes after the first NUL came from the
// field).
template <std::size_t N> std::string typedText(const char (&buffer)[N])
{
    std::size_t length = N;
    while (length > 0 && buffer[length - 1] == '\0')
        --length;
    return std::string(buffer, length);
}

// The controls the user made or set up while no page was open, named once
// they are dropped; empty when there are none.
std::string droppedText(const PageControls& gone)
{
    constexpr std::size_t kListed = listedControls;
    std::vector<const IMidiControl*> unkept;
    for (const IMidiControl* control : gone)
        if (control->isUnkeptWork())
            unkept.push_back(control);
    if (unkept.empty())
        return {};
    std::string text = unkept.size() == 1
        ? "This control belonged to no page and was dropped: only the controls of a page are saved."
        : "These controls belonged to no page and were dropped: only the controls of a page are saved.";
    for (std::size_t i = 0; i < unkept.size() && i < kListed; ++i)
        text += "\nControl " + std::string(unkept[i]->numberText()) + " "
            + quotedTitle(unkept[i]->shownTitle());
    if (unkept.size() > kListed)
        text += "\n" + std::to_string(unkept.size() - kListed) + " further controls were dropped.";
    return text;
}

// Keeps a canvas hidden while its children are made, and shows it again
// however the making ends.
class HiddenWhileBuilt {
public:
    explicit HiddenWhileBuilt(IWindow* canvas)
        : canvas_(canvas)
        , wasShowing_(canvas->isShowing())
    {
        canvas_->hide();
    }
    ~HiddenWhileBuilt()
    {
        if (wasShowing_)
            canvas_->show();
    }
    HiddenWhileBuilt(const HiddenWhileBuilt&) = delete;
    HiddenWhileBuilt& operator=(const HiddenWhileBuilt&) = delete;

    // Runs what must be seen with the canvas (a message about it) shown.
    template <class Action> void showFor(Action action) const
    {
        if (wasShowing_)
            canvas_->show();
        try {
            action();
        } catch (...) {
            canvas_->hide();
            throw;
        }
        canvas_->hide();
    }

private:
    IWindow* canvas_;
    bool wasShowing_;
};

} // namespace

IMessageBox::Response IMidiVelkora::tell(const IString& text, const IStyle& style)
{
    IMessageBox box(this);
    box.setTitle(defaultTitle());
    return box.show(text, style);
}

void IMidiVelkora::deleteControls()
{
    const std::string dropped = droppedText(controls);
    controls.clear();
    if (!dropped.empty())
        tell(dropped, kInformation);
}

void IMidiVelkora::removeControl(unsigned long number)
{
    controls.remove(IMidiControl::toRemove(controls, number));
}

void IMidiVelkora::releasePageFiles()
{
    session.close();
    setTitle(defaultTitle());
}

PageSession::Stored IMidiVelkora::storePage(const std::string& again)
{
    if (!session.isOpen())
        return {};
    const PageSession::Panel panel { static_cast<std::int32_t>(octaveSpin->value()),
        static_cast<std::int32_t>(volumeKnob->value()),
        static_cast<std::int32_t>(controllerList->selection()),
        static_cast<std::int32_t>(controllerValueSpin->value()) };
    std::vector<ControlValues> records;
    for (const IMidiControl* control : controls)
        records.push_back(control->record());
    const PageSession::Stored stored = session.store(panel, records, again);

    // The stored controls leave the page; those not stored stay on it, so
    // that the user can mend them and store them again.
    controls.keepOnly(stored.unstored);
    return stored;
}

bool IMidiVelkora::closePage()
{
    if (!session.isOpen()) {
        deleteControls();
        return true;
    }
    // A page whose save left something unstored stays open with it: closing
    // would leave the user nothing to store it from.
    const PageSession::Stored stored = storePage(kCloseAgain);
    if (!stored.text.empty())
        tell(stored.text, kWarning);
    if (!stored.complete())
        return false;
    deleteControls();
    releasePageFiles();
    return true;
}

void IMidiVelkora::savePage()
{
    const PageSession::Stored stored = storePage("save again");
    if (!stored.text.empty())
        tell(stored.text, kWarning);
}

bool IMidiVelkora::leavePage(bool canAsk)
{
    const PageSession::Stored stored = storePage(kCloseAgain);
    if (!stored.complete()) {
        if (canAsk) {
            if (tell(stored.text + "\n\n" + kQuitAnyway,
                    IMessageBox::yesNoButton | IMessageBox::defButton2 | IMessageBox::warningIcon
                        | IMessageBox::applicationModal | IMessageBox::moveable)
                != IMessageBox::yes)
                return false;
        } else {
            // Nobody is there to answer: what could not be stored is told
            // where the session's messages go.
            std::fprintf(stderr,
                "MIDI Velkora is ending, and not everything of the open page was stored:\n%s\n",
                stored.text.c_str());
        }
    }
    deleteControls();
    if (session.isOpen())
        releasePageFiles();
    return true;
}

void IMidiVelkora::exitProgram()
{
    if (leavePage(true))
        close();
}

bool IMidiVelkora::closeRequested()
{
    return leavePage(true);
}

void IMidiVelkora::endOnRequest()
{
    leavePage(false);
    close();
}

void IMidiVelkora::restorePanel()
{
    const PageSession::Panel panel = session.panel();
    octaveSpin->setValue(std::clamp<long>(panel.octave, 1, 8));
    const long lastRow = static_cast<long>(controllerList->count()) - 1;
    controllerList->select(static_cast<unsigned long>(std::clamp<long>(panel.controllerRow, 0, lastRow)));
    controllerValueSpin->spinTo(std::clamp<long>(panel.controllerValue, 0, 127));
}

void IMidiVelkora::createNewPage()
{
    // The data directory is checked before the open page is closed: a page
    // that cannot be made there leaves the open one as it is.
    std::string dataPath;
    try {
        dataPath = IProfile(profilekeys::fileName)
                       .elementWithKey(profilekeys::dataPath.key, profilekeys::dataPath.application);
    } catch (const IException&) {
        tell("No data directory is set: the profile KELVORAN.INI holds no \"Data Path\".\n"
             "Choose a data path in the settings.",
            kWarning);
        return;
    }
    if (const std::string problem = dataDirectoryProblem(dataPath); !problem.empty()) {
        tell(problem, kWarning);
        return;
    }
    if (!closePage())
        return;

    char fileName[INewPage::bufferSize] = {};
    char pageTitle[INewPage::bufferSize] = {};
    if (runModal<INewPage>(noPreparation, ID_NEW_PAGE, desktopWindow(), this, fileName, pageTitle,
            INewPage::defaultFramingSpec(), INewPage::defaultStyle(), INewPage::defaultTitle().c_str())
        != 1)
        return;

    const std::string name = typedText(fileName);
    std::string problem = pageNameProblem(name);
    if (problem.empty())
        problem = dataDirectoryProblem(dataPath);
    const PageFileNames names = newPageFileNames(dataPath, name);
    if (problem.empty())
        problem = fileNameLengthProblem(names);
    if (!problem.empty()) {
        tell(problem, kWarning);
        return;
    }

    // The page is held before its files are looked at: one that another copy
    // has open is neither asked about nor overwritten. A page that is not
    // made is let go once the user has read why.
    std::string refusal;
    if (!session.holdNew(names, refusal)) {
        tell(refusal, kWarning);
        return;
    }
    if (PageSession::pageExists(names)) {
        DosBeep(200, 200);
        if (tell(kExistsQuestion,
                IMessageBox::yesNoButton | IMessageBox::defButton1 | IMessageBox::queryIcon
                    | IMessageBox::applicationModal | IMessageBox::moveable)
            != IMessageBox::yes) {
            tell(kCreationCancelled, kInformation);
            session.abandon();
            return;
        }
    }
    refusal = PageSession::deleteOld(names);
    if (refusal.empty() && !session.create(names, typedText(pageTitle), dataPath, refusal))
        setTitle(defaultTitle());
    if (!refusal.empty()) {
        tell(refusal, kWarning);
        session.abandon();
        return;
    }
    setTitle("MIDI Velkora - " + session.pageTitle());
}

void IMidiVelkora::loadPage()
{
    IFileDialog::Settings settings;
    settings.setTitle(kOpenTitle).setFileName(kPagePattern);
    IFileDialog dialog(desktopWindow(), this, settings);
    if (!dialog.pressedOK())
        return;
    const std::optional<PageFileNames> names = openedPageFileNames(dialog.fileName());
    if (!names) {
        tell(kNotAPageFile, kWarning);
        return;
    }

    // A page that cannot be opened here leaves the open one as it is.
    if (const std::string problem = openedPageProblem(*names); !problem.empty()) {
        tell(problem, kWarning);
        return;
    }
    if (!closePage())
        return;

    // A page that is refused keeps its files as they were (the session puts
    // them back) and is let go once the user has read why.
    std::string refusal;
    if (!session.beginOpen(*names, refusal)) {
        setTitle(defaultTitle());
        tell(refusal, kWarning);
        session.abandon();
        return;
    }
    const std::string repaired = session.openControls();
    if (!repaired.empty())
        tell(repaired, kInformation);
    {
        // The page canvas is laid out once, when the whole page stands, not
        // again for every control added to it.
        const HiddenWhileBuilt building(pageCanvas);
        ControlValues record;
        for (bool more = session.firstControl(record); more; more = session.nextControl(record)) {
            try {
                controls.add(std::make_unique<IMidiControl>(ID_CONTROL, pageCanvas, pageCanvas, midiLink, 0,
                    session.controlFile(), &record, session.numbering()));
            } catch (const IException& failure) {
                // The user reads the failure beside the controls built so far.
                building.showFor([&] { tell(failure.text(), kWarning); });
            }
        }
    }
    if (!session.walkedToEnd()) {
        deleteControls();
        refusal = session.refuseOpen();
        setTitle(defaultTitle());
        tell(refusal, kWarning);
        session.abandon();
        return;
    }

    const std::string unfinished = session.finishOpen();
    restorePanel();
    setTitle("MIDI Velkora - " + session.pageTitle());
    if (!unfinished.empty())
        tell(unfinished, kInformation);
}

void IMidiVelkora::createNewControl()
{
    try {
        IControlFile* file = nullptr;
        ControlValues added;
        if (session.isOpen()) {
            std::vector<unsigned long> numbers;
            for (const IMidiControl* control : controls)
                numbers.push_back(control->number());
            const std::string refusal = session.addControlRecord(numbers, added);
            if (!refusal.empty()) {
                tell(refusal, kWarning);
                return;
            }
            file = session.controlFile();
        }
        // The control is on the page only once its editor was left with
        // Save: a cancelled one leaves nothing behind, and its number is free
        // again.
        auto control = std::make_unique<IMidiControl>(ID_CONTROL, pageCanvas, pageCanvas, midiLink, 0, file,
            file ? &added : nullptr, session.numbering());
        if (!control->editSettings()) {
            if (file && !control->deleteRecord())
                tell("The number " + std::string(control->numberText())
                        + " of the cancelled control could not be given back: "
                        + pageFileFailure(*file,
                            control->removalWasRefused() ? PageFileAccess::writing : PageFileAccess::reading)
                        + ". The page does not show it.",
                    kWarning);
            return;
        }
        const IMidiControl* made = controls.add(std::move(control));
        if (!file)
            infoArea->setText(IString("Control " + std::string(made->numberText())
                + " belongs to no page and will not be saved: create or open a page to keep controls."));
    } catch (const IException& failure) {
        tell(failure.text(), kWarning);
    }
}
