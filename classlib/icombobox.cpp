/*
 * Wraps a QComboBox, which each method looks up again through comboOf. A method finding no such
 * widget does nothing, returns zero or notFound, or throws IAccessError. The style sets typing
 * once at construction. limit_ keeps the text limit so that it can be applied to the line edit and
 * read back unclamped.
 */
#include "icombobox.hpp"

#include "iexception.hpp"
#include "ilistbox.hpp"
#include "itoolkittext.hpp"

#include <QComboBox>
#include <QLineEdit>
#include <algorithm>

using itoolkittext::is;
using itoolkittext::qs;

namespace {
// Null when the window has no handle or its handle is not a QComboBox; qobject_cast of a null
// pointer gives null.
QComboBox* comboOf(const IWindow* window)
{
    return qobject_cast<QComboBox*>(window->handle());
}
} // namespace

IComboBox::IComboBox(
    unsigned long id, IWindow* parent, IWindow* owner, const IRectangle& rect, const Style& style)
    : IControl(id, parent, owner)
    , style_(style)
{
    auto* combo = new QComboBox(parentWidget(parent));
    // Only readOnlyDropDownType turns typing off: simple and drop-down boxes are both editable.
    bool typing = !style.has(readOnlyDropDownType);
    combo->setEditable(typing);
    // NoInsert keeps Enter in the field from adding the typed text as a row, so rows come only
    // from addAsLast.
    combo->setInsertPolicy(QComboBox::NoInsert);
    // Only an editable box has a line edit; it starts at limit_'s default of 32 characters.
    if (typing && combo->lineEdit())
        combo->lineEdit()->setMaxLength(int(limit_));
    initialize(combo, style);
    applyControlStyle(style);
    if (!rect.isEmpty())
        moveSizeTo(rect);
}

IComboBox::~IComboBox() = default;

unsigned long IComboBox::addAsLast(const IString& text)
{
    QComboBox* combo = comboOf(this);
    if (!combo)
        throw IAccessError("The combination box has no window.");
    // The same row ceiling as the list boxes; the check runs before adding, so the last row
    // allowed is maximumItems - 1.
    if (static_cast<unsigned long>(combo->count()) >= IBaseListBox::maximumItems)
        throw IAccessError("The combination box is full.");
    // Adding the first row must not select it: the selection is the program's.
    int current = combo->currentIndex();
    combo->addItem(qs(text));
    // Example: in an empty box the current index is -1; addItem makes row 0 current, and this call
    // sets it back to -1.
    if (current < 0)
        combo->setCurrentIndex(-1);
    return static_cast<unsigned long>(combo->count() - 1);
}

IComboBox& IComboBox::removeAll()
{
    if (QComboBox* combo = comboOf(this))
        combo->clear();
    return *this;
}

unsigned long IComboBox::count() const
{
    QComboBox* combo = comboOf(this);
    return combo ? static_cast<unsigned long>(combo->count()) : 0;
}

IString IComboBox::itemText(unsigned long index) const
{
    QComboBox* combo = comboOf(this);
    // Rows are counted from 0, so an index equal to count() is already past the end.
    if (!combo || index >= count())
        throw IAccessError("The combination box has no row of that index.");
    return is(combo->itemText(int(index)));
}

unsigned long IComboBox::locateText(const IString& text, bool caseSensitive) const
{
    QComboBox* combo = comboOf(this);
    if (!combo)
        return notFound;
    // MatchFixedString compares whole strings, ignoring case unless MatchCaseSensitive is added;
    // the first matching row wins.
    int row = combo->findText(
        qs(text), caseSensitive ? Qt::MatchFixedString | Qt::MatchCaseSensitive : Qt::MatchFixedString);
    return row < 0 ? notFound : static_cast<unsigned long>(row);
}

IComboBox& IComboBox::select(unsigned long index, bool selected)
{
    QComboBox* combo = comboOf(this);
    if (!combo || index >= count())
        throw IAccessError("The combination box has no row of that index.");
    // Deselecting a row that is not current leaves the current selection alone.
    if (selected)
        combo->setCurrentIndex(int(index));
    else if (combo->currentIndex() == int(index))
        combo->setCurrentIndex(-1);
    return *this;
}

unsigned long IComboBox::selection() const
{
    QComboBox* combo = comboOf(this);
    return combo && combo->currentIndex() >= 0 ? static_cast<unsigned long>(combo->currentIndex()) : notFound;
}

IWindow& IComboBox::setText(const IString& text)
{
    if (QComboBox* combo = comboOf(this)) {
        // An editable box just shows the text. A read-only one selects the first row matching it
        // exactly, and is left unchanged when no row matches.
        if (combo->isEditable())
            combo->setEditText(qs(text));
        else if (int row = combo->findText(qs(text), Qt::MatchFixedString | Qt::MatchCaseSensitive); row >= 0)
            combo->setCurrentIndex(row);
    }
    return *this;
}

IString IComboBox::text() const
{
    QComboBox* combo = comboOf(this);
    return combo ? is(combo->currentText()) : IString();
}

IComboBox& IComboBox::setLimit(unsigned long limit)
{
    limit_ = limit;
    // limit_ keeps the value as given, while the line edit gets at most 32767.
    if (QComboBox* combo = comboOf(this); combo && combo->lineEdit())
        combo->lineEdit()->setMaxLength(int(std::min<unsigned long>(limit, 32767)));
    return *this;
}

IComboBox& IComboBox::setMinimumRows(unsigned long rows)
{
    if (QComboBox* combo = comboOf(this))
        combo->setMaxVisibleItems(int(std::max<unsigned long>(1, rows)));
    return *this;
}

unsigned long IComboBox::minimumRows() const
{
    QComboBox* combo = comboOf(this);
    // Zero when there is no combo widget.
    return combo ? static_cast<unsigned long>(combo->maxVisibleItems()) : 0;
}
