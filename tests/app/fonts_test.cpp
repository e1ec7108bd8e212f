// Fonts are chosen per window when it is made: by the system's minor version
// (40 selects "WarpSans" 9 where a window applies that test) and by the
// desktop's width (over 800 pixels selects the smaller sizes). One table of
// the windows' parts on each side of those rules.
#include "framefixture.hpp"

#include "imidicontrol.hpp"
#include "imidiobjectsettings.hpp"
#include "inewpage.hpp"
#include "iproductinfo.hpp"
#include "isettings.hpp"
#include "settingspages.hpp"

#include "imidiviewer.hpp"
#include "imixer.hpp"

#include "icontrolfile.hpp"

#include "icontrols.hpp"

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// Picks the branch of FontTest::open that builds the window under test. mainFrame builds nothing
// more, because the fixture's frame is that window.
enum class Window { mainFrame, control, newPage, editor, settings, productInfo, mixer, viewer };

// What a part's font must be.
struct Expected {
    // Sets how strict a check is: none requires hasFont() false, some requires hasFont() true with
    // any face, faceAndSize compares only name and point size, and exactly compares the whole
    // IFont with ==.
    enum Kind { none, some, faceAndSize, exactly } kind;
    // Read only for faceAndSize and exactly; for none and some it is a default IFont that the test
    // ignores.
    IFont font;
};
Expected noFont()
{
    return { Expected::none, IFont() };
}
Expected someFont()
{
    return { Expected::some, IFont() };
}
// Only name() and pointSize() are compared, so other attributes of the part's font, such as
// useVectorOnly, pass either way.
Expected faceAndSize(const char* face, unsigned long points)
{
    return { Expected::faceAndSize, IFont(face, points) };
}
// Compared with IFont's ==, so an attribute the row sets, such as useVectorOnly on the product
// name, must match too.
Expected font(const IFont& font)
{
    return { Expected::exactly, font };
}

struct PartFont {
    unsigned long id; // searched under the window, or under its notebook page
    Expected expected;
    // At -1 the id is searched directly under the window. At 0 or more the test first finds
    // ID_SETTINGS_NOTEBOOK under the window and searches that page's window, so only settings rows
    // may set it.
    int page = -1; // the settings notebook's page that holds the part
};

struct FontCase {
    const char* name;
    Window window;
    // Passed as the minor part of setSystemVersion(20, minor) before the frame is built.
    unsigned long minor;
    // Given to overrideDesktopSize together with a fixed height of 768.
    long width;
    std::vector<PartFont> parts;
    // Only mainFrameCase fills this; when present the test also compares frame->fontSet().
    std::optional<IMidiVelkora::FontSet> fontSet = {}; // the main frame's set
};

// gtest finds this overload by argument lookup and prints the case name in failure messages
// instead of the struct's bytes.
void PrintTo(const FontCase& c, std::ostream* out)
{
    *out << c.name;
}

// The parts of `window` that `ids` name, all with one expected font.
void add(
    std::vector<PartFont>& parts, std::initializer_list<unsigned long> ids, Expected expected, int page = -1)
{
    // Each id gets its own copy of the expectation and the same page; a repeated id is simply
    // checked twice.
    for (unsigned long id : ids)
        parts.push_back({ id, expected, page });
}

// The main frame picks its set by the version, then by the width.
FontCase mainFrameCase(const char* name, unsigned long minor, long width, IMidiVelkora::FontSet set,
    const char* buttonFace, unsigned long buttonPoints, unsigned long programPoints, bool textsHaveFont)
{
    using namespace mainwindow;
    // Aggregate order is name, window, minor, width, parts, fontSet; parts start empty and are
    // filled below.
    FontCase c { name, Window::mainFrame, minor, width, {}, set };
    add(c.parts, { ID_MAIN_FRAME + kNoteCSharp }, faceAndSize(buttonFace, buttonPoints));
    add(c.parts, { ID_MAIN_FRAME + kProgramSpin }, faceAndSize("Times New Roman", programPoints));
    // With textsHaveFont false these labels and groups must carry no font of their own; with true
    // any font passes and its face is not checked.
    add(c.parts,
        { ID_MAIN_FRAME + kVolumeText, ID_MAIN_FRAME + kChannelText, ID_MAIN_FRAME + kPlayNoteGroup,
            ID_MAIN_FRAME + kControllersGroup, ID_MAIN_FRAME + kProgramChangeGroup },
        textsHaveFont ? someFont() : noFont());
    return c;
}

FontCase controlCase(const char* name, long width, unsigned long points)
{
    // The minor is fixed at 45, so only the width rule varies; the table expects Helv 10 at width
    // 800 and Helv 8 at 801.
    FontCase c { name, Window::control, 45, width, {} };
    add(c.parts, { ID_CONTROL_TRANSMIT }, font(IFont("Helv", points)));
    return c;
}

FontCase newPageCase(
    const char* name, long width, const IFont& labels, const IFont& fields, const IFont& prompt)
{
    using namespace newpage;
    FontCase c { name, Window::newPage, 45, width, {} };
    add(c.parts, { ID_NEW_PAGE + kFileNameLabel, ID_NEW_PAGE + kPageTitleLabel }, font(labels));
    add(c.parts, { ID_NEW_PAGE + kFileNameField, ID_NEW_PAGE + kPageTitleField }, font(fields));
    add(c.parts, { ID_NEW_PAGE + kPromptText }, font(prompt));
    // OK and Cancel must keep no font of their own at either width.
    add(c.parts, { ID_NEW_PAGE + kOkButton, ID_NEW_PAGE + kCancelButton }, noFont());
    return c;
}

FontCase editorCase(const char* name, unsigned long minor, long width, const IFont& fields, const IFont& help,
    const IFont& texts, bool buttonsHaveFont)
{
    using namespace controleditor;
    constexpr unsigned long id = ID_CONTROL_EDITOR;
    FontCase c { name, Window::editor, minor, width, {} };
    // Besides kFirstByteField, the field nine ids above it is checked as well.
    add(c.parts,
        { id + kTitleField, id + kButtonRadio, id + kSliderRadio, id + kRange1Field, id + kRange2Field,
            id + kBit14Box, id + kFirstByteField, id + kFirstByteField + 9, id + kInfoArea },
        font(fields));
    add(c.parts, { id + kHelpText }, font(help));
    add(c.parts, { id + kTitleText, id + kRangeText }, font(texts));
    // When buttonsHaveFont is set, Save must be exactly Helv 10 whatever the width, while Cancel
    // only needs some font. Only EditorMinor40 (width 1024) sets it.
    add(c.parts, { id + kSaveButton }, buttonsHaveFont ? font(IFont("Helv", 10)) : noFont());
    add(c.parts, { id + kCancelButton }, buttonsHaveFont ? someFont() : noFont());
    add(c.parts, { id + kTypeGroup }, noFont());
    return c;
}

// "Helv" in the width's size on every page; the notebook keeps "WarpSans" 9;
// group boxes, spin buttons and the list box have no font of their own.
FontCase settingsCase(const char* name, long width, unsigned long points)
{
    // 15000 is the id open() passes to ISettings; every page part's id is an offset from it.
    constexpr unsigned long id = 15000;
    const Expected helv = font(IFont("Helv", points));
    FontCase c { name, Window::settings, 45, width, {} };
    // The notebook must be WarpSans 9 at both widths, while the controls on its pages follow the
    // width.
    add(c.parts, { ID_SETTINGS_NOTEBOOK }, font(IFont("WarpSans", 9)));
    // PageOne's parts live on notebook page 1; PageTwo's are on page 0 and IPageThree's on page 2.
    add(c.parts,
        { id + PageOne::sendClassTextId, id + PageOne::sendIdleRadioId, id + PageOne::sendRegularRadioId,
            id + PageOne::sendCriticalRadioId, id + PageOne::sendLevelTextId,
            id + PageOne::receiveClassTextId, id + PageOne::receiveIdleRadioId,
            id + PageOne::receiveRegularRadioId, id + PageOne::receiveCriticalRadioId,
            id + PageOne::receiveLevelTextId },
        helv, 1);
    add(c.parts,
        { id + PageOne::sendGroupId, id + PageOne::sendLevelSpinId, id + PageOne::receiveCanvasId,
            id + PageOne::receiveGroupId, id + PageOne::receiveLevelSpinId },
        noFont(), 1);
    add(c.parts, { id + PageTwo::pathTextId, id + PageTwo::pathFieldId }, helv, 0);
    add(c.parts, { id + IPageThree::restartText1Id, id + IPageThree::restartText2Id }, helv, 2);
    add(c.parts, { id + IPageThree::instanceListId }, noFont(), 2);
    return c;
}

FontCase productInfoCase(
    const char* name, long width, unsigned long productPoints, unsigned long versionPoints)
{
    FontCase c { name, Window::productInfo, 45, width, {} };
    // Must equal an IFont with useVectorOnly set, so a font of the same face and size without that
    // flag fails.
    add(c.parts, { 15001 }, font(IFont("Times New Roman Italic", productPoints).useVectorOnly()));
    // The two version lines are checked by face and size only.
    add(c.parts, { 15010, 15011 }, faceAndSize("Times New Roman", versionPoints));
    add(c.parts, { 15003, 15009 }, noFont());
    return c;
}

// The channel labels; the knobs keep the default font but for the volume knobs.
FontCase mixerCase(const char* name, long width, unsigned long points)
{
    FontCase c { name, Window::mixer, 45, width, {} };
    // Adds one check for each id from 15133 to 15148 inclusive, 16 labels, each Helv in the
    // width's size.
    for (unsigned long id = 15133; id <= 15148; ++id)
        add(c.parts, { id }, font(IFont("Helv", points)));
    add(c.parts, { 15125 }, noFont());
    return c;
}

FontCase viewerCase(const char* name, unsigned long minor, long width)
{
    // The only viewer row uses minor 40; the client window is checked by face and size.
    FontCase c { name, Window::viewer, minor, width, {} };
    add(c.parts, { FID_CLIENT }, faceAndSize("WarpSans", 9));
    return c;
}

// The rows sit on each side of the rules. At minor 45, width 800 expects the small set (Helv 10
// buttons, 14-point program spin) and 801 the large set (Helv 8, 12 points). MainFrameMinor40 at
// width 1280 still expects the warp set, so the version outranks the width there. MainFrameMinor30
// at 801 expects the same as minor 45 at 801.
const FontCase fontCases[] = {
    mainFrameCase("MainFrameWidth800", 45, 800, IMidiVelkora::FontSet::small, "Helv", 10, 14, false),
    mainFrameCase("MainFrameWidth801", 45, 801, IMidiVelkora::FontSet::large, "Helv", 8, 12, false),
    mainFrameCase("MainFrameMinor40", 40, 1280, IMidiVelkora::FontSet::warp, "WarpSans", 9, 14, true),
    mainFrameCase("MainFrameMinor30", 30, 801, IMidiVelkora::FontSet::large, "Helv", 8, 12, false),
    controlCase("ControlWidth800", 800, 10),
    controlCase("ControlWidth801", 801, 8),
    newPageCase("NewPageWidth800", 800, IFont("Tms Rmn", 10), IFont("Helv", 10), IFont("Helv", 10)),
    newPageCase("NewPageWidth801", 801, IFont("Tms Rmn", 8), IFont("Helv", 8), IFont("System VIO", 6)),
    editorCase(
        "EditorMinor40", 40, 1024, IFont("WarpSans", 9), IFont("WarpSans", 9), IFont("Helv", 10), true),
    editorCase("EditorWidth801", 45, 801, IFont("Helv", 8), IFont("Helv", 8).useVectorOnly(),
        IFont("Helv", 8), false),
    editorCase("EditorMinor30Width800", 30, 800, IFont("Helv", 10), IFont("Helv", 10).useVectorOnly(),
        IFont("Helv", 10), false),
    settingsCase("SettingsWidth800", 800, 10),
    settingsCase("SettingsWidth801", 801, 8),
    productInfoCase("ProductInfoWidth800", 800, 24, 10),
    productInfoCase("ProductInfoWidth801", 801, 22, 8),
    mixerCase("MixerWidth800", 800, 10),
    mixerCase("MixerWidth801", 801, 8),
    viewerCase("ViewerMinor40", 40, 1024),
};

// Builds one window per case and owns the dialogs it creates; the mixer and viewer are owned by
// the main frame instead.
class FontTest : public FrameTest, public testing::WithParamInterface<FontCase> {
protected:
    // Dependants go first: the control, which was handed controlFile.get(), then the file, then
    // the desktop-parented dialogs. Owned frames are closed while the frame still exists, and
    // FrameTest::TearDown deletes the frame last.
    void TearDown() override
    {
        control.reset();
        controlFile.reset();
        // Only the new page, editor, settings and product info windows are in owned.
        for (IWindow* window : owned)
            delete window;
        owned.clear();
        closeOwnedFrames();
        FrameTest::TearDown();
    }

    // The window of the case, made as its opener makes it.
    IWindow* open(Window kind)
    {
        // The MIDI object comes from the built frame, so open() must follow build().
        IRealTimeMidi* midi = frame->realTimeMidi();
        IWindow* const desktop = IWindow::desktopWindow();
        switch (kind) {
        case Window::mainFrame:
            return frame;
        case Window::control: { // a button control, stored, on the page
            // Fills the fields of a button record (no slider, not 14-bit, range2 1,
            // system-exclusive places 0 and 1 set to F0 and F7), adds it and expects add() to
            // return 0.
            controlFile = std::make_unique<IControlFile>("FONTS.BYT", "FONTS.BYI", 1);
            controlFile->clearFields();
            std::strcpy(controlFile->controlNumber, "002");
            std::strcpy(controlFile->controlTitle, "Button");
            std::strcpy(controlFile->sysExPlace(0), "F0");
            std::strcpy(controlFile->sysExPlace(1), "F7");
            controlFile->is14Bit = 'N';
            controlFile->isSlider = 'N';
            controlFile->range2 = 1;
            EXPECT_EQ(controlFile->add(), 0);
            controlFile->perform(IKeyedFile::opFirst, 0, 1);
            // The control's parent and owner are the main frame's page canvas, found under the
            // frame by id.
            IWindow* page = ITestDriver::find(frame, ID_MAIN_FRAME + mainwindow::kPageCanvas);
            const ControlValues record = ControlValues::of(*controlFile);
            control = std::make_unique<IMidiControl>(
                ID_CONTROL, page, page, midi, 0, controlFile.get(), &record, numbering);
            return control.get();
        }
        case Window::newPage: {
            auto* dialog = new INewPage(ID_NEW_PAGE, desktop, nullptr, fileName, pageTitle,
                INewPage::defaultFramingSpec(), INewPage::defaultStyle(), INewPage::defaultTitle().c_str());
            // Recorded in owned before initializePart, so TearDown deletes it.
            owned.push_back(dialog);
            dialog->initializePart();
            return dialog;
        }
        case Window::editor: {
            // The editor is given pointers to the fixture's title, strings, isButton, is14Bit,
            // range1 and range2 members, which live as long as the fixture.
            auto* editor = new IMidiObjectSettings(title, strings, &isButton, &is14Bit, &range1, &range2,
                ID_CONTROL_EDITOR, desktop, nullptr, IMidiObjectSettings::defaultFramingSpec(),
                IMidiObjectSettings::defaultStyle(), IMidiObjectSettings::defaultTitle().c_str());
            owned.push_back(editor);
            editor->initializePart();
            return editor;
        }
        case Window::settings: {
            // The base id 15000 must match the id settingsCase offsets from.
            auto* settings = new ISettings(midi, 15000, desktop, nullptr, ISettings::defaultFramingSpec(),
                ISettings::defaultStyle(), ISettings::defaultTitle().c_str());
            owned.push_back(settings);
            settings->initializePart();
            return settings;
        }
        case Window::productInfo: {
            auto* info = new IProductInfo(midi, 15000, desktop, nullptr, IProductInfo::defaultFramingSpec(),
                IProductInfo::defaultStyle(), IProductInfo::defaultTitle().c_str());
            owned.push_back(info);
            info->initializePart();
            return info;
        }
        case Window::mixer: { // owned by the main frame, which closes it
            auto* mixer = new IMixer(midi, ID_MIXER, desktop, frame, IMixer::defaultFramingSpec(),
                IMixer::defaultStyle(), IMixer::defaultTitle().c_str());
            mixer->initializePart();
            return mixer;
        }
        case Window::viewer: {
            auto* viewer = new IMidiViewer(midi, ID_VIEWER, desktop, frame, IMidiViewer::defaultFramingSpec(),
                IMidiViewer::defaultStyle(), IMidiViewer::defaultTitle().c_str());
            // Not added to owned; closeOwnedFrames in TearDown closes it through its owner, the
            // frame.
            viewer->initializePart();
            return viewer;
        }
        }
        // Reached only for a value outside the enum; the test then fails on its ASSERT_NE.
        return nullptr;
    }

    std::vector<IWindow*> owned;
    std::unique_ptr<IControlFile> controlFile;
    ControlNumbering numbering; // outlives the control
    std::unique_ptr<IMidiControl> control;
    // Zero-filled buffers of INewPage::bufferSize that INewPage receives as its file name and page
    // title.
    char fileName[INewPage::bufferSize] = {};
    char pageTitle[INewPage::bufferSize] = {};
    char title[31] = {};
    IString strings[10];
    // range2 starts at 127, range1 at 0, and both flags at 0.
    std::int32_t isButton = 0, is14Bit = 0, range1 = 0, range2 = 127;
};

TEST_P(FontTest, FontsFollowTheSystemVersionAndDesktopWidth)
{
    const FontCase& c = GetParam();
    // Version and desktop width are set before build() because fonts are chosen as each window is
    // made.
    setSystemVersion(20, c.minor);
    overrideDesktopSize(c.width, 768);
    // The profile names the loopback as hardware, with the default send class, level and data
    // path.
    writeProfile(LoopbackProbe::loopbackName());
    ASSERT_NE(build(), nullptr);
    IWindow* window = open(c.window);
    ASSERT_NE(window, nullptr);
    // Only main frame rows carry a font set; other rows skip this comparison.
    if (c.fontSet) {
        EXPECT_EQ(frame->fontSet(), *c.fontSet);
    }
    for (const PartFont& p : c.parts) {
        IWindow* under = window;
        if (p.page >= 0) {
            // Reached only for parts with a page; the ASSERT ends the test if the window has no
            // settings notebook.
            auto* notebook = ITestDriver::findAs<INotebook>(window, ID_SETTINGS_NOTEBOOK);
            ASSERT_NE(notebook, nullptr);
            under = notebook->pageWindow(static_cast<unsigned long>(p.page));
        }
        const IWindow* part = ITestDriver::find(under, p.id);
        // Stops at the first part that is missing, naming its id.
        ASSERT_NE(part, nullptr) << "window " << p.id;
        switch (p.expected.kind) {
        case Expected::none:
            EXPECT_FALSE(part->hasFont()) << "window " << p.id;
            break;
        case Expected::some:
            EXPECT_TRUE(part->hasFont()) << "window " << p.id;
            break;
        case Expected::faceAndSize:
            EXPECT_EQ(part->font().name(), p.expected.font.name()) << "window " << p.id;
            EXPECT_EQ(part->font().pointSize(), p.expected.font.pointSize()) << "window " << p.id;
            break;
        case Expected::exactly:
            EXPECT_EQ(part->font(), p.expected.font) << "window " << p.id;
            break;
        }
    }
}

// Test names come from FontCase::name, so every name must be unique and made only of letters,
// digits and underscores, as gtest requires; e.g.
// Windows/FontTest.FontsFollowTheSystemVersionAndDesktopWidth/MainFrameWidth800.
INSTANTIATE_TEST_SUITE_P(Windows, FontTest, testing::ValuesIn(fontCases),
    [](const testing::TestParamInfo<FontCase>& info) { return std::string(info.param.name); });

} // namespace
