/*
 * Wraps toolkit button widgets as push buttons, radio buttons and check boxes. Each constructor
 * creates the widget under the parent's widget and routes its clicked signal into the virtual
 * clicked(). It then attaches the widget and applies the style through initialize and
 * applyControlStyle, and places it only when the rectangle is not empty. clicked() notifies
 * observers with buttonClickId, and a push button also posts a command with its id to its owner.
 * Methods that reach the widget cast the handle first and do nothing, or report not selected, when
 * it is not the expected kind.
 */
#include "ibutton.hpp"

#include "iroutedwidget.hpp"
#include "itoolkittext.hpp"

#include <QButtonGroup>
#include <QCheckBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>

const INotificationId IButton::buttonClickId = "IButton::buttonClick";

using itoolkittext::is;
using itoolkittext::qs;

IWindow& IButton::setText(const IString& text)
{
    // A handle that is not a button falls back to the control's own text handling; with no handle
    // at all the text is dropped.
    if (auto* button = qobject_cast<QAbstractButton*>(handle()))
        button->setText(qs(text));
    else if (handle())
        IControl::setText(text);
    return *this;
}

IString IButton::text() const
{
    if (auto* button = qobject_cast<QAbstractButton*>(handle()))
        return is(button->text());
    return IControl::text();
}

IButton& IButton::click()
{
    if (auto* button = qobject_cast<QAbstractButton*>(handle()))
        button->click();
    return *this;
}

void IButton::clicked()
{
    notifyObservers(buttonClickId);
}

IPushButton::IPushButton(
    unsigned long id, IWindow* parent, IWindow* owner, const IRectangle& rect, const Style& style)
    : IButton(id, parent, owner)
{
    auto* button = new IRouted<QPushButton>(parentWidget(parent));
    // Auto-default is off so that only a button styled defaultButton becomes the default;
    // noPointerFocus leaves the button reachable by Tab only.
    button->setAutoDefault(false);
    button->setDefault(style.has(defaultButton));
    button->setFocusPolicy(style.has(noPointerFocus) ? Qt::TabFocus : Qt::StrongFocus);
    QObject::connect(button, &QAbstractButton::clicked, [this] { clicked(); });
    initialize(button, style);
    applyControlStyle(style);
    if (!rect.isEmpty())
        moveSizeTo(rect);
}

IPushButton::IPushButton(
    unsigned long id, IWindow* parent, IWindow* owner, QWidget* widget, const Style& style)
    : IButton(id, parent, owner)
{
    // A widget that is not a button gets no click route, so clicked() is never called for it.
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        QObject::connect(button, &QAbstractButton::clicked, [this] { clicked(); });
    initialize(widget, style);
}

IPushButton::~IPushButton() = default;

void IPushButton::clicked()
{
    // The guard is taken before observers run: the QPointer clears itself if the widget is
    // destroyed, so the command is posted only while the button still exists.
    QPointer<QWidget> alive = handle();
    IButton::clicked();
    // An observer may have deleted the button (or its window) meanwhile.
    if (alive && owner())
        owner()->postEvent(
            IEvent::command, IEventParameter1(id()), IEventParameter2(ICommandEvent::pushButton));
}

namespace {
// One exclusive group of radio buttons per parent window.
void joinRadioGroup(QRadioButton* button)
{
    QWidget* parent = button->parentWidget();
    if (!parent)
        return;
    // The group is looked up by name among the parent's direct children only, so every radio
    // button of one parent joins the same group, which the first button creates.
    auto* group
        = parent->findChild<QButtonGroup*>(QStringLiteral("kelvoranRadioGroup"), Qt::FindDirectChildrenOnly);
    if (!group) {
        group = new QButtonGroup(parent);
        group->setObjectName(QStringLiteral("kelvoranRadioGroup"));
        group->setExclusive(true);
    }
    group->addButton(button);
}
} // namespace

IRadioButton::IRadioButton(
    unsigned long id, IWindow* parent, IWindow* owner, const IRectangle& rect, const Style& style)
    : IButton(id, parent, owner)
{
    auto* button = new QRadioButton(parentWidget(parent));
    // The named group keeps the buttons exclusive, so the widget's own auto-exclusivity is turned
    // off.
    button->setAutoExclusive(false);
    joinRadioGroup(button);
    QObject::connect(button, &QAbstractButton::clicked, [this] { clicked(); });
    initialize(button, style);
    applyControlStyle(style);
    if (!rect.isEmpty())
        moveSizeTo(rect);
}

IRadioButton::~IRadioButton() = default;

IRadioButton& IRadioButton::select(bool selected)
{
    auto* button = qobject_cast<QRadioButton*>(handle());
    if (!button)
        return *this;
    QButtonGroup* group = button->group();
    // Deselecting the checked button of a group of three lifts exclusivity for that one change and
    // leaves none of the three checked.
    if (!selected && group) {
        // An exclusive group refuses to clear its checked button.
        group->setExclusive(false);
        button->setChecked(false);
        group->setExclusive(true);
    } else {
        button->setChecked(selected);
    }
    return *this;
}

bool IRadioButton::isSelected() const
{
    auto* button = qobject_cast<QRadioButton*>(handle());
    return button && button->isChecked();
}

ICheckBox::ICheckBox(
    unsigned long id, IWindow* parent, IWindow* owner, const IRectangle& rect, const Style& style)
    : IButton(id, parent, owner)
{
    auto* box = new QCheckBox(parentWidget(parent));
    QObject::connect(box, &QAbstractButton::clicked, [this] { clicked(); });
    initialize(box, style);
    applyControlStyle(style);
    if (!rect.isEmpty())
        moveSizeTo(rect);
}

ICheckBox::~ICheckBox() = default;

ICheckBox& ICheckBox::select(bool selected)
{
    if (auto* box = qobject_cast<QCheckBox*>(handle()))
        box->setChecked(selected);
    return *this;
}

bool ICheckBox::isSelected() const
{
    auto* box = qobject_cast<QCheckBox*>(handle());
    return box && box->isChecked();
}
