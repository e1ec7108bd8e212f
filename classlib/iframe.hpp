// Frame windows and their information line.
//
// A frame is a top-level window with a title bar, optional menu bar, tool
// bars above the client, an information line and one client window that
// fills the rest. Its rectangle is given in desktop coordinates with the
// origin at the lower left of the desktop. A frame runs modally with
// showModally(), which returns the result given to dismiss().
#pragma once

#include "iresource.hpp"
#include "iwindow.hpp"

#include <QPointer>

class IInfoArea;
class IMenuBar;
class IPushButton;
class IToolBar;
class QAbstractButton;

class IFrameWindow : public IWindow {
public:
    static constexpr Style titleBar = istyle::bit(16);
    static constexpr Style systemMenu = istyle::bit(17);
    static constexpr Style minimizeButton = istyle::bit(18);
    static constexpr Style maximizeButton = istyle::bit(19);
    static constexpr Style hideButton = istyle::bit(20);
    static constexpr Style sizingBorder = istyle::bit(21);
    static constexpr Style dialogBorder = istyle::bit(22);
    static constexpr Style border = istyle::bit(23);
    static constexpr Style windowList = istyle::bit(24);
    static constexpr Style appDBCSStatus = istyle::bit(25);
    static constexpr Style menuBar = istyle::bit(26);
    static constexpr Style horizontalScroll = istyle::bit(27);
    static constexpr Style verticalScroll = istyle::bit(28);
    static constexpr Style shellPosition = istyle::bit(29);
    static constexpr Style noMoveWithOwner = istyle::bit(30);
    static constexpr Style dialogBackground = istyle::bit(31);
    // The system draws the minimized icon.
    static constexpr Style autoIcon = istyle::bit(32);
    static constexpr Style minimizedIcon = istyle::bit(33);
    static constexpr Style accelerator = istyle::bit(34);
    static constexpr Style maximized = istyle::bit(35);
    static constexpr Style minimized = istyle::bit(36);

    // Title bar, system menu, minimize and maximize buttons, sizing border,
    // window-list entry and DBCS status area.
    static constexpr Style classDefaultStyle
        = titleBar | systemMenu | minimizeButton | maximizeButton | sizingBorder | windowList | appDBCSStatus;
    static Style defaultStyle();
    static void setDefaultStyle(const Style& style);

    // The modal result of a frame closed by its system menu or by close().
    static constexpr unsigned long closedResult = 2;

    IFrameWindow(unsigned long id, IWindow* parent = desktopWindow(), IWindow* owner = nullptr,
        const IRectangle& rect = IRectangle(), const Style& style = defaultStyle(),
        const char* title = nullptr);
    // The id is the resource id; the frame's icon comes from that resource.
    IFrameWindow(const IResourceId& resId, IWindow* parent = desktopWindow(), IWindow* owner = nullptr,
        const IRectangle& rect = IRectangle(), const Style& style = defaultStyle(),
        const char* title = nullptr);
    ~IFrameWindow() override;

    bool isFrameWindow() const override { return true; }
    Style style() const { return style_; }

    IFrameWindow& setTitle(const IString& title);
    IString title() const;
    IWindow& setText(const IString& text) override { return setTitle(text); }
    IString text() const override { return title(); }

    // The client fills the frame below the tool bars and above the
    // information line. Setting a client replaces (not deletes) the old one.
    IFrameWindow& setClient(IWindow* client);
    IWindow* client() const { return client_; }
    IMenuBar* frameMenuBar() const { return menu_; }
    IInfoArea* infoArea() const { return info_; }
    const std::vector<IToolBar*>& toolBars() const { return toolBars_; }

    // Run the frame modally (application modal): shows it, runs a message
    // loop until dismiss() or close(), hides it and returns the result. The
    // object stays; the caller deletes it.
    unsigned long showModally();
    bool isModal() const { return modalLoop_ != nullptr; }
    // End the modal run with a result; a modeless frame is hidden.
    IFrameWindow& dismiss(unsigned long result = 0);
    unsigned long result() const { return result_; }

    // Close the frame: a modal run ends with closedResult; otherwise the
    // frames it owns are destroyed, then its own window (an object marked
    // with setAutoDeleteObject then deletes itself).
    IFrameWindow& close();

    // The dialog keys, as on any desktop: Enter presses the push button that
    // has the focus, or else the default button (drawn as the default); Esc
    // presses the cancel button. Enter keeps its own meaning in a spin button
    // (it takes the typed value) and in a multi-line field. A frame with
    // neither button leaves the keys to its controls.
    IFrameWindow& setDefaultButton(IPushButton* button);
    IFrameWindow& setCancelButton(IPushButton* button);

    IFrameWindow& setBorderWidth(long width);
    IFrameWindow& setBorderHeight(long height);
    long borderWidth() const { return borderWidth_; }
    long borderHeight() const { return borderHeight_; }

    // Desktop coordinates, origin at the desktop's lower left.
    IWindow& moveSizeTo(const IRectangle& rect) override;
    IWindow& setFocus() override;

protected:
    // Asked when the frame is closed from outside the program (its title
    // bar, the window manager, a key of the desktop) while it runs modeless:
    // false keeps it open. By default it closes.
    virtual bool closeRequested() { return true; }

    bool filterEvent(QEvent* event) override;
    void dispatchCommand(ICommandEvent& event) override;

private:
    friend class IMenuBar;
    friend class IInfoArea;
    friend class IToolBar;
    void create(const IRectangle& rect, const Style& style, const char* title);
    void destroyOwnedFrames();
    bool dialogKey(QEvent* event);

    Style style_;
    IWindow* client_ = nullptr;
    IMenuBar* menu_ = nullptr;
    IInfoArea* info_ = nullptr;
    std::vector<IToolBar*> toolBars_;
    class QEventLoop* modalLoop_ = nullptr;
    unsigned long result_ = 0;
    long borderWidth_ = 1;
    long borderHeight_ = 1;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    QPointer<QAbstractButton> defaultButton_;
    QPointer<QAbstractButton> cancelButton_;
};

// The information line at the bottom of a frame: shows a text, or the
// default text when none is set.
class IInfoArea : public IWindow {
public:
    explicit IInfoArea(IFrameWindow* frame, unsigned long id = 0);
    ~IInfoArea() override;

    IWindow& setText(const IString& text) override;
    IString text() const override;
    IInfoArea& setDefaultText(const IString& text);
    IString defaultText() const { return defaultText_; }
    // Back to the default text.
    IInfoArea& clearText() { return static_cast<IInfoArea&>(setText(defaultText_)); }

private:
    IString defaultText_;
};
