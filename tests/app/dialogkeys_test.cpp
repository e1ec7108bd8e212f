// The keys of the program's dialogs, as on any desktop: Esc presses the
// dialog's cancel button and Enter its default button (or the push button
// that has the focus), through real key presses on the dialog's controls;
// and Tab on the main panel, which walks the controls in the order the eye
// reads them.
#include "framefixture.hpp"

#include "ierror.hpp"
#include "imidiobjectsettings.hpp"
#include "inewpage.hpp"
#include "iproductinfo.hpp"
#include "isettings.hpp"
#include "settingspages.hpp"

#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

namespace {

// The buffers and values a dialog works on, kept for the whole case.
struct DialogData {
    char fileName[INewPage::bufferSize] = {};
    char pageTitle[INewPage::bufferSize] = {};
    char controlTitle[31] = "Cutoff";
    IString strings[10] = { "F0", "41", "10", "42", "12", "##", "F7" };
    std::int32_t isButton = 0, is14Bit = 0, range1 = 0, range2 = 127;
};

struct DialogCase {
    const char* name;
    std::function<IFrameWindow*(IMidiVelkora&, DialogData&)> make;
    unsigned long keyTarget; // the control that has the focus when the key is pressed
    int key;
    unsigned long pressed; // the button the key presses; 0: none
};

void PrintTo(const DialogCase& c, std::ostream* out)
{
    *out << c.name;
}

// Counts the clicks of each push button of a window.
class ClickCounter : public IObserver {
public:
    IObserver& dispatchNotificationEvent(const INotificationEvent& event) override
    {
        if (event.notificationId() == IButton::buttonClickId)
            if (auto* window = dynamic_cast<IWindow*>(&event.notifier()))
                ++clicks[window->id()];
        return *this;
    }
    std::map<unsigned long, int> clicks;
};

IFrameWindow* settingsWindow(IMidiVelkora& frame, DialogData&)
{
    return &(
        new ISettings(frame.realTimeMidi(), ID_MAIN_FRAME, IWindow::desktopWindow(), &frame,
            ISettings::defaultFramingSpec(), ISettings::defaultStyle(), ISettings::defaultTitle().c_str()))
                ->initializePart();
}

IFrameWindow* productInfo(IMidiVelkora& frame, DialogData&)
{
    return &(new IProductInfo(frame.realTimeMidi(), ID_MAIN_FRAME, IWindow::desktopWindow(), &frame,
                 IProductInfo::defaultFramingSpec(), IProductInfo::defaultStyle(),
                 IProductInfo::defaultTitle().c_str()))
                ->initializePart();
}

IFrameWindow* newPage(IMidiVelkora& frame, DialogData& data)
{
    return &(new INewPage(ID_NEW_PAGE, IWindow::desktopWindow(), &frame, data.fileName, data.pageTitle,
                 INewPage::defaultFramingSpec(), INewPage::defaultStyle(), INewPage::defaultTitle().c_str()))
                ->initializePart();
}

IFrameWindow* controlEditor(IMidiVelkora& frame, DialogData& data)
{
    return &(new IMidiObjectSettings(data.controlTitle, data.strings, &data.isButton, &data.is14Bit,
                 &data.range1, &data.range2, ID_CONTROL_EDITOR, IWindow::desktopWindow(), &frame,
                 IMidiObjectSettings::defaultFramingSpec(), IMidiObjectSettings::defaultStyle(),
                 IMidiObjectSettings::defaultTitle().c_str()))
                ->initializePart();
}

IFrameWindow* errorWindow(IMidiVelkora& frame, DialogData&)
{
    return &(new IError(7008, ID_MAIN_FRAME, IWindow::desktopWindow(), &frame, IError::defaultFramingSpec(),
                 IError::defaultStyle(), IError::defaultTitle().c_str()))
                ->initializePart();
}

constexpr unsigned long kSettingsApply = ID_MAIN_FRAME + 2;
constexpr unsigned long kSettingsCancel = ID_MAIN_FRAME + 3;
constexpr unsigned long kSettingsPath = ID_MAIN_FRAME + PageTwo::pathFieldId;
constexpr unsigned long kSettingsLevel = ID_MAIN_FRAME + PageOne::sendLevelSpinId;
constexpr unsigned long kProductOk = ID_MAIN_FRAME + 3;
constexpr unsigned long kErrorOk = ID_MAIN_FRAME + errorwindow::kOkButton;
constexpr unsigned long kNewPageOk = ID_NEW_PAGE + newpage::kOkButton;
constexpr unsigned long kNewPageCancel = ID_NEW_PAGE + newpage::kCancelButton;
constexpr unsigned long kNewPageName = ID_NEW_PAGE + newpage::kFileNameField;
constexpr unsigned long kEditorSave = ID_CONTROL_EDITOR + controleditor::kSaveButton;
constexpr unsigned long kEditorCancel = ID_CONTROL_EDITOR + controleditor::kCancelButton;
constexpr unsigned long kEditorTitle = ID_CONTROL_EDITOR + controleditor::kTitleField;
constexpr unsigned long kEditorByte = ID_CONTROL_EDITOR + controleditor::kFirstByteField;

class DialogKeysTest : public FrameTest, public testing::WithParamInterface<DialogCase> { };

TEST_P(DialogKeysTest, TheKeyPressesTheButtonADesktopWould)
{
    const DialogCase& c = GetParam();
    // A data folder that takes pages, so that Apply goes through.
    const std::string pages = std::filesystem::current_path().string() + "/PAGES/";
    std::filesystem::create_directories(pages);
    writeProfile(LoopbackProbe::loopbackName(), 3, 15, pages);
    ASSERT_NE(build(), nullptr);
    frame->show();
    ITestDriver::processEvents();

    DialogData data;
    IFrameWindow* dialog = c.make(*frame, data);
    ClickCounter counter;
    // (The product information's Ok has the id of the settings' Cancel, the
    // error window's Ok that of the settings' Apply.)
    for (unsigned long id :
        { kSettingsApply, kSettingsCancel, kNewPageOk, kNewPageCancel, kEditorSave, kEditorCancel }) {
        if (auto* button = ITestDriver::findAs<IPushButton>(dialog, id))
            counter.handleNotificationsFor(*button);
    }
    driver->onModal([&](IFrameWindow& modal) {
        // Notebook pages come to the top first, as a user would turn them.
        if (auto* notebook = ITestDriver::findAs<INotebook>(&modal, ID_SETTINGS_NOTEBOOK))
            driver->selectTab(notebook, c.keyTarget == kSettingsLevel ? 1 : 0);
        IWindow* target = ITestDriver::find(&modal, c.keyTarget);
        ASSERT_NE(target, nullptr);
        driver->typeKey(target, c.key);
        ITestDriver::processEvents();
        // A run the key left open ends here, as it was.
        modal.dismiss(modal.result());
    });
    dialog->showModally();
    if (c.pressed != 0) {
        EXPECT_EQ(counter.clicks[c.pressed], 1) << "the key pressed the button once";
        EXPECT_EQ(counter.clicks.size(), 1u) << "and no other";
    } else {
        EXPECT_TRUE(counter.clicks.empty());
    }
    delete dialog;
}

INSTANTIATE_TEST_SUITE_P(Dialogs, DialogKeysTest,
    testing::Values(
        DialogCase { "SettingsEscCancels", settingsWindow, kSettingsPath, Qt::Key_Escape, kSettingsCancel },
        DialogCase { "SettingsEnterApplies", settingsWindow, kSettingsPath, Qt::Key_Return, kSettingsApply },
        DialogCase {
            "SettingsKeypadEnterApplies", settingsWindow, kSettingsPath, Qt::Key_Enter, kSettingsApply },
        // Enter takes the typed value of a spin button; it presses nothing.
        DialogCase { "SettingsEnterInASpinButton", settingsWindow, kSettingsLevel, Qt::Key_Return, 0 },
        // Enter on a push button with the focus presses that button.
        DialogCase {
            "SettingsEnterOnCancel", settingsWindow, kSettingsCancel, Qt::Key_Return, kSettingsCancel },
        DialogCase { "ProductInformationEscCloses", productInfo, kProductOk, Qt::Key_Escape, kProductOk },
        DialogCase { "ProductInformationEnterCloses", productInfo, kProductOk, Qt::Key_Return, kProductOk },
        DialogCase { "ErrorWindowEscCloses", errorWindow, kErrorOk, Qt::Key_Escape, kErrorOk },
        DialogCase { "ErrorWindowEnterCloses", errorWindow, kErrorOk, Qt::Key_Return, kErrorOk },
        DialogCase { "NewPageEscCancels", newPage, kNewPageName, Qt::Key_Escape, kNewPageCancel },
        DialogCase { "NewPageEnterIsOk", newPage, kNewPageName, Qt::Key_Return, kNewPageOk },
        DialogCase { "EditorEscCancels", controlEditor, kEditorTitle, Qt::Key_Escape, kEditorCancel },
        DialogCase { "EditorEnterSaves", controlEditor, kEditorByte, Qt::Key_Return, kEditorSave }),
    [](const testing::TestParamInfo<DialogCase>& info) { return std::string(info.param.name); });

// Tab from the first control of the main panel walks every control of the
// panel once, in the order the eye reads the panel: the panels from left to
// right, each from its top row to its bottom row and each row from left to
// right.
TEST_F(FrameTest, TabWalksThePanelInReadingOrder)
{
    writeProfile(LoopbackProbe::loopbackName());
    ASSERT_NE(build(), nullptr);
    frame->show();
    ITestDriver::processEvents(50);

    using namespace mainwindow;
    const unsigned long panels[] = { kVolumePanel, kControllerPanel, kNotePanel, kProgramPanel };
    struct Place {
        long panelX, y, x;
        QWidget* widget;
    };
    std::vector<Place> places;
    for (unsigned long panel : panels) {
        IWindow* panelWindow = ITestDriver::find(frame, ID_MAIN_FRAME + panel);
        ASSERT_NE(panelWindow, nullptr);
        const long panelX = ITestDriver::boxOf(panelWindow).x;
        for (QWidget* w : panelWindow->handle()->findChildren<QWidget*>()) {
            IWindow* window = IWindow::windowWithHandle(w);
            if (!window || !w->isVisible() || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus))
                continue;
            const ITestDriver::Box box = ITestDriver::boxOf(window);
            places.push_back({ panelX, box.y, box.x, w });
        }
    }
    // A row is the controls whose tops lie within a few pixels of each other.
    std::sort(places.begin(), places.end(), [](const Place& a, const Place& b) {
        if (a.panelX != b.panelX)
            return a.panelX < b.panelX;
        if (std::abs(a.y - b.y) > 4)
            return a.y < b.y;
        return a.x < b.x;
    });
    ASSERT_GE(places.size(), 20u);
    std::vector<std::string> expected, walked;
    for (const Place& p : places)
        expected.push_back(p.widget->objectName().isEmpty()
                ? std::to_string(IWindow::windowWithHandle(p.widget)->id() - ID_MAIN_FRAME)
                : p.widget->objectName().toStdString());

    const auto nameOf = [&](QWidget* focus) -> std::string {
        for (const Place& p : places)
            if (p.widget == focus || p.widget->isAncestorOf(focus))
                return expected[static_cast<std::size_t>(&p - places.data())];
        return "outside the panel";
    };
    IWindow* first = IWindow::windowWithHandle(places.front().widget);
    first->setFocus();
    ITestDriver::processEvents();
    walked.push_back(nameOf(QApplication::focusWidget()));
    for (std::size_t i = 1; i < places.size(); ++i) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        IWindow* window = IWindow::windowWithHandle(focus);
        for (QWidget* w = focus; !window && w; w = w->parentWidget())
            window = IWindow::windowWithHandle(w);
        ASSERT_NE(window, nullptr);
        driver->typeKey(window, Qt::Key_Tab);
        ITestDriver::processEvents();
        walked.push_back(nameOf(QApplication::focusWidget()));
    }
    EXPECT_EQ(walked, expected);
}

} // namespace
