// The window base of the class library.
//
// An IWindow wraps one toolkit widget (its handle). It has an id, a parent
// (where it is drawn) and an owner (where its commands go); the desktop
// window stands at the root of both. Windows are found from their handle in
// constant time. A window is also a notifier: once notification is enabled
// its observers hear of its commands ("IWindow::command") and of whatever
// its class adds (button clicks, spin values, ...).
//
// Lifetime: deleting the IWindow destroys its widget. When the widget is
// destroyed first (a parent went away, a frame was closed), the object
// stays, without a window, unless it was marked with setAutoDeleteObject,
// in which case the object deletes itself.
#pragma once

#include "icolor.hpp"
#include "ievent.hpp"
#include "ifont.hpp"
#include "igeometry.hpp"
#include "inotify.hpp"
#include "istring.hpp"
#include "istyle.hpp"

#include <memory>
#include <optional>
#include <vector>

class QWidget;
class QEvent;

// The id of a frame's client window.
constexpr unsigned long FID_CLIENT = 0x8008;

class IWindow : public IStandardNotifier {
public:
    using Style = IStyle;
    static constexpr Style noStyle {};
    static constexpr Style visible = istyle::bit(0);
    static constexpr Style disabled = istyle::bit(1);
    static constexpr Style clipChildren = istyle::bit(2);
    static constexpr Style clipSiblings = istyle::bit(3);
    static constexpr Style clipToParent = istyle::bit(6);
    static constexpr Style saveBits = istyle::bit(7);
    static constexpr Style synchPaint = istyle::bit(8);

    // Posted or sent command events reach the owner chain's frames, which
    // tell their observers with this id; the event data holds the command
    // event's first parameter (command id in its low 16 bits).
    static const INotificationId commandId; // "IWindow::command"

    IWindow(const IWindow&) = delete;
    IWindow& operator=(const IWindow&) = delete;
    ~IWindow() override;

    // The desktop: parent of every frame, root of every owner chain. It has
    // no widget of its own; its size is the primary screen's.
    static IWindow* desktopWindow();
    // The window object of a widget, or none.
    static IWindow* windowWithHandle(const QWidget* handle);

    // A window whose id is id among this window's children (and their
    // children when deep), in creation order; none when there is none.
    IWindow* windowWithId(unsigned long id, bool deep = true) const;
    // The children of this window (by parent), in creation order.
    std::vector<IWindow*> children() const;

    QWidget* handle() const { return widget_; }
    // Where the widgets of child windows are created (the handle itself
    // for most windows).
    virtual QWidget* childArea() const { return widget_; }
    bool isValid() const { return widget_ != nullptr; }
    virtual bool isFrameWindow() const { return false; }

    unsigned long id() const { return id_; }
    IWindow& setId(unsigned long id)
    {
        id_ = id;
        return *this;
    }
    IWindow* parent() const { return parent_; }
    IWindow* owner() const { return owner_; }
    IWindow& setOwner(IWindow* owner);

    // Mark the object to delete itself when its window is destroyed.
    IWindow& setAutoDeleteObject(bool autoDelete = true)
    {
        autoDelete_ = autoDelete;
        return *this;
    }
    bool isAutoDeleteObject() const { return autoDelete_; }

    virtual IWindow& show(bool showWindow = true);
    IWindow& hide() { return show(false); }
    bool isVisible() const;
    // Shown here, whatever the ancestors are.
    bool isShowing() const;
    virtual IWindow& enable(bool enableWindow = true);
    IWindow& disable() { return enable(false); }
    bool isEnabled() const;
    virtual IWindow& setFocus();
    bool hasFocus() const;
    // The Tab key moves the focus through the windows in this order (each
    // one's place in its frame's focus chain right after the one before).
    static void setTabOrder(const std::vector<IWindow*>& windows);

    // Foreground is the text colour, background the fill.
    virtual IWindow& setForegroundColor(const IColor& color);
    virtual IWindow& setBackgroundColor(const IColor& color);
    IColor foregroundColor() const;
    IColor backgroundColor() const;
    bool hasForegroundColor() const { return foreground_.has_value(); }
    bool hasBackgroundColor() const { return background_.has_value(); }

    // The font request is kept as given; the widget gets the resolved face.
    virtual IWindow& setFont(const IFont& font);
    bool hasFont() const { return font_.has_value(); }
    // The requested font, or the class default ("Helv" 10) when none was set.
    IFont font() const;

    // The size canvases give this window at least. Until set it is the size
    // the widget asks for itself.
    virtual IWindow& setMinimumSize(const ISize& size);
    ISize minimumSize() const;
    bool hasMinimumSize() const { return minimum_.has_value(); }

    virtual IWindow& setText(const IString& text);
    virtual IString text() const;

    // Position and size in the parent, origin at the parent's lower left.
    virtual IWindow& moveSizeTo(const IRectangle& rect);
    IWindow& moveTo(const IPoint& position);
    IWindow& sizeTo(const ISize& size);
    IRectangle rect() const;
    // The rectangle last given to moveSizeTo (lower-left origin), if any.
    const std::optional<IRectangle>& requestedRect() const { return requested_; }
    ISize size() const { return rect().size(); }
    IPoint position() const { return rect().bottomLeft(); }

    // Post an event to this window's queue; it is handled later by the
    // message loop. Command events go to the handlers and then up the owner
    // chain. Sending handles the event at once.
    const IWindow& postEvent(unsigned long eventId, IEventParameter1 p1 = 0, IEventParameter2 p2 = 0) const;
    bool sendEvent(unsigned long eventId, IEventParameter1 p1 = 0, IEventParameter2 p2 = 0);
    bool sendEvent(const IEvent& event)
    {
        return sendEvent(event.eventId(), event.parameter1(), event.parameter2());
    }

    IWindow& refresh();

    // The handlers attached, most recent first.
    const std::vector<IHandler*>& handlers() const { return handlers_; }

    // Used by the toolkit bridge; not for programs.
    bool handleToolkitEvent(QEvent* event);

protected:
    IWindow(unsigned long id, IWindow* parent, IWindow* owner);
    // The parent's widget to create a child widget in (none for the desktop).
    static QWidget* parentWidget(IWindow* parent);
    // Adopt the widget made by the derived class and apply the common flags
    // of the style (visible, disabled).
    void initialize(QWidget* widget, const Style& style);
    // Toolkit events of the widget; true eats the event.
    virtual bool filterEvent(QEvent* event);
    // Offer an event to the handlers, most recent first; true when one took it.
    bool dispatchToHandlers(IEvent& event);
    // A command event arrived here: handlers first, then frames tell their
    // observers; a command nobody took goes on to the owner.
    virtual void dispatchCommand(ICommandEvent& event);
    // A child asked for relayout (its minimum size or visibility changed).
    virtual void childLayoutChanged(IWindow* child);
    // A child window object is being deleted: forget it.
    virtual void childRemoved(IWindow* child);
    // Tell the parent this window's size wishes changed.
    void requestLayout();
    void detachWidget();
    // Destroy the widget now (the object stays, or deletes itself).
    void destroyWindow();

private:
    friend class IHandler;
    friend class IWindowBridge;
    void widgetDestroyed();

    QWidget* widget_ = nullptr;
    unsigned long id_ = 0;
    IWindow* parent_ = nullptr;
    IWindow* owner_ = nullptr;
    bool autoDelete_ = false;
    std::optional<IColor> foreground_, background_;
    std::optional<IFont> font_;
    std::optional<ISize> minimum_;
    std::optional<IRectangle> requested_;
    std::vector<IHandler*> handlers_;
    // The windows whose parent this is, in creation order: asked for on every
    // layout, so kept here rather than searched for among all windows.
    std::vector<IWindow*> children_;
    // The windows whose owner this is, so that they let go of it when it goes.
    std::vector<IWindow*> owned_;
};

// The parent window of a control: its owner receives the control's commands.
class IControl : public IWindow {
public:
    static constexpr Style tabStop = istyle::bit(4);
    static constexpr Style group = istyle::bit(5);

protected:
    using IWindow::IWindow;
    void applyControlStyle(const Style& style);
};
