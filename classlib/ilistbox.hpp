// List boxes: rows of text the program adds and the user selects.
#pragma once

#include "iwindow.hpp"

#include <cstddef>
#include <memory>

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
