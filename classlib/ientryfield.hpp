// Fields the user types text into: the one-line entry field and the
// multi-line edit.
#pragma once

#include "iwindow.hpp"

class IEntryField : public IControl {
public:
    // Class style bits start at bit 16, so this readOnly and IMultiLineEdit::readOnly are separate
    // constants on the same bit.
    static constexpr Style readOnly = istyle::bit(16);
    static constexpr Style margin = istyle::bit(17);
    static constexpr Style autoScroll = istyle::bit(18);
    static constexpr Style classDefaultStyle = IWindow::visible | margin | autoScroll;
    static Style defaultStyle() { return classDefaultStyle; }
    // The character limit the constructor gives every new field, before any setLimit.
    static constexpr unsigned long defaultLimit = 32;

    IEntryField(unsigned long id, IWindow* parent, IWindow* owner, const IRectangle& rect = IRectangle(),
        const Style& style = defaultStyle());
    ~IEntryField() override;

    IWindow& setText(const IString& text) override;
    IString text() const override;
    // The most characters the field holds (typed or set).
    IEntryField& setLimit(unsigned long limit);
    unsigned long limit() const;
    IEntryField& enableReadOnly(bool readOnly = true);
    bool isReadOnly() const;
    // Clears through setText but returns the entry field, so calls can chain on it.
    IEntryField& removeAll()
    {
        setText("");
        return *this;
    }
};

class IMultiLineEdit : public IControl {
public:
    static constexpr Style readOnly = istyle::bit(16);
    static constexpr Style wordWrap = istyle::bit(17);
    static constexpr Style border = istyle::bit(18);
    static constexpr Style verticalScroll = istyle::bit(19);
    static constexpr Style horizontalScroll = istyle::bit(20);
    static constexpr Style ignoreTab = istyle::bit(21);
    // By default lines wrap, Tab moves focus, and the edit is writable, with a frame and a
    // vertical scroll bar shown as needed.
    static constexpr Style classDefaultStyle = IWindow::visible | wordWrap | border | verticalScroll;
    static Style defaultStyle() { return classDefaultStyle; }

    IMultiLineEdit(unsigned long id, IWindow* parent, IWindow* owner, const IRectangle& rect = IRectangle(),
        const Style& style = defaultStyle());
    ~IMultiLineEdit() override;

    IWindow& setText(const IString& text) override;
    IString text() const override;
    // Append a line (a line break is put before it unless the text is empty).
    IMultiLineEdit& addLineAsLast(const IString& line);
    // Append text as it stands.
    IMultiLineEdit& addAsLast(const IString& text);
    IMultiLineEdit& removeAll()
    {
        setText("");
        return *this;
    }
    unsigned long numberOfLines() const;
    IMultiLineEdit& enableReadOnly(bool readOnly = true);
    bool isReadOnly() const;
    bool isWordWrap() const;
    // The style given at construction; enableReadOnly changes the widget but not this copy.
    Style style() const { return style_; }

private:
    // Read only by style(); the widget holds the live settings.
    Style style_;
};
