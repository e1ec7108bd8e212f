/*
 * Implements three display-only controls over Qt widgets: a plain-text label, a group box frame
 * and a picture label. Each constructor creates its widget under the parent's widget, passes it
 * with the style to initialize, and applies the rectangle only when it is not empty. Static text
 * keeps its own copy of the text, cut to the limit. The group box's text lives only in its
 * widget's title.
 */
#include "istatictext.hpp"

#include "iroutedwidget.hpp"
#include "itoolkittext.hpp"

#include <QGroupBox>
#include <QLabel>
#include <QPixmap>
#include <algorithm>

using itoolkittext::is;
using itoolkittext::qs;

// ---- static text

IStaticText::IStaticText(
    unsigned long id, IWindow* parent, IWindow* owner, const IRectangle& rect, const Style& style)
    : IControl(id, parent, owner)
{
    auto* label = new IRouted<QLabel>(parentWidget(parent));
    // Markup in the text is shown as typed, not interpreted.
    label->setTextFormat(Qt::PlainText);
    initialize(label, style);
    setAlignment(centerLeft);
    if (!rect.isEmpty())
        moveSizeTo(rect);
}

IStaticText::~IStaticText() = default;

IWindow& IStaticText::setText(const IString& text)
{
    // With a limit of 5, "abcdefgh" is kept as "abcde"; a limit of 0 keeps text of any length.
    text_ = limit_ && text.size() > limit_ ? IString(text.substr(0, limit_)) : text;
    if (auto* label = qobject_cast<QLabel*>(handle()))
        label->setText(qs(text_));
    requestLayout();
    return *this;
}

IString IStaticText::text() const
{
    return text_;
}

IStaticText& IStaticText::setAlignment(Alignment alignment)
{
    alignment_ = alignment;
    // Indexed by the Alignment value; topLeft and topLeftWrapped share their flags and differ only
    // in the word wrap set below.
    static const Qt::Alignment flags[] = {
        Qt::AlignTop | Qt::AlignLeft,
        Qt::AlignTop | Qt::AlignLeft,
        Qt::AlignTop | Qt::AlignHCenter,
        Qt::AlignTop | Qt::AlignRight,
        Qt::AlignVCenter | Qt::AlignLeft,
        Qt::AlignCenter,
        Qt::AlignVCenter | Qt::AlignRight,
        Qt::AlignBottom | Qt::AlignLeft,
        Qt::AlignBottom | Qt::AlignHCenter,
        Qt::AlignBottom | Qt::AlignRight,
    };
    // Values outside the enum fall back to the nearest end of the table.
    int index = std::clamp(static_cast<int>(alignment), 0, 9);
    if (auto* label = qobject_cast<QLabel*>(handle())) {
        label->setAlignment(flags[index]);
        label->setWordWrap(alignment == topLeftWrapped);
    }
    return *this;
}

ISize IStaticText::textSize() const
{
    if (!handle())
        return ISize();
    const QSize size = handle()->sizeHint();
    return ISize(size.width(), size.height());
}

IStaticText& IStaticText::setLimit(unsigned long limit)
{
    limit_ = limit;
    // Only the cut text is kept, so raising the limit later does not bring the cut characters
    // back.
    if (limit_ && text_.size() > limit_)
        setText(text_);
    return *this;
}

// ---- group box

IGroupBox::IGroupBox(
    unsigned long id, IWindow* parent, IWindow* owner, const IRectangle& rect, const Style& style)
    : IControl(id, parent, owner)
{
    auto* box = new QGroupBox(parentWidget(parent));
    // A frame around controls: below them, and no obstacle to the mouse.
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    box->setFocusPolicy(Qt::NoFocus);
    initialize(box, style);
    // Sent below the siblings that exist now, so it does not cover controls created before it.
    box->lower();
    if (!rect.isEmpty())
        moveSizeTo(rect);
}

IGroupBox::~IGroupBox() = default;

IWindow& IGroupBox::setText(const IString& text)
{
    if (auto* box = qobject_cast<QGroupBox*>(handle()))
        box->setTitle(qs(text));
    return *this;
}

IString IGroupBox::text() const
{
    auto* box = qobject_cast<QGroupBox*>(handle());
    return box ? is(box->title()) : IString();
}

// ---- bitmap control

IBitmapControl::IBitmapControl(
    unsigned long id, IWindow* parent, IWindow* owner, const IRectangle& rect, const Style& style)
    : IControl(id, parent, owner)
{
    auto* label = new QLabel(parentWidget(parent));
    label->setAlignment(Qt::AlignCenter);
    initialize(label, style);
    if (!rect.isEmpty())
        moveSizeTo(rect);
}

IBitmapControl::IBitmapControl(unsigned long id, IWindow* parent, IWindow* owner, const IResourceId& bitmapId,
    const IRectangle& rect, const Style& style)
    : IBitmapControl(id, parent, owner, rect, style)
{
    setBitmap(bitmapId);
}

IBitmapControl::~IBitmapControl() = default;

IBitmapControl& IBitmapControl::setBitmap(const IResourceId& bitmapId)
{
    // The id is kept even when no bitmap loads.
    bitmapId_ = bitmapId.id();
    if (auto* label = qobject_cast<QLabel*>(handle())) {
        QPixmap picture = bitmapId.resourceLibrary().loadBitmap(bitmapId.id());
        label->setPixmap(picture);
        // A "?" is shown for a missing bitmap so that the control is not left blank.
        if (picture.isNull())
            label->setText(QStringLiteral("?"));
    }
    requestLayout();
    return *this;
}

bool IBitmapControl::hasBitmap() const
{
    auto* label = qobject_cast<QLabel*>(handle());
    // Reads the loaded pixmap, so this is false after a failed load even though bitmapId still
    // holds the id.
    return label && !label->pixmap().isNull();
}
