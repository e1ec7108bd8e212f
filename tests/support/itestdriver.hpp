// The test driver of the class library: drives windows the way a user
// does, through real toolkit input events (mouse presses, key presses), so
// that every notification takes the road it takes for the user.
//
// While a driver exists it also stands in for the user where the program
// waits for one: message boxes are answered from a script (and recorded),
// the file dialog is answered from a script, help requests and beeps are
// recorded, and handlers run on each modal run to act on the modal window
// and dismiss it. A message box or file dialog with no scripted answer is
// answered with its default (message box) or Cancel (file dialog) and
// marked as unscripted, so a test never hangs.
#pragma once

#include "icanvas.hpp"
#include "icontrols.hpp"
#include "icslider.hpp"
#include "ifiledlg.hpp"
#include "iframe.hpp"
#include "ihelp.hpp"
#include "imenu.hpp"
#include "imsgbox.hpp"
#include "testdesktop.hpp"

#include <QRect>

#include <array>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QGroupBox;

class ITestDriver {
public:
    ITestDriver();
    ~ITestDriver();
    ITestDriver(const ITestDriver&) = delete;
    ITestDriver& operator=(const ITestDriver&) = delete;

    // ---- finding windows
    // The window with the id under parent (searching its whole subtree,
    // the frames it owns included); none when there is none.
    static IWindow* find(IWindow* parent, unsigned long id);
    template <class T> static T* findAs(IWindow* parent, unsigned long id)
    {
        return dynamic_cast<T*>(find(parent, id));
    }
    // The frames that exist now (modal or not), newest last.
    static std::vector<IFrameWindow*> frames();

    // ---- input
    // A left-button press and release in the middle of the window.
    void click(IWindow* window);
    void doubleClick(IWindow* window);
    // The context-menu request (right button) at a point of the window
    // (origin at its lower left); the middle when none is given.
    void contextMenu(IWindow* window, std::optional<IPoint> at = std::nullopt);
    // Type characters one key at a time into the window with the focus
    // moved to it first.
    void typeText(IWindow* window, const std::string& text);
    // One key press and release (a toolkit key code, e.g. Qt::Key_Backspace).
    void typeKey(IWindow* window, int key, int modifiers = 0);
    // Spin with the arrow keys, one key per step.
    void spin(INumericSpinButton* spinButton, long steps);
    // Select the whole field text and type the value, then Enter.
    void typeValue(INumericSpinButton* spinButton, long value);
    // Turn a knob to a value by a click on the dial (point selection) or,
    // without it, by a drag of the arm that is released: one completed change.
    void turnKnob(ICircularSlider* knob, short value);
    // Drag the arm through values without releasing it (tracking only).
    void dragKnob(ICircularSlider* knob, const std::vector<short>& values);
    // Release the arm after dragKnob: the completed change.
    void releaseKnob(ICircularSlider* knob);
    // Click one of the knob's buttons (+1 or -1).
    void clickKnobButton(ICircularSlider* knob, bool increment);
    // Select a row with a mouse click on it (list box) or from the
    // dropped-down list (combo box).
    void selectRow(IBaseListBox* list, unsigned long index);
    void selectRow(IComboBox* combo, unsigned long index);
    // Turn the notebook to a page with a mouse click on the page's tab.
    void selectTab(INotebook* notebook, unsigned long pageIndex);
    // Choose a menu item (menu bar or the pop-up menu on show) as the user does.
    void chooseMenuItem(IMenu* menu, unsigned long itemId);
    // Choose an item of the pop-up menu now showing; false when none shows.
    bool choosePopUpItem(unsigned long itemId);
    // Let posted events run (commands, deferred deletes, timers up to ms).
    static void processEvents(int milliseconds = 0);

    // ---- modal runs
    // Handlers run in order, one per modal run, inside the run.
    void onModal(std::function<void(IFrameWindow&)> handler);
    unsigned long modalRuns() const { return modalRuns_; }

    // ---- message boxes
    void answerMessageBoxes(std::initializer_list<IMessageBox::Response> answers);
    void answerMessageBox(IMessageBox::Response answer) { answerMessageBoxes({ answer }); }
    const std::vector<IMessageBox::Record>& messageBoxes() const { return boxes_; }
    unsigned long unscriptedMessageBoxes() const { return unscriptedBoxes_; }

    // ---- file dialog
    // A file name answers OK with it; none answers Cancel.
    void answerFileDialog(std::optional<IString> fileName);
    struct FileDialogRecord {
        IWindow* owner;
        IString title;
        IString initialFileName;
        std::optional<IString> answer;
    };
    const std::vector<FileDialogRecord>& fileDialogs() const { return dialogs_; }

    // ---- help
    const std::vector<IHelpWindow::Request>& helpRequests() const { return help_; }

    // ---- beeps (frequency Hz, duration ms) since the driver was made
    struct Beep {
        unsigned long frequency, duration;
        bool operator==(const Beep&) const = default;
    };
    static std::vector<Beep> beeps();

    // ---- reading windows
    static IString textOf(const IWindow* window);
    // A spin button's, knob's value, a list's or combo box's selected row,
    // a check box's or radio button's selection (1 or 0).
    static long valueOf(const IWindow* window);
    static IMultiCellCanvas::Cell cellOf(const IWindow* window);
    // The same cell as {column, row, column span, row span}: a row of a
    // test's table compares with it, and a failure prints it.
    using Place = std::array<unsigned long, 4>;
    static Place placeOf(const IWindow* window);
    // The window's rectangle on screen in toolkit pixels (top-left origin,
    // relative to its frame's top-left).
    struct Box {
        long x, y, width, height;
    };
    static Box boxOf(const IWindow* window);
    // Save a picture of the window to a PNG file; false on failure.
    static bool grab(const IWindow* window, const std::string& pngPath);

    // ---- what a person sees
    // The faults of a shown window and the windows under it, in words: a
    // shown child that reaches out of its parent (cut off; a scrolled view
    // may hold more than it shows), two shown children of one parent that
    // overlap (a group box may frame controls, a picture lie under texts
    // written on it, a canvas under a window where it holds nothing, and a
    // notebook shows its pages inside it), and
    // a text that needs more room than its label, button, check box, radio
    // button, group box or canvas caption gives it. Empty when there are none.
    static std::vector<std::string> layoutFaults(const IWindow* window);
    // The texts of the shown windows under the window (itself included),
    // empty texts left out.
    static std::vector<std::string> textsShown(const IWindow* window);
    // Where the style draws a group box's line around its controls, or its
    // title, in the group box's own coordinates.
    enum class GroupBoxPart { line, title };
    static QRect groupBoxPart(const QGroupBox* box, GroupBoxPart part);

private:
    std::deque<std::function<void(IFrameWindow&)>> modalHandlers_;
    unsigned long modalRuns_ = 0;
    std::deque<IMessageBox::Response> answers_;
    std::vector<IMessageBox::Record> boxes_;
    unsigned long unscriptedBoxes_ = 0;
    std::deque<std::optional<IString>> fileAnswers_;
    std::vector<FileDialogRecord> dialogs_;
    std::vector<IHelpWindow::Request> help_;
};
