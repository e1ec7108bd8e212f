// The help window as the user meets it when the help library is missing:
// where it opens on desktops of several sizes, and how it closes.
#include "classlibfixture.hpp"

#include "testdesktop.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QWindow>

namespace {

class HelpWindowTest : public ClassLibTest {
protected:
    void SetUp() override
    {
        ClassLibTest::SetUp();
        // The driver records help requests instead of opening the window;
        // these tests open it.
        setHelpRequestHook(nullptr);
        help = std::make_unique<IHelpWindow>(IResourceId(949), frame);
        help->addLibraries("KELVORAN.HLP");
        help->setHelpTable(IResourceId(950)).setTitle("MIDI Velkora");
        help->setActiveWindow(frame);
        help->setAssociatedWindow(frame);
    }

    void TearDown() override
    {
        help.reset();
        clearDesktopSizeOverride();
        ClassLibTest::TearDown();
    }

    // Shows the help and lets the toolkit place the window.
    QWidget* showHelp()
    {
        help->show(IHelpWindow::usingHelp);
        ITestDriver::processEvents();
        return help->handle();
    }

    static void pressKey(QWidget* window, int key)
    {
        QWidget* target = window->focusWidget() ? window->focusWidget() : window;
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(target, &release);
        ITestDriver::processEvents();
    }

    std::unique_ptr<IHelpWindow> help;
};

// The frame of the help window lies wholly on the desktop wherever its frame
// stands, and over the frame when that frame has room around it.
TEST_F(HelpWindowTest, OpensWhollyOnTheDesktopOverItsFrame)
{
    struct Case {
        const char* name;
        int desktopWidth, desktopHeight;
        QRect frameRect; // the frame it serves, toolkit pixels
        bool centred; // the help window can sit over the frame's centre
    };
    const Case cases[] = {
        { "main frame, 800 x 600", 800, 600, QRect(30, 28, 728, 544), true },
        { "main frame, 1024 x 768", 1024, 768, QRect(30, 28, 728, 544), true },
        { "frame low on 1024 x 768", 1024, 768, QRect(300, 600, 728, 544), false },
        { "frame at the lower right", 800, 600, QRect(700, 550, 300, 200), false },
        { "frame above and left of the desktop", 800, 600, QRect(-600, -500, 300, 200), false },
        { "desktop smaller than the window", 320, 120, QRect(0, 0, 300, 100), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        overrideDesktopSize(c.desktopWidth, c.desktopHeight);
        frame->handle()->setGeometry(c.frameRect);
        frame->show();
        ITestDriver::processEvents();

        QWidget* window = showHelp();
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->windowTitle().toStdString(), "MIDI Velkora");
        EXPECT_NE(window->findChild<QLabel*>()->text().indexOf("KELVORAN.HLP was not found"), -1);

        const QRect desktop(0, 0, c.desktopWidth, c.desktopHeight);
        const QRect outer = window->frameGeometry();
        EXPECT_TRUE(desktop.contains(outer)) << "frame rectangle " << outer.x() << "," << outer.y() << " "
                                             << outer.width() << " x " << outer.height();
        EXPECT_GT(window->width(), 0);
        EXPECT_GT(window->height(), 0);
        if (c.centred) {
            const QPoint off = outer.center() - frame->handle()->frameGeometry().center();
            EXPECT_LE(off.manhattanLength(), 2) << "not over its frame";
        }
        window->close();
        ITestDriver::processEvents();
    }
}

// Esc closes the window, as its close button does; a later request opens it
// again.
TEST_F(HelpWindowTest, EscAndTheCloseButtonCloseIt)
{
    overrideDesktopSize(1024, 768);
    frame->show();
    QWidget* window = showHelp();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->isVisible());

    pressKey(window, Qt::Key_A);
    EXPECT_TRUE(window->isVisible()) << "another key closed the window";
    pressKey(window, Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible()) << "Esc did not close the window";

    ASSERT_TRUE(showHelp()->isVisible());
    // The close button: the window system asks the platform window to close.
    QCloseEvent closeButton;
    QApplication::sendEvent(window->windowHandle(), &closeButton);
    ITestDriver::processEvents();
    EXPECT_FALSE(window->isVisible());

    ASSERT_TRUE(showHelp()->isVisible());
    pressKey(window, Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
}

// Help asked for inside a modal window (a dialog's Help button) takes the
// input until it is closed; then the modal window has it again. Asked for
// from a modeless window, it leaves that window usable.
TEST_F(HelpWindowTest, HelpFromAModalWindowIsNotBlockedByIt)
{
    overrideDesktopSize(1024, 768);
    IFrameWindow dialog(701, IWindow::desktopWindow(), frame, IRectangle(100, 100, 400, 300),
        IFrameWindow::defaultStyle(), "Dialog");
    IHelpWindow dialogHelp(IResourceId(949), &dialog);
    dialogHelp.addLibraries("KELVORAN.HLP").setTitle("MIDI Velkora");
    QWidget* modalDuringHelp = nullptr;
    QWidget* modalAfterHelp = nullptr;
    driver.onModal([&](IFrameWindow& modal) {
        dialogHelp.show(IResourceId(161));
        ITestDriver::processEvents();
        modalDuringHelp = QApplication::activeModalWidget();
        pressKey(dialogHelp.handle(), Qt::Key_Escape);
        modalAfterHelp = QApplication::activeModalWidget();
        modal.dismiss(0);
    });
    dialog.showModally();
    ASSERT_NE(dialogHelp.handle(), nullptr);
    EXPECT_EQ(modalDuringHelp, dialogHelp.handle());
    EXPECT_EQ(modalAfterHelp, dialog.handle());

    frame->show();
    QWidget* window = showHelp();
    EXPECT_EQ(window->windowModality(), Qt::NonModal);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

} // namespace
