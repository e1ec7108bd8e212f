// The combination box: an entry field (or a read-only field) with a list
// of rows that drops down.
#pragma once

#include "iwindow.hpp"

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
