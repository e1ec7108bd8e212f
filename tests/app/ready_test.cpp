// Every window part tells its observers that it is ready, once, when its
// connections are wired (initializePart), under the id named after its class;
// a part made of parts signals in the order they are wired.
#include "framefixture.hpp"

#include "imidiobjectsettings.hpp"
#include "inewpage.hpp"
#include "isettings.hpp"
#include "settingspages.hpp"

#include "imidiviewer.hpp"
#include "imixer.hpp"

#include "icontrols.hpp"

#include <functional>
#include <string>
#include <vector>

namespace {

// Every notification an observed window sends, in the order they come.
struct Notifications : IObserver {
    // Kept in arrival order, so the test can compare the sequence with ReadyCase::ready.
    std::vector<INotificationId> ids;
    // Records every notification id, not only ready ids, so any extra notification makes the final
    // comparison fail.
    IObserver& dispatchNotificationEvent(const INotificationEvent& event) override
    {
        ids.push_back(event.notificationId());
        return *this;
    }
};

// The windows of one case, made but not yet wired.
struct Parts {
    // May hold windows that are not in owned, such as the settings notebook's pages, which the
    // test never deletes itself.
    std::vector<IWindow*> observed; // the notifiers, in the order they are wired
    // Empty in MixerAndViewer, whose windows have the frame as owner and are left to
    // closeOwnedFrames.
    std::vector<IWindow*> owned; // deleted at the end, in this order
    // Deferred so that it runs only after every observed window has an observer.
    std::function<void()> wire; // the initializePart calls
};

// Storage that IMidiObjectSettings receives pointers into; it lives on the test's stack until the
// parts are deleted.
struct Buffers {
    char fileName[INewPage::bufferSize] = {};
    char pageTitle[INewPage::bufferSize] = {};
    char title[31] = {};
    IString strings[10];
    std::int32_t isButton = 0, is14Bit = 0, range1 = 0, range2 = 127;
};

struct ReadyCase {
    const char* name;
    // Gets the frame's MIDI object and the frame itself; only MixerAndViewer uses the frame, as
    // owner.
    std::function<Parts(IRealTimeMidi* midi, IFrameWindow* owner, Buffers& buffers)> make;
    // The notifications all the observed windows send while they are wired.
    std::vector<INotificationId> ready;
    std::vector<const char*> names; // the ready ids' texts
};

// Lets googletest print a case by its name in failure messages.
void PrintTo(const ReadyCase& c, std::ostream* out)
{
    *out << c.name;
}

const ReadyCase readyCases[] = {
    { "NewPage",
        [](IRealTimeMidi*, IFrameWindow*, Buffers& b) {
            auto* dialog = new INewPage(ID_NEW_PAGE, IWindow::desktopWindow(), nullptr, b.fileName,
                b.pageTitle, INewPage::defaultFramingSpec(), INewPage::defaultStyle(),
                INewPage::defaultTitle().c_str());
            return Parts { { dialog }, { dialog }, [dialog] { dialog->initializePart(); } };
        },
        { INewPage::readyId }, { "INewPage::readyId" } },
    { "ControlEditor",
        [](IRealTimeMidi*, IFrameWindow*, Buffers& b) {
            auto* editor = new IMidiObjectSettings(b.title, b.strings, &b.isButton, &b.is14Bit, &b.range1,
                &b.range2, ID_CONTROL_EDITOR, IWindow::desktopWindow(), nullptr,
                IMidiObjectSettings::defaultFramingSpec(), IMidiObjectSettings::defaultStyle(),
                IMidiObjectSettings::defaultTitle().c_str());
            return Parts { { editor }, { editor }, [editor] { editor->initializePart(); } };
        },
        { IMidiObjectSettings::readyId }, { "IMidiObjectSettings::readyId" } },
    { "SettingsAndItsPages",
        [](IRealTimeMidi* midi, IFrameWindow*, Buffers&) {
            auto* settings = new ISettings(midi, 15000, IWindow::desktopWindow(), nullptr,
                ISettings::defaultFramingSpec(), ISettings::defaultStyle(),
                ISettings::defaultTitle().c_str());
            Parts parts { { settings }, { settings }, [settings] { settings->initializePart(); } };
            // The notebook and its pages already exist once ISettings is constructed, so the pages
            // can be observed before wiring; the three pages signal after the settings window, in
            // page order.
            auto* notebook = ITestDriver::findAs<INotebook>(settings, ID_SETTINGS_NOTEBOOK);
            for (unsigned long page = 0; page < 3; ++page)
                parts.observed.push_back(notebook->pageWindow(page));
            return parts;
        },
        { ISettings::readyId, PageOne::readyId, PageTwo::readyId, IPageThree::readyId },
        { "ISettings::readyId", "PageOne::readyId", "PageTwo::readyId", "IPageThree::readyId" } },
    { "MixerAndViewer",
        [](IRealTimeMidi* midi, IFrameWindow* owner, Buffers&) {
            auto* mixer = new IMixer(midi, ID_MIXER, IWindow::desktopWindow(), owner,
                IMixer::defaultFramingSpec(), IMixer::defaultStyle(), IMixer::defaultTitle().c_str());
            auto* viewer = new IMidiViewer(midi, ID_VIEWER, IWindow::desktopWindow(), owner,
                IMidiViewer::defaultFramingSpec(), IMidiViewer::defaultStyle(),
                IMidiViewer::defaultTitle().c_str());
            mixer->enableNotification();
            viewer->enableNotification();
            // Neither window goes into owned, so the test does not delete them.
            return Parts { { mixer, viewer }, {}, [mixer, viewer] {
                              mixer->initializePart();
                              viewer->initializePart();
                          } };
        },
        { IMixer::readyId, IMidiViewer::readyId }, { "IMixer::readyId", "IMidiViewer::readyId" } },
};

// A parameterised fixture over readyCases: each case builds its windows on a fresh frame from
// FrameTest.
class ReadyTest : public FrameTest, public testing::WithParamInterface<ReadyCase> { };

TEST_P(ReadyTest, ReadyIsSignalledOnceTheConnectionsAreWired)
{
    const ReadyCase& c = GetParam();
    // The loopback profile is written before build(), so the frame that build() makes can find its
    // MIDI device.
    writeProfile(LoopbackProbe::loopbackName());
    ASSERT_NE(build(), nullptr);
    Buffers buffers;
    // make only constructs the windows; nothing is wired yet, so no ready notification can have
    // been sent.
    Parts parts = c.make(frame->realTimeMidi(), frame, buffers);
    Notifications seen;
    // The observer is attached before wire() runs; calling initializePart inside make would send
    // the notifications before anyone listens.
    for (IWindow* window : parts.observed)
        seen.handleNotificationsFor(*window);
    // Constructing a window must not signal ready by itself.
    EXPECT_TRUE(seen.ids.empty());
    parts.wire();
    // Comparing whole vectors checks both order and count, so a window signalling twice, or a
    // stray notification, fails here.
    EXPECT_EQ(seen.ids, c.ready);
    // ASSERT rather than EXPECT, so the loop below never reads past the end of names.
    ASSERT_EQ(c.ready.size(), c.names.size());
    for (std::size_t n = 0; n < c.ready.size(); ++n)
        EXPECT_STREQ(c.ready[n], c.names[n]);
    // Observation is stopped before any window is deleted, so the observer never refers to a
    // deleted window.
    for (IWindow* window : parts.observed)
        seen.stopHandlingNotificationsFor(*window);
    for (IWindow* window : parts.owned)
        delete window;
    closeOwnedFrames();
}

// The name generator makes each case's name the test's suffix, e.g.
// Parts/ReadyTest.ReadyIsSignalledOnceTheConnectionsAreWired/NewPage.
INSTANTIATE_TEST_SUITE_P(Parts, ReadyTest, testing::ValuesIn(readyCases),
    [](const testing::TestParamInfo<ReadyCase>& info) { return std::string(info.param.name); });

} // namespace
