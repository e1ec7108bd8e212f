// Static controls: a text, a group box framing other controls, and a
// picture from a bitmap resource. They show what the program sets and
// notify nobody.
#pragma once

#include "iresource.hpp"
#include "iwindow.hpp"

class IStaticText : public IControl {
public:
    // 0 to 9 in this order.
    enum Alignment {
        topLeft,
        topLeftWrapped,
        topCenter,
        topRight,
        centerLeft,
        centerCenter,
        centerRight,
        bottomLeft,
        bottomCenter,
        bottomRight
    };
    static constexpr Style classDefaultStyle = IWindow::visible;
    static Style defaultStyle() { return classDefaultStyle; }

    IStaticText(unsigned long id, IWindow* parent, IWindow* owner, const IRectangle& rect = IRectangle(),
        const Style& style = defaultStyle());
    ~IStaticText() override;

    IWindow& setText(const IString& text) override;
    IString text() const override;
    IStaticText& setAlignment(Alignment alignment);
    Alignment alignment() const { return alignment_; }
    // Texts longer than the limit are cut; 0 means no limit.
    IStaticText& setLimit(unsigned long limit);
    unsigned long limit() const { return limit_; }
    // The room its text takes in its font, with the margins it draws it in.
    ISize textSize() const;

private:
    Alignment alignment_ = centerLeft;
    unsigned long limit_ = 0;
    IString text_;
};

// A frame drawn around other controls, with its text in the top edge. It
// stays below its siblings and lets the mouse through.
class IGroupBox : public IControl {
public:
    static constexpr Style classDefaultStyle = IWindow::visible;
    static Style defaultStyle() { return classDefaultStyle; }

    IGroupBox(unsigned long id, IWindow* parent, IWindow* owner, const IRectangle& rect = IRectangle(),
        const Style& style = defaultStyle());
    ~IGroupBox() override;

    IWindow& setText(const IString& text) override;
    IString text() const override;
};

// A picture from a bitmap resource.
class IBitmapControl : public IControl {
public:
    static constexpr Style classDefaultStyle = IWindow::visible;
    static Style defaultStyle() { return classDefaultStyle; }

    IBitmapControl(unsigned long id, IWindow* parent, IWindow* owner, const IResourceId& bitmapId,
        const IRectangle& rect = IRectangle(), const Style& style = defaultStyle());
    IBitmapControl(unsigned long id, IWindow* parent, IWindow* owner, const IRectangle& rect = IRectangle(),
        const Style& style = defaultStyle());
    ~IBitmapControl() override;

    IBitmapControl& setBitmap(const IResourceId& bitmapId);
    unsigned long bitmapId() const { return bitmapId_; }
    // False when the resource holds no such bitmap.
    bool hasBitmap() const;

private:
    unsigned long bitmapId_ = 0;
};
