#include "itestdriver.hpp"

#include "testdesktop.hpp"

#include <QAbstractEventDispatcher>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTabBar>
#include <QThread>
#include <QToolButton>
#include <QWidget>
#include <optional>
#include <stdexcept>

namespace {
QWidget* widgetOf(const IWindow* window)
{
    if (!window || !window->handle())
        throw std::runtime_error("The test driver was given a window that does not exist.");
    return window->handle();
}

void sendMouse(
    QWidget* widget, QEvent::Type type, const QPoint& at, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    // Deliver to the innermost widget at the point, as the window system does.
    QWidget* target = widget->childAt(at);
    QPoint local = target ? target->mapFrom(widget, at) : at;
    if (!target)
        target = widget;
    QPointF global = target->mapToGlobal(QPointF(local));
    QMouseEvent event(type, QPointF(local), global, button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// Deliver to exactly this widget (a knob, a list's viewport).
void sendMouseTo(
    QWidget* widget, QEvent::Type type, const QPoint& at, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

void pressAndRelease(QWidget* widget, const QPoint& at)
{
    sendMouseTo(widget, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    sendMouseTo(widget, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

void sendKey(QWidget* widget, int key, Qt::KeyboardModifiers modifiers, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(widget, &release);
}

// The widget that takes the keys of a window (a spin box's editor, ...).
QWidget* keyTarget(QWidget* widget)
{
    return widget->focusProxy() ? widget->focusProxy() : widget;
}

int keyOfCharacter(QChar c)
{
    if (c.isLetter())
        return Qt::Key_A + (c.toUpper().unicode() - 'A');
    if (c == QLatin1Char('\n'))
        return Qt::Key_Return;
    return c.unicode();
}
} // namespace

ITestDriver::ITestDriver()
{
    setModalStartHook([this](IFrameWindow& frame) {
        ++modalRuns_;
        if (modalHandlers_.empty()) {
            // Nobody scripted this run: end it rather than hang the test.
            frame.dismiss(IFrameWindow::closedResult);
            return;
        }
        auto handler = std::move(modalHandlers_.front());
        modalHandlers_.pop_front();
        handler(frame);
    });
    setMessageBoxAnswerHook([this](const IMessageBox::Record& record) {
        IMessageBox::Record copy = record;
        if (answers_.empty()) {
            ++unscriptedBoxes_;
            copy.answer = record.defaultButton;
        } else {
            copy.answer = answers_.front();
            answers_.pop_front();
        }
        boxes_.push_back(copy);
        return copy.answer;
    });
    setFileDialogAnswerHook([this](IWindow* owner, const IFileDialog::Settings& settings) {
        std::optional<IString> answer;
        if (!fileAnswers_.empty()) {
            answer = fileAnswers_.front();
            fileAnswers_.pop_front();
        }
        dialogs_.push_back({ owner, settings.title(), settings.fileName(), answer });
        return answer;
    });
    setHelpRequestHook([this](const IHelpWindow::Request& request) { help_.push_back(request); });
    clearRecordedBeeps();
}

std::vector<ITestDriver::Beep> ITestDriver::beeps()
{
    std::vector<Beep> out;
    for (const DosBeepCall& call : recordedBeeps())
        out.push_back({ call.frequency, call.duration });
    return out;
}

ITestDriver::~ITestDriver()
{
    setModalStartHook(nullptr);
    setMessageBoxAnswerHook(nullptr);
    setFileDialogAnswerHook(nullptr);
    setHelpRequestHook(nullptr);
}

IWindow* ITestDriver::find(IWindow* parent, unsigned long id)
{
    if (!parent)
        return nullptr;
    if (IWindow* found = parent->windowWithId(id, true))
        return found;
    // Frames owned by the parent (dialogs, tool windows) are searched too.
    for (IFrameWindow* frame : frames())
        if (frame != parent && frame->owner() == parent) {
            if (frame->id() == id)
                return frame;
            if (IWindow* found = find(frame, id))
                return found;
        }
    return nullptr;
}

std::vector<IFrameWindow*> ITestDriver::frames()
{
    std::vector<IFrameWindow*> out;
    for (IWindow* window : IWindow::desktopWindow()->children())
        if (auto* frame = dynamic_cast<IFrameWindow*>(window); frame && frame->isValid())
            out.push_back(frame);
    return out;
}

namespace {
// Where a user clicks a window: a radio button or check box on its
// indicator and text, anything else in its middle.
QPoint clickPoint(QWidget* w)
{
    QStyleOptionButton option;
    option.initFrom(w);
    if (auto* radio = qobject_cast<QRadioButton*>(w)) {
        option.text = radio->text();
        return w->style()->subElementRect(QStyle::SE_RadioButtonClickRect, &option, w).center();
    }
    if (auto* box = qobject_cast<QCheckBox*>(w)) {
        option.text = box->text();
        return w->style()->subElementRect(QStyle::SE_CheckBoxClickRect, &option, w).center();
    }
    return w->rect().center();
}
} // namespace

void ITestDriver::click(IWindow* window)
{
    QWidget* w = widgetOf(window);
    QPoint centre = clickPoint(w);
    sendMouse(w, QEvent::MouseButtonPress, centre, Qt::LeftButton, Qt::LeftButton);
    sendMouse(w, QEvent::MouseButtonRelease, centre, Qt::LeftButton, Qt::NoButton);
}

void ITestDriver::doubleClick(IWindow* window)
{
    QWidget* w = widgetOf(window);
    QPoint centre = w->rect().center();
    sendMouse(w, QEvent::MouseButtonPress, centre, Qt::LeftButton, Qt::LeftButton);
    sendMouse(w, QEvent::MouseButtonRelease, centre, Qt::LeftButton, Qt::NoButton);
    sendMouse(w, QEvent::MouseButtonDblClick, centre, Qt::LeftButton, Qt::LeftButton);
    sendMouse(w, QEvent::MouseButtonRelease, centre, Qt::LeftButton, Qt::NoButton);
}

void ITestDriver::contextMenu(IWindow* window, std::optional<IPoint> at)
{
    QWidget* w = widgetOf(window);
    QPoint local = at ? QPoint(int(at->x()), int(w->height() - 1 - at->y())) : w->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, local, w->mapToGlobal(local));
    QApplication::sendEvent(w, &event);
}

void ITestDriver::typeText(IWindow* window, const std::string& text)
{
    QWidget* w = keyTarget(widgetOf(window));
    w->setFocus(Qt::OtherFocusReason);
    for (QChar c : QString::fromStdString(text))
        sendKey(w, keyOfCharacter(c), c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier, QString(c));
}

void ITestDriver::typeKey(IWindow* window, int key, int modifiers)
{
    QWidget* w = keyTarget(widgetOf(window));
    w->setFocus(Qt::OtherFocusReason);
    QString text;
    if (key == Qt::Key_Backspace)
        text = QStringLiteral("\b");
    else if (key == Qt::Key_Return || key == Qt::Key_Enter)
        text = QStringLiteral("\r");
    else if (key == Qt::Key_Tab)
        text = QStringLiteral("\t");
    else if (key == Qt::Key_Escape)
        text = QString(QChar(0x1B));
    sendKey(w, key, Qt::KeyboardModifiers(modifiers), text);
}

void ITestDriver::spin(INumericSpinButton* spinButton, long steps)
{
    QWidget* w = widgetOf(spinButton);
    w->setFocus(Qt::OtherFocusReason);
    for (long i = 0; i < std::labs(steps); ++i)
        sendKey(w, steps > 0 ? Qt::Key_Up : Qt::Key_Down, Qt::NoModifier, QString());
}

void ITestDriver::typeValue(INumericSpinButton* spinButton, long value)
{
    QWidget* w = widgetOf(spinButton);
    w->setFocus(Qt::OtherFocusReason);
    if (auto* box = qobject_cast<QAbstractSpinBox*>(w))
        box->selectAll();
    typeText(spinButton, std::to_string(value));
    sendKey(keyTarget(w), Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
}

void ITestDriver::turnKnob(ICircularSlider* knob, short value)
{
    QWidget* w = widgetOf(knob);
    IPoint target = knob->pointForValue(value);
    QPoint to(int(target.x()), int(target.y()));
    if (knob->style().has(ICircularSlider::pointSelect)) {
        pressAndRelease(w, to);
        return;
    }
    dragKnob(knob, { value });
    releaseKnob(knob);
}

void ITestDriver::dragKnob(ICircularSlider* knob, const std::vector<short>& values)
{
    QWidget* w = widgetOf(knob);
    IPoint start = knob->pointForValue(knob->value());
    sendMouseTo(
        w, QEvent::MouseButtonPress, QPoint(int(start.x()), int(start.y())), Qt::LeftButton, Qt::LeftButton);
    for (short value : values) {
        IPoint p = knob->pointForValue(value);
        sendMouseTo(w, QEvent::MouseMove, QPoint(int(p.x()), int(p.y())), Qt::NoButton, Qt::LeftButton);
    }
}

void ITestDriver::releaseKnob(ICircularSlider* knob)
{
    QWidget* w = widgetOf(knob);
    IPoint p = knob->pointForValue(knob->value());
    sendMouseTo(w, QEvent::MouseButtonRelease, QPoint(int(p.x()), int(p.y())), Qt::LeftButton, Qt::NoButton);
}

void ITestDriver::clickKnobButton(ICircularSlider* knob, bool increment)
{
    QWidget* w = widgetOf(knob);
    IPoint p = knob->buttonPoint(increment);
    if (p.x() < 0)
        throw std::runtime_error("The knob has no buttons.");
    pressAndRelease(w, QPoint(int(p.x()), int(p.y())));
}

void ITestDriver::selectRow(IBaseListBox* list, unsigned long index)
{
    auto* view = qobject_cast<QListView*>(widgetOf(list));
    if (!view || index >= static_cast<unsigned long>(view->model()->rowCount()))
        throw std::runtime_error("The list box has no such row.");
    const QModelIndex row = view->model()->index(int(index), 0);
    view->scrollTo(row);
    pressAndRelease(view->viewport(), view->visualRect(row).center());
}

void ITestDriver::selectRow(IComboBox* combo, unsigned long index)
{
    auto* box = qobject_cast<QComboBox*>(widgetOf(combo));
    if (!box || index >= static_cast<unsigned long>(box->count()))
        throw std::runtime_error("The combination box has no such row.");
    box->setFocus(Qt::OtherFocusReason);
    // The arrow keys move the selection one row at a time, as the user does.
    if (box->currentIndex() < 0)
        sendKey(box, Qt::Key_Down, Qt::NoModifier, QString());
    while (box->currentIndex() >= 0 && static_cast<unsigned long>(box->currentIndex()) != index) {
        int before = box->currentIndex();
        sendKey(box, static_cast<unsigned long>(before) < index ? Qt::Key_Down : Qt::Key_Up, Qt::NoModifier,
            QString());
        if (box->currentIndex() == before)
            throw std::runtime_error("The combination box did not move its selection.");
    }
}

void ITestDriver::selectTab(INotebook* notebook, unsigned long pageIndex)
{
    auto* tabs = widgetOf(notebook)->findChild<QTabBar*>();
    if (!tabs || pageIndex >= static_cast<unsigned long>(tabs->count()))
        throw std::runtime_error("The notebook has no such page.");
    pressAndRelease(tabs, tabs->tabRect(int(pageIndex)).center());
}

void ITestDriver::chooseMenuItem(IMenu* menu, unsigned long itemId)
{
    QAction* action = menu ? menu->actionOf(itemId) : nullptr;
    if (!action)
        throw std::runtime_error("The menu has no such item.");
    // A command on the menu bar itself: a click on it.
    if (auto* bar = qobject_cast<QMenuBar*>(menu->handle()); bar && bar->actions().contains(action)) {
        QRect place = bar->actionGeometry(action);
        if (!place.isEmpty()) {
            pressAndRelease(bar, place.center());
            return;
        }
    }
    // An item of a (sub)menu: open that menu, highlight the item, Enter.
    for (QObject* object : action->associatedObjects())
        if (auto* container = qobject_cast<QMenu*>(object)) {
            container->popup(QPoint(0, 0));
            container->setActiveAction(action);
            sendKey(container, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
            container->hide();
            return;
        }
    if (action->isEnabled())
        action->trigger();
}

bool ITestDriver::choosePopUpItem(unsigned long itemId)
{
    auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!popup) {
        // Offscreen the pop-up may not have become the active one: take the
        // newest pop-up menu that shows.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* menu = qobject_cast<QMenu*>(top); menu && menu->isVisible())
                popup = menu;
    }
    auto* owner = popup ? dynamic_cast<IMenu*>(IWindow::windowWithHandle(popup)) : nullptr;
    QAction* action = owner ? owner->actionOf(itemId) : nullptr;
    if (!action)
        return false;
    popup->setActiveAction(action);
    sendKey(popup, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    return true;
}

void ITestDriver::processEvents(int milliseconds)
{
    // A pass runs the events posted before it; what they post in turn (a menu
    // command whose handler posts the next command) waits for the next pass.
    // So passes go on after the time is up for as long as they find events
    // to run, however slow the machine: a chain of posted events runs to its
    // end. The bound stops a timer that fires on every pass.
    constexpr int kMaxPassesAfterTime = 100;
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    QElapsedTimer clock;
    clock.start();
    for (int passesAfterTime = 0; passesAfterTime < kMaxPassesAfterTime;) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const bool ran = dispatcher && dispatcher->processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (clock.elapsed() < milliseconds) {
            if (!ran)
                QThread::msleep(2);
        } else if (!ran) {
            break;
        } else {
            ++passesAfterTime;
        }
    }
}

void ITestDriver::onModal(std::function<void(IFrameWindow&)> handler)
{
    modalHandlers_.push_back(std::move(handler));
}

void ITestDriver::answerMessageBoxes(std::initializer_list<IMessageBox::Response> answers)
{
    answers_.insert(answers_.end(), answers.begin(), answers.end());
}

void ITestDriver::answerFileDialog(std::optional<IString> fileName)
{
    fileAnswers_.push_back(std::move(fileName));
}

IString ITestDriver::textOf(const IWindow* window)
{
    return window ? window->text() : IString();
}

long ITestDriver::valueOf(const IWindow* window)
{
    if (auto* spin = dynamic_cast<const INumericSpinButton*>(window))
        return spin->value();
    if (auto* knob = dynamic_cast<const ICircularSlider*>(window))
        return knob->value();
    if (auto* list = dynamic_cast<const IBaseListBox*>(window))
        return static_cast<long>(list->selection());
    if (auto* combo = dynamic_cast<const IComboBox*>(window))
        return static_cast<long>(combo->selection());
    if (auto* box = dynamic_cast<const ICheckBox*>(window))
        return box->isSelected() ? 1 : 0;
    if (auto* radio = dynamic_cast<const IRadioButton*>(window))
        return radio->isSelected() ? 1 : 0;
    throw std::runtime_error("The window has no value.");
}

IMultiCellCanvas::Cell ITestDriver::cellOf(const IWindow* window)
{
    auto* canvas = window ? dynamic_cast<const IMultiCellCanvas*>(window->parent()) : nullptr;
    return canvas ? canvas->cellOf(window) : IMultiCellCanvas::Cell {};
}

ITestDriver::Place ITestDriver::placeOf(const IWindow* window)
{
    const IMultiCellCanvas::Cell cell = cellOf(window);
    return { cell.column, cell.row, cell.columnSpan, cell.rowSpan };
}

ITestDriver::Box ITestDriver::boxOf(const IWindow* window)
{
    QWidget* w = widgetOf(window);
    QPoint at = w->isWindow() ? QPoint(0, 0) : w->mapTo(w->window(), QPoint(0, 0));
    return Box { at.x(), at.y(), w->width(), w->height() };
}

bool ITestDriver::grab(const IWindow* window, const std::string& pngPath)
{
    if (!window || !window->handle())
        return false;
    QPixmap picture = window->handle()->grab();
    return !picture.isNull() && picture.save(QString::fromStdString(pngPath), "PNG");
}

namespace {

// The windows under window that show, the window itself first.
void collectShown(const IWindow* window, const QWidget* top, std::vector<const IWindow*>& out)
{
    if (!window->handle() || !(window->handle() == top || window->handle()->isVisibleTo(top)))
        return;
    out.push_back(window);
    for (const IWindow* child : window->children())
        if (!child->isFrameWindow())
            collectShown(child, top, out);
}

std::string describe(const IWindow* window)
{
    std::string text = "window " + std::to_string(window->id());
    const std::string shown = window->text().c_str();
    if (!shown.empty())
        text += " \"" + shown + "\"";
    return text;
}

// Whether the widget lies in a scrolled view inside area: it may reach out of
// the part that shows, the scroll bars bring the rest into view.
bool scrolledIn(const QWidget* widget, const QWidget* area)
{
    for (const QWidget* w = widget->parentWidget(); w; w = w->parentWidget()) {
        if (auto* view = qobject_cast<const QAbstractScrollArea*>(w->parentWidget());
            view && view->viewport() == w)
            return true;
        if (w == area)
            break;
    }
    return false;
}

// Whether one window shows inside the other (a notebook's page is the
// frame's child but shows in the notebook, which lies in the client).
bool nested(const IWindow* one, const IWindow* other)
{
    return one->handle()->isAncestorOf(other->handle()) || other->handle()->isAncestorOf(one->handle());
}

// Whether a shown window under `holder` (at any depth) lies under `place`,
// given in the coordinates of `area`.
bool holdsAnythingUnder(const IWindow* holder, const QWidget* area, const QRect& place, const QWidget* top)
{
    for (const IWindow* child : holder->children()) {
        QWidget* widget = child->handle();
        if (child->isFrameWindow() || !widget || !widget->isVisibleTo(top) || !area->isAncestorOf(widget))
            continue;
        if (QRect(widget->mapTo(area, QPoint(0, 0)), widget->size()).intersects(place)
            || holdsAnythingUnder(child, area, place, top))
            return true;
    }
    return false;
}

// Whether one sibling's widget is stacked above the other's.
bool stackedAbove(const IWindow* one, const IWindow* other)
{
    const QWidget* parent = one->handle()->parentWidget();
    if (!parent || parent != other->handle()->parentWidget())
        return false;
    const QObjectList& stack = parent->children(); // bottom first
    return stack.indexOf(one->handle()) > stack.indexOf(other->handle());
}

// Two siblings may overlap where a person sees no clash: a group box draws
// its frame around the controls it holds whole, a picture lies under windows
// stacked above it that it holds whole (texts written on it), and a canvas
// may lie under another window where it holds nothing.
bool overlapIsSeenWhole(const IWindow* one, const QRect& onePlace, const IWindow* other,
    const QRect& otherPlace, const QWidget* area, const QWidget* top)
{
    if ((dynamic_cast<const IGroupBox*>(one) && onePlace.contains(otherPlace))
        || (dynamic_cast<const IGroupBox*>(other) && otherPlace.contains(onePlace)))
        return true;
    if ((dynamic_cast<const IBitmapControl*>(one) && onePlace.contains(otherPlace)
            && stackedAbove(other, one))
        || (dynamic_cast<const IBitmapControl*>(other) && otherPlace.contains(onePlace)
            && stackedAbove(one, other)))
        return true;
    auto holdsNothingUnder = [&](const IWindow* below, const QRect& above) {
        return !below->children().empty() && !holdsAnythingUnder(below, area, above, top);
    };
    return holdsNothingUnder(one, otherPlace) || holdsNothingUnder(other, onePlace);
}

std::string describe(const QRect& r)
{
    return "(" + std::to_string(r.x()) + ", " + std::to_string(r.y()) + ", " + std::to_string(r.width())
        + " x " + std::to_string(r.height()) + ")";
}

// The size a widget's own text needs and the room the widget gives it, for
// the widgets that show their text whole in a place of their own: labels,
// push buttons, check boxes, radio buttons and group box titles. Fields,
// lists and spin buttons scroll what they hold, and tool bar buttons show a
// picture: none of them is measured.
struct TextRoom {
    QSize needs, room;
};

std::optional<TextRoom> textRoomOf(const QWidget* widget)
{
    const QFontMetrics metrics(widget->font());
    if (auto* label = qobject_cast<const QLabel*>(widget)) {
        if (label->text().isEmpty() || !label->pixmap().isNull())
            return std::nullopt;
        // The label draws inside its frame, its margin and, on the side it
        // aligns its text to, its indent (half an "x" by default when it has
        // a frame).
        const int margin = label->margin();
        QRect room = label->contentsRect().adjusted(margin, margin, -margin, -margin);
        int indent = label->indent();
        if (indent < 0 && label->frameWidth() > 0)
            indent = metrics.horizontalAdvance(QLatin1Char('x')) / 2;
        if (indent > 0) {
            const Qt::Alignment align = label->alignment();
            if (align & Qt::AlignLeft)
                room.setLeft(room.left() + indent);
            if (align & Qt::AlignRight)
                room.setRight(room.right() - indent);
            if (align & Qt::AlignTop)
                room.setTop(room.top() + indent);
            if (align & Qt::AlignBottom)
                room.setBottom(room.bottom() - indent);
        }
        const QSize needs = label->wordWrap()
            ? metrics
                  .boundingRect(
                      QRect(0, 0, std::max(room.width(), 1), 1 << 20), Qt::TextWordWrap, label->text())
                  .size()
            : metrics.size(0, label->text());
        return TextRoom { needs, room.size() };
    }
    if (qobject_cast<const QToolButton*>(widget))
        return std::nullopt;
    if (auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        if (button->text().isEmpty())
            return std::nullopt;
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        QStyle::SubElement contents = QStyle::SE_PushButtonContents;
        if (qobject_cast<const QCheckBox*>(button))
            contents = QStyle::SE_CheckBoxContents;
        else if (qobject_cast<const QRadioButton*>(button))
            contents = QStyle::SE_RadioButtonContents;
        else if (auto* push = qobject_cast<const QPushButton*>(button); push && push->autoDefault())
            option.features |= QStyleOptionButton::AutoDefaultButton;
        const QRect room = button->style()->subElementRect(contents, &option, button);
        return TextRoom { metrics.size(Qt::TextShowMnemonic, button->text()), room.size() };
    }
    if (auto* box = qobject_cast<const QGroupBox*>(widget)) {
        if (box->title().isEmpty())
            return std::nullopt;
        // The style places the title in the top edge; it must lie within the box.
        const QRect title = ITestDriver::groupBoxPart(box, ITestDriver::GroupBoxPart::title);
        const QRect room = box->rect().intersected(QRect(title.topLeft(), box->rect().bottomRight()));
        return TextRoom { title.size(), room.size() };
    }
    return std::nullopt;
}

std::string describe(const QSize& s)
{
    return std::to_string(s.width()) + " x " + std::to_string(s.height());
}

// The fault of a widget whose text needs more room than it gives; empty when
// the text fits.
std::string textFault(const std::string& what, const QWidget* widget)
{
    const std::optional<TextRoom> text = textRoomOf(widget);
    if (!text || (text->needs.width() <= text->room.width() && text->needs.height() <= text->room.height()))
        return {};
    return what + " needs " + describe(text->needs) + " for its text and has " + describe(text->room);
}

} // namespace

std::vector<std::string> ITestDriver::layoutFaults(const IWindow* window)
{
    std::vector<std::string> faults;
    if (!window || !window->handle()) {
        faults.push_back("the window has no widget");
        return faults;
    }
    std::vector<const IWindow*> shown;
    collectShown(window, window->handle(), shown);
    for (const IWindow* parent : shown) {
        QWidget* area = parent->childArea();
        if (!area)
            continue;
        // The shown children that lie inside the parent's area, in its coordinates.
        std::vector<std::pair<const IWindow*, QRect>> placed;
        for (const IWindow* child : parent->children()) {
            QWidget* widget = child->handle();
            if (child->isFrameWindow() || !widget || !widget->isVisibleTo(window->handle())
                || !area->isAncestorOf(widget))
                continue;
            const QRect place(widget->mapTo(area, QPoint(0, 0)), widget->size());
            if (!area->rect().contains(place) && !scrolledIn(widget, area))
                faults.push_back(describe(child) + " at " + describe(place) + " is cut off by "
                    + describe(parent) + " of " + describe(area->rect()));
            for (const auto& [other, otherPlace] : placed)
                if (place.intersects(otherPlace) && !nested(child, other)
                    && !overlapIsSeenWhole(child, place, other, otherPlace, area, window->handle()))
                    faults.push_back(describe(child) + " at " + describe(place) + " overlaps "
                        + describe(other) + " at " + describe(otherPlace));
            placed.emplace_back(child, place);
        }
    }
    // Texts cut by their own widget; a canvas's caption is a group box of its own.
    for (const IWindow* shownWindow : shown) {
        if (std::string fault = textFault(describe(shownWindow), shownWindow->handle()); !fault.empty())
            faults.push_back(fault);
        for (const QGroupBox* caption :
            shownWindow->handle()->findChildren<QGroupBox*>(QString(), Qt::FindDirectChildrenOnly))
            if (caption->isVisibleTo(window->handle()) && !IWindow::windowWithHandle(caption))
                if (std::string fault = textFault(describe(shownWindow) + " caption", caption);
                    !fault.empty())
                    faults.push_back(fault);
    }
    return faults;
}

QRect ITestDriver::groupBoxPart(const QGroupBox* box, GroupBoxPart part)
{
    QStyleOptionGroupBox option;
    option.initFrom(box);
    option.text = box->title();
    option.lineWidth = 1;
    option.textAlignment = box->alignment();
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    return box->style()->subControlRect(QStyle::CC_GroupBox, &option,
        part == GroupBoxPart::line ? QStyle::SC_GroupBoxFrame : QStyle::SC_GroupBoxLabel, box);
}

std::vector<std::string> ITestDriver::textsShown(const IWindow* window)
{
    std::vector<std::string> texts;
    if (!window || !window->handle())
        return texts;
    std::vector<const IWindow*> shown;
    collectShown(window, window->handle(), shown);
    for (const IWindow* w : shown) {
        const std::string text = w->text().c_str();
        if (!text.empty())
            texts.push_back(text);
    }
    return texts;
}
