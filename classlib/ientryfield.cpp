/*
 * Wraps QLineEdit as the one-line entry field and QPlainTextEdit as the multi-line edit. Each
 * constructor makes the widget under the parent's widget and sets it from the style bits. It then
 * hands the widget to initialize and applyControlStyle, and moves it only if a rectangle was
 * given. The accessors find the widget again by casting handle(), and do nothing or return an
 * empty string, false or 0 when the cast fails. Text crosses between IString and QString through
 * qs and is.
 */
#include "ientryfield.hpp"

#include "itoolkittext.hpp"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <algorithm>

using itoolkittext::is;
using itoolkittext::qs;

// ---- entry field

IEntryField::IEntryField(
    unsigned long id, IWindow* parent, IWindow* owner, const IRectangle& rect, const Style& style)
    : IControl(id, parent, owner)
{
    auto* field = new QLineEdit(parentWidget(parent));
    // Every field starts at the 32-character class default; setLimit can change it.
    field->setMaxLength(int(defaultLimit));
    field->setReadOnly(style.has(readOnly));
    initialize(field, style);
    applyControlStyle(style);
    // An empty rectangle skips the move, leaving position and size as they are.
    if (!rect.isEmpty())
        moveSizeTo(rect);
}

IEntryField::~IEntryField() = default;

IWindow& IEntryField::setText(const IString& text)
{
    // A failed cast, whether there is no widget or one of another kind, makes this a no-op.
    if (auto* field = qobject_cast<QLineEdit*>(handle()))
        field->setText(qs(text));
    return *this;
}

IString IEntryField::text() const
{
    auto* field = qobject_cast<QLineEdit*>(handle());
    return field ? is(field->text()) : IString();
}

IEntryField& IEntryField::setLimit(unsigned long limit)
{
    if (auto* field = qobject_cast<QLineEdit*>(handle()))
        field->setMaxLength(int(std::min<unsigned long>(limit, 32767)));
    return *this;
}

unsigned long IEntryField::limit() const
{
    auto* field = qobject_cast<QLineEdit*>(handle());
    return field ? static_cast<unsigned long>(field->maxLength()) : 0;
}

IEntryField& IEntryField::enableReadOnly(bool on)
{
    if (auto* field = qobject_cast<QLineEdit*>(handle()))
        field->setReadOnly(on);
    return *this;
}

bool IEntryField::isReadOnly() const
{
    auto* field = qobject_cast<QLineEdit*>(handle());
    return field && field->isReadOnly();
}

// ---- multi-line edit

IMultiLineEdit::IMultiLineEdit(
    unsigned long id, IWindow* parent, IWindow* owner, const IRectangle& rect, const Style& style)
    : IControl(id, parent, owner)
    , style_(style)
{
    auto* edit = new QPlainTextEdit(parentWidget(parent));
    edit->setReadOnly(style.has(readOnly));
    // Without wordWrap, lines run past the right edge, and only a horizontal scroll bar, if its
    // style is set, reaches them.
    edit->setLineWrapMode(style.has(wordWrap) ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    edit->setFrameShape(style.has(border) ? QFrame::StyledPanel : QFrame::NoFrame);
    edit->setVerticalScrollBarPolicy(
        style.has(verticalScroll) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    edit->setHorizontalScrollBarPolicy(
        style.has(horizontalScroll) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    // Without ignoreTab, Tab moves focus on; with it, Tab is typed into the text.
    edit->setTabChangesFocus(!style.has(ignoreTab));
    // Lacking tabStop, a read-only edit takes focus only by click, and an editable one by click or
    // Tab.
    if (!style.has(tabStop))
        edit->setFocusPolicy(style.has(readOnly) ? Qt::ClickFocus : Qt::StrongFocus);
    initialize(edit, style);
    applyControlStyle(style);
    if (!rect.isEmpty())
        moveSizeTo(rect);
}

IMultiLineEdit::~IMultiLineEdit() = default;

IWindow& IMultiLineEdit::setText(const IString& text)
{
    if (auto* edit = qobject_cast<QPlainTextEdit*>(handle()))
        edit->setPlainText(qs(text));
    return *this;
}

IString IMultiLineEdit::text() const
{
    auto* edit = qobject_cast<QPlainTextEdit*>(handle());
    return edit ? is(edit->toPlainText()) : IString();
}

IMultiLineEdit& IMultiLineEdit::addLineAsLast(const IString& line)
{
    // Reads the whole text and writes it back: "a" plus line "b" becomes "a\nb", while an empty
    // edit gets the line alone.
    IString current = text();
    return static_cast<IMultiLineEdit&>(setText(current.empty() ? line : IString(current + "\n" + line)));
}

IMultiLineEdit& IMultiLineEdit::addAsLast(const IString& more)
{
    return static_cast<IMultiLineEdit&>(setText(IString(text() + more)));
}

unsigned long IMultiLineEdit::numberOfLines() const
{
    auto* edit = qobject_cast<QPlainTextEdit*>(handle());
    // Counts blocks split at line breaks, not wrapped display lines; an empty edit still has one
    // block, so this gives 1.
    return edit ? static_cast<unsigned long>(edit->document()->blockCount()) : 0;
}

IMultiLineEdit& IMultiLineEdit::enableReadOnly(bool on)
{
    if (auto* edit = qobject_cast<QPlainTextEdit*>(handle()))
        edit->setReadOnly(on);
    return *this;
}

bool IMultiLineEdit::isReadOnly() const
{
    auto* edit = qobject_cast<QPlainTextEdit*>(handle());
    return edit && edit->isReadOnly();
}

bool IMultiLineEdit::isWordWrap() const
{
    auto* edit = qobject_cast<QPlainTextEdit*>(handle());
    // Reads the widget's current wrap mode, not style_.
    return edit && edit->lineWrapMode() != QPlainTextEdit::NoWrap;
}
