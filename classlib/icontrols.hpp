// Controls: texts, buttons, entry fields, lists, spin buttons, group boxes,
// bitmaps and the notebook. Each is a toolkit widget underneath; each
// notifies its observers (once notification is enabled) of what the user
// did with it. Values set from code notify nobody, except spinTo, which
// spins the button as the user would.
#pragma once

#include "iresource.hpp"
#include "iwindow.hpp"

#include <cstddef>
#include <memory>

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

class IButton : public IControl {
public:
    static const INotificationId buttonClickId; // "IButton::buttonClick"
    static constexpr Style noPointerFocus = istyle::bit(20);

    IWindow& setText(const IString& text) override;
    IString text() const override;
    // Click the button as the user does (it notifies buttonClickId).
    IButton& click();

protected:
    using IControl::IControl;
    // Called by the toolkit when the user clicked.
    virtual void clicked();
};

class IPushButton : public IButton {
public:
    static constexpr Style defaultButton = istyle::bit(16);
    static constexpr Style classDefaultStyle = IWindow::visible;
    static Style defaultStyle() { return classDefaultStyle; }

    IPushButton(unsigned long id, IWindow* parent, IWindow* owner, const IRectangle& rect = IRectangle(),
        const Style& style = defaultStyle());
    ~IPushButton() override;

protected:
    // For derived buttons that make their own widget.
    IPushButton(unsigned long id, IWindow* parent, IWindow* owner, QWidget* widget, const Style& style);
    // Besides notifying, a push button posts a command with its id (from a
    // push button) to its owner, as the window system's push buttons do.
    void clicked() override;
};

// Radio buttons with the same parent form one exclusive group: selecting
// one deselects the others.
class IRadioButton : public IButton {
public:
    static constexpr Style classDefaultStyle = IWindow::visible;
    static Style defaultStyle() { return classDefaultStyle; }

    IRadioButton(unsigned long id, IWindow* parent, IWindow* owner, const IRectangle& rect = IRectangle(),
        const Style& style = defaultStyle());
    ~IRadioButton() override;

    IRadioButton& select(bool selected = true);
    IRadioButton& deselect() { return select(false); }
    bool isSelected() const;
};

class ICheckBox : public IButton {
public:
    static constexpr Style classDefaultStyle = IWindow::visible;
    static Style defaultStyle() { return classDefaultStyle; }

    ICheckBox(unsigned long id, IWindow* parent, IWindow* owner, const IRectangle& rect = IRectangle(),
        const Style& style = defaultStyle());
    ~ICheckBox() override;

    ICheckBox& select(bool selected = true);
    ICheckBox& deselect() { return select(false); }
    bool isSelected() const;
};

class IEntryField : public IControl {
public:
    static constexpr Style readOnly = istyle::bit(16);
    static constexpr Style margin = istyle::bit(17);
    static constexpr Style autoScroll = istyle::bit(18);
    static constexpr Style classDefaultStyle = IWindow::visible | margin | autoScroll;
    static Style defaultStyle() { return classDefaultStyle; }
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
    Style style() const { return style_; }

private:
    Style style_;
};

// Lists of text rows, indexed from 0.
//
// addAsLast, removeAll and count may also be called from other threads
// (a receive thread listing what arrives), as long as the list box object
// outlives those calls. Such a change waits in the object and the calling
// thread never waits for the window's thread: the window's thread makes the
// changes in call order, many rows at a time, and a full list raises at
// once on the calling thread. What waits is bounded by the capacity: an
// append past it fails, and removeAll drops the rows still waiting.
class IBaseListBox : public IControl {
public:
    static constexpr unsigned long notFound = ~0ul;
    // The most rows a list holds; an append beyond it fails.
    static constexpr unsigned long maximumItems = 32767;
    static constexpr Style horizontalScroll = istyle::bit(16);
    static constexpr Style multipleSelect = istyle::bit(17);
    static constexpr Style noAdjustPosition = istyle::bit(18);
    static constexpr Style classDefaultStyle = IWindow::visible | noAdjustPosition | horizontalScroll;
    static Style defaultStyle() { return classDefaultStyle; }
    enum SearchType { prefix, substring, exactMatch };

    ~IBaseListBox() override;

    // The index of the new row; raises IAccessError when the list is full.
    unsigned long addAsLast(const IString& text);
    unsigned long addAsFirst(const IString& text);
    unsigned long add(unsigned long index, const IString& text);
    IBaseListBox& remove(unsigned long index);
    IBaseListBox& removeAll();
    unsigned long count() const;
    bool isEmpty() const { return count() == 0; }
    IString itemText(unsigned long index) const;
    IBaseListBox& setItemText(unsigned long index, const IString& text);
    // The first row at or after startIndex (from the start when notFound)
    // that matches; notFound when none does.
    unsigned long locateText(const IString& text, bool caseSensitive = true, SearchType search = exactMatch,
        unsigned long startIndex = notFound) const;
    IBaseListBox& select(unsigned long index, bool selected = true);
    IBaseListBox& deselectAll();
    bool isSelected(unsigned long index) const;
    // The first selected row; notFound when none is.
    unsigned long selection() const;
    unsigned long numberOfSelections() const;
    unsigned long top() const;
    IBaseListBox& setTop(unsigned long index);
    // Keep the last row in view when rows are added at the end while the
    // list is scrolled to its end (a list that shows what arrives).
    IBaseListBox& enableFollowLast(bool follow = true);
    bool isFollowingLast() const { return followLast_; }

protected:
    IBaseListBox(
        unsigned long id, IWindow* parent, IWindow* owner, const IRectangle& rect, const Style& style);

private:
    struct Pending;
    // Makes the waiting changes on the window's thread, at most `most` rows.
    void applyPending(std::size_t most);
    std::unique_ptr<Pending> pending_;
    bool followLast_ = false;
};

class IListBox : public IBaseListBox {
public:
    IListBox(unsigned long id, IWindow* parent, IWindow* owner, const IRectangle& rect = IRectangle(),
        const Style& style = defaultStyle());
    ~IListBox() override;
};

class IComboBox : public IControl {
public:
    static constexpr unsigned long notFound = ~0ul;
    static constexpr Style simpleType = istyle::bit(16);
    static constexpr Style dropDownType = istyle::bit(17);
    // A drop-down list without typing.
    static constexpr Style readOnlyDropDownType = istyle::bit(18);
    static constexpr Style classDefaultStyle = IWindow::visible | simpleType;
    static Style defaultStyle() { return classDefaultStyle; }

    IComboBox(unsigned long id, IWindow* parent, IWindow* owner, const IRectangle& rect = IRectangle(),
        const Style& style = defaultStyle());
    ~IComboBox() override;

    unsigned long addAsLast(const IString& text);
    IComboBox& removeAll();
    unsigned long count() const;
    IString itemText(unsigned long index) const;
    unsigned long locateText(const IString& text, bool caseSensitive = true) const;
    IComboBox& select(unsigned long index, bool selected = true);
    unsigned long selection() const;
    bool isSelected(unsigned long index) const { return selection() == index; }
    // The entry text (for a drop-down list, the selected row's text).
    IWindow& setText(const IString& text) override;
    IString text() const override;
    IComboBox& setLimit(unsigned long limit);
    unsigned long limit() const { return limit_; }
    // Rows shown when the list drops down.
    IComboBox& setMinimumRows(unsigned long rows);
    unsigned long minimumRows() const;
    Style style() const { return style_; }

private:
    Style style_;
    unsigned long limit_ = 32;
};

class IBaseSpinButton : public IControl {
public:
    static const INotificationId valueId; // "IBaseSpinButton::value"
    enum Alignment { left, center, right };
    static constexpr Style readOnly = istyle::bit(16);
    static constexpr Style noBorder = istyle::bit(17);
    static constexpr Style fastSpin = istyle::bit(18);
    static constexpr Style leftAlign = istyle::bit(19);
    static constexpr Style centerAlign = istyle::bit(20);
    static constexpr Style rightAlign = istyle::bit(21);
    static constexpr Style classDefaultStyle = IWindow::visible | leftAlign;
    static Style defaultStyle() { return classDefaultStyle; }

    IBaseSpinButton& setAlignment(Alignment alignment);
    Alignment alignment() const { return alignment_; }
    // The most digits the field shows and takes.
    IBaseSpinButton& setLimit(unsigned long limit);
    unsigned long limit() const { return limit_; }
    // Spin by one step as the user does (notifies).
    virtual IBaseSpinButton& spinUp(unsigned long steps = 1) = 0;
    virtual IBaseSpinButton& spinDown(unsigned long steps = 1) = 0;

protected:
    using IControl::IControl;
    Alignment alignment_ = left;
    unsigned long limit_ = 0;
};

class INumericSpinButton : public IBaseSpinButton {
public:
    INumericSpinButton(unsigned long id, IWindow* parent, IWindow* owner,
        const IRectangle& rect = IRectangle(), const Style& style = defaultStyle());
    ~INumericSpinButton() override;

    INumericSpinButton& setRange(const IRange& range);
    IRange range() const;
    // Set the value from code: nobody is notified. Values outside the
    // range are brought into it.
    INumericSpinButton& setValue(long value);
    long value() const;
    // Spin to a value as the user would: observers hear valueId.
    INumericSpinButton& spinTo(long value);
    IBaseSpinButton& spinUp(unsigned long steps = 1) override;
    IBaseSpinButton& spinDown(unsigned long steps = 1) override;
    IString text() const override;

private:
    friend class INumericSpinWidget;
    void userChanged();
    bool fromCode_ = false;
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

// A notebook of pages with major tabs along the top; the notebook sizes
// its pages.
class INotebook : public IControl {
public:
    static constexpr Style majorTabsTop = istyle::bit(16);
    static constexpr Style tabbedDialog = istyle::bit(17);
    static constexpr Style classDefaultStyle = IWindow::visible | majorTabsTop | tabbedDialog;
    static Style defaultStyle() { return classDefaultStyle; }

    class PageSettings {
    public:
        static constexpr unsigned long autoPageSize = 0x0001;
        static constexpr unsigned long majorTab = 0x0002;
        static constexpr unsigned long minorTab = 0x0004;
        static constexpr unsigned long statusTextOn = 0x0008;
        PageSettings(const char* tabText = "", const char* statusText = "",
            unsigned long attributes = autoPageSize | majorTab)
            : tab_(tabText)
            , status_(statusText)
            , attributes_(attributes)
        {
        }
        const IString& tabText() const { return tab_; }
        const IString& statusText() const { return status_; }
        unsigned long attributes() const { return attributes_; }

    private:
        IString tab_, status_;
        unsigned long attributes_;
    };

    INotebook(unsigned long id, IWindow* parent, IWindow* owner, const IRectangle& rect = IRectangle(),
        const Style& style = defaultStyle());
    ~INotebook() override;

    // Add a page window last; the notebook takes it into its page area.
    INotebook& addLastPage(const PageSettings& settings, IWindow* page);
    unsigned long totalPages() const;
    IString tabText(unsigned long pageIndex) const;
    IWindow* pageWindow(unsigned long pageIndex) const;
    INotebook& turnToPage(unsigned long pageIndex);
    unsigned long topPage() const;
};
