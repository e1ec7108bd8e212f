/*
 * Wraps a QTabWidget as a notebook control: each page window's widget becomes one tab. The queries
 * and page turns read or set the tab widget directly. They give empty results, or do nothing, when
 * the handle is not a QTabWidget or the index is past the last page.
 */
#include "inotebook.hpp"

#include "iexception.hpp"
#include "itoolkittext.hpp"

#include <QTabWidget>
#include <algorithm>

using itoolkittext::is;
using itoolkittext::qs;

INotebook::INotebook(
    unsigned long id, IWindow* parent, IWindow* owner, const IRectangle& rect, const Style& style)
    : IControl(id, parent, owner)
{
    auto* tabs = new QTabWidget(parentWidget(parent));
    // Tabs run along the top, and the widget keeps its framed look because document mode is off.
    tabs->setTabPosition(QTabWidget::North);
    tabs->setDocumentMode(false);
    initialize(tabs, style);
    if (!rect.isEmpty())
        moveSizeTo(rect);
}

INotebook::~INotebook() = default;

INotebook& INotebook::addLastPage(const PageSettings& settings, IWindow* page)
{
    auto* tabs = qobject_cast<QTabWidget*>(handle());
    // Pages are found again later through their widgets, so a page without one is refused with an
    // exception.
    if (!tabs || !page || !page->handle())
        throw IAccessError("The notebook page has no window.");
    // The notebook shows the top page and hides the others.
    tabs->addTab(page->handle(), qs(settings.tabText()));
    return *this;
}

unsigned long INotebook::totalPages() const
{
    auto* tabs = qobject_cast<QTabWidget*>(handle());
    return tabs ? static_cast<unsigned long>(tabs->count()) : 0;
}

IString INotebook::tabText(unsigned long pageIndex) const
{
    auto* tabs = qobject_cast<QTabWidget*>(handle());
    if (!tabs || pageIndex >= totalPages())
        return IString();
    return is(tabs->tabText(int(pageIndex)));
}

IWindow* INotebook::pageWindow(unsigned long pageIndex) const
{
    auto* tabs = qobject_cast<QTabWidget*>(handle());
    // The page's window is found again from the tab's widget.
    return tabs && pageIndex < totalPages() ? windowWithHandle(tabs->widget(int(pageIndex))) : nullptr;
}

INotebook& INotebook::turnToPage(unsigned long pageIndex)
{
    if (auto* tabs = qobject_cast<QTabWidget*>(handle()); tabs && pageIndex < totalPages())
        tabs->setCurrentIndex(int(pageIndex));
    return *this;
}

unsigned long INotebook::topPage() const
{
    auto* tabs = qobject_cast<QTabWidget*>(handle());
    // currentIndex is -1 with no pages, which reads as page 0.
    return tabs ? static_cast<unsigned long>(std::max(0, tabs->currentIndex())) : 0;
}
