// Frames: desktop coordinates, modal runs, closing, self-deletion; message
// boxes and the file dialog answered from a script.
#include "classlibfixture.hpp"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

namespace {

class FrameTest : public ClassLibTest { };

TEST_F(FrameTest, RectangleIsInDesktopCoordinatesFromTheLowerLeft)
{
    // The rectangle is given from the lower left of the desktop. A bottom of desktopHeight - 572
    // with a height of 544 puts the top at desktopHeight - 28, so the top edge lies 28 in toolkit
    // coordinates, which count downward.
    long desktopHeight = QGuiApplication::primaryScreen()->geometry().height();
    IFrameWindow dialog(
        710, IWindow::desktopWindow(), nullptr, IRectangle(IPoint(30, desktopHeight - 572), ISize(728, 544)));
    dialog.show();
    // Geometry is read only after pending events run, so that the shown window has been placed.
    ITestDriver::processEvents();
    // The top edge lies 28 pixels below the top of the desktop.
    EXPECT_EQ(dialog.handle()->frameGeometry().top(), 28);
    EXPECT_EQ(dialog.rect().left(), 30);
    // rect() reports in the same lower-left coordinates the frame was created with, so the bottom
    // comes back unchanged.
    EXPECT_EQ(dialog.rect().bottom(), desktopHeight - 572);
    EXPECT_EQ(dialog.rect().width(), 728);
}

TEST_F(FrameTest, ModalRunReturnsTheDismissalResult)
{
    auto* dialog = new IFrameWindow(710, IWindow::desktopWindow(), frame, IRectangle(10, 10, 300, 200));
    auto* client = new ICanvas(FID_CLIENT, dialog, dialog);
    auto* ok = new IPushButton(711, client, client, IRectangle(10, 10, 80, 40));
    dialog->setClient(client);
    // A connection as the windows make them: the button's click dismisses with 1.
    class Dismisser : public IObserver {
    public:
        IFrameWindow* target = nullptr;
        // The observer ignores every notification except a button click, and answers a click by
        // dismissing target with 1.
        IObserver& dispatchNotificationEvent(const INotificationEvent& event) override
        {
            if (event.notificationId() == IButton::buttonClickId)
                target->dismiss(1);
            return *this;
        }
    } connection;
    connection.target = dialog;
    // Notification is enabled on the button before the observer attaches, so the scripted click
    // reaches dispatchNotificationEvent.
    ok->enableNotification();
    connection.handleNotificationsFor(*ok);

    bool wasModal = false;
    // The hook runs inside showModally's loop. It records whether the running frame is this dialog
    // and modal, then clicks the button with id 711 beneath it, which ends the run through the
    // observer.
    driver.onModal([&](IFrameWindow& running) {
        wasModal = running.isModal() && &running == dialog;
        driver.click(ITestDriver::find(&running, 711));
    });
    // The run returns the value passed to dismiss. Afterwards the dialog is hidden and one modal
    // run has been counted.
    EXPECT_EQ(dialog->showModally(), 1u);
    EXPECT_TRUE(wasModal);
    EXPECT_EQ(driver.modalRuns(), 1u);
    EXPECT_FALSE(dialog->isVisible());

    // Closed by its system menu instead: the run ends with the closed result,
    // the object stays for its opener to delete.
    driver.onModal([](IFrameWindow& running) { running.close(); });
    EXPECT_EQ(dialog->showModally(), IFrameWindow::closedResult);
    // The dialog never had setAutoDeleteObject, so closing leaves the object alive, unlike the
    // frames in the next test.
    EXPECT_TRUE(dialog->isValid());
    // The test deletes the button, the canvas and the dialog itself, innermost first.
    delete ok;
    delete client;
    delete dialog;
}

TEST_F(FrameTest, ClosedFrameDeletesItselfAndTheFramesItOwns)
{
    auto* owner = new IFrameWindow(720, IWindow::desktopWindow(), nullptr, IRectangle(10, 10, 300, 200));
    // The tool frame is owned by owner, and only owner is closed below. The tool's single delete
    // notification shows that it went with its owner.
    auto* tool = new IFrameWindow(721, IWindow::desktopWindow(), owner, IRectangle(20, 20, 200, 100));
    owner->setAutoDeleteObject();
    tool->setAutoDeleteObject();
    Recorder ownerGone, toolGone;
    owner->enableNotification();
    tool->enableNotification();
    ownerGone.handleNotificationsFor(*owner);
    toolGone.handleNotificationsFor(*tool);
    owner->show();
    tool->show();

    owner->close();
    // The deletions are seen only after pending events are processed.
    ITestDriver::processEvents();

    // The size is asserted first so that indexing [0] stays in range.
    ASSERT_EQ(toolGone.ids.size(), 1u);
    EXPECT_EQ(toolGone.ids[0], IStandardNotifier::deleteId);
    ASSERT_EQ(ownerGone.ids.size(), 1u);
    EXPECT_EQ(ownerGone.ids[0], IStandardNotifier::deleteId);
}

TEST_F(FrameTest, MessageLoopEndsWhenTheLastFrameWithoutOwnerCloses)
{
    auto* main = new IFrameWindow(730, IWindow::desktopWindow(), nullptr, IRectangle(10, 10, 300, 200));
    auto* mixer = new IFrameWindow(731, IWindow::desktopWindow(), main, IRectangle(20, 20, 200, 100));
    main->setAutoDeleteObject();
    mixer->setAutoDeleteObject();
    main->show();
    mixer->show();
    delete frame; // the fixture's frame would keep the loop running
    frame = nullptr;
    // A zero-delay timer queues the close until run() has entered its loop. Closing main takes its
    // owned mixer with it, so run() returns 0 with no frames left.
    QTimer::singleShot(0, [main] { main->close(); });
    EXPECT_EQ(IApplication::current().run(), 0);
    EXPECT_FALSE(IApplication::current().isRunning());
    EXPECT_TRUE(ITestDriver::frames().empty());
}

TEST_F(FrameTest, MessageBoxesAnswerFromTheScriptAndAreRecorded)
{
    // Each case pairs a style with the buttons and default button the record must show; for
    // example, yesNoButton | defButton2 gives yes and no, with no as the default.
    struct Case {
        IMessageBox::Style style;
        std::vector<IMessageBox::Response> buttons;
        IMessageBox::Response defaultButton;
    };
    const Case cases[] = {
        { IMessageBox::okButton, { IMessageBox::ok }, IMessageBox::ok },
        { IMessageBox::okCancelButton | IMessageBox::defButton1 | IMessageBox::applicationModal
                | IMessageBox::noIcon,
            { IMessageBox::ok, IMessageBox::cancel }, IMessageBox::ok },
        { IMessageBox::retryCancelButton, { IMessageBox::retry, IMessageBox::cancel }, IMessageBox::retry },
        { IMessageBox::yesNoButton | IMessageBox::defButton2, { IMessageBox::yes, IMessageBox::no },
            IMessageBox::no },
    };
    // Answers are used in order, one per shown box, and need not be the default. The second box
    // answers cancel although ok is its default.
    driver.answerMessageBoxes({ IMessageBox::ok, IMessageBox::cancel, IMessageBox::retry, IMessageBox::yes });
    const IMessageBox::Response expected[]
        = { IMessageBox::ok, IMessageBox::cancel, IMessageBox::retry, IMessageBox::yes };
    IMessageBox box(frame);
    box.setTitle("Midi Control");
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(box.show("Text " + std::to_string(i), cases[i].style), expected[i]);
        // One record is kept per shown box in order, so index i is the box just shown.
        const IMessageBox::Record& record = driver.messageBoxes().at(i);
        EXPECT_EQ(record.owner, frame);
        EXPECT_EQ(record.title, "Midi Control");
        EXPECT_EQ(record.text, "Text " + std::to_string(i));
        EXPECT_EQ(record.buttons, cases[i].buttons);
        EXPECT_EQ(record.defaultButton, cases[i].defaultButton);
        EXPECT_EQ(record.style, cases[i].style);
    }
    // The answers keep the numbers the program stores.
    EXPECT_EQ(int(IMessageBox::enter), 0);
    EXPECT_EQ(int(IMessageBox::no), 7);
    // No answer left: the default button, marked as unscripted.
    EXPECT_EQ(box.show("Again", IMessageBox::yesNoButton | IMessageBox::defButton2), IMessageBox::no);
    EXPECT_EQ(driver.unscriptedMessageBoxes(), 1u);
}

TEST_F(FrameTest, FileDialogAnswersFromTheScript)
{
    // Two answers are queued: a path, which counts as pressing OK, then nullopt, which cancels.
    // Each IFileDialog constructed below uses up the next answer.
    driver.answerFileDialog(IString("/tmp/PAGES/DRUMS.PGE"));
    driver.answerFileDialog(std::nullopt);
    IFileDialog::Settings settings;
    settings.setTitle("Open a SysEx Page").setFileName("*.pge");
    IFileDialog chosen(IWindow::desktopWindow(), frame, settings);
    EXPECT_TRUE(chosen.pressedOK());
    EXPECT_EQ(chosen.fileName(), "/tmp/PAGES/DRUMS.PGE");
    IFileDialog cancelled(IWindow::desktopWindow(), frame, settings);
    EXPECT_FALSE(cancelled.pressedOK());
    // The cancelled dialog is recorded too, which makes two records.
    ASSERT_EQ(driver.fileDialogs().size(), 2u);
    EXPECT_EQ(driver.fileDialogs()[0].title, "Open a SysEx Page");
    EXPECT_EQ(driver.fileDialogs()[0].initialFileName, "*.pge");
    EXPECT_EQ(driver.fileDialogs()[0].owner, frame);
}

TEST_F(FrameTest, DefaultStyleCanBeExtendedAndRestored)
{
    // The default style is shared by every frame, so it is saved here and restored at the end for
    // the tests that follow.
    IFrameWindow::Style saved = IFrameWindow::defaultStyle();
    EXPECT_TRUE(saved.has(IFrameWindow::titleBar | IFrameWindow::systemMenu | IFrameWindow::sizingBorder));
    // The minimize and window-list bits are cleared and autoIcon and visible are added; has()
    // checks every bit of its argument.
    IFrameWindow::Style style
        = (IFrameWindow::defaultStyle() & ~IFrameWindow::minimizeButton & ~IFrameWindow::windowList)
        | IFrameWindow::autoIcon | IWindow::visible;
    EXPECT_FALSE(style.has(IFrameWindow::minimizeButton));
    EXPECT_TRUE(style.has(IFrameWindow::autoIcon));
    IFrameWindow::setDefaultStyle(style);
    EXPECT_EQ(IFrameWindow::defaultStyle(), style);
    IFrameWindow::setDefaultStyle(saved);
}

} // namespace
