/*
 * Builds frame windows on the toolkit's main window. create() turns the style into window flags,
 * adds the frame to a static list and ends the message loop when no top-level frame is left.
 * showModally runs a nested event loop that dismiss(), close() or the destructor ends, and a
 * shared alive flag tells it whether the frame outlived the loop. filterEvent lets Enter and
 * Escape press the default and cancel buttons, places the frame once its borders are known, and
 * routes the system Close through close(). IInfoArea puts a label in the frame's status bar and
 * registers itself with the frame.
 */
#include "iframe.hpp"

#include "iapplication.hpp"
#include "icontrols.hpp"
#include "idesktopservices.hpp"
#include "imenu.hpp"
#include "itoolbar.hpp"

#include <QAbstractSpinBox>
#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTextEdit>
#include <QTimer>
#include <algorithm>

namespace {
IFrameWindow::Style& currentDefaultStyle()
{
    // Starts as classDefaultStyle; setDefaultStyle replaces it for every later caller of
    // defaultStyle.
    static IFrameWindow::Style style = IFrameWindow::classDefaultStyle;
    return style;
}

std::vector<IFrameWindow*>& allFrames()
{
    static std::vector<IFrameWindow*> frames;
    return frames;
}

long desktopHeight()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen, a height of 768 is assumed.
    return screen ? screen->geometry().height() : 768;
}

bool isTopFrame(const IFrameWindow* frame)
{
    // A frame with no owner, or owned by the desktop, counts as top-level.
    return !frame->owner() || frame->owner() == IWindow::desktopWindow();
}

// The message loop ends when the last frame without an owner is gone.
void quitIfNoTopFrameLeft()
{
    // This acts only while the application runs; frames that are no longer valid do not count.
    if (IApplication::current().isRunning()
        && std::none_of(allFrames().begin(), allFrames().end(),
            [](IFrameWindow* f) { return isTopFrame(f) && f->isValid(); }))
        IApplication::current().exit(0);
}
} // namespace

IFrameWindow::Style IFrameWindow::defaultStyle()
{
    return currentDefaultStyle();
}

void IFrameWindow::setDefaultStyle(const Style& style)
{
    currentDefaultStyle() = style;
}

IFrameWindow::IFrameWindow(unsigned long id, IWindow* parent, IWindow* owner, const IRectangle& rect,
    const Style& style, const char* title)
    : IWindow(id, parent ? parent : desktopWindow(), owner)
{
    create(rect, style, title);
}

IFrameWindow::IFrameWindow(const IResourceId& resId, IWindow* parent, IWindow* owner, const IRectangle& rect,
    const Style& style, const char* title)
    : IWindow(resId.id(), parent ? parent : desktopWindow(), owner)
{
    create(rect, style, title);
    QPixmap icon = resId.resourceLibrary().loadIcon(resId.id());
    if (!icon.isNull())
        handle()->setWindowIcon(icon);
}

void IFrameWindow::create(const IRectangle& rect, const Style& style, const char* title)
{
    style_ = style;
    auto* window = new QMainWindow(parentWidget(parent()));
    // A frame with a parent widget becomes a plain child widget, and the window flags below are
    // not applied to it.
    if (parentWidget(parent()))
        window->setWindowFlags(Qt::Widget);
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint;
    if (style.has(titleBar))
        flags |= Qt::WindowTitleHint;
    if (style.has(systemMenu))
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (style.has(minimizeButton) || style.has(hideButton))
        flags |= Qt::WindowMinimizeButtonHint;
    if (style.has(maximizeButton))
        flags |= Qt::WindowMaximizeButtonHint;
    // A dialog border without a sizing border asks for a fixed size.
    if (style.has(dialogBorder) && !style.has(sizingBorder))
        flags |= Qt::MSWindowsFixedSizeDialogHint;
    if (!parentWidget(parent()))
        window->setWindowFlags(flags);
    window->setWindowTitle(QString::fromUtf8(title ? title : ""));
    initialize(window, style);
    allFrames().push_back(this);
    // Runs after the window object has heard of it (and perhaps deleted itself).
    QObject::connect(window, &QObject::destroyed, [] { quitIfNoTopFrameLeft(); });
    // An empty rectangle keeps the toolkit's default geometry.
    if (!rect.isEmpty())
        moveSizeTo(rect);
}

IFrameWindow::~IFrameWindow()
{
    *alive_ = false;
    // Ends a running modal loop. showModally then sees the alive flag as false and returns
    // closedResult without touching the destroyed frame.
    if (modalLoop_)
        modalLoop_->exit();
    allFrames().erase(std::remove(allFrames().begin(), allFrames().end(), this), allFrames().end());
    // Destroying the last top-level frame ends the application.
    quitIfNoTopFrameLeft();
}

IFrameWindow& IFrameWindow::setTitle(const IString& title)
{
    if (handle())
        handle()->setWindowTitle(QString::fromStdString(title));
    return *this;
}

IString IFrameWindow::title() const
{
    return handle() ? IString(handle()->windowTitle().toStdString()) : IString();
}

IFrameWindow& IFrameWindow::setClient(IWindow* client)
{
    auto* window = qobject_cast<QMainWindow*>(handle());
    if (!window)
        return *this;
    // The old central widget is taken back rather than deleted, and hidden.
    if (window->centralWidget())
        window->takeCentralWidget()->hide();
    client_ = client;
    if (client && client->handle()) {
        window->setCentralWidget(client->handle());
        client->handle()->show();
    }
    return *this;
}

unsigned long IFrameWindow::showModally()
{
    QWidget* window = handle();
    if (!window)
        return 0;
    // The copy keeps the flag alive after the frame is destroyed, so the code after the loop can
    // still read it.
    std::shared_ptr<bool> alive = alive_;
    QEventLoop loop;
    modalLoop_ = &loop;
    result_ = 0;
    window->setWindowModality(Qt::ApplicationModal);
    window->show();
    window->raise();
    // The zero-delay timer fires once the loop runs, so the desktop services hear of the modal run
    // only after it has started. The check skips the call if the frame was destroyed or dismissed
    // first.
    QTimer::singleShot(0, &loop, [this, alive] {
        if (*alive && modalLoop_)
            IDesktopServices::current().modalRunStarted(*this);
    });
    loop.exec(QEventLoop::DialogExec);
    // The frame was destroyed during the loop, so no member may be touched here.
    if (!*alive)
        return closedResult;
    modalLoop_ = nullptr;
    if (handle()) {
        handle()->hide();
        handle()->setWindowModality(Qt::NonModal);
    }
    return result_;
}

IFrameWindow& IFrameWindow::dismiss(unsigned long result)
{
    result_ = result;
    // In a modal run, exiting the loop lets showModally hide the window; otherwise the window is
    // only hidden and the frame stays.
    if (modalLoop_)
        modalLoop_->exit();
    else if (handle())
        handle()->hide();
    return *this;
}

void IFrameWindow::destroyOwnedFrames()
{
    std::vector<IFrameWindow*> owned;
    // The owned frames are gathered first, then closed; each close closes that frame's own owned
    // frames in turn.
    for (IFrameWindow* frame : allFrames())
        if (frame->owner() == this && frame->isValid())
            owned.push_back(frame);
    for (IFrameWindow* frame : owned)
        frame->close();
}

IFrameWindow& IFrameWindow::close()
{
    // During a modal run, closing only ends the run, with closedResult.
    if (modalLoop_)
        return dismiss(closedResult);
    if (!handle())
        return *this;
    destroyOwnedFrames();
    // The window may be closed from inside one of its own event handlers:
    // hide it now and let the message loop destroy it.
    handle()->hide();
    handle()->deleteLater();
    return *this;
}

IFrameWindow& IFrameWindow::setDefaultButton(IPushButton* button)
{
    // The previous default button loses its default look.
    if (auto* old = qobject_cast<QPushButton*>(defaultButton_.data()))
        old->setDefault(false);
    defaultButton_ = button ? qobject_cast<QAbstractButton*>(button->handle()) : nullptr;
    if (auto* now = qobject_cast<QPushButton*>(defaultButton_.data()))
        now->setDefault(true);
    return *this;
}

IFrameWindow& IFrameWindow::setCancelButton(IPushButton* button)
{
    cancelButton_ = button ? qobject_cast<QAbstractButton*>(button->handle()) : nullptr;
    return *this;
}

bool IFrameWindow::dialogKey(QEvent* event)
{
    // A key press reaches the frame when the control with the focus did
    // not take it.
    if (event->type() != QEvent::KeyPress || (!defaultButton_ && !cancelButton_))
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // The keypad modifier is dropped so that keypad Enter counts. Any other modifier, such as
    // Shift+Enter, leaves the key alone.
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    if (modifiers != Qt::NoModifier)
        return false;
    QAbstractButton* press = nullptr;
    if (key->key() == Qt::Key_Escape) {
        press = cancelButton_;
    } else if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        QWidget* focus = handle() ? handle()->focusWidget() : nullptr;
        // When the focus is in a spin box or a multi-line text editor, or inside one, Enter is not
        // taken.
        for (QWidget* w = focus; w && w != handle(); w = w->parentWidget())
            if (qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QTextEdit*>(w)
                || qobject_cast<QPlainTextEdit*>(w))
                return false;
        // A focused push button is pressed instead of the default button.
        press = qobject_cast<QPushButton*>(focus) ? static_cast<QAbstractButton*>(focus)
                                                  : defaultButton_.data();
    }
    // A missing, disabled or hidden button leaves the event unhandled.
    if (!press || !press->isEnabled() || !press->isVisible())
        return false;
    press->click();
    return true;
}

IFrameWindow& IFrameWindow::setBorderWidth(long width)
{
    borderWidth_ = width;
    // The left and right margins use the width; the top and bottom margins use the height.
    if (handle())
        handle()->setContentsMargins(
            int(borderWidth_), int(borderHeight_), int(borderWidth_), int(borderHeight_));
    return *this;
}

IFrameWindow& IFrameWindow::setBorderHeight(long height)
{
    borderHeight_ = height;
    // Reuses setBorderWidth to apply both margins.
    return setBorderWidth(borderWidth_);
}

IWindow& IFrameWindow::moveSizeTo(const IRectangle& rect)
{
    QWidget* window = handle();
    if (!window)
        return *this;
    // A frame inside another window is placed by the base class.
    if (!window->isWindow())
        return IWindow::moveSizeTo(rect);
    // The rectangle is the whole frame, borders and title included.
    long top = desktopHeight() - rect.top();
    // Making the native window lets the frame geometry include the decoration.
    window->winId(); // the platform window knows the border sizes
    QSize decoration = window->frameGeometry().size() - window->geometry().size();
    window->move(int(rect.left()), int(top));
    // The client size is the rectangle less the decoration, at least 1. For example, a width of
    // 400 with a 16-pixel decoration resizes to 384.
    window->resize(int(std::max(1l, rect.width() - decoration.width())),
        int(std::max(1l, rect.height() - decoration.height())));
    return *this;
}

IWindow& IFrameWindow::setFocus()
{
    if (QWidget* window = handle()) {
        window->activateWindow();
        window->setFocus(Qt::OtherFocusReason);
    }
    return *this;
}

bool IFrameWindow::filterEvent(QEvent* event)
{
    if (dialogKey(event))
        return true;
    // The dynamic property makes this placement happen only once per window.
    if (event->type() == QEvent::Show && handle()->isWindow() && requestedRect()
        && !handle()->property("kelvoranPlaced").toBool()) {
        // The borders are known once the window exists: place the whole
        // frame where it was asked to be.
        handle()->setProperty("kelvoranPlaced", true);
        moveSizeTo(*requestedRect());
    }
    if (event->type() == QEvent::Close) {
        // The system menu's Close: a modal run ends, a modeless frame is
        // destroyed (through close(), so owned frames go first) unless it
        // asks to stay.
        event->ignore();
        // A modal run ends; a modeless frame closes only when closeRequested() agrees.
        if (modalLoop_ || closeRequested())
            close();
        // The event was ignored, so the toolkit never closes the window itself; close() decides.
        return true;
    }
    return IWindow::filterEvent(event);
}

void IFrameWindow::dispatchCommand(ICommandEvent& event)
{
    IWindow::dispatchCommand(event);
}

// ---- information area

IInfoArea::IInfoArea(IFrameWindow* frame, unsigned long id)
    : IWindow(id, frame, frame)
{
    auto* label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    // A sunken field one text line high, so the line reads as the frame's
    // information area even while it shows no text.
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setMargin(1);
    label->setIndent(4);
    // The label goes into the status bar only when the frame's widget is a main window.
    if (auto* window = qobject_cast<QMainWindow*>(frame->handle()))
        window->statusBar()->addWidget(label, 1);
    initialize(label, IWindow::visible);
    // The destructor clears this link only if the frame still points to this area.
    frame->info_ = this;
}

IInfoArea::~IInfoArea()
{
    if (auto* frame = dynamic_cast<IFrameWindow*>(parent()); frame && frame->info_ == this)
        frame->info_ = nullptr;
}

IWindow& IInfoArea::setText(const IString& text)
{
    if (auto* label = qobject_cast<QLabel*>(handle()))
        label->setText(QString::fromStdString(text));
    return *this;
}

IString IInfoArea::text() const
{
    auto* label = qobject_cast<QLabel*>(handle());
    return label ? IString(label->text().toStdString()) : IString();
}

IInfoArea& IInfoArea::setDefaultText(const IString& text)
{
    // The check comes before the change: an area showing the old default switches to the new one,
    // and any other text stays.
    bool showingDefault = this->text() == defaultText_;
    defaultText_ = text;
    if (showingDefault)
        setText(text);
    return *this;
}
