// Menus: the frame's menu bar (built from a menu resource or item by item)
// and pop-up menus. Item texts mark their mnemonic letter with a tilde
// ("E~xit"). Choosing an item posts a command event with the item's id to
// the menu's owner, except the help manager's system commands (help index
// 32787, general help 32788), which the frame's help window answers itself.
#pragma once

#include "iresource.hpp"
#include "iwindow.hpp"

class IFrameWindow;
class QMenu;

class IMenu : public IWindow {
public:
    // The help manager's system commands on menu items.
    static constexpr unsigned long helpIndexCommand = 32787;
    static constexpr unsigned long generalHelpCommand = 32788;

    ~IMenu() override;

    // Add an item at the end of the menu, or of its submenu intoSubmenuId.
    IMenu& addText(unsigned long itemId, const IString& text, unsigned long intoSubmenuId = 0);
    IMenu& addSeparator(unsigned long intoSubmenuId = 0);
    // Add a submenu item; later items go into it with intoSubmenuId.
    IMenu& addSubmenu(unsigned long itemId, const IString& text, unsigned long intoSubmenuId = 0);
    // Mark an item as a system command of the help manager.
    IMenu& setSystemCommand(unsigned long itemId, bool isSystem = true);

    bool hasItem(unsigned long itemId) const;
    // The item's text as given (with its tilde).
    IString itemText(unsigned long itemId) const;
    IMenu& enableItem(unsigned long itemId, bool enable = true);
    bool isItemEnabled(unsigned long itemId) const;
    // Ids of the items of the menu, or of one submenu, in order; separators are 0.
    std::vector<unsigned long> itemIds(unsigned long submenuId = 0) const;

    // Choose an item as the user does: posts its command to the owner.
    IMenu& selectItem(unsigned long itemId);

    // The toolkit action of an item (the test driver triggers it).
    class QAction* actionOf(unsigned long itemId) const;

protected:
    IMenu(unsigned long id, IWindow* parent, IWindow* owner);
    QMenu* submenu(unsigned long submenuId) const;
    virtual QWidget* topMenu() const = 0;
    void itemChosen(unsigned long itemId);

private:
    struct Item;
    std::vector<std::unique_ptr<Item>> items_;
    Item* find(unsigned long itemId) const;
};

class IMenuBar : public IMenu {
public:
    // A menu bar of a frame, built from the menu resource menuResId.
    IMenuBar(const IResourceId& menuResId, IFrameWindow* frame);
    // An empty menu bar of a frame.
    explicit IMenuBar(IFrameWindow* frame, unsigned long id = 0);
    ~IMenuBar() override;

protected:
    QWidget* topMenu() const override;
};

class IPopUpMenu : public IMenu {
public:
    IPopUpMenu(IWindow* owner, unsigned long id = 0);
    ~IPopUpMenu() override;

    // Show at a position in the owner's coordinates (origin at its lower
    // left); returns at once. When marked with setAutoDeleteObject the
    // object deletes itself once the menu has closed.
    IPopUpMenu& show(const IPoint& position);
    IWindow& show(bool showWindow = true) override;
    bool isShowing() const;

protected:
    QWidget* topMenu() const override;
};
