/*
 * Builds menu bars and pop-up menus from toolkit actions, and keeps a list of items that maps each
 * item id to its action and, for submenus, its menu. Submenus are found through their item id, so
 * later items can be added into them, and a menu resource is built recursively in that way.
 * Triggering an item's action calls itemChosen, which posts a menu command event to the owner. For
 * the help index and general help system commands, it instead shows the help window of the nearest
 * frame among the owners. A menu bar reuses a main window's bar, and a pop-up marked for
 * auto-delete deletes its widget after closing.
 */
#include "imenu.hpp"

#include "iexception.hpp"
#include "iframe.hpp"
#include "ihelp.hpp"
#include "resourcelibrary.hpp"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>

// QPointer fields read null once the toolkit deletes the action or menu, so later deletes and
// checks stay on valid pointers.
struct IMenu::Item {
    unsigned long id;
    IString text;
    QPointer<QAction> action;
    QPointer<QMenu> submenu; // for submenu items
    bool systemCommand;
};

namespace {
// "E~xit" -> "E&xit"; ampersands of the text stay ampersands.
QString mnemonicText(const IString& text)
{
    // For "Save & E~xit" this gives "Save && E&xit": a tilde marks the mnemonic, and a literal
    // ampersand is doubled so the toolkit shows it.
    QString out;
    for (char c : text) {
        if (c == '~')
            out += QLatin1Char('&');
        else if (c == '&')
            out += QStringLiteral("&&");
        else
            out += QLatin1Char(c);
    }
    return out;
}
} // namespace

IMenu::IMenu(unsigned long id, IWindow* parent, IWindow* owner)
    : IWindow(id, parent, owner)
{
}

IMenu::~IMenu()
{
    // The items go with the menu object, even where the menu's window (a
    // frame's menu bar) stays.
    for (const auto& item : items_)
        if (!item->submenu)
            delete item->action;
    for (const auto& item : items_)
        delete item->submenu;
}

IMenu::Item* IMenu::find(unsigned long itemId) const
{
    // The first item with the id wins. Separators have id 0, so a lookup of 0 can land on a
    // separator.
    for (const auto& item : items_)
        if (item->id == itemId)
            return item.get();
    return nullptr;
}

QMenu* IMenu::submenu(unsigned long submenuId) const
{
    // Id 0 means the top level, so a submenu with id 0 cannot receive items.
    if (submenuId == 0)
        return nullptr;
    Item* item = find(submenuId);
    // An unknown id, or an item that is not a submenu, gives null, and the new item then goes to
    // the top level.
    return item ? item->submenu : nullptr;
}

namespace {
void addTo(QWidget* top, QMenu* sub, QAction* action)
{
    if (sub)
        sub->addAction(action);
    else
        top->addAction(action);
}
} // namespace

IMenu& IMenu::addText(unsigned long itemId, const IString& text, unsigned long intoSubmenuId)
{
    // Parented to the top menu widget, so the action also goes if that widget is deleted.
    auto* action = new QAction(mnemonicText(text), topMenu());
    QObject::connect(action, &QAction::triggered, [this, itemId] { itemChosen(itemId); });
    addTo(topMenu(), submenu(intoSubmenuId), action);
    items_.push_back(std::make_unique<Item>(Item { itemId, text, action, nullptr, false }));
    return *this;
}

IMenu& IMenu::addSeparator(unsigned long intoSubmenuId)
{
    auto* action = new QAction(topMenu());
    action->setSeparator(true);
    action->setEnabled(false);
    addTo(topMenu(), submenu(intoSubmenuId), action);
    // Separators get id 0 and no text; itemIds lists them as 0.
    items_.push_back(std::make_unique<Item>(Item { 0, IString(), action, nullptr, false }));
    return *this;
}

IMenu& IMenu::addSubmenu(unsigned long itemId, const IString& text, unsigned long intoSubmenuId)
{
    auto* menu = new QMenu(mnemonicText(text), topMenu());
    // The submenu shows in its parent through its own action, which the item records.
    QAction* action = menu->menuAction();
    addTo(topMenu(), submenu(intoSubmenuId), action);
    items_.push_back(std::make_unique<Item>(Item { itemId, text, action, menu, false }));
    return *this;
}

IMenu& IMenu::setSystemCommand(unsigned long itemId, bool isSystem)
{
    // Unknown ids are ignored, here and in enableItem.
    if (Item* item = find(itemId))
        item->systemCommand = isSystem;
    return *this;
}

bool IMenu::hasItem(unsigned long itemId) const
{
    return find(itemId) != nullptr;
}

IString IMenu::itemText(unsigned long itemId) const
{
    Item* item = find(itemId);
    return item ? item->text : IString();
}

IMenu& IMenu::enableItem(unsigned long itemId, bool enable)
{
    if (Item* item = find(itemId))
        item->action->setEnabled(enable);
    return *this;
}

bool IMenu::isItemEnabled(unsigned long itemId) const
{
    Item* item = find(itemId);
    return item && item->action->isEnabled();
}

std::vector<unsigned long> IMenu::itemIds(unsigned long submenuId) const
{
    std::vector<unsigned long> ids;
    // An unknown submenu id gives an empty list. The order follows the toolkit's actions, and
    // actions that are not items are skipped.
    QList<QAction*> actions = submenuId
        ? (submenu(submenuId) ? submenu(submenuId)->actions() : QList<QAction*>())
        : topMenu()->actions();
    for (QAction* action : actions)
        for (const auto& item : items_)
            if (item->action == action)
                ids.push_back(item->id);
    return ids;
}

QAction* IMenu::actionOf(unsigned long itemId) const
{
    Item* item = find(itemId);
    return item ? item->action : nullptr;
}

IMenu& IMenu::selectItem(unsigned long itemId)
{
    // A disabled item does nothing, as it would for the user.
    if (QAction* action = actionOf(itemId); action && action->isEnabled())
        action->trigger();
    return *this;
}

void IMenu::itemChosen(unsigned long itemId)
{
    Item* item = find(itemId);
    IWindow* target = owner();
    if (!item || !target)
        return;
    if (item->systemCommand && (itemId == helpIndexCommand || itemId == generalHelpCommand)) {
        // The help manager answers its own commands for the frame.
        IWindow* frame = target;
        // Climbs the owner chain to the nearest frame. Without a frame or a help window, the
        // choice does nothing, and no command is posted.
        while (frame && !frame->isFrameWindow())
            frame = frame->owner();
        if (IHelpWindow* help = IHelpWindow::helpWindowFor(frame))
            help->show(itemId == helpIndexCommand ? IHelpWindow::index : IHelpWindow::general);
        return;
    }
    // Posted, not sent: the owner handles the command in a later turn of the message loop.
    target->postEvent(IEvent::command, IEventParameter1(itemId), IEventParameter2(ICommandEvent::menu));
}

// ---- menu bar

namespace {
void build(IMenu& menu, const std::vector<ResourceMenuItem>& items, unsigned long into)
{
    for (const ResourceMenuItem& item : items) {
        switch (item.kind) {
        case ResourceMenuItem::separator:
            menu.addSeparator(into);
            break;
        case ResourceMenuItem::submenu:
            menu.addSubmenu(item.id, item.text, into);
            // A submenu's children are built into it through the submenu's own id.
            build(menu, item.items, item.id);
            break;
        case ResourceMenuItem::command:
            menu.addText(item.id, item.text, into);
            break;
        }
        // Separators have no id to set flags on.
        if (item.kind != ResourceMenuItem::separator) {
            menu.setSystemCommand(item.id, item.systemCommand);
            if (item.disabled)
                menu.enableItem(item.id, false);
        }
    }
}
} // namespace

IMenuBar::IMenuBar(IFrameWindow* frame, unsigned long id)
    : IMenu(id, frame, frame)
{
    // A main window already has a menu bar, which is reused; any other frame gets a new bar as its
    // child.
    auto* window = qobject_cast<QMainWindow*>(frame->handle());
    QMenuBar* bar = window ? window->menuBar() : new QMenuBar(frame->handle());
    // Keeps the bar inside the frame rather than in a desktop-wide menu.
    bar->setNativeMenuBar(false);
    initialize(bar, IWindow::visible);
    // Lets the frame reach its menu bar; the destructor clears this.
    frame->menu_ = this;
}

IMenuBar::IMenuBar(const IResourceId& menuResId, IFrameWindow* frame)
    : IMenuBar(frame, menuResId.id())
{
    // An id with no menu resource raises, and the menu bar stays empty.
    const ResourceMenu* menu = menuResId.resourceLibrary().loadMenu(menuResId.id());
    if (!menu)
        throw IAccessError(
            ("The menu resource " + std::to_string(menuResId.id()) + " does not exist.").c_str(),
            menuResId.id());
    build(*this, menu->items, 0);
}

IMenuBar::~IMenuBar()
{
    // The frame may have gone first: its window objects then let go of it.
    if (auto* frame = dynamic_cast<IFrameWindow*>(parent()); frame && frame->menu_ == this)
        frame->menu_ = nullptr;
    // The frame's menu bar widget belongs to the frame window; leave it
    // there (the items go with the IMenu part).
    if (handle())
        detachWidget();
}

QWidget* IMenuBar::topMenu() const
{
    return handle();
}

// ---- pop-up menu

IPopUpMenu::IPopUpMenu(IWindow* owner, unsigned long id)
    : IMenu(id, owner, owner)
{
    // With an owner the menu is the owner's child; without one it stands alone.
    auto* menu = new QMenu(owner ? owner->handle() : nullptr);
    QObject::connect(menu, &QMenu::aboutToHide, [this] {
        // An auto-deleting pop-up goes away once the chosen item's command
        // has been posted (the trigger comes after the hide).
        if (isAutoDeleteObject()) {
            QPointer<QWidget> w = handle();
            // The deletion waits for a later loop turn, and the QPointer skips it if the widget is
            // gone by then.
            QTimer::singleShot(0, [w] {
                if (w)
                    w->deleteLater();
            });
        }
    });
    initialize(menu, IWindow::noStyle);
}

IPopUpMenu::~IPopUpMenu() = default;

IPopUpMenu& IPopUpMenu::show(const IPoint& position)
{
    auto* menu = qobject_cast<QMenu*>(handle());
    if (!menu)
        return *this;
    QPoint global;
    if (owner() && owner()->handle()) {
        QWidget* w = owner()->handle();
        // Flips y from a lower-left origin: in an owner 200 pixels high, y 10 becomes widget row
        // 189.
        global = w->mapToGlobal(QPoint(int(position.x()), int(w->height() - 1 - position.y())));
    }
    // popup returns at once. Without an owner window, the point stays at the screen origin.
    menu->popup(global);
    return *this;
}

IWindow& IPopUpMenu::show(bool showWindow)
{
    if (!showWindow) {
        if (auto* menu = qobject_cast<QMenu*>(handle()))
            menu->hide();
        return *this;
    }
    // Showing without a position opens the menu at the owner's lower-left corner.
    return show(IPoint(0, 0));
}

bool IPopUpMenu::isShowing() const
{
    return handle() && handle()->isVisible();
}

QWidget* IPopUpMenu::topMenu() const
{
    return handle();
}
