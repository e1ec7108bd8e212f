// Controls: list and combo boxes, radio groups, texts and limits, entry
// fields with a keyboard handler, fonts and colours as requested.
#include "classlibfixture.hpp"

#include <QAbstractItemModel>
#include <QFontInfo>
#include <QListView>
#include <QScrollBar>

#include <atomic>
#include <deque>
#include <random>
#include <thread>

namespace {

class ControlsTest : public ClassLibTest { };

TEST_F(ControlsTest, ListBoxRefusesAnAppendBeyondItsCapacity)
{
    // The list's capacity, IBaseListBox::maximumItems, is 32767, as the count checks below show.
    IListBox list(1, frame, frame);
    for (unsigned long i = 0; i < IBaseListBox::maximumItems; ++i)
        list.addAsLast("line");
    EXPECT_EQ(list.count(), 32767u);
    // An append past the capacity throws and leaves the list as it was.
    EXPECT_THROW(list.addAsLast("one too many"), IException);
    EXPECT_EQ(list.count(), 32767u);
    // The viewer's rule: start over and append again.
    list.removeAll();
    // After removeAll, the next append lands at index 0.
    EXPECT_EQ(list.addAsLast("again"), 0u);
}

TEST_F(ControlsTest, ListBoxTakesLinesFromAnotherThreadInOrder)
{
    IListBox list(1, frame, frame);
    std::atomic<bool> refused { false };
    // The receiver fills the list to capacity from its own thread, then meets the refusal and
    // starts the list over.
    std::thread receiver([&] {
        for (unsigned long i = 0; i < IBaseListBox::maximumItems; ++i)
            list.addAsLast("line " + std::to_string(i));
        // The viewer's rule for a full list: start over, append again.
        try {
            list.addAsLast("overflow");
        } catch (const IException&) {
            refused = true;
            list.removeAll();
            list.addAsLast("after the start-over");
        }
    });
    // The window's thread keeps handling events meanwhile.
    while (!refused && list.count() < IBaseListBox::maximumItems + 1)
        ITestDriver::processEvents();
    receiver.join();
    // One more pass of events runs after the join, before the list is read.
    ITestDriver::processEvents();
    EXPECT_TRUE(refused);
    // Only the line appended after the start-over remains.
    ASSERT_EQ(list.count(), 1u);
    EXPECT_EQ(list.itemText(0), "after the start-over");

    // A second thread's 100 lines follow that line in their own order, at rows 1 to 100.
    std::thread more([&] {
        for (int i = 0; i < 100; ++i)
            list.addAsLast(std::to_string(i));
    });
    more.join();
    ITestDriver::processEvents();
    ASSERT_EQ(list.count(), 101u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(list.itemText(unsigned(i) + 1), std::to_string(i));
}

// Lines from another thread against a plain model of the list: a seeded run
// of bursts, each an other thread's appends (starting over when the list is
// full, as a receive thread does) and clears, while the window's thread
// either handles events or does none at all until the burst is over; between
// bursts the window's thread appends and clears too. The other thread never
// waits for the window's thread, and the list always ends equal to the model.
TEST_F(ControlsTest, ListBoxLinesFromAnotherThreadMatchAPlainModel)
{
    IListBox list(1, frame, frame);
    std::deque<std::string> model;
    // The seed is fixed, so every run plays the same bursts.
    std::mt19937 random(20240517);
    unsigned long serial = 0;

    auto append = [&](const std::string& line) {
        try {
            list.addAsLast(line);
        } catch (const IException&) {
            list.removeAll();
            model.clear();
            list.addAsLast(line);
        }
        model.push_back(line);
    };

    for (int burst = 0; burst < 40; ++burst) {
        // A burst has up to 40000 appends, more than the 32767 a list holds, so it can start the
        // list over inside append.
        const unsigned long appends = std::uniform_int_distribution<unsigned long>(0, 40000)(random);
        // One burst in four clears the list halfway through; one in three leaves the window's
        // thread idle until the receiver is joined.
        const bool clearOnce = random() % 4 == 0;
        const bool windowIdle = random() % 3 == 0;
        std::atomic<bool> done { false };
        std::thread receiver([&] {
            for (unsigned long i = 0; i < appends; ++i) {
                // Only the receiver touches the list, model and serial until it is joined, so the
                // model needs no lock.
                if (clearOnce && i == appends / 2) {
                    list.removeAll();
                    model.clear();
                }
                append("line " + std::to_string(serial++));
            }
            done = true;
        });
        // After the join, done is already true, so the event loop below is skipped.
        if (windowIdle)
            receiver.join(); // the window's thread handles nothing meanwhile
        while (!done)
            ITestDriver::processEvents();
        if (!windowIdle)
            receiver.join();
        // Between bursts, the window's thread appends half the time and clears the list one time
        // in eight.
        if (random() % 2 == 0)
            append("window " + std::to_string(serial++));
        if (random() % 8 == 0) {
            list.removeAll();
            model.clear();
        }

        // count() agrees with the model at once, while the view's row count may still lag behind.
        ASSERT_EQ(list.count(), model.size()) << "burst " << burst;
        // The window's thread lists the waiting lines a batch per turn.
        const QAbstractItemModel* shown = static_cast<QListView*>(list.handle())->model();
        // The view gets up to 1000 event passes to show every waiting line.
        for (int turn = 0; turn < 1000 && static_cast<std::size_t>(shown->rowCount()) != model.size(); ++turn)
            ITestDriver::processEvents();
        ASSERT_EQ(static_cast<std::size_t>(shown->rowCount()), model.size()) << "burst " << burst;
        for (std::size_t i = 0; i < model.size(); ++i)
            ASSERT_EQ(list.itemText(i), model[i]) << "burst " << burst << " row " << i;
    }
}

// Lines that arrive from another thread after the frame's window is gone
// (the frame closed before the receive thread stopped) are dropped.
TEST_F(ControlsTest, ListBoxDropsLinesThatArriveAfterItsWindowWent)
{
    // The list is the frame's client, and the list object outlives the frame.
    auto* list = new IListBox(FID_CLIENT, frame, frame);
    showWith(list);
    delete frame;
    // Setting frame to null keeps TearDown from deleting it a second time; deleting a null pointer
    // does nothing.
    frame = nullptr;
    std::thread receiver([&] {
        for (int i = 0; i < 100; ++i)
            list->addAsLast("late " + std::to_string(i));
    });
    receiver.join();
    ITestDriver::processEvents();
    // The list object survives the loss of its window and reports itself invalid.
    EXPECT_FALSE(list->isValid());
    delete list;
}

// A list that follows its last row keeps it in view while it is scrolled to
// its end, and leaves the view alone once the user scrolled away.
TEST_F(ControlsTest, ListBoxFollowsTheLastRowOnlyFromTheEnd)
{
    auto* list = new IListBox(FID_CLIENT, frame, frame);
    // Following the last row is switched on before the list is shown.
    list->enableFollowLast();
    EXPECT_TRUE(list->isFollowingLast());
    showWith(list);
    QScrollBar* bar = static_cast<QListView*>(list->handle())->verticalScrollBar();

    std::thread receiver([&] {
        for (int i = 0; i < 500; ++i)
            list->addAsLast("line " + std::to_string(i));
    });
    receiver.join();
    ITestDriver::processEvents();
    // 500 lines need a scroll range, so following the last row has something to show.
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    list->addAsLast("from the window's thread");
    ITestDriver::processEvents();
    // An append from the window's own thread is followed as well.
    EXPECT_EQ(bar->value(), bar->maximum());

    bar->setValue(0); // the user scrolls back to read
    std::thread more([&] {
        for (int i = 0; i < 100; ++i)
            list->addAsLast("more " + std::to_string(i));
    });
    more.join();
    ITestDriver::processEvents();
    // Once the view is away from the end, neither the 100 new lines nor the processing of them
    // moves it.
    EXPECT_EQ(bar->value(), 0);

    auto* plain = new IListBox(2, frame, frame);
    for (int i = 0; i < 500; ++i)
        plain->addAsLast("line");
    // A list follows its last row only when asked to, even with 500 lines.
    EXPECT_FALSE(plain->isFollowingLast());
}

// The window's own changes against a plain model: appends, inserts at the
// front, removals and new texts of single rows, and clears, in a seeded run.
TEST_F(ControlsTest, ListBoxRowChangesMatchAPlainModel)
{
    IListBox list(1, frame, frame);
    std::vector<std::string> model;
    std::mt19937 random(7);
    // Out of every 1000 steps: 500 appends, 100 inserts at the front, 200 removals, 199 new texts
    // and 1 clear. A removal or a new text on an empty list does nothing.
    for (int step = 0; step < 20000; ++step) {
        const std::string text = "row " + std::to_string(step);
        const unsigned choice = random() % 1000;
        if (choice < 500) {
            // addAsLast returns the new row's index, which is the old size of the list.
            EXPECT_EQ(list.addAsLast(text), model.size());
            model.push_back(text);
        } else if (choice < 600) {
            EXPECT_EQ(list.addAsFirst(text), 0u);
            model.insert(model.begin(), text);
        } else if (choice < 800 && !model.empty()) {
            const std::size_t at = random() % model.size();
            list.remove(at);
            model.erase(model.begin() + long(at));
        } else if (choice < 999 && !model.empty()) {
            const std::size_t at = random() % model.size();
            list.setItemText(at, text);
            model[at] = text;
        } else if (choice == 999) {
            list.removeAll();
            model.clear();
        }
        // Every 1000 steps the whole list is compared with the model, and reading the index one
        // past the end has to throw.
        if (step % 1000 == 999) {
            ASSERT_EQ(list.count(), model.size()) << step;
            for (std::size_t i = 0; i < model.size(); ++i)
                ASSERT_EQ(list.itemText(i), model[i]) << step << " row " << i;
            EXPECT_THROW(list.itemText(model.size()), IException);
        }
    }
}

// Several rows selected at once in a list of that style; the first row in
// view, and scrolling a row to the top.
TEST_F(ControlsTest, ListBoxSelectionsAndTopRow)
{
    // The multipleSelect style lets several rows stay selected at once.
    auto* list = new IListBox(
        FID_CLIENT, frame, frame, IRectangle(), IListBox::defaultStyle() | IBaseListBox::multipleSelect);
    for (int i = 0; i < 200; ++i)
        list->addAsLast("row " + std::to_string(i));
    showWith(list);
    list->select(5);
    list->select(2);
    driver.selectRow(list, 9);
    // Rows 5, 2 and 9 are selected; selection() gives the lowest one, 2, and after 2 is deselected
    // it gives 5.
    EXPECT_EQ(list->numberOfSelections(), 3u);
    EXPECT_EQ(list->selection(), 2u);
    EXPECT_TRUE(list->isSelected(9));
    list->select(2, false);
    EXPECT_EQ(list->selection(), 5u);
    list->deselectAll();
    EXPECT_EQ(list->numberOfSelections(), 0u);
    // With nothing selected, selection() returns notFound.
    EXPECT_EQ(list->selection(), IBaseListBox::notFound);
    EXPECT_EQ(list->top(), 0u);
    // setTop scrolls row 120 of 200 to the top of the view.
    list->setTop(120);
    EXPECT_EQ(list->top(), 120u);
    frame->setClient(nullptr);
    delete list;
}

TEST_F(ControlsTest, ListBoxFindsSelectsAndReadsRows)
{
    auto* list = new IListBox(FID_CLIENT, frame, frame);
    for (const char* name : { "Alpha Instance", "Beta Instance", "alpha" })
        list->addAsLast(name);
    showWith(list);
    // By default the whole text has to match, case included, so "alpha" is row 2 and not "Alpha
    // Instance".
    EXPECT_EQ(list->locateText("alpha"), 2u);
    // With case ignored, a whole-text match still gives row 2 for "ALPHA" and row 0 for "alpha
    // instance".
    EXPECT_EQ(list->locateText("ALPHA", false), 2u);
    EXPECT_EQ(list->locateText("alpha instance", false), 0u);
    // prefix matches the start of a row, so "Beta" finds "Beta Instance".
    EXPECT_EQ(list->locateText("Beta", true, IBaseListBox::prefix), 1u);
    EXPECT_EQ(list->locateText("Gamma"), IBaseListBox::notFound);
    EXPECT_EQ(list->selection(), IBaseListBox::notFound);
    list->select(1);
    EXPECT_EQ(list->selection(), 1u);
    driver.selectRow(list, 2);
    // valueOf reads the toolkit's current row, which the driver's selection has set.
    EXPECT_EQ(ITestDriver::valueOf(list), 2);
    EXPECT_EQ(list->itemText(0), "Alpha Instance");
    // Row 3 is one past the three rows, so reading it throws.
    EXPECT_THROW(list->itemText(3), IException);
    frame->setClient(nullptr);
    delete list;
}

TEST_F(ControlsTest, DropDownListSelectsWithoutTyping)
{
    // In a read-only drop-down, rows are chosen from the list and never typed.
    auto* combo = new IComboBox(FID_CLIENT, frame, frame, IRectangle(),
        IComboBox::defaultStyle() | IComboBox::readOnlyDropDownType | IControl::tabStop);
    for (const char* row : { "Bank Select", "Modulation", "Breath Controller" })
        combo->addAsLast(row);
    combo->setLimit(40);
    EXPECT_EQ(combo->selection(), IComboBox::notFound) << "appending selects nothing";
    combo->select(0);
    showWith(combo);
    driver.selectRow(combo, 2);
    EXPECT_EQ(combo->selection(), 2u);
    EXPECT_EQ(combo->text(), "Breath Controller");
    // Typed letters neither change a row's text nor add a row.
    driver.typeText(combo, "xyz");
    EXPECT_EQ(combo->itemText(0), "Bank Select");
    EXPECT_EQ(combo->count(), 3u);
    frame->setClient(nullptr);
    delete combo;
}

TEST_F(ControlsTest, RadioButtonsOfOneCanvasAreOneExclusiveGroup)
{
    auto* client = new ICanvas(FID_CLIENT, frame, frame);
    auto* sendCanvas = new ICanvas(2, client, client, IRectangle(0, 100, 300, 200));
    auto* receiveCanvas = new ICanvas(3, client, client, IRectangle(0, 0, 300, 100));
    IRadioButton sendIdle(11, sendCanvas, sendCanvas, IRectangle(5, 5, 120, 30));
    IRadioButton sendRegular(12, sendCanvas, sendCanvas, IRectangle(5, 40, 120, 65));
    IRadioButton receiveIdle(21, receiveCanvas, receiveCanvas, IRectangle(5, 5, 120, 30));
    sendIdle.setText("Idle Time");
    sendRegular.setText("Regular");
    showWith(client);
    sendIdle.select();
    receiveIdle.select();
    // Selecting sendRegular clears sendIdle on the same canvas and leaves receiveIdle on the other
    // canvas selected.
    sendRegular.select();
    EXPECT_FALSE(sendIdle.isSelected());
    EXPECT_TRUE(sendRegular.isSelected());
    EXPECT_TRUE(receiveIdle.isSelected()) << "another canvas is another group";
    // A click through the driver takes the selection back, just as select() does.
    driver.click(&sendIdle);
    EXPECT_TRUE(sendIdle.isSelected());
    EXPECT_FALSE(sendRegular.isSelected());
    // deselect leaves the group with no button selected.
    sendIdle.deselect();
    EXPECT_FALSE(sendIdle.isSelected());
    frame->setClient(nullptr);
    delete receiveCanvas;
    delete sendCanvas;
    delete client;
}

// A field that keeps digits only and turns lower-case letters into upper
// case by sending itself a new character message, as the program's key
// filter does.
class FilterField : public IEntryField, public IKeyboardHandler {
public:
    FilterField(unsigned long id, IWindow* parent, bool digits)
        : IEntryField(id, parent, parent)
        , digits_(digits)
    {
        // The field handles its own keyboard events, and the destructor detaches the handler
        // before the field goes.
        handleEventsFor(this);
    }
    ~FilterField() override { stopHandlingEventsFor(this); }

protected:
    // Returning true drops the key and false lets the field take it; key releases and
    // non-character keys pass untouched.
    bool key(IKeyboardEvent& event) override
    {
        if (!event.isCharacter() || event.isUpTransition())
            return false;
        IKeyboardEvent::VirtualKey vk = event.virtualKey();
        // Backspace, Tab and Break pass through, so the user can still delete text and move on.
        if (vk == IKeyboardEvent::vkBackspace || vk == IKeyboardEvent::vkTab || vk == IKeyboardEvent::vkBreak)
            return false;
        // A digits-only field drops every other character.
        if (digits_)
            return !(event.character() >= '0' && event.character() <= '9');
        IString text = event.mixedCharacter();
        if (text.size() == 1 && text[0] >= 'a' && text[0] <= 'z') {
            // The lower-case letter is sent again in upper case, so 'f' becomes 'F', and the
            // original key is dropped. The resent character is not lower case, so it passes when
            // it comes back through key().
            sendEvent(event.withCharacter(static_cast<unsigned short>(text[0] - 'a' + 'A')));
            return true;
        }
        return false;
    }

private:
    bool digits_;
};

TEST_F(ControlsTest, KeyboardHandlerCanDropKeysAndSendNewCharacters)
{
    auto* canvas = new ISetCanvas(FID_CLIENT, frame, frame);
    FilterField range(1, canvas, true);
    FilterField byte(2, canvas, false);
    range.setLimit(5);
    // range holds up to five characters and byte up to two.
    byte.setLimit(2);
    showWith(canvas);

    // 'a', ' ' and '-' are dropped, so "a1 -2" leaves "12".
    driver.typeText(&range, "a1 -2");
    EXPECT_EQ(range.text(), "12");
    driver.typeKey(&range, Qt::Key_Backspace);
    EXPECT_EQ(range.text(), "1");
    // After the Backspace the text is "1"; typing "23456" then stops at five characters, giving
    // "12345".
    driver.typeText(&range, "23456");
    EXPECT_EQ(range.text(), "12345") << "the text limit holds";

    driver.typeText(&byte, "f0");
    EXPECT_EQ(byte.text(), "F0");
    byte.setText("");
    // '#' is not a lower-case letter, so it passes unchanged.
    driver.typeText(&byte, "#");
    EXPECT_EQ(byte.text(), "#");
    frame->setClient(nullptr);
    delete canvas;
}

TEST_F(ControlsTest, FontRequestIsKeptAndResolvedToAnInstalledFace)
{
    struct Case {
        const char* face;
        unsigned long points;
        const char* family; // what the toolkit gets, either of two faces
        const char* alternative;
    };
    const Case cases[] = {
        { "Helv", 8, "Liberation Sans", "DejaVu Sans" },
        { "WarpSans", 9, "Liberation Sans", "DejaVu Sans" },
        { "Arial", 6, "Liberation Sans", "DejaVu Sans" },
        { "System VIO", 10, "Liberation Sans", "DejaVu Sans" },
        { "Tms Rmn", 12, "Liberation Serif", "DejaVu Serif" },
        { "Times New Roman", 14, "Liberation Serif", "DejaVu Serif" },
    };
    for (const Case& c : cases) {
        IStaticText text(1, frame, frame);
        // Each face and size is set on a fresh label: what the label reports is the request, while
        // its widget uses an installed family.
        IFont font(c.face, c.points);
        font.useVectorOnly();
        text.setFont(font);
        EXPECT_EQ(text.font().name(), c.face);
        EXPECT_EQ(text.font().pointSize(), c.points);
        EXPECT_TRUE(text.font().isVectorOnly());
        EXPECT_FALSE(text.font().isBold());
        QString family = QFontInfo(text.handle()->font()).family();
        EXPECT_TRUE(family == c.family || family == c.alternative)
            << c.face << " -> " << family.toStdString();
    }
    IStaticText plain(2, frame, frame);
    // A control with no font set reports that it has none.
    EXPECT_FALSE(plain.hasFont());
}

TEST_F(ControlsTest, NumberedColoursAndTextAlignmentsAndLimits)
{
    const std::pair<IColor::Color, IColor> colours[] = {
        { IColor::white, IColor(255, 255, 255) },
        { IColor::darkGray, IColor(131, 131, 131) },
        { IColor::darkGreen, IColor(0, 146, 0) },
        { IColor::darkCyan, IColor(0, 146, 170) },
        { IColor::brown, IColor(128, 128, 0) },
        { IColor::paleGray, IColor(204, 204, 204) },
    };
    // Each numbered colour converts to its RGB value.
    for (auto& [number, rgb] : colours)
        EXPECT_EQ(IColor(number), rgb);

    IStaticText label(15005, frame, frame);
    label.setForegroundColor(IColor::darkGreen).setBackgroundColor(IColor::black);
    // A limit of 30 cuts the longer text down to its first 30 characters.
    label.setLimit(30);
    label.setText("0=Acoustic Grand Piano and a text longer than thirty");
    static_cast<IStaticText&>(label).setAlignment(IStaticText::centerCenter);
    EXPECT_EQ(label.text().size(), 30u);
    EXPECT_EQ(label.foregroundColor(), IColor(0, 146, 0));
    EXPECT_EQ(label.backgroundColor(), IColor(0, 0, 0));
    EXPECT_EQ(label.alignment(), IStaticText::centerCenter);
    // The two alignment enums give bottomRight different values, so one cannot stand in for the
    // other.
    EXPECT_EQ(int(IStaticText::bottomRight), 9);
    EXPECT_EQ(int(ISetCanvas::bottomRight), 8);
}

TEST_F(ControlsTest, SpinButtonLimitAlignmentAndRange)
{
    INumericSpinButton spin(15003, frame, frame);
    spin.setLimit(3).setAlignment(IBaseSpinButton::right);
    // setValue clamps to the range: 200 gives 127 and -3 gives 0.
    spin.setRange(IRange(0, 127));
    EXPECT_EQ(spin.value(), 0);
    spin.setValue(200);
    EXPECT_EQ(spin.value(), 127);
    spin.setValue(-3);
    EXPECT_EQ(spin.value(), 0);
    EXPECT_EQ(spin.range(), IRange(0, 127));
    EXPECT_EQ(spin.alignment(), IBaseSpinButton::right);
    EXPECT_EQ(spin.limit(), 3u);
    // Typed digits stop at the limit.
    driver.typeValue(&spin, 1234);
    EXPECT_EQ(spin.value(), 123);
    EXPECT_EQ(spin.text(), "123");
}

TEST_F(ControlsTest, MultiLineEditStylesAndLines)
{
    // The style is the default one without word wrap and without the vertical scroll bar, made
    // read-only.
    IMultiLineEdit help(1, frame, frame, IRectangle(),
        (IMultiLineEdit::defaultStyle() & ~IMultiLineEdit::wordWrap & ~IMultiLineEdit::verticalScroll)
            | IMultiLineEdit::readOnly);
    help.addLineAsLast("Enter the SysEx bytes in hex");
    help.addLineAsLast("Enter ## where slider value OR the");
    EXPECT_EQ(help.numberOfLines(), 2u);
    EXPECT_TRUE(help.isReadOnly());
    EXPECT_FALSE(help.isWordWrap());
    // text() joins the lines with newlines and adds none after the last line.
    EXPECT_EQ(help.text(), "Enter the SysEx bytes in hex\nEnter ## where slider value OR the");
}

} // namespace
