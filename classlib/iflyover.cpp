/*
 * Shows fly-over help. A watcher installed as an application-wide event filter sees the mouse
 * entering and leaving widgets inside the handled frames and calls the handler's mouseOver or
 * mouseLeft. mouseOver updates the long text at once, hides the fly text and restarts a
 * single-shot timer. When the timer fires, it finds the window by the remembered id and shows its
 * string-table text near the remembered mouse point. A static list of all handlers lets IVBFlyText
 * pass its long-text control on to every handler that uses it.
 */
#include "iflyover.hpp"

#include "iapplication.hpp"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <algorithm>

// ---- fly-over text window

IFlyText::IFlyText(unsigned long id, IWindow* owner)
    : IWindow(id, desktopWindow(), owner)
{
    // The label has no parent and the tool-tip flag, so it floats as its own top-level window.
    auto* label = new QLabel(nullptr, Qt::ToolTip);
    label->setTextFormat(Qt::PlainText);
    label->setMargin(2);
    label->setFrameShape(QFrame::Box);
    label->setAutoFillBackground(true);
    initialize(label, IWindow::noStyle);
}

IFlyText::~IFlyText() = default;

IWindow& IFlyText::setText(const IString& text)
{
    if (auto* label = qobject_cast<QLabel*>(handle())) {
        label->setText(QString::fromStdString(text));
        // Resizes the window to fit the new text.
        label->adjustSize();
    }
    return *this;
}

IString IFlyText::text() const
{
    auto* label = qobject_cast<QLabel*>(handle());
    return label ? IString(label->text().toStdString()) : IString();
}

IFlyText& IFlyText::showAt(long x, long y)
{
    if (QWidget* w = handle()) {
        w->move(int(x), int(y));
        w->show();
        w->raise();
    }
    return *this;
}

// ---- fly-over handler

namespace {
std::vector<IFlyOverHelpHandler*>& allHandlers()
{
    // Each handler adds itself in its constructor and removes itself in its destructor.
    static std::vector<IFlyOverHelpHandler*> handlers;
    return handlers;
}
} // namespace

// Watches the mouse entering and leaving widgets of the handled frames.
class IFlyOverWatcher : public QObject {
public:
    IFlyOverWatcher(IFlyOverHelpHandler* handler, const std::vector<IWindow*>* frames)
        : handler_(handler)
        , frames_(frames)
    {
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Enter && event->type() != QEvent::Leave)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget)
            return false;
        IWindow* frame = nullptr;
        // If several handled frames contain the widget, the last one in the list is taken.
        for (IWindow* f : *frames_)
            if (f->handle() && (f->handle() == widget || f->handle()->isAncestorOf(widget)))
                frame = f;
        if (!frame)
            return false;
        if (event->type() == QEvent::Leave) {
            // A Leave on an inner widget is ignored; only leaving the frame's own widget stops the
            // help, and moving between controls is handled by their Enter events.
            if (widget == frame->handle())
                handler_->mouseLeft();
            return false;
        }
        // The innermost window under the mouse.
        IWindow* window = nullptr;
        // Walks up the parents to the first widget that belongs to a class-library window, so a
        // control's inner toolkit widgets resolve to the control.
        for (QWidget* w = widget; w && !window; w = w->parentWidget())
            window = IWindow::windowWithHandle(w);
        if (window) {
            QPoint at = QCursor::pos();
            handler_->mouseOver(window, at.x(), at.y());
        }
        // Always returns false, so the event still reaches the widget.
        return false;
    }

private:
    IFlyOverHelpHandler* handler_;
    const std::vector<IWindow*>* frames_;
};

IFlyOverHelpHandler::IFlyOverHelpHandler(
    IFlyText* flyText, IWindow* longTextControl, unsigned long initialDelay, unsigned long delay)
    : flyText_(flyText)
    , longText_(longTextControl)
    , initialDelay_(initialDelay)
    , delay_(delay)
{
    allHandlers().push_back(this);
    timer_ = new QTimer;
    timer_->setSingleShot(true);
    // The lambda captures this; the destructor deletes timer_, which ends the connection along
    // with it.
    QObject::connect(timer_, &QTimer::timeout, [this] {
        IWindow* window = nullptr;
        // Only the id is kept. The window is looked up again when the timer fires, and the first
        // frame that has a window with that id wins.
        for (IWindow* frame : frames_)
            if (!window)
                window = frame->windowWithId(pendingId_);
        IString text = window ? flyOverText(window) : IString();
        if (flyText_ && !text.empty()) {
            flyText_->setText(text);
            // The text is offset 12 and 16 pixels from the mouse so that it does not sit under the
            // pointer.
            flyText_->showAt(pendingX_ + 12, pendingY_ + 16);
            // After the first showing, later rests wait delay_ rather than initialDelay_.
            shownOnce_ = true;
        }
    });
}

IFlyOverHelpHandler::~IFlyOverHelpHandler()
{
    allHandlers().erase(std::remove(allHandlers().begin(), allHandlers().end(), this), allHandlers().end());
    // The filter is removed before the watcher is deleted, so the application stops calling into
    // it first.
    if (watcher_)
        qApp->removeEventFilter(watcher_);
    delete watcher_;
    delete timer_;
}

IFlyOverHelpHandler& IFlyOverHelpHandler::setFlyTextStringTableOffset(long offset)
{
    flyOffset_ = offset;
    return *this;
}

IFlyOverHelpHandler& IFlyOverHelpHandler::setLongStringTableOffset(long offset)
{
    longOffset_ = offset;
    return *this;
}

IFlyOverHelpHandler& IFlyOverHelpHandler::setDefaultText(const IString& text)
{
    defaultText_ = text;
    return *this;
}

IFlyOverHelpHandler& IFlyOverHelpHandler::setLongTextControl(IWindow* control)
{
    longText_ = control;
    return *this;
}

IString IFlyOverHelpHandler::flyOverText(const IWindow* window) const
{
    // For example, window id 100 with an offset of 1000 reads string 1100.
    return window ? IApplication::current().userResourceLibrary().loadString(window->id() + flyOffset_)
                  : IString();
}

IString IFlyOverHelpHandler::longText(const IWindow* window) const
{
    return window ? IApplication::current().userResourceLibrary().loadString(window->id() + longOffset_)
                  : IString();
}

IHandler& IFlyOverHelpHandler::handleEventsFor(IWindow* window)
{
    IHandler::handleEventsFor(window);
    // Duplicates are ignored. One watcher serves all frames and reads frames_ through a pointer,
    // so frames added later are seen.
    if (window && std::find(frames_.begin(), frames_.end(), window) == frames_.end())
        frames_.push_back(window);
    if (!watcher_ && qApp) {
        watcher_ = new IFlyOverWatcher(this, &frames_);
        qApp->installEventFilter(watcher_);
    }
    return *this;
}

IHandler& IFlyOverHelpHandler::stopHandlingEventsFor(IWindow* window)
{
    IHandler::stopHandlingEventsFor(window);
    frames_.erase(std::remove(frames_.begin(), frames_.end(), window), frames_.end());
    // Stops the timer and clears any shown text, which may belong to the removed frame.
    mouseLeft();
    return *this;
}

void IFlyOverHelpHandler::mouseOver(IWindow* window, long desktopX, long desktopY)
{
    if (longText_) {
        IString text = longText(window);
        // An empty long text falls back to the default text.
        longText_->setText(text.empty() ? defaultText_ : text);
    }
    if (flyText_ && flyText_->handle())
        flyText_->handle()->hide();
    pendingId_ = window->id();
    pendingX_ = desktopX;
    pendingY_ = desktopY;
    // Starting the timer again restarts it, so moving on to another window resets the wait.
    timer_->start(int(shownOnce_ ? delay_ : initialDelay_));
}

void IFlyOverHelpHandler::mouseLeft()
{
    timer_->stop();
    if (flyText_ && flyText_->handle())
        flyText_->handle()->hide();
    if (longText_)
        longText_->setText(defaultText_);
}

IVBFlyText& IVBFlyText::setLongTextControl(IWindow* control)
{
    // Every handler whose fly text is this window gets the new control.
    for (IFlyOverHelpHandler* handler : allHandlers())
        if (handler->flyTextControl() == this)
            handler->setLongTextControl(control);
    return *this;
}
