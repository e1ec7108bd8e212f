/*
 * Builds tool bars that are placed in an IFrameWindow's QMainWindow, and tool buttons whose icons
 * are loaded from the user resource library by their window id. A tool bar joins the frame's
 * toolBars_ list when it is placed and leaves that list in its destructor. Every button sits in a
 * static list so that setStandardBitmapSize can rescale the icons of all existing buttons; each
 * button leaves the list when it is destroyed.
 */
#include "itoolbar.hpp"

#include "iapplication.hpp"
#include "iframe.hpp"

#include <QIcon>
#include <QMainWindow>
#include <QPixmap>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>

namespace {
ISize& standardSize()
{
    static ISize size(24, 24);
    return size;
}

std::vector<IToolBarButton*>& allButtons()
{
    static std::vector<IToolBarButton*> buttons;
    return buttons;
}
} // namespace

IToolBar::IToolBar(
    unsigned long id, IFrameWindow* owner, Location location, bool groupWithPreceding, const Style& style)
    : IWindow(id, owner, owner)
    , location_(location)
{
    auto* bar = new QToolBar(owner ? owner->handle() : nullptr);
    bar->setMovable(false);
    bar->setFloatable(location == floating);
    // Setting both the text and bitmap flags gives text under the icon, the text flag alone gives
    // text only, and anything else gives icons only.
    bar->setToolButtonStyle(style.has(buttonTextVisible) && style.has(buttonBitmapVisible)
            ? Qt::ToolButtonTextUnderIcon
            : style.has(buttonTextVisible) ? Qt::ToolButtonTextOnly
                                           : Qt::ToolButtonIconOnly);
    // The bar is placed and registered only when the frame's widget is a QMainWindow.
    if (auto* window = owner ? qobject_cast<QMainWindow*>(owner->handle()) : nullptr) {
        Qt::ToolBarArea area = location == belowClient ? Qt::BottomToolBarArea
            : location == leftOfClient                 ? Qt::LeftToolBarArea
            : location == rightOfClient                ? Qt::RightToolBarArea
                                                       : Qt::TopToolBarArea;
        // A bar starts a new row unless it is the frame's first bar or is grouped with the one
        // before it.
        if (!groupWithPreceding && !owner->toolBars().empty())
            window->addToolBarBreak(area);
        window->addToolBar(area, bar);
        owner->toolBars_.push_back(this);
    }
    initialize(bar, style);
}

IToolBar::~IToolBar()
{
    if (auto* frame = dynamic_cast<IFrameWindow*>(owner())) {
        auto& bars = frame->toolBars_;
        bars.erase(std::remove(bars.begin(), bars.end(), this), bars.end());
    }
}

IToolBar& IToolBar::addAsLast(IWindow* window, bool newGroup)
{
    auto* bar = qobject_cast<QToolBar*>(handle());
    if (!bar || !window || !window->handle())
        return *this;
    // Separators go only between groups, never before the first item.
    if (newGroup && !items_.empty())
        bar->addSeparator();
    bar->addWidget(window->handle());
    window->handle()->show();
    items_.push_back(window);
    return *this;
}

IToolBarButton::IToolBarButton(
    unsigned long id, IWindow* parent, IWindow* owner, const IRectangle& rect, const Style& style)
    : IPushButton(id, parent, owner, new QToolButton(parentWidget(parent)), style)
{
    auto* button = static_cast<QToolButton*>(handle());
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Stored on the widget so that isGroupStart can read it back.
    button->setProperty("kelvoranGroupStart", style.has(IControl::group));
    allButtons().push_back(this);
    applyBitmap();
    if (!rect.isEmpty())
        moveSizeTo(rect);
}

IToolBarButton::~IToolBarButton()
{
    // Keeps setStandardBitmapSize from reaching a destroyed button.
    allButtons().erase(std::remove(allButtons().begin(), allButtons().end(), this), allButtons().end());
}

void IToolBarButton::setStandardBitmapSize(const ISize& size)
{
    standardSize() = size;
    for (IToolBarButton* button : allButtons())
        button->applyBitmap();
}

ISize IToolBarButton::standardBitmapSize()
{
    return standardSize();
}

IToolBarButton& IToolBarButton::setView(View view)
{
    view_ = view;
    if (auto* button = qobject_cast<QToolButton*>(handle()))
        button->setToolButtonStyle(view == bitmapView ? Qt::ToolButtonIconOnly
                : view == textView                    ? Qt::ToolButtonTextOnly
                                                      : Qt::ToolButtonTextUnderIcon);
    return *this;
}

bool IToolBarButton::hasBitmap() const
{
    // Asks the resource library, not the widget, whether a bitmap exists for this button's id.
    return IApplication::current().userResourceLibrary().hasBitmap(id());
}

bool IToolBarButton::isGroupStart() const
{
    return handle() && handle()->property("kelvoranGroupStart").toBool();
}

void IToolBarButton::applyBitmap()
{
    auto* button = qobject_cast<QToolButton*>(handle());
    if (!button)
        return;
    QSize size(int(standardSize().width()), int(standardSize().height()));
    QPixmap picture = IApplication::current().userResourceLibrary().loadBitmap(id());
    // A bitmap is stretched to the standard size without keeping its aspect ratio, so a 32 by 16
    // bitmap fills 24 by 24. With no bitmap and no text, the id is shown instead, so a button with
    // id 301 reads "301".
    if (!picture.isNull())
        button->setIcon(QIcon(picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    else if (button->text().isEmpty())
        button->setText(QString::number(id()));
    button->setIconSize(size);
    requestLayout();
}
