// Menus from resources, pop-up menus, tool bars, help and fly-over help.
#include "classlibfixture.hpp"

#include "winsys.hpp"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>
#include <vector>

namespace {

// Uses the shared fixture's frame and driver.
class MenuTest : public ClassLibTest { };

TEST_F(MenuTest, MenuBarFromResourceKeepsOrderMnemonicsAndSeparators)
{
    IMenuBar menu(IResourceId(900), frame);
    // Only the menu bar's top-level items are listed here; the items of a submenu come from
    // itemIds with its id.
    EXPECT_EQ(menu.itemIds(), (std::vector<unsigned long> { 901, 904, 905 }));
    // The 0 stands for the separator between the two items.
    EXPECT_EQ(menu.itemIds(901), (std::vector<unsigned long> { 902, 0, 903 }));
    EXPECT_EQ(menu.itemText(903), "E~xit");
    // The menu keeps the "~" mnemonic marker, while the Qt action shows it as "&".
    EXPECT_EQ(menu.actionOf(903)->text().toStdString(), "E&xit");
    EXPECT_FALSE(menu.actionOf(903)->menu());
    EXPECT_TRUE(menu.actionOf(901)->menu());
    // A menu resource that does not exist raises an exception.
    EXPECT_THROW(IMenuBar(IResourceId(999), frame), IException);
}

TEST_F(MenuTest, FrameAndItsPartsMayBeDeletedInEitherOrder)
{
    // Both deletion orders must work.
    for (bool frameFirst : { true, false }) {
        auto* owner = new IFrameWindow(740, IWindow::desktopWindow(), nullptr, IRectangle(10, 10, 300, 200));
        auto* menu = new IMenuBar(IResourceId(900), owner);
        auto* info = new IInfoArea(owner, 741);
        auto* bar = new IToolBar(742, owner);
        auto* button = new IToolBarButton(801, bar, bar);
        bar->addAsLast(button, true);
        EXPECT_EQ(owner->frameMenuBar(), menu);
        EXPECT_EQ(owner->infoArea(), info);
        if (frameFirst) {
            delete owner;
            // Deleting the frame first leaves the menu bar invalid, but it can still be deleted.
            EXPECT_FALSE(menu->isValid());
            delete button;
            delete bar;
            delete info;
            delete menu;
        } else {
            delete button;
            delete bar;
            delete info;
            delete menu;
            // Deleting the parts first removes them from the frame, so it no longer points at
            // them.
            EXPECT_EQ(owner->frameMenuBar(), nullptr);
            EXPECT_EQ(owner->infoArea(), nullptr);
            EXPECT_TRUE(owner->toolBars().empty());
            delete owner;
        }
    }
}

TEST_F(MenuTest, ChosenItemsReachTheFrameAsCommandsAndHelpItemsTheHelpWindow)
{
    IMenuBar menu(IResourceId(900), frame);
    IHelpWindow help(IResourceId(949), frame);
    help.addLibraries("KELVORAN.HLP");
    help.setHelpTable(IResourceId(950));
    help.setTitle("MIDI Velkora");
    help.setAssociatedWindow(frame);
    CommandWatcher watcher;
    frame->enableNotification();
    watcher.handleNotificationsFor(*frame);
    frame->show();
    ITestDriver::processEvents();

    // 903 and 904 become frame commands; 32788 produces the one help request checked below instead
    // of a command.
    driver.chooseMenuItem(&menu, 903);
    driver.chooseMenuItem(&menu, 904);
    driver.chooseMenuItem(&menu, 32788);
    menu.enableItem(902, false);
    driver.chooseMenuItem(&menu, 902); // a disabled item does nothing
    ITestDriver::processEvents();

    EXPECT_EQ(watcher.commands, (std::vector<unsigned long> { 903, 904 }));
    ASSERT_EQ(driver.helpRequests().size(), 1u);
    const IHelpWindow::Request& request = driver.helpRequests()[0];
    EXPECT_EQ(request.type, IHelpWindow::general);
    EXPECT_EQ(request.panelId, 42u) << "the frame's extended help panel of the help table";
    EXPECT_EQ(request.title, "MIDI Velkora");
    EXPECT_FALSE(request.libraryFound) << "no KELVORAN.HLP in the test's directory";
}

// A control canvas with its own pop-up menu, as the page controls make it.
class PopUpCanvas : public IMultiCellCanvas, public IPopUpMenuHandler, public ICommandHandler {
public:
    // The canvas handles its own pop-up menu and command events, so commands from its menu stop
    // here.
    PopUpCanvas(IWindow* parent)
        : IMultiCellCanvas(1000, parent, parent)
    {
        IPopUpMenuHandler::handleEventsFor(this);
        ICommandHandler::handleEventsFor(this);
    }
    ~PopUpCanvas() override
    {
        // Stops both handlers in the destructor so neither stays attached after the canvas is
        // gone.
        IPopUpMenuHandler::stopHandlingEventsFor(this);
        ICommandHandler::stopHandlingEventsFor(this);
    }
    std::vector<unsigned short> chosen;
    IPoint shownAt;

protected:
    bool makePopUpMenu(IMenuEvent& event) override
    {
        // A new menu is made at each request; setAutoDeleteObject lets it delete itself once used,
        // which the test checks by id 1010.
        auto* menu = new IPopUpMenu(this, 1010);
        menu->setAutoDeleteObject();
        menu->addText(1011, "~Edit Settings").addText(1012, "~Delete Control");
        menu->show(event.mousePosition());
        shownAt = event.mousePosition();
        return true;
    }
    bool command(ICommandEvent& event) override
    {
        chosen.push_back(event.commandId());
        // Returning true keeps the command from reaching the frame's watcher.
        return true;
    }
};

TEST_F(MenuTest, PopUpMenuItemReachesItsOwnerAndTheMenuDeletesItself)
{
    auto* client = new ISetCanvas(FID_CLIENT, frame, frame);
    auto* control = new PopUpCanvas(client);
    control->setMinimumSize(ISize(118, 88));
    showWith(client);
    CommandWatcher watcher;
    frame->enableNotification();
    watcher.handleNotificationsFor(*frame);

    // A context-menu request at (20, 30) should show the menu at that same point.
    driver.contextMenu(control, IPoint(20, 30));
    EXPECT_EQ(control->shownAt, IPoint(20, 30));
    ASSERT_TRUE(driver.choosePopUpItem(1012));
    ITestDriver::processEvents();

    EXPECT_EQ(control->chosen, (std::vector<unsigned short> { 1012 }));
    EXPECT_TRUE(watcher.commands.empty()) << "the control's handler took the command";
    EXPECT_EQ(ITestDriver::find(control, 1010), nullptr) << "the pop-up menu deleted itself";
    frame->setClient(nullptr);
    delete control;
    delete client;
}

class DoubleClicks : public IMouseClickHandler {
public:
    std::vector<IMouseClickEvent::MouseAction> actions;

protected:
    // Returning false leaves the event to the other handlers and to the window.
    bool mouseClicked(IMouseClickEvent& event) override
    {
        actions.push_back(event.mouseAction());
        return false;
    }
};

TEST_F(MenuTest, MouseClickHandlerSeesDoubleClicks)
{
    auto* client = new ISetCanvas(FID_CLIENT, frame, frame);
    auto* control = new IMultiCellCanvas(1000, client, client);
    control->setMinimumSize(ISize(118, 88));
    showWith(client);
    DoubleClicks handler;
    handler.handleEventsFor(control);
    driver.doubleClick(control);
    // The first press and release make a click; the second press is the double click.
    using Action = IMouseClickEvent::MouseAction;
    // Four actions are checked because a double click on the driver may produce more after these.
    ASSERT_GE(handler.actions.size(), 4u);
    EXPECT_EQ(std::vector<Action>(handler.actions.begin(), handler.actions.begin() + 4),
        (std::vector<Action> { IMouseClickEvent::down, IMouseClickEvent::up, IMouseClickEvent::click,
            IMouseClickEvent::doubleClick }));
    // A double click is reported exactly once.
    EXPECT_EQ(std::count(handler.actions.begin(), handler.actions.end(), IMouseClickEvent::doubleClick), 1);
    handler.stopHandlingEventsFor(control);
    frame->setClient(nullptr);
    delete control;
    delete client;
}

TEST_F(MenuTest, ToolBarButtonsShowTheirBitmapsAtTheStandardSizeAndClick)
{
    IToolBar bar(33, frame);
    IToolBarButton open(
        801, &bar, &bar, IRectangle(0, 0, 20, 20), IToolBarButton::defaultStyle() | IControl::group);
    // The standard size is changed only while `missing` is made and then set back, and
    // standardBitmapSize reports the last value set.
    IToolBarButton::setStandardBitmapSize(ISize(28, 28));
    IToolBarButton missing(803, &bar, &bar, IRectangle(0, 0, 20, 20), IToolBarButton::defaultStyle());
    IToolBarButton::setStandardBitmapSize(ISize(24, 24));
    bar.addAsLast(&open, true);
    bar.addAsLast(&missing, false);
    auto* client = new ICanvas(FID_CLIENT, frame, frame);
    showWith(client);

    EXPECT_TRUE(open.hasBitmap());
    EXPECT_FALSE(missing.hasBitmap());
    // The group style passed to `open` makes it the start of a group.
    EXPECT_TRUE(open.isGroupStart());
    EXPECT_FALSE(missing.isGroupStart());
    EXPECT_EQ(IToolBarButton::standardBitmapSize(), ISize(24, 24));
    EXPECT_EQ(bar.items().size(), 2u);
    Recorder clicks;
    open.enableNotification();
    clicks.handleNotificationsFor(open);
    driver.click(&open);
    EXPECT_EQ(clicks.count(IButton::buttonClickId), 1);
    frame->setClient(nullptr);
    delete client;
}

TEST_F(MenuTest, FlyOverHelpShowsShortAndLongTextsByWindowId)
{
    auto* info = new IInfoArea(frame, 701);
    auto* client = new ICanvas(FID_CLIENT, frame, frame);
    IPushButton button(101, client, client, IRectangle(10, 10, 100, 40));
    IPushButton silent(103, client, client, IRectangle(120, 10, 200, 40));
    IVBFlyText flyText(11, frame);
    IFlyOverHelpHandler flyOver(&flyText, nullptr, 30, 30);
    // The texts for each window are found from its id through these string table offsets; a window
    // without a string shows the empty default text.
    flyOver.setFlyTextStringTableOffset(5000).setLongStringTableOffset(10000).setDefaultText("");
    flyText.setLongTextControl(info); // the long texts go to the information line
    flyOver.handleEventsFor(frame);
    showWith(client);

    EXPECT_EQ(flyOver.flyOverText(&button), "Press me");
    EXPECT_EQ(flyOver.longText(&button), "Press this button to see it work");
    EXPECT_EQ(flyOver.flyOverText(&silent), "");
    EXPECT_EQ(flyOver.longTextControl(), info);

    // Entering a window puts its long text into the information area at once.
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(button.handle(), &enter);
    EXPECT_EQ(info->text(), "Press this button to see it work");
    QCoreApplication::sendEvent(silent.handle(), &enter);
    EXPECT_EQ(info->text(), "") << "a window without a string shows the default text";
    QCoreApplication::sendEvent(button.handle(), &enter);
    // The short fly-over text appears only after further events are processed.
    ITestDriver::processEvents(80);
    EXPECT_EQ(flyText.text(), "Press me");
    EXPECT_TRUE(flyText.isVisible());
    flyOver.stopHandlingEventsFor(frame);
    frame->setClient(nullptr);
    delete client;
    delete info;
}

TEST_F(MenuTest, HelpWindowSaysPlainlyWhenItsLibraryIsMissing)
{
    IHelpWindow help(IResourceId(949), frame);
    help.addLibraries("KELVORAN.HLP");
    help.setHelpTable(IResourceId(950)).setTitle("MIDI Velkora");
    help.show(IHelpWindow::usingHelp);
    ASSERT_EQ(driver.helpRequests().size(), 1u);
    EXPECT_FALSE(driver.helpRequests()[0].libraryFound);
    {
        // Once the library file exists, the next help request finds it.
        std::FILE* f = std::fopen("KELVORAN.HLP", "w");
        std::fputs("help", f);
        std::fclose(f);
    }
    help.show(IResourceId(116));
    ASSERT_EQ(driver.helpRequests().size(), 2u);
    EXPECT_TRUE(driver.helpRequests()[1].libraryFound);
    EXPECT_EQ(driver.helpRequests()[1].panelId, 116u);
}

TEST_F(MenuTest, DriverRecordsBeeps)
{
    // The driver records the beep's frequency and duration instead of sounding it.
    DosBeep(650, 400);
    EXPECT_EQ(ITestDriver::beeps(), (std::vector<ITestDriver::Beep> { { 650, 400 } }));
}

} // namespace
