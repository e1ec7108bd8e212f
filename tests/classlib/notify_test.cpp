// Notifications of the controls as the user drives them, and the command
// road up the owner chain.
#include "classlibfixture.hpp"
#include "iguardedconn.hpp"

#include <QCoreApplication>
#include <QDial>
#include <QImage>
#include <QMouseEvent>
#include <cmath>
#include <filesystem>
#include <functional>
#include <new>
#include <system_error>

#include <iterator>
#include <vector>

namespace {

class NotifyTest : public ClassLibTest { };

TEST_F(NotifyTest, PushButtonClickNotifiesOnce)
{
    auto* canvas = new ICanvas(FID_CLIENT, frame, frame);
    IPushButton button(101, canvas, canvas, IRectangle(10, 10, 90, 40));
    button.setText("Press");
    showWith(canvas);
    Recorder recorder;
    // Notification has to be switched on before a click can be heard. The next test shows that a
    // wired recorder hears nothing without this call.
    button.enableNotification();
    recorder.handleNotificationsFor(button);

    driver.click(&button);

    // ASSERT stops the test here because ids[0] below would be out of range if nothing was
    // recorded.
    ASSERT_EQ(recorder.ids.size(), 1u);
    // Compared by identity, as the program's connections do.
    EXPECT_EQ(recorder.ids[0], IButton::buttonClickId);
    // The second comparison converts the id to INotificationId first, so the recorded id must
    // match both as declared and as that type.
    EXPECT_EQ(recorder.ids[0], static_cast<INotificationId>(IButton::buttonClickId));
    delete canvas;
}

TEST_F(NotifyTest, NothingIsHeardUntilNotificationIsEnabled)
{
    auto* canvas = new ICanvas(FID_CLIENT, frame, frame);
    IPushButton button(101, canvas, canvas, IRectangle(10, 10, 90, 40));
    showWith(canvas);
    Recorder recorder;
    recorder.handleNotificationsFor(button);
    driver.click(&button);
    // The recorder is wired, but the button never had enableNotification called, so the click
    // leaves ids empty.
    EXPECT_TRUE(recorder.ids.empty());
    delete canvas;
}

TEST_F(NotifyTest, SpinButtonNotifiesUserChangesNotValuesSetBeforeWiring)
{
    auto* canvas = new ICanvas(FID_CLIENT, frame, frame);
    INumericSpinButton spin(102, canvas, canvas, IRectangle(10, 10, 80, 35));
    // The range 1 to 8 bounds every later change. The value starts at 1 and is then set to 4 from
    // code.
    spin.setRange(IRange(1, 8)).setValue(1);
    spin.setValue(4); // from code, before anything observes it
    showWith(canvas);
    Recorder recorder;
    spin.enableNotification();
    recorder.handleNotificationsFor(spin);
    // The value 4 was set before notification was on, and nothing of it arrives once the recorder
    // is wired.
    EXPECT_TRUE(recorder.ids.empty());

    // Two steps up from 4 give 6. Each step is its own valueId, so the count is 2, not 1.
    driver.spin(&spin, 2);
    EXPECT_EQ(spin.value(), 6);
    EXPECT_EQ(recorder.count(IBaseSpinButton::valueId), 2);

    // From code after wiring: still nobody hears it; spinTo is the user's way.
    spin.setValue(2);
    EXPECT_EQ(recorder.count(IBaseSpinButton::valueId), 2);
    // spinTo acts as the user would, so it adds the third valueId, and the data stored with it is
    // the new value 7.
    spin.spinTo(7);
    EXPECT_EQ(recorder.count(IBaseSpinButton::valueId), 3);
    EXPECT_EQ(recorder.data.back(), 7u);

    // Beyond the range the value stays at the end, and nothing changes.
    driver.spin(&spin, 5);
    // From 7, five steps up would reach 12, but the range ends at 8, so the value stops there.
    EXPECT_EQ(spin.value(), 8);
    delete canvas;
}

TEST_F(NotifyTest, KnobDragTracksAndReleaseCompletesOnce)
{
    auto* canvas = new ICanvas(FID_CLIENT, frame, frame);
    ICircularSlider knob(103, canvas, canvas, IRectangle(10, 10, 130, 150),
        ICircularSlider::defaultStyle() | ICircularSlider::noText);
    // An arm range of 0 to 127 makes the drag points 70, 90 and 100 below values within the range,
    // not pixels.
    knob.setArmRange(IRange(0, 127));
    knob.setValue(63); // before wiring: nobody hears it
    showWith(canvas);
    Recorder recorder;
    knob.enableNotification();
    recorder.handleNotificationsFor(knob);

    // Each point of the drag is tracked with its value; nothing is completed yet.
    driver.dragKnob(&knob, { 70, 90, 100 });
    // Only trackId entries are kept. ids[i] is paired with data[i], so the recorder's two vectors
    // are read as parallel lists of equal length.
    std::vector<long> tracked;
    for (std::size_t i = 0; i < recorder.ids.size(); ++i)
        if (recorder.ids[i] == ICircularSlider::trackId)
            tracked.push_back(static_cast<long>(recorder.data[i]));
    // No valueId arrives during the drag. A completed change is reported only when the knob is
    // released.
    EXPECT_EQ(recorder.count(ICircularSlider::valueId), 0);
    const long expected[] = { 70, 90, 100 };
    ASSERT_EQ(tracked.size(), std::size(expected));
    for (std::size_t i = 0; i < tracked.size(); ++i)
        EXPECT_NEAR(tracked[i], expected[i], 2) << i;

    driver.releaseKnob(&knob);
    EXPECT_EQ(recorder.count(ICircularSlider::valueId), 1);
    // After release the knob keeps the last dragged value, 100 within 2. The single valueId
    // carries the knob's exact value as its data.
    EXPECT_NEAR(knob.value(), 100, 2);
    EXPECT_EQ(recorder.data.back(), static_cast<unsigned long>(knob.value()));
    delete canvas;
}

// One row of the parameterized test. name becomes the test's suffix, pointSelect adds that style,
// and expected is the value after one action starting from 63.
struct KnobInput {
    const char* name;
    bool pointSelect;
    int action; // 0 point/drag to a value, 1 increment button, 2 decrement button, 3 key up
    long expected;
};

// Deriving from NotifyTest gives each parameter row the fixture's own SetUp and TearDown, frame
// and driver.
class KnobCompletedChange : public NotifyTest, public testing::WithParamInterface<KnobInput> { };

TEST_P(KnobCompletedChange, EachUserChangeNotifiesValueOnce)
{
    const KnobInput& input = GetParam();
    auto* canvas = new ICanvas(FID_CLIENT, frame, frame);
    // tabStop is added to every row's style, including the arrow-key row, which types Key_Up at
    // the knob.
    IWindow::Style style = ICircularSlider::defaultStyle() | ICircularSlider::noText | IControl::tabStop;
    if (input.pointSelect)
        style |= ICircularSlider::pointSelect;
    ICircularSlider knob(103, canvas, canvas, IRectangle(10, 10, 130, 150), style);
    knob.setArmRange(IRange(0, 127)).setValue(63);
    showWith(canvas);
    Recorder recorder;
    knob.enableNotification();
    recorder.handleNotificationsFor(knob);

    switch (input.action) {
    case 0:
        // With pointSelect the driver's turn to 20 goes to the value directly; without it, it
        // drags and releases. Either way exactly one valueId must follow.
        driver.turnKnob(&knob, 20);
        break;
    case 1:
        driver.clickKnobButton(&knob, true);
        break;
    case 2:
        driver.clickKnobButton(&knob, false);
        break;
    case 3:
        driver.typeKey(&knob, Qt::Key_Up);
        break;
    }

    // From 63: the increment button and the up key give 64, the decrement button 62, and pointing
    // or dragging gives 20.
    EXPECT_EQ(recorder.count(ICircularSlider::valueId), 1);
    EXPECT_NEAR(knob.value(), input.expected, 2);
    delete canvas;
}

// The lambda names each instance after its row, so a failure reads as, for example, .../ArrowKey
// instead of a number.
INSTANTIATE_TEST_SUITE_P(Inputs, KnobCompletedChange,
    testing::Values(KnobInput { "PointSelection", true, 0, 20 }, KnobInput { "DragAndRelease", false, 0, 20 },
        KnobInput { "IncrementButton", false, 1, 64 }, KnobInput { "DecrementButton", false, 2, 62 },
        KnobInput { "ArrowKey", false, 3, 64 }),
    [](const auto& info) { return std::string(info.param.name); });

// The knob's arm points where the style's dial draws it: a press at the
// knob's point for a value gives that value on the toolkit's own dial.
TEST_F(NotifyTest, KnobAngleAgreesWithTheStylesDial)
{
    // The false pass uses a dial with a gap. The true pass adds full360 to the knob and turns on
    // QDial's wrapping to match it.
    for (bool full : { false, true }) {
        IWindow::Style style = ICircularSlider::defaultStyle() | ICircularSlider::noText
            | ICircularSlider::noButtons | ICircularSlider::noNumber;
        if (full)
            style |= ICircularSlider::full360;
        // The knob is 100 by 100, the same size the QDial is given below, so a point means the
        // same place in both.
        ICircularSlider knob(1, frame, frame, IRectangle(0, 0, 100, 100), style);
        knob.setArmRange(IRange(0, 127));
        QDial dial;
        dial.setRange(0, 127);
        dial.setWrapping(full);
        dial.resize(100, 100);
        for (long value : { 0, 20, 63, 100, 127 }) {
            if (full && value == 127)
                continue; // the same point as 0 on a full circle
            IPoint p = knob.pointForValue(value);
            // This is a round trip through pointForValue and valueFromPoint, which must come back
            // within 1 of the value.
            EXPECT_NEAR(knob.valueFromPoint(p.x(), p.y()), value, 1) << full;
            // The same point is pressed on a plain QDial. sendEvent delivers it directly, so the
            // dial is never shown.
            QMouseEvent press(QEvent::MouseButtonPress, QPointF(p.x(), p.y()), QPointF(p.x(), p.y()),
                Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&dial, &press);
            EXPECT_NEAR(dial.value(), value, 2) << "full circle " << full << ", value " << value;
            QMouseEvent release(QEvent::MouseButtonRelease, QPointF(p.x(), p.y()), QPointF(p.x(), p.y()),
                Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
            // The matching release ends this press before the next value's press is sent.
            QCoreApplication::sendEvent(&dial, &release);
        }
    }
}

// Tick marks ring the dial unless the style turns them off, on both sides
// of a dial that sits in the middle of a wider knob.
TEST_F(NotifyTest, KnobTickMarksRingTheDial)
{
    // The counts of dark pixels inside the tick band, split into those left and right of the
    // dial's centre.
    struct Ring {
        int left = 0, right = 0;
    };
    auto darkInRing = [&](IWindow::Style extra) {
        ICircularSlider knob(1, frame, frame, IRectangle(0, 0, 140, 100),
            ICircularSlider::defaultStyle() | ICircularSlider::noText | ICircularSlider::noButtons
                | ICircularSlider::noNumber | extra);
        knob.setArmRange(IRange(0, 127));
        // grab renders the knob's widget into a pixmap, which is turned into an image so pixels
        // can be read.
        const QImage image = knob.handle()->grab().toImage();
        // The dial is 100 pixels across, in the middle: centre (70, 50).
        const double cx = image.width() / 2.0, cy = 50.0, r = 50.0;
        Ring ring;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                // Adding 0.5 measures from each pixel's centre. For example, pixel (70, 4) gives d
                // = hypot(0.5, -45.5), about 45.5.
                const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
                // Only pixels between radius 44 and 49 with lightness at most 170 are counted. The
                // pixel at distance 45.5 above would count if it is dark.
                if (d < 0.88 * r || d > 0.98 * r || QColor(image.pixel(x, y)).lightness() > 170)
                    continue;
                (x < cx ? ring.left : ring.right)++;
            }
        return ring;
    };
    // An empty Style adds nothing to the base styles, so ticks are drawn.
    const Ring ticks = darkInRing(IWindow::Style());
    EXPECT_GT(ticks.left, 20);
    EXPECT_GT(ticks.right, 20);
    const Ring none = darkInRing(ICircularSlider::noTicks);
    // A few dark pixels in the band are allowed even without ticks, but not a ring's worth.
    EXPECT_LT(none.left + none.right, 5);
}

// A circular-slider handler sees completed changes only.
class SliderCounter : public ICircularSliderHandler {
public:
    // changes counts calls to sliderChanged, and lastId records the control id of the last one.
    int changes = 0;
    unsigned long lastId = 0;

protected:
    bool sliderChanged(IControlEvent& event) override
    {
        ++changes;
        lastId = event.controlId();
        // Returning false reports the event as not handled by this handler.
        return false;
    }
};

TEST_F(NotifyTest, SliderHandlerSeesOnlyCompletedChanges)
{
    auto* canvas = new ICanvas(FID_CLIENT, frame, frame);
    ICircularSlider knob(1002, canvas, canvas, IRectangle(10, 10, 130, 150));
    knob.setArmRange(IRange(0, 127)).setValue(10);
    showWith(canvas);
    SliderCounter counter;
    // The handler is attached with no enableNotification call, and it still hears the completed
    // change.
    counter.handleEventsFor(&knob);
    driver.dragKnob(&knob, { 30, 50, 60 });
    EXPECT_EQ(counter.changes, 0);
    driver.releaseKnob(&knob);
    EXPECT_EQ(counter.changes, 1);
    EXPECT_EQ(counter.lastId, 1002u);
    // The handler is detached before the canvas, and the knob in it, is torn down.
    counter.stopHandlingEventsFor(&knob);
    delete canvas;
}

class Taker : public ICommandHandler {
public:
    // id_ is the one command id this handler takes; every other command is only counted.
    explicit Taker(unsigned short id)
        : id_(id)
    {
    }
    int seen = 0;

protected:
    bool command(ICommandEvent& event) override
    {
        ++seen;
        // seen counts every command that passes, taken or not. Returning true for id_ alone marks
        // only that command as handled.
        return event.commandId() == id_;
    }

private:
    unsigned short id_;
};

TEST_F(NotifyTest, PostedCommandsTravelUpTheOwnerChainToTheFrame)
{
    auto* client = new ICanvas(FID_CLIENT, frame, frame);
    auto* page = new ISetCanvas(60, client, client);
    // The owner chain is client, then page, then control. Commands posted low in this chain can
    // climb it toward the frame.
    auto* control = new IMultiCellCanvas(1000, page, page);
    showWith(client);
    CommandWatcher watcher;
    frame->enableNotification();
    // The watcher records commands that reach the frame's notifications, stored as one packed
    // number each.
    watcher.handleNotificationsFor(*frame);
    Taker taker(1011); // the control's own command handler takes only 1011
    taker.handleEventsFor(control);

    control->postEvent(IEvent::command, IEventParameter1(1011));
    // 1900 with a second part of 3 is posted to the page, which has no handler, so it climbs to
    // the frame. The page sits above the control, so the taker never sees it.
    page->postEvent(IEvent::command, IEventParameter1(1900, 3));
    ITestDriver::processEvents();

    EXPECT_EQ(taker.seen, 1);
    ASSERT_EQ(watcher.commands.size(), 1u) << "1011 is taken by the control's handler";
    // The two parts arrive packed: 3 shifted left by 16 plus 1900 gives 198508. Masking gets back
    // 1900, and shifting right by 16 gets back 3.
    EXPECT_EQ(watcher.commands[0] & 0xFFFF, 1900u);
    EXPECT_EQ(watcher.commands[0] >> 16, 3u);

    // A command posted to a window that is deleted before it arrives is lost quietly.
    control->postEvent(IEvent::command, IEventParameter1(1900, 4));
    taker.stopHandlingEventsFor(control);
    // The command is still queued when its target is deleted, so processEvents delivers nothing
    // and the watcher stays at 1.
    delete control;
    ITestDriver::processEvents();
    EXPECT_EQ(watcher.commands.size(), 1u);
    delete page;
    delete client;
}

TEST_F(NotifyTest, PushButtonPostsItsIdToItsOwnerOthersOnlyNotify)
{
    auto* client = new ICanvas(FID_CLIENT, frame, frame);
    auto* control = new IMultiCellCanvas(1000, client, client);
    auto* push = new IPushButton(1001, control, control);
    auto* box = new ICheckBox(1004, control, control);
    control->addToCell(push, 1, 1);
    control->addToCell(box, 1, 2);
    showWith(client);
    // The id 0 is never posted here, so this taker only counts what reaches the control.
    Taker taker(0);
    taker.handleEventsFor(control);

    driver.click(push);
    driver.click(box);
    // A click posts its command rather than sending it, so nothing arrives before the message loop
    // runs.
    EXPECT_EQ(taker.seen, 0) << "posted: it arrives from the message loop";
    ITestDriver::processEvents();
    EXPECT_EQ(taker.seen, 1) << "a check box sends no command";

    // The button's object deleted by an observer of its click: nothing posted.
    struct Deleter : IObserver {
        IPushButton* button;
        // The observer deletes the button during its own click notification. The test then checks
        // that no command reaches the control.
        IObserver& dispatchNotificationEvent(const INotificationEvent& event) override
        {
            if (event.notificationId() == IButton::buttonClickId)
                delete button;
            return *this;
        }
    } deleter;
    deleter.button = push;
    push->enableNotification();
    deleter.handleNotificationsFor(*push);
    driver.click(push);
    ITestDriver::processEvents();
    EXPECT_EQ(taker.seen, 1);
    taker.stopHandlingEventsFor(control);
    // push was already deleted by the observer, so only the check box and the canvases are left to
    // delete.
    delete box;
    delete control;
    delete client;
}

// A handler whose action fails with the class library's exception.
class Failing : public ICommandHandler {
public:
    int runs = 0;

protected:
    bool command(ICommandEvent&) override
    {
        ++runs;
        // Every call throws, and the text given here is what the message box must show.
        throw IAccessError("MIDISendSysexMessage: the port went away.", 7002);
    }
};

TEST_F(NotifyTest, HandlerFailureIsShownOnceAndTheWindowGoesOn)
{
    auto* client = new ICanvas(FID_CLIENT, frame, frame);
    auto* control = new IMultiCellCanvas(1000, client, client);
    showWith(client);
    CommandWatcher watcher;
    frame->enableNotification();
    watcher.handleNotificationsFor(*frame);
    Failing failing;
    failing.handleEventsFor(control);

    // The handler throws during processEvents. The failure is caught and shown in one box owned by
    // the control, and the program keeps running.
    control->postEvent(IEvent::command, IEventParameter1(1001));
    ITestDriver::processEvents();
    ASSERT_EQ(driver.messageBoxes().size(), 1u);
    EXPECT_EQ(driver.messageBoxes()[0].text, "MIDISendSysexMessage: the port went away.");
    EXPECT_EQ(driver.messageBoxes()[0].owner, control);
    EXPECT_TRUE(watcher.commands.empty()) << "the failed command goes no further";

    // sendEvent delivers at once. runs reaches 2 and a second box appears, so each failure is
    // shown on its own and the control keeps working.
    control->sendEvent(IEvent::command, IEventParameter1(1001));
    EXPECT_EQ(failing.runs, 2);
    EXPECT_EQ(driver.messageBoxes().size(), 2u);
    failing.stopHandlingEventsFor(control);
    delete control;
    delete client;
}

// A frame with one push button whose guarded action fails after doing what
// the test asks first (closing the frame, letting go of the connection).
class FailingFrame : public IFrameWindow {
public:
    FailingFrame()
        : IFrameWindow(710, IWindow::desktopWindow(), nullptr, IRectangle(60, 60, 360, 260),
            IFrameWindow::defaultStyle() | IWindow::visible, "Settings")
    {
        // The only child is an Apply button. Its click notification is turned on here so the
        // connection below can hear it.
        button = new IPushButton(711, this, this);
        button->setText("Apply");
        button->enableNotification();
        setClient(button);
        // The connection calls apply when the button's click arrives. connect ties the button as
        // the source and this frame as the target.
        connection = new IActionConn<FailingFrame>(&FailingFrame::apply);
        connection->connect(*button, *this);
    }
    ~FailingFrame() override
    {
        // A step may already have deleted the connection and set it to nullptr. Deleting a null
        // pointer does nothing.
        delete connection;
        delete button;
    }

    void apply()
    {
        ++runs;
        // Copied first: the step may delete the window and what it holds.
        const bool failing = fails;
        // The copy lives on the stack. If the step deletes the window, before is destroyed with
        // it, while this copy stays valid for the call.
        const std::function<void(FailingFrame&)> step = before;
        if (step)
            step(*this);
        // The local copy is read, not the member, because the window may no longer exist here.
        if (failing)
            throw IAccessError("The profile KELVORAN.INI could not be written: File too large", 27);
    }

    IPushButton* button = nullptr;
    IActionConn<FailingFrame>* connection = nullptr;
    std::function<void(FailingFrame&)> before;
    bool fails = true;
    // runs counts calls to apply, whether or not they throw.
    int runs = 0;
};

TEST_F(NotifyTest, AGuardedActionThatFailsShowsItsTextOnceInABoxOfItsWindow)
{
    struct Case {
        const char* name;
        std::function<void(FailingFrame&)> before;
        bool fails;
        bool windowSurvives;
    };
    const Case cases[] = {
        { "FailsAndTheWindowStays", nullptr, true, true },
        { "Succeeds", nullptr, false, true },
        // The connection goes with the action: what it needs was taken before.
        { "LetsGoOfItsConnection",
            [](FailingFrame& window) {
                delete window.connection;
                window.connection = nullptr;
            },
            true, true },
        // The action deleted its window: the desktop owns the box.
        { "DeletesItsWindow", [](FailingFrame& window) { delete &window; }, true, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The driver keeps every box shown across cases, so each case counts from the number
        // already there.
        const std::size_t earlier = driver.messageBoxes().size();
        auto* window = new FailingFrame;
        window->before = c.before;
        window->fails = c.fails;
        window->show();
        ITestDriver::processEvents();
        // The button pointer is taken before the click because a case may delete the window during
        // it.
        IPushButton* button = window->button;
        driver.click(button);
        ITestDriver::processEvents();
        // The success case expects no new box. The window is then deleted here, and the failure
        // checks are skipped.
        if (!c.fails) {
            EXPECT_EQ(window->runs, 1);
            EXPECT_EQ(driver.messageBoxes().size(), earlier);
            delete window;
            continue;
        }
        ASSERT_EQ(driver.messageBoxes().size(), earlier + 1) << "shown once, by the guard";
        const IMessageBox::Record box = driver.messageBoxes().back();
        EXPECT_EQ(box.text, "The profile KELVORAN.INI could not be written: File too large");
        EXPECT_EQ(box.buttons, std::vector<IMessageBox::Response> { IMessageBox::ok });
        EXPECT_TRUE(box.style.has(IMessageBox::errorIcon));
        if (!c.windowSurvives) {
            // The window deleted itself, so the box falls back to the desktop. Nothing of the
            // window may be touched afterwards.
            EXPECT_EQ(box.owner, IWindow::desktopWindow());
            continue;
        }
        EXPECT_EQ(box.owner, window);
        EXPECT_EQ(box.title, "Settings");
        EXPECT_TRUE(window->isVisible()) << "the window stays as it was";
        // Each failure is told: a second click fails and is shown again,
        // unless the connection is gone.
        driver.click(button);
        ITestDriver::processEvents();
        // With the connection in place, a second click fails again and adds a second box. After a
        // step let go of the connection, the click runs nothing, and the count stays at one more
        // than earlier.
        EXPECT_EQ(driver.messageBoxes().size(), earlier + (window->connection ? 2u : 1u));
        delete window;
    }
}

// Failures that are not the class library's own: each choke point tells
// them in words instead of letting them end the program.
struct ForeignFailure {
    const char* name;
    std::function<void()> raise;
    // Each piece must appear somewhere in the box's text. The whole text need not match.
    std::vector<std::string> told; // pieces the box's text holds
};

// Each row throws a different kind of failure: a filesystem error, a system error, an allocation
// failure, and a bare int that is no exception at all.
const ForeignFailure kForeignFailures[] = {
    { "FileSystemError",
        [] {
            throw std::filesystem::filesystem_error("cannot create directories",
                std::filesystem::path("/home/ann/PAGES"),
                std::make_error_code(std::errc::read_only_file_system));
        },
        { "The action failed: ", "cannot create directories", "/home/ann/PAGES" } },
    { "SystemError",
        [] { throw std::system_error(std::make_error_code(std::errc::no_space_on_device), "write"); },
        { "The action failed: write: ", "No space left on device" } },
    { "OutOfMemory", [] { throw std::bad_alloc(); },
        { "There was not enough memory to finish the action." } },
    { "NotAnException", [] { throw 42; }, { "The action failed for a reason that cannot be told." } },
};

// A handler of commands whose action throws what the test gives it.
class ThrowingHandler : public ICommandHandler {
public:
    // raise is called from command. For the rows used here it always throws, so the return below
    // is not reached.
    std::function<void()> raise;

protected:
    bool command(ICommandEvent&) override
    {
        raise();
        return true;
    }
};

TEST_F(NotifyTest, AnyFailureOfAnActionIsToldByBothChokePoints)
{
    for (const ForeignFailure& failure : kForeignFailures) {
        // True drives the failure through the connection by a click on the button. False posts a
        // command to the button for the handler to fail on.
        for (const bool throughConnection : { true, false }) {
            SCOPED_TRACE(std::string(failure.name) + (throughConnection ? " connection" : " handler"));
            const std::size_t earlier = driver.messageBoxes().size();
            auto* window = new FailingFrame;
            // fails is false, so only the before step fails, and it fails with the foreign
            // failure, not the library's exception.
            window->fails = false;
            // failure is a reference into the file-level table, which outlives every window made
            // in this loop.
            window->before = [&failure](FailingFrame&) { failure.raise(); };
            ThrowingHandler handler;
            handler.raise = failure.raise;
            handler.handleEventsFor(window->button);
            window->show();
            ITestDriver::processEvents();
            if (throughConnection)
                driver.click(window->button);
            else
                window->button->postEvent(IEvent::command, IEventParameter1(1001));
            ITestDriver::processEvents();
            ASSERT_EQ(driver.messageBoxes().size(), earlier + 1) << "told once";
            const IMessageBox::Record box = driver.messageBoxes().back();
            for (const std::string& piece : failure.told)
                EXPECT_NE(box.text.find(piece), std::string::npos) << box.text;
            // The box goes to a different owner on each path: the frame when the connection fails,
            // and the button when its handler fails.
            EXPECT_EQ(box.owner, throughConnection ? static_cast<IWindow*>(window) : window->button);
            EXPECT_EQ(box.title, "Settings");
            EXPECT_TRUE(box.style.has(IMessageBox::errorIcon));
            EXPECT_TRUE(window->isVisible()) << "the window goes on";
            handler.stopHandlingEventsFor(window->button);
            delete window;
        }
    }
}

TEST_F(NotifyTest, ObserverDeletedByAnotherDuringNotificationIsSkipped)
{
    IStandardNotifier notifier;
    notifier.enableNotification();
    auto* second = new Recorder;
    class Deleter : public IObserver {
    public:
        Recorder** victim;
        IObserver& dispatchNotificationEvent(const INotificationEvent&) override
        {
            delete *victim;
            *victim = nullptr;
            return *this;
        }
    } first;
    // The deleter gets the address of the test's pointer, so it can set it to nullptr, which the
    // test then checks.
    first.victim = &second;
    first.handleNotificationsFor(notifier);
    second->handleNotificationsFor(notifier);
    notifier.notifyObservers(IButton::buttonClickId);
    EXPECT_EQ(second, nullptr);
    // Only the deleter stays counted. The deleted recorder was dropped from the notifier's
    // observers while notification was still going on.
    EXPECT_EQ(notifier.observerCount(), 1u);
}

TEST_F(NotifyTest, DeletedNotifierTellsItsObservers)
{
    Recorder recorder;
    {
        // The notifier lives only inside these braces. Its destruction sends deleteId to the
        // recorder, the one notification it ever gives.
        IStandardNotifier notifier;
        notifier.enableNotification();
        recorder.handleNotificationsFor(notifier);
    }
    ASSERT_EQ(recorder.ids.size(), 1u);
    EXPECT_EQ(recorder.ids[0], IStandardNotifier::deleteId);
}

} // namespace
