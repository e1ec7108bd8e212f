#include "icontrols.hpp"

#include "iexception.hpp"
#include "unseenhandoff.hpp"

#include <QAbstractItemView>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextBlock>
#include <QThread>
#include <algorithm>

const INotificationId IButton::buttonClickId = "IButton::buttonClick";
const INotificationId IBaseSpinButton::valueId = "IBaseSpinButton::value";

namespace {
QString qs(const IString& text)
{
    return QString::fromStdString(text);
}
IString is(const QString& text)
{
    return text.toStdString();
}
} // namespace

// ---- static text

IStaticText::IStaticText(
    unsigned long id, IWindow* parent, IWindow* owner, const IRectangle& rect, const Style& style)
    : IControl(id, parent, owner)
{
    auto* label = new QLabel(parentWidget(parent));
    label->setTextFormat(Qt::PlainText);
    initialize(label, style);
    setAlignment(centerLeft);
    if (!rect.isEmpty())
        moveSizeTo(rect);
}

IStaticText::~IStaticText() = default;

IWindow& IStaticText::setText(const IString& text)
{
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
    int index = std::clamp(static_cast<int>(alignment), 0, 9);
    if (auto* label = qobject_cast<QLabel*>(handle())) {
        label->setAlignment(flags[index]);
        label->setWordWrap(alignment == topLeftWrapped);
    }
    return *this;
}

IStaticText& IStaticText::setLimit(unsigned long limit)
{
    limit_ = limit;
    if (limit_ && text_.size() > limit_)
        setText(text_);
    return *this;
}

// ---- buttons

IWindow& IButton::setText(const IString& text)
{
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
    auto* button = new QPushButton(parentWidget(parent));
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
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        QObject::connect(button, &QAbstractButton::clicked, [this] { clicked(); });
    initialize(widget, style);
}

IPushButton::~IPushButton() = default;

void IPushButton::clicked()
{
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

// ---- entry field

IEntryField::IEntryField(
    unsigned long id, IWindow* parent, IWindow* owner, const IRectangle& rect, const Style& style)
    : IControl(id, parent, owner)
{
    auto* field = new QLineEdit(parentWidget(parent));
    field->setMaxLength(int(defaultLimit));
    field->setReadOnly(style.has(readOnly));
    initialize(field, style);
    applyControlStyle(style);
    if (!rect.isEmpty())
        moveSizeTo(rect);
}

IEntryField::~IEntryField() = default;

IWindow& IEntryField::setText(const IString& text)
{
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
    edit->setLineWrapMode(style.has(wordWrap) ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    edit->setFrameShape(style.has(border) ? QFrame::StyledPanel : QFrame::NoFrame);
    edit->setVerticalScrollBarPolicy(
        style.has(verticalScroll) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    edit->setHorizontalScrollBarPolicy(
        style.has(horizontalScroll) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    edit->setTabChangesFocus(!style.has(ignoreTab));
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
    return edit && edit->lineWrapMode() != QPlainTextEdit::NoWrap;
}

// ---- list boxes

namespace {
QListWidget* listOf(const IWindow* window)
{
    return qobject_cast<QListWidget*>(window->handle());
}

unsigned long rowsShown(const QListWidget* list)
{
    return static_cast<unsigned long>(list->count());
}

bool onWindowThread(const QObject* object)
{
    return QThread::currentThread() == object->thread();
}

bool matches(const QString& item, const QString& text, bool caseSensitive, IBaseListBox::SearchType search)
{
    Qt::CaseSensitivity cs = caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    switch (search) {
    case IBaseListBox::prefix:
        return item.startsWith(text, cs);
    case IBaseListBox::substring:
        return item.contains(text, cs);
    case IBaseListBox::exactMatch:
        break;
    }
    return item.compare(text, cs) == 0;
}
} // namespace

IBaseListBox::IBaseListBox(
    unsigned long id, IWindow* parent, IWindow* owner, const IRectangle& rect, const Style& style)
    : IControl(id, parent, owner)
{
    auto* list = new QListWidget(parentWidget(parent));
    list->setSelectionMode(
        style.has(multipleSelect) ? QAbstractItemView::MultiSelection : QAbstractItemView::SingleSelection);
    list->setHorizontalScrollBarPolicy(
        style.has(horizontalScroll) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    list->setUniformItemSizes(true);
    initialize(list, style);
    applyControlStyle(style);
    if (!rect.isEmpty())
        moveSizeTo(rect);
}

IBaseListBox::~IBaseListBox() = default;

unsigned long IBaseListBox::add(unsigned long index, const IString& text)
{
    QListWidget* list = listOf(this);
    if (!list)
        throw IAccessError("The list box has no window.");
    unsigned long rows = rows_.load();
    do {
        if (rows >= maximumItems)
            throw IAccessError("The list box is full.");
    } while (!rows_.compare_exchange_weak(rows, rows + 1));
    QString line = qs(text);
    if (!onWindowThread(list)) {
        // Appends only, in call order, on the window's thread.
        UnseenHandOff handOff;
        QMetaObject::invokeMethod(
            list, [list, line] { list->addItem(line); }, Qt::QueuedConnection);
        return rows;
    }
    int row = static_cast<int>(std::min<unsigned long>(index, static_cast<unsigned long>(list->count())));
    list->insertItem(row, line);
    return static_cast<unsigned long>(row);
}

unsigned long IBaseListBox::addAsLast(const IString& text)
{
    return add(notFound, text);
}

unsigned long IBaseListBox::addAsFirst(const IString& text)
{
    return add(0, text);
}

IBaseListBox& IBaseListBox::remove(unsigned long index)
{
    if (QListWidget* list = listOf(this); list && index < static_cast<unsigned long>(list->count())) {
        delete list->takeItem(int(index));
        --rows_;
    }
    return *this;
}

IBaseListBox& IBaseListBox::removeAll()
{
    QListWidget* list = listOf(this);
    if (!list)
        return *this;
    rows_ = 0;
    if (!onWindowThread(list)) {
        UnseenHandOff handOff;
        QMetaObject::invokeMethod(
            list, [list] { list->clear(); }, Qt::QueuedConnection);
        return *this;
    }
    // Lines handed over before this call come first, then go with the rest.
    QCoreApplication::sendPostedEvents(list, QEvent::MetaCall);
    list->clear();
    return *this;
}

unsigned long IBaseListBox::count() const
{
    return rows_.load();
}

IString IBaseListBox::itemText(unsigned long index) const
{
    QListWidget* list = listOf(this);
    if (!list || index >= rowsShown(list))
        throw IAccessError("The list box has no row of that index.");
    return is(list->item(int(index))->text());
}

IBaseListBox& IBaseListBox::setItemText(unsigned long index, const IString& text)
{
    QListWidget* list = listOf(this);
    if (!list || index >= rowsShown(list))
        throw IAccessError("The list box has no row of that index.");
    list->item(int(index))->setText(qs(text));
    return *this;
}

unsigned long IBaseListBox::locateText(
    const IString& text, bool caseSensitive, SearchType search, unsigned long startIndex) const
{
    QListWidget* list = listOf(this);
    if (!list)
        return notFound;
    QString wanted = qs(text);
    unsigned long first = startIndex == notFound ? 0 : startIndex;
    for (unsigned long i = first; i < rowsShown(list); ++i)
        if (matches(list->item(int(i))->text(), wanted, caseSensitive, search))
            return i;
    return notFound;
}

IBaseListBox& IBaseListBox::select(unsigned long index, bool selected)
{
    QListWidget* list = listOf(this);
    if (!list || index >= rowsShown(list))
        throw IAccessError("The list box has no row of that index.");
    if (selected && list->selectionMode() == QAbstractItemView::SingleSelection)
        list->setCurrentRow(int(index));
    list->item(int(index))->setSelected(selected);
    return *this;
}

IBaseListBox& IBaseListBox::deselectAll()
{
    if (QListWidget* list = listOf(this))
        list->clearSelection();
    return *this;
}

bool IBaseListBox::isSelected(unsigned long index) const
{
    QListWidget* list = listOf(this);
    return list && index < rowsShown(list) && list->item(int(index))->isSelected();
}

unsigned long IBaseListBox::selection() const
{
    QListWidget* list = listOf(this);
    for (unsigned long i = 0; list && i < rowsShown(list); ++i)
        if (isSelected(i))
            return i;
    return notFound;
}

unsigned long IBaseListBox::numberOfSelections() const
{
    QListWidget* list = listOf(this);
    return list ? static_cast<unsigned long>(list->selectedItems().size()) : 0;
}

unsigned long IBaseListBox::top() const
{
    QListWidget* list = listOf(this);
    if (!list || list->count() == 0)
        return notFound;
    QListWidgetItem* item = list->itemAt(2, 2);
    return item ? static_cast<unsigned long>(list->row(item)) : 0;
}

IBaseListBox& IBaseListBox::setTop(unsigned long index)
{
    if (QListWidget* list = listOf(this); list && index < rowsShown(list))
        list->scrollToItem(list->item(int(index)), QAbstractItemView::PositionAtTop);
    return *this;
}

IListBox::IListBox(
    unsigned long id, IWindow* parent, IWindow* owner, const IRectangle& rect, const Style& style)
    : IBaseListBox(id, parent, owner, rect, style)
{
}

IListBox::~IListBox() = default;

// ---- combo box

namespace {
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
    bool typing = !style.has(readOnlyDropDownType);
    combo->setEditable(typing);
    combo->setInsertPolicy(QComboBox::NoInsert);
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
    if (static_cast<unsigned long>(combo->count()) >= IBaseListBox::maximumItems)
        throw IAccessError("The combination box is full.");
    // Adding the first row must not select it: the selection is the program's.
    int current = combo->currentIndex();
    combo->addItem(qs(text));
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
    if (!combo || index >= count())
        throw IAccessError("The combination box has no row of that index.");
    return is(combo->itemText(int(index)));
}

unsigned long IComboBox::locateText(const IString& text, bool caseSensitive) const
{
    QComboBox* combo = comboOf(this);
    if (!combo)
        return notFound;
    int row = combo->findText(
        qs(text), caseSensitive ? Qt::MatchFixedString | Qt::MatchCaseSensitive : Qt::MatchFixedString);
    return row < 0 ? notFound : static_cast<unsigned long>(row);
}

IComboBox& IComboBox::select(unsigned long index, bool selected)
{
    QComboBox* combo = comboOf(this);
    if (!combo || index >= count())
        throw IAccessError("The combination box has no row of that index.");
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
    return combo ? static_cast<unsigned long>(combo->maxVisibleItems()) : 0;
}

// ---- spin buttons

class INumericSpinWidget : public QSpinBox {
public:
    INumericSpinWidget(QWidget* parent, INumericSpinButton* owner)
        : QSpinBox(parent)
        , owner_(owner)
    {
        QObject::connect(this, &QSpinBox::valueChanged, [this](int) { owner_->userChanged(); });
    }
    // The most digits the user may type; a value of the range is always
    // shown whole.
    void setTypingLimit(unsigned long limit)
    {
        limit_ = limit;
        int widest = std::max(QString::number(minimum()).size(), QString::number(maximum()).size());
        lineEdit()->setMaxLength(
            limit_ ? std::max(int(std::min<unsigned long>(limit_, 32767)), widest) : 32767);
    }
    void rangeChanged() { setTypingLimit(limit_); }

private:
    INumericSpinButton* owner_;
    unsigned long limit_ = 0;
};

IBaseSpinButton& IBaseSpinButton::setAlignment(Alignment alignment)
{
    alignment_ = alignment;
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(handle()))
        spin->setAlignment(alignment == right ? Qt::AlignRight | Qt::AlignVCenter
                : alignment == center         ? Qt::AlignCenter
                                              : Qt::AlignLeft | Qt::AlignVCenter);
    return *this;
}

IBaseSpinButton& IBaseSpinButton::setLimit(unsigned long limit)
{
    limit_ = limit;
    if (auto* spin = dynamic_cast<INumericSpinWidget*>(handle()))
        spin->setTypingLimit(limit);
    return *this;
}

INumericSpinButton::INumericSpinButton(
    unsigned long id, IWindow* parent, IWindow* owner, const IRectangle& rect, const Style& style)
    : IBaseSpinButton(id, parent, owner)
{
    auto* spin = new INumericSpinWidget(parentWidget(parent), this);
    fromCode_ = true;
    spin->setRange(0, 100);
    spin->setValue(0);
    fromCode_ = false;
    spin->setReadOnly(style.has(readOnly));
    spin->setFrame(!style.has(noBorder));
    spin->setKeyboardTracking(false);
    initialize(spin, style);
    applyControlStyle(style);
    setAlignment(style.has(rightAlign) ? right : style.has(centerAlign) ? center : left);
    if (!rect.isEmpty())
        moveSizeTo(rect);
}

INumericSpinButton::~INumericSpinButton() = default;

void INumericSpinButton::userChanged()
{
    if (!fromCode_)
        notifyObservers(valueId, IEventData(static_cast<unsigned long>(value())));
}

INumericSpinButton& INumericSpinButton::setRange(const IRange& range)
{
    if (auto* spin = qobject_cast<QSpinBox*>(handle())) {
        fromCode_ = true;
        spin->setRange(int(range.lowerBound()), int(range.upperBound()));
        fromCode_ = false;
        if (auto* numeric = dynamic_cast<INumericSpinWidget*>(spin))
            numeric->rangeChanged();
    }
    return *this;
}

IRange INumericSpinButton::range() const
{
    auto* spin = qobject_cast<QSpinBox*>(handle());
    return spin ? IRange(spin->minimum(), spin->maximum()) : IRange();
}

INumericSpinButton& INumericSpinButton::setValue(long value)
{
    if (auto* spin = qobject_cast<QSpinBox*>(handle())) {
        fromCode_ = true;
        spin->setValue(int(value));
        fromCode_ = false;
    }
    return *this;
}

long INumericSpinButton::value() const
{
    auto* spin = qobject_cast<QSpinBox*>(handle());
    return spin ? spin->value() : 0;
}

INumericSpinButton& INumericSpinButton::spinTo(long value)
{
    if (auto* spin = qobject_cast<QSpinBox*>(handle())) {
        if (spin->value() == value)
            notifyObservers(valueId, IEventData(static_cast<unsigned long>(value)));
        else
            spin->setValue(int(value));
    }
    return *this;
}

IBaseSpinButton& INumericSpinButton::spinUp(unsigned long steps)
{
    if (auto* spin = qobject_cast<QSpinBox*>(handle()))
        spin->stepBy(int(steps));
    return *this;
}

IBaseSpinButton& INumericSpinButton::spinDown(unsigned long steps)
{
    if (auto* spin = qobject_cast<QSpinBox*>(handle()))
        spin->stepBy(-int(steps));
    return *this;
}

IString INumericSpinButton::text() const
{
    auto* spin = qobject_cast<QSpinBox*>(handle());
    return spin ? is(spin->text()) : IString();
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
    bitmapId_ = bitmapId.id();
    if (auto* label = qobject_cast<QLabel*>(handle())) {
        QPixmap picture = bitmapId.resourceLibrary().loadBitmap(bitmapId.id());
        label->setPixmap(picture);
        if (picture.isNull())
            label->setText(QStringLiteral("?"));
    }
    requestLayout();
    return *this;
}

bool IBitmapControl::hasBitmap() const
{
    auto* label = qobject_cast<QLabel*>(handle());
    return label && !label->pixmap().isNull();
}

// ---- notebook

INotebook::INotebook(
    unsigned long id, IWindow* parent, IWindow* owner, const IRectangle& rect, const Style& style)
    : IControl(id, parent, owner)
{
    auto* tabs = new QTabWidget(parentWidget(parent));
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
    return tabs ? static_cast<unsigned long>(std::max(0, tabs->currentIndex())) : 0;
}
