// Tool bars of a frame and their buttons. A tool-bar button shows the
// bitmap whose resource id is its own id, scaled to the one standard bitmap
// size that all tool-bar buttons share. Buttons are clicked like push
// buttons ("IButton::buttonClick").
#pragma once

#include "icontrols.hpp"

class IFrameWindow;

class IToolBar : public IWindow {
public:
    enum Location { aboveClient, belowClient, leftOfClient, rightOfClient, floating };
    static constexpr Style buttonBitmapVisible = istyle::bit(16);
    static constexpr Style buttonTextVisible = istyle::bit(17);
    static constexpr Style classDefaultStyle = IWindow::visible | buttonBitmapVisible;
    static Style defaultStyle() { return classDefaultStyle; }

    IToolBar(unsigned long id, IFrameWindow* owner, Location location = aboveClient,
        bool groupWithPreceding = false, const Style& style = defaultStyle());
    ~IToolBar() override;

    // Put a window (a tool-bar button) last; newGroup starts a new group
    // before it.
    IToolBar& addAsLast(IWindow* window, bool newGroup = false);
    const std::vector<IWindow*>& items() const { return items_; }
    Location location() const { return location_; }

private:
    Location location_;
    std::vector<IWindow*> items_;
};

class IToolBarButton : public IPushButton {
public:
    enum View { bitmapView, textView, bitmapAndTextView };
    static Style defaultStyle() { return IPushButton::defaultStyle(); }

    IToolBarButton(unsigned long id, IWindow* parent, IWindow* owner, const IRectangle& rect = IRectangle(),
        const Style& style = defaultStyle());
    ~IToolBarButton() override;

    // The size every tool-bar button draws its bitmap at; a change applies
    // to all buttons, existing ones included.
    static void setStandardBitmapSize(const ISize& size);
    static ISize standardBitmapSize();

    IToolBarButton& setView(View view);
    View view() const { return view_; }
    // The button's picture from the user resource library (resource id =
    // the button's id); false when the library holds none.
    bool hasBitmap() const;
    bool isGroupStart() const;

private:
    void applyBitmap();
    View view_ = bitmapView;
};
