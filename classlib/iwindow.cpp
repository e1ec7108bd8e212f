/*
 * Implements the window base. Each window records its widget in a handle-to-object map and itself
 * in a set of live objects, so a handle resolves in one lookup and a deleted window can unlink
 * parents, children, owners and owned windows. Toolkit events reach filterEvent through the shared
 * bridge (or the widget's own routing), where mouse, context-menu, key and command events become
 * class-library events offered to the handlers. Commands climb the owner chain until a handler
 * takes them or a frame notifies its observers. Geometry is converted between the lower-left
 * origin used here and the toolkit's upper-left one, and size, font and visibility changes are
 * reported to the parent through childLayoutChanged.
 */
#include "iwindow.hpp"

#include "ievent.hpp"
#include "ieventtranslate.hpp"
#include "iguardedconn.hpp"
#include "iroutedwidget.hpp"
#include "iwindowbridge.hpp"
#include "iwindowregistry.hpp"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QPointer>
#include <QScreen>
#include <QStackedWidget>
#include <QWidget>
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

const INotificationId IWindow::commandId = "IWindow::command";

namespace {
// A function-local static is built on first use, so windows created during other files' static
// initialisation still find it; entries are added by initialize and removed by detachWidget or
// widgetDestroyed.
std::unordered_map<const QWidget*, IWindow*>& registry()
{
    static std::unordered_map<const QWidget*, IWindow*> map;
    return map;
}

// Every window object alive, so a deleted window can let go of its
// children and owned windows (and they of it).
std::unordered_set<IWindow*>& allWindows()
{
    static std::unordered_set<IWindow*> windows;
    return windows;
}
} // namespace

using ieventtranslate::CommandQEvent;
using ieventtranslate::keyboardEventOf;
using ieventtranslate::lowerLeftPoint;
using ieventtranslate::toolkitKeyOf;

// The check is by address only: it answers whether some live window object has this address.
bool isLiveWindow(IWindow* window)
{
    return allWindows().count(window) != 0;
}

// The links go in at once, before any widget exists, so a parent or owner deleted later can null
// this window's pointer to it.
IWindow::IWindow(unsigned long id, IWindow* parent, IWindow* owner)
    : id_(id)
    , parent_(parent)
    , owner_(owner)
{
    allWindows().insert(this);
    if (parent_)
        parent_->children_.push_back(this);
    if (owner_)
        owner_->owned_.push_back(this);
}

// Unlinking from the old owner first keeps every owned_ list free of stale entries; a null owner
// leaves the window ownerless.
IWindow& IWindow::setOwner(IWindow* owner)
{
    if (owner_)
        std::erase(owner_->owned_, this);
    owner_ = owner;
    if (owner_)
        owner_->owned_.push_back(this);
    return *this;
}

IWindow::~IWindow()
{
    // Once out of the live set, isLiveWindow answers false while observers and handlers are told
    // below.
    allWindows().erase(this);
    // Observers still see a whole window when they hear of its deletion.
    notifyDeleteAndDetach();
    // The loop ends only when each stopHandlingEventsFor call takes its handler out of handlers_.
    while (!handlers_.empty())
        handlers_.front()->stopHandlingEventsFor(this);
    if (widget_) {
        QWidget* w = widget_;
        // Detaching before deletion disconnects the destroyed signal, so deleting the widget does
        // not call back into this half-destroyed object.
        detachWidget();
        delete w;
    }
    // Children and owned windows are not deleted with this object; they keep living with null
    // links.
    for (IWindow* child : children_)
        child->parent_ = nullptr;
    for (IWindow* other : owned_)
        other->owner_ = nullptr;
    // A parent or owner whose own destructor is running has already left the live set, so its
    // lists are not edited while it tears down.
    if (owner_ && allWindows().count(owner_))
        std::erase(owner_->owned_, this);
    if (parent_ && allWindows().count(parent_)) {
        std::erase(parent_->children_, this);
        parent_->childRemoved(this);
    }
}

IWindow* IWindow::desktopWindow()
{
    class Desktop : public IWindow {
    public:
        Desktop()
            : IWindow(0, nullptr, nullptr)
        {
        }
        IRectangle desktopRect() const
        {
            QScreen* screen = QGuiApplication::primaryScreen();
            // When the application has no primary screen, a fixed 1024 by 768 size is used.
            QRect g = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
            return IRectangle(0, 0, g.width(), g.height());
        }
    };
    static Desktop* desktop = new Desktop;
    return desktop;
}

IWindow* IWindow::windowWithHandle(const QWidget* handle)
{
    auto it = registry().find(handle);
    return it == registry().end() ? nullptr : it->second;
}

std::vector<IWindow*> IWindow::children() const
{
    // Those that have a window on the screen.
    std::vector<IWindow*> out;
    // Children whose widget was destroyed stay in children_ but are left out here, so lookups see
    // only windows with a widget.
    for (IWindow* child : children_)
        if (child->widget_)
            out.push_back(child);
    return out;
}

IWindow* IWindow::windowWithId(unsigned long id, bool deep) const
{
    const std::vector<IWindow*> kids = children();
    // All direct children are checked before any grandchild, so with a duplicated id a direct
    // child wins over a deeper match of the same id.
    for (IWindow* child : kids)
        if (child->id() == id)
            return child;
    if (deep)
        for (IWindow* child : kids)
            if (IWindow* found = child->windowWithId(id, true))
                return found;
    return nullptr;
}

QWidget* IWindow::parentWidget(IWindow* parent)
{
    // Windows of the desktop, or with no parent, get no parent widget and become top-level
    // widgets.
    if (!parent || parent == desktopWindow())
        return nullptr;
    // Child widgets go into the parent's childArea, which for a view port is the scroll area's
    // viewport rather than the scroll area.
    return parent->childArea();
}

void IWindow::initialize(QWidget* widget, const Style& style)
{
    widget_ = widget;
    registry()[widget] = this;
    // Widgets that route their own events get no filter or signal connection; all others send
    // their events and their destruction through the one shared bridge.
    if (!IRoutedWidget::routesItself(widget)) {
        widget->installEventFilter(IWindowBridge::shared());
        // The shared bridge is never deleted, so the window object may
        // delete itself from inside the slot.
        QObject::connect(widget, &QObject::destroyed, IWindowBridge::shared(), &IWindowBridge::widgetGone);
    }
    if (style.has(disabled))
        widget->setEnabled(false);
    // Top-level widgets keep the toolkit's visibility; only child widgets take the visible flag
    // from the style.
    if (!widget->isWindow())
        widget->setVisible(style.has(visible));
    // The parent is told last, after the widget is registered and its visibility set.
    if (parent_)
        parent_->childLayoutChanged(this);
}

// This undoes the links made by initialize but leaves the widget alive; a caller that owns the
// widget deletes it afterwards.
void IWindow::detachWidget()
{
    if (!widget_)
        return;
    registry().erase(widget_);
    // A widget that routes its events itself finds no window for them once
    // the registry has let go of it.
    if (!IRoutedWidget::routesItself(widget_)) {
        widget_->removeEventFilter(IWindowBridge::shared());
        QObject::disconnect(
            widget_, &QObject::destroyed, IWindowBridge::shared(), &IWindowBridge::widgetGone);
    }
    widget_ = nullptr;
}

// The widget is already going away, so it is only forgotten, not detached; with auto-delete the
// object ends here, and the caller must not touch it after this returns.
void IWindow::widgetDestroyed()
{
    registry().erase(widget_);
    widget_ = nullptr;
    if (autoDelete_)
        delete this;
}

void IWindow::destroyWindow()
{
    if (!widget_)
        return;
    QWidget* w = widget_;
    // With auto-delete the destructor deletes the widget; otherwise the widget is detached first,
    // so its destroyed signal cannot come back, and the object stays without a window.
    if (autoDelete_) {
        delete this;
        return;
    }
    detachWidget();
    delete w;
}

IWindow& IWindow::show(bool showWindow)
{
    if (widget_) {
        // A notebook shows only its top page; the others stay hidden until
        // the notebook is turned to them.
        if (auto* pages = qobject_cast<QStackedWidget*>(widget_->parentWidget());
            showWindow && pages && pages->currentWidget() != widget_)
            return *this;
        // Hiding always applies; showing a stacked page that is not current returns before
        // reaching here.
        widget_->setVisible(showWindow);
        if (parent_)
            parent_->childLayoutChanged(this);
    }
    return *this;
}

bool IWindow::isVisible() const
{
    // The toolkit's isVisible is true only when the widget and all its ancestors are shown,
    // whereas isShowing reads only the widget's own hidden flag.
    return widget_ && widget_->isVisible();
}

bool IWindow::isShowing() const
{
    return widget_ && !widget_->isHidden();
}

IWindow& IWindow::enable(bool enableWindow)
{
    if (widget_)
        widget_->setEnabled(enableWindow);
    return *this;
}

bool IWindow::isEnabled() const
{
    return widget_ && widget_->isEnabled();
}

IWindow& IWindow::setFocus()
{
    if (widget_) {
        widget_->setFocus(Qt::OtherFocusReason);
        // The top-level window is activated as well, so focus given to a control of an inactive
        // frame takes effect; a hidden frame is not activated.
        if (QWidget* top = widget_->window(); top && top->isVisible())
            top->activateWindow();
    }
    return *this;
}

bool IWindow::hasFocus() const
{
    if (!widget_)
        return false;
    // When the application has no focus widget, the focus remembered by this window's top-level
    // window counts, and the window counts as focused when it or a descendant holds it.
    QWidget* focus = QApplication::focusWidget();
    if (!focus && widget_->window())
        focus = widget_->window()->focusWidget();
    return focus && (focus == widget_ || widget_->isAncestorOf(focus));
}

namespace {
// The cache only grows, one entry per distinct colour value.
void paint(QWidget* widget, std::initializer_list<QPalette::ColorRole> roles, const IColor& color)
{
    // One brush per colour, shared by every role and every window painted in
    // it: a page of many controls in a few colours holds a few brushes rather
    // than three for each colour of each window.
    static std::unordered_map<QRgb, QBrush> brushes;
    const QColor rgb = color.asQColor();
    // try_emplace builds a brush only for a new colour; the reference stays valid because
    // unordered_map nodes do not move on rehash.
    const QBrush& brush = brushes.try_emplace(rgb.rgba(), rgb).first->second;
    QPalette pal = widget->palette();
    for (auto role : roles)
        pal.setBrush(role, brush);
    widget->setPalette(pal);
}
} // namespace

IWindow& IWindow::setForegroundColor(const IColor& color)
{
    foreground_ = color;
    if (widget_)
        paint(widget_, { QPalette::WindowText, QPalette::Text, QPalette::ButtonText }, color);
    return *this;
}

IWindow& IWindow::setBackgroundColor(const IColor& color)
{
    background_ = color;
    if (widget_) {
        paint(widget_, { QPalette::Window, QPalette::Base, QPalette::Button }, color);
        // A child widget fills its Window role only with autoFillBackground set, so without it the
        // new background would not show.
        widget_->setAutoFillBackground(true);
    }
    return *this;
}

IColor IWindow::foregroundColor() const
{
    // A colour set before the widget exists is still reported; without any, the widget's palette
    // answers, or black and pale gray stand in when there is no widget.
    if (foreground_)
        return *foreground_;
    return widget_ ? IColor::fromQColor(widget_->palette().color(QPalette::WindowText))
                   : IColor(IColor::black);
}

IColor IWindow::backgroundColor() const
{
    if (background_)
        return *background_;
    return widget_ ? IColor::fromQColor(widget_->palette().color(QPalette::Window))
                   : IColor(IColor::paleGray);
}

IWindow& IWindow::setFont(const IFont& font)
{
    font_ = font;
    if (widget_) {
        widget_->setFont(font.asQFont());
        if (parent_)
            parent_->childLayoutChanged(this);
    }
    return *this;
}

IFont IWindow::font() const
{
    return font_ ? *font_ : IFont();
}

IWindow& IWindow::setMinimumSize(const ISize& size)
{
    // The size is only stored here; the parent reads it back through minimumSize when it lays out.
    minimum_ = size;
    if (parent_)
        parent_->childLayoutChanged(this);
    return *this;
}

ISize IWindow::minimumSize() const
{
    if (minimum_)
        return *minimum_;
    if (!widget_)
        return ISize();
    // Each dimension takes the larger of the two hints, and the clamp turns the toolkit's -1 for
    // an invalid hint into 0.
    QSize hint = widget_->sizeHint().expandedTo(widget_->minimumSizeHint());
    return ISize(std::max(0, hint.width()), std::max(0, hint.height()));
}

IWindow& IWindow::setText(const IString& text)
{
    if (widget_)
        widget_->setWindowTitle(QString::fromStdString(text));
    return *this;
}

IString IWindow::text() const
{
    return widget_ ? IString(widget_->windowTitle().toStdString()) : IString();
}

IWindow& IWindow::moveSizeTo(const IRectangle& rect)
{
    // The request is kept even without a widget, for requestedRect.
    requested_ = rect;
    if (!widget_)
        return *this;
    long parentHeight = 0;
    if (QWidget* p = widget_->parentWidget())
        parentHeight = p->height();
    // Converts the lower-left origin to upper-left: in a parent 300 high, rect.top() of 250 puts
    // the widget's top at y 50. Negative sizes are clamped to 0 below.
    long top = parentHeight - rect.top();
    widget_->setGeometry(static_cast<int>(rect.left()), static_cast<int>(top),
        static_cast<int>(std::max(0l, rect.width())), static_cast<int>(std::max(0l, rect.height())));
    return *this;
}

IWindow& IWindow::moveTo(const IPoint& position)
{
    return moveSizeTo(IRectangle(position, size()));
}

IWindow& IWindow::sizeTo(const ISize& size)
{
    return moveSizeTo(IRectangle(position(), size));
}

IRectangle IWindow::rect() const
{
    if (!widget_)
        return IRectangle();
    // A top-level window is measured with its frame against the primary screen's height; a child
    // uses its geometry against its parent, for example y 50 and height 100 in a parent 300 high
    // gives bottom 150.
    QRect g = widget_->isWindow() ? widget_->frameGeometry() : widget_->geometry();
    long parentHeight = 0;
    if (widget_->isWindow()) {
        QScreen* screen = QGuiApplication::primaryScreen();
        parentHeight = screen ? screen->geometry().height() : 0;
    } else if (QWidget* p = widget_->parentWidget()) {
        parentHeight = p->height();
    }
    long bottom = parentHeight - (g.y() + g.height());
    return IRectangle(IPoint(g.x(), bottom), ISize(g.width(), g.height()));
}

const IWindow& IWindow::postEvent(unsigned long eventId, IEventParameter1 p1, IEventParameter2 p2) const
{
    if (!widget_)
        return *this;
    // Only command and character ids are posted; any other id posts nothing.
    if (eventId == IEvent::command) {
        // The queued command comes back through filterEvent's default branch, which starts the
        // owner-chain walk.
        QCoreApplication::postEvent(widget_, new CommandQEvent(p1.asUnsignedLong(), p2.asUnsignedLong()));
    } else if (eventId == IEvent::character) {
        IKeyboardEvent ke(const_cast<IWindow*>(this), p1, p2);
        auto type = ke.isUpTransition() ? QEvent::KeyRelease : QEvent::KeyPress;
        QString text = ke.character() ? QString(QChar(ke.character())) : QString();
        // Posted keys carry no modifier state; the repeat count is passed as given.
        QCoreApplication::postEvent(widget_,
            new QKeyEvent(type, toolkitKeyOf(ke.virtualKey(), ke.character()), Qt::NoModifier, ke.scanCode(),
                0, 0, text, false, ke.repeatCount()));
    }
    return *this;
}

bool IWindow::sendEvent(unsigned long eventId, IEventParameter1 p1, IEventParameter2 p2)
{
    if (!widget_)
        return false;
    // Commands are dispatched at once without the toolkit and always report true.
    if (eventId == IEvent::command) {
        ICommandEvent event(IEvent(this, IEvent::command, p1, p2));
        dispatchCommand(event);
        return true;
    }
    if (eventId == IEvent::character) {
        IKeyboardEvent ke(this, p1, p2);
        auto type = ke.isUpTransition() ? QEvent::KeyRelease : QEvent::KeyPress;
        Qt::KeyboardModifiers mods;
        if (ke.isShiftDown())
            mods |= Qt::ShiftModifier;
        if (ke.isCtrlDown())
            mods |= Qt::ControlModifier;
        if (ke.isAltDown())
            mods |= Qt::AltModifier;
        QString text = ke.character() ? QString(QChar(ke.character())) : QString();
        QKeyEvent event(type, toolkitKeyOf(ke.virtualKey(), ke.character()), mods, ke.scanCode(), 0, 0, text,
            false, std::max<unsigned char>(1, ke.repeatCount()));
        return QCoreApplication::sendEvent(widget_, &event);
    }
    IEvent event(this, eventId, p1, p2);
    // Any other id goes to this window's handlers only, not up the owner chain.
    return dispatchToHandlers(event);
}

IWindow& IWindow::refresh()
{
    if (widget_)
        widget_->update();
    return *this;
}

bool IWindow::dispatchToHandlers(IEvent& event)
{
    // Copy: a handler may detach itself (or others) while it runs.
    std::vector<IHandler*> list = handlers_;
    for (IHandler* handler : list) {
        // A handler removed since the copy was taken is skipped, so one detached by an earlier
        // handler never runs.
        if (std::find(handlers_.begin(), handlers_.end(), handler) == handlers_.end()
            || !handler->isEnabled())
            continue;
        try {
            if (handler->dispatchHandlerEvent(event))
                return true;
        } catch (...) {
            // A failure must not unwind through the toolkit's event loop: it
            // ends the handler's action, the user reads its text once, and
            // the window goes on as it was.
            showActionFailure(this, std::current_exception());
            // Reporting the event as taken stops later handlers and the toolkit's own handling.
            return true;
        }
    }
    return false;
}

void IWindow::setTabOrder(const std::vector<IWindow*>& windows)
{
    for (std::size_t i = 1; i < windows.size(); ++i)
        if (windows[i - 1]->handle() && windows[i]->handle())
            QWidget::setTabOrder(windows[i - 1]->handle(), windows[i]->handle());
}

void IWindow::dispatchCommand(ICommandEvent& event)
{
    // Walk up the owner chain: each window's handlers first; a frame tells
    // its observers and ends the walk.
    IWindow* window = this;
    while (window && window != desktopWindow()) {
        event.setDispatchingWindow(window);
        if (window->dispatchToHandlers(event))
            return;
        // A frame ends the walk even when it has no observers.
        if (window->isFrameWindow()) {
            window->notifyObservers(commandId, IEventData(event.parameter1().asUnsignedLong()));
            return;
        }
        // The owner chain is followed here, not the parent chain.
        window = window->owner_;
    }
}

void IWindow::childLayoutChanged(IWindow*) { }

void IWindow::childRemoved(IWindow*) { }

void IWindow::requestLayout()
{
    if (parent_)
        parent_->childLayoutChanged(this);
}

bool IWindow::handleToolkitEvent(QEvent* event)
{
    // The bridge enters here; the virtual filterEvent lets subclasses add their own events.
    return filterEvent(event);
}

bool IWindow::filterEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease: {
        // With no handlers, the event is left entirely to the toolkit.
        if (handlers_.empty())
            return false;
        auto* me = static_cast<QMouseEvent*>(event);
        IMouseClickEvent::MouseNumber button = me->button() == Qt::RightButton ? IMouseClickEvent::button2
            : me->button() == Qt::MiddleButton                                 ? IMouseClickEvent::button3
                                                                               : IMouseClickEvent::button1;
        IPoint at = lowerLeftPoint(widget_, me->position().toPoint());
        // The guard notices when a handler destroyed the widget; the event is then never reported
        // as taken.
        QPointer<QWidget> guard = widget_;
        if (event->type() == QEvent::MouseButtonDblClick) {
            IMouseClickEvent click(this, button, IMouseClickEvent::doubleClick, at);
            return dispatchToHandlers(click) && guard;
        }
        IMouseClickEvent::MouseAction action
            = event->type() == QEvent::MouseButtonPress ? IMouseClickEvent::down : IMouseClickEvent::up;
        IMouseClickEvent press(this, button, action, at);
        bool taken = dispatchToHandlers(press);
        // A release that no handler took is offered again as a click; a taken release produces no
        // click, and a press never does.
        if (guard && !taken && action == IMouseClickEvent::up) {
            IMouseClickEvent click(this, button, IMouseClickEvent::click, at);
            taken = dispatchToHandlers(click);
        }
        return taken && guard;
    }
    case QEvent::ContextMenu: {
        auto* ce = static_cast<QContextMenuEvent*>(event);
        IMenuEvent menu(this, lowerLeftPoint(widget_, ce->pos()));
        if (dispatchToHandlers(menu)) {
            // The menu event is accepted only when a handler took it; otherwise it goes on in the
            // toolkit.
            event->accept();
            return true;
        }
        return false;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        if (handlers_.empty())
            return false;
        IKeyboardEvent key = keyboardEventOf(this, static_cast<QKeyEvent*>(event));
        return dispatchToHandlers(key);
    }
    default:
        // The command event type is obtained at run time, so it cannot be a case label and is
        // checked here.
        if (event->type() == CommandQEvent::kind()) {
            auto* ce = static_cast<CommandQEvent*>(event);
            ICommandEvent command(IEvent(this, IEvent::command, ce->p1, ce->p2));
            dispatchCommand(command);
            return true;
        }
        return false;
    }
}

void IControl::applyControlStyle(const Style& style)
{
    if (!handle())
        return;
    // Only tabStop is applied; without it the widget keeps the focus policy its class gave it.
    if (style.has(tabStop))
        handle()->setFocusPolicy(Qt::StrongFocus);
}
