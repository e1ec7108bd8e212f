/*
 * Implements the class library's controls on toolkit widgets. Each constructor makes a widget and
 * calls initialize; most also apply the control style and move to a rectangle when it is not
 * empty. Later calls cast handle() back to the widget type and do nothing when the cast fails.
 * Most of the code serves the list boxes: a row model held by the view, and a queue that lets
 * other threads add lines which the window's thread applies in batches. Buttons report clicks to
 * observers; push buttons also post a command event to their owner.
 */
#include "icontrols.hpp"

#include "iexception.hpp"
#include "iroutedwidget.hpp"

#include <QAbstractItemView>
#include <QAbstractListModel>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSocketNotifier>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextBlock>
#include <algorithm>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <sys/eventfd.h>
#include <unistd.h>

// Names passed to notifyObservers: one when a button is clicked, one when a spin button's value
// changes.
const INotificationId IButton::buttonClickId = "IButton::buttonClick";
const INotificationId IBaseSpinButton::valueId = "IBaseSpinButton::value";

namespace {
// fromStdString reads the bytes as UTF-8, and toStdString writes UTF-8 back.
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
    auto* label = new IRouted<QLabel>(parentWidget(parent));
    // Plain text, so characters that the label would otherwise read as markup are shown as typed.
    label->setTextFormat(Qt::PlainText);
    initialize(label, style);
    // Runs after initialize, once handle() gives the label, so that the flags reach it.
    setAlignment(centerLeft);
    if (!rect.isEmpty())
        moveSizeTo(rect);
}

IStaticText::~IStaticText() = default;

IWindow& IStaticText::setText(const IString& text)
{
    // A limit of 0 means none. Example: with a limit of 5, "Hello world" becomes "Hello". text()
    // returns this stored copy, not the label's text.
    text_ = limit_ && text.size() > limit_ ? IString(text.substr(0, limit_)) : text;
    if (auto* label = qobject_cast<QLabel*>(handle()))
        label->setText(qs(text_));
    // The new text can change the size the label needs.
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
    // Ten entries indexed by the Alignment value; the first two give the same flags, and only word
    // wrap tells them apart.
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
    // Clamping keeps any value inside the table: 12 uses entry 9, and -1 uses entry 0.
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
    // The label's size hint: the space its text needs in its font.
    const QSize size = handle()->sizeHint();
    return ISize(size.width(), size.height());
}

IStaticText& IStaticText::setLimit(unsigned long limit)
{
    limit_ = limit;
    // Only a shorter limit re-runs setText, so that text_ and the label are cut together; raising
    // the limit brings nothing back.
    if (limit_ && text_.size() > limit_)
        setText(text_);
    return *this;
}

// ---- buttons

IWindow& IButton::setText(const IString& text)
{
    // Widgets that are not buttons take the text through IControl; with no handle the call does
    // nothing.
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
    // Emits clicked as if the user pressed the button, so observers and command events follow as
    // for a real click.
    if (auto* button = qobject_cast<QAbstractButton*>(handle()))
        button->click();
    return *this;
}

void IButton::clicked()
{
    // Subclasses extend this; observers see buttonClickId before anything a subclass adds.
    notifyObservers(buttonClickId);
}

IPushButton::IPushButton(
    unsigned long id, IWindow* parent, IWindow* owner, const IRectangle& rect, const Style& style)
    : IButton(id, parent, owner)
{
    auto* button = new IRouted<QPushButton>(parentWidget(parent));
    // With autoDefault off, a focused button does not become the default one; only the
    // defaultButton style makes it default.
    button->setAutoDefault(false);
    button->setDefault(style.has(defaultButton));
    // noPointerFocus leaves the button reachable by Tab but not focused by a click.
    button->setFocusPolicy(style.has(noPointerFocus) ? Qt::TabFocus : Qt::StrongFocus);
    // The lambda captures this; the connection lasts as long as the button widget.
    QObject::connect(button, &QAbstractButton::clicked, [this] { clicked(); });
    initialize(button, style);
    applyControlStyle(style);
    if (!rect.isEmpty())
        moveSizeTo(rect);
}

// For subclasses that bring their own widget: no control style or rectangle is applied, and clicks
// are reported only if the widget is a button.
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
    // The command event is posted, not sent, so the owner handles it later, after every observer
    // has returned.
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
    // A button with no parent widget joins no group and, with auto-exclusive off, excludes
    // nothing.
    QWidget* parent = button->parentWidget();
    if (!parent)
        return;
    // Looked up by object name among direct children only, so all radio buttons of one parent
    // share a group, while those in a nested widget get their own.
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
    // Exclusivity comes from the group instead, which select can switch off to clear a button.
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
    // A button in no group is checked or cleared directly.
    QButtonGroup* group = button->group();
    if (!selected && group) {
        // An exclusive group refuses to clear its checked button.
        group->setExclusive(false);
        button->setChecked(false);
        group->setExclusive(true);
    } else {
        // Checking a button in the exclusive group unchecks the one checked before.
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
    // setChecked emits toggled, not clicked, so this sends no buttonClickId notification.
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
    // Starts at defaultLimit characters; setLimit changes the widget's value directly.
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
    // Example: setLimit(100000) stores 32767, and limit() then returns 32767, since it reads the
    // widget back.
    if (auto* field = qobject_cast<QLineEdit*>(handle()))
        field->setMaxLength(int(std::min<unsigned long>(limit, 32767)));
    return *this;
}

unsigned long IEntryField::limit() const
{
    auto* field = qobject_cast<QLineEdit*>(handle());
    // Zero when there is no entry widget.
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
    // WidgetWidth wraps lines at the widget's edge; without wordWrap long lines run on and need
    // horizontal scrolling.
    edit->setLineWrapMode(style.has(wordWrap) ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    edit->setFrameShape(style.has(border) ? QFrame::StyledPanel : QFrame::NoFrame);
    // Each scroll bar appears only when its style is given and the text needs it; without the
    // style it never appears.
    edit->setVerticalScrollBarPolicy(
        style.has(verticalScroll) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    edit->setHorizontalScrollBarPolicy(
        style.has(horizontalScroll) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    // With ignoreTab, Tab is typed into the text; otherwise it moves focus to the next control.
    edit->setTabChangesFocus(!style.has(ignoreTab));
    // With tabStop the widget keeps its own focus policy. Otherwise a read-only edit takes focus
    // on click only, and an editable one takes it by click and Tab.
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
    // The whole text is read and written back, adding the newline only when the text is not empty.
    // setPlainText also clears the edit's undo history.
    IString current = text();
    return static_cast<IMultiLineEdit&>(setText(current.empty() ? line : IString(current + "\n" + line)));
}

IMultiLineEdit& IMultiLineEdit::addAsLast(const IString& more)
{
    // Appends with no newline, rewriting the whole text the same way.
    return static_cast<IMultiLineEdit&>(setText(IString(text() + more)));
}

unsigned long IMultiLineEdit::numberOfLines() const
{
    auto* edit = qobject_cast<QPlainTextEdit*>(handle());
    // Counts text blocks, which newlines separate: an empty edit has 1, and a wrapped line counts
    // once.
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
    // Read from the widget, so it is false when there is no edit.
    return edit && edit->lineWrapMode() != QPlainTextEdit::NoWrap;
}

// ---- list boxes

namespace {
// The rows of a list box: its texts, which a list view shows. Rows are
// appended a batch at a time and cleared in one step, without an object
// per row.
class ListRows : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    // A flat list: only the invisible root has rows.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // Only the display and edit roles give text; other roles, and invalid or out-of-range
        // indexes, give an empty QVariant.
        if (!index.isValid() || index.row() >= rowCount()
            || (role != Qt::DisplayRole && role != Qt::EditRole))
            return QVariant();
        return rows_[static_cast<std::size_t>(index.row())];
    }

    // No bounds check: callers compare the row with rowsShown first.
    const QString& text(int row) const { return rows_[static_cast<std::size_t>(row)]; }
    void setText(int row, const QString& text)
    {
        rows_[static_cast<std::size_t>(row)] = text;
        // dataChanged tells the view to repaint just that row.
        emit dataChanged(index(row), index(row));
    }
    // One insert notification for the whole batch. Example: 3 rows and a batch of 2 give
    // beginInsertRows for rows 3 to 4. An empty batch returns first, since it would give a last
    // row below the first.
    void append(std::vector<QString>&& batch)
    {
        if (batch.empty())
            return;
        const int first = rowCount();
        beginInsertRows(QModelIndex(), first, first + static_cast<int>(batch.size()) - 1);
        for (QString& line : batch)
            rows_.push_back(std::move(line));
        endInsertRows();
    }
    // row may equal the row count, which appends.
    void insert(int row, const QString& text)
    {
        beginInsertRows(QModelIndex(), row, row);
        rows_.insert(rows_.begin() + row, text);
        endInsertRows();
    }
    void removeAt(int row)
    {
        beginRemoveRows(QModelIndex(), row, row);
        rows_.erase(rows_.begin() + row);
        endRemoveRows();
    }
    void clearAll()
    {
        // A model reset, so the view drops its selection and rows in one step instead of once per
        // row.
        beginResetModel();
        rows_.clear();
        endResetModel();
    }

private:
    // A deque: batches pushed at the back, with indexed access for data and text.
    std::deque<QString> rows_;
};

QListView* viewOf(const IWindow* window)
{
    return qobject_cast<QListView*>(window->handle());
}

ListRows* rowsOf(const IWindow* window)
{
    QListView* view = viewOf(window);
    // The static_cast relies on the model being the ListRows that the constructor gives the view.
    return view ? static_cast<ListRows*>(view->model()) : nullptr;
}

unsigned long rowsShown(const ListRows* rows)
{
    // Rows in the model now, without lines still waiting from other threads; count() includes
    // those.
    return static_cast<unsigned long>(rows->rowCount());
}

// Exact match, and any other search value, fall through to a whole-string compare. Example: "ab"
// matches "Abc" as a prefix when case is ignored.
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

// Changes from other threads wait here until the window's thread takes them.
// `rows` counts the rows the list holds once every waiting change is made;
// it never passes maximumItems, so at most that many lines wait, and a
// removeAll from another thread drops them (they would be cleared anyway).
// Another thread wakes the window's thread through an event counter that the
// window's message loop watches; nothing of the toolkit crosses threads.
struct IBaseListBox::Pending {
    // A nonblocking counter. If eventfd fails, no notifier is made, and waiting lines are applied
    // only by the next add or remove on the window's thread.
    Pending()
        : wake(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
    {
        if (wake >= 0)
            notifier = std::make_unique<QSocketNotifier>(wake, QSocketNotifier::Read);
    }
    ~Pending()
    {
        // The notifier goes first, so it never watches a closed descriptor.
        notifier.reset();
        if (wake >= 0)
            close(wake);
    }
    // Called on another thread after a change: wakes the window's thread
    // unless it is awake for the waiting lines already.
    void wakeWindowThread(bool needed) const
    {
        // Adds 1 to the counter; only the first change since the last drain asks for this.
        const std::uint64_t one = 1;
        if (needed && wake >= 0 && write(wake, &one, sizeof one) < 0) {
            // The counter is full: the window's thread is woken anyway.
        }
    }

    // Guards rows, clearFirst, lines and woken; the model itself is touched only on the window's
    // thread.
    std::mutex mutex;
    unsigned long rows = 0;
    bool clearFirst = false; // clear the list before the waiting lines
    std::deque<QString> lines;
    bool woken = false; // the window's thread is woken for the waiting lines
    // Taken when the list box is built, so construction must run on the window's thread.
    const std::thread::id windowThread = std::this_thread::get_id();
    const int wake;
    std::unique_ptr<QSocketNotifier> notifier;
};

namespace {
// Rows made per turn of the window's message loop, so that a flood of lines
// from another thread leaves room for input and painting in between.
constexpr std::size_t kRowsPerTurn = 1000;

bool atLastRow(const QListView* view)
{
    const QScrollBar* bar = view->verticalScrollBar();
    // An empty list, or a scroll bar at its maximum, counts as showing the last row.
    return view->model()->rowCount() == 0 || bar->value() >= bar->maximum();
}
} // namespace

IBaseListBox::IBaseListBox(
    unsigned long id, IWindow* parent, IWindow* owner, const IRectangle& rect, const Style& style)
    : IControl(id, parent, owner)
    , pending_(std::make_unique<Pending>())
{
    auto* view = new QListView(parentWidget(parent));
    // The model is a child of the view, so it is deleted with it.
    view->setModel(new ListRows(view));
    view->setSelectionMode(
        style.has(multipleSelect) ? QAbstractItemView::MultiSelection : QAbstractItemView::SingleSelection);
    view->setHorizontalScrollBarPolicy(
        style.has(horizontalScroll) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    // Uniform sizes spare the view from measuring every row, which keeps large lists fast.
    view->setUniformItemSizes(true);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    initialize(view, style);
    applyControlStyle(style);
    if (!rect.isEmpty())
        moveSizeTo(rect);
    if (QSocketNotifier* notifier = pending_->notifier.get())
        QObject::connect(notifier, &QSocketNotifier::activated, [this] {
            std::uint64_t count = 0;
            if (read(pending_->wake, &count, sizeof count) < 0) {
                // Nothing to read: an earlier turn took the lines already.
            }
            applyPending(kRowsPerTurn);
        });
}

IBaseListBox::~IBaseListBox() = default;

// Takes at most `most` lines under the lock and changes the model outside it, so other threads are
// not held up while rows are made. woken clears only once the queue is empty, so the next line
// from another thread writes the counter again. Example: 2500 waiting lines taken 1000 per turn
// run as 1000, 1000 and 500, and woken clears in the third turn.
void IBaseListBox::applyPending(std::size_t most)
{
    Pending& pending = *pending_;
    bool clear = false;
    bool more = false;
    std::vector<QString> batch;
    {
        std::lock_guard<std::mutex> lock(pending.mutex);
        clear = std::exchange(pending.clearFirst, false);
        const std::size_t n = std::min(most, pending.lines.size());
        batch.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            batch.push_back(std::move(pending.lines.front()));
            pending.lines.pop_front();
        }
        more = !pending.lines.empty();
        if (!more)
            pending.woken = false;
    }
    if (ListRows* rows = rowsOf(this)) {
        QListView* view = viewOf(this);
        // A clear asked for by another thread's removeAll came before any line now in the queue,
        // so it runs first.
        if (clear)
            rows->clearAll();
        if (!batch.empty()) {
            // Checked before appending: the view follows only if it was at the bottom then.
            const bool follow = followLast_ && atLastRow(view);
            rows->append(std::move(batch));
            if (follow)
                view->scrollToBottom();
        }
    }
    // The rest in the next turn, after input and painting.
    if (more)
        QMetaObject::invokeMethod(
            pending.notifier.get(), [this] { applyPending(kRowsPerTurn); }, Qt::QueuedConnection);
}

unsigned long IBaseListBox::add(unsigned long index, const IString& text)
{
    Pending& pending = *pending_;
    // Whether the caller is not the thread the list box was built on.
    const bool elsewhere = std::this_thread::get_id() != pending.windowThread;
    unsigned long row = 0;
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(pending.mutex);
        // Only the window's thread can look at the widget; other threads queue without checking.
        if (!elsewhere && !rowsOf(this))
            throw IAccessError("The list box has no window.");
        // rows includes waiting lines, so a full queue also counts against the ceiling.
        if (pending.rows >= maximumItems)
            throw IAccessError("The list box is full.");
        // For another thread, this is the index the line will have once applied: the count before
        // it.
        row = pending.rows++;
        if (elsewhere) {
            // Appends only, in call order, made later on the window's thread.
            pending.lines.push_back(qs(text));
            // Only the first line since the last drain wakes the window's thread.
            wake = !std::exchange(pending.woken, true);
        }
    }
    if (elsewhere) {
        pending.wakeWindowThread(wake);
        return row;
    }
    // Lines handed over before this call come first.
    applyPending(maximumItems);
    ListRows* rows = rowsOf(this);
    QListView* view = viewOf(this);
    // An index at or past the end appends, and only an append can follow the last row. Example:
    // with 5 rows, notFound inserts at 5 and may scroll; index 2 inserts at 2 and does not.
    const bool last = index >= rowsShown(rows);
    const bool follow = last && followLast_ && atLastRow(view);
    row = std::min<unsigned long>(index, rowsShown(rows));
    rows->insert(static_cast<int>(row), qs(text));
    if (follow)
        view->scrollToBottom();
    return row;
}

unsigned long IBaseListBox::addAsLast(const IString& text)
{
    // notFound is the largest index, so the row is appended.
    return add(notFound, text);
}

unsigned long IBaseListBox::addAsFirst(const IString& text)
{
    return add(0, text);
}

IBaseListBox& IBaseListBox::remove(unsigned long index)
{
    // Drained first so that the index counts waiting lines too. An index out of range removes
    // nothing and leaves the count alone.
    applyPending(maximumItems);
    if (ListRows* rows = rowsOf(this); rows && index < rowsShown(rows)) {
        rows->removeAt(static_cast<int>(index));
        std::lock_guard<std::mutex> lock(pending_->mutex);
        --pending_->rows;
    }
    return *this;
}

IBaseListBox& IBaseListBox::removeAll()
{
    Pending& pending = *pending_;
    const bool elsewhere = std::this_thread::get_id() != pending.windowThread;
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(pending.mutex);
        // The count drops to zero at once, and waiting lines are dropped.
        pending.rows = 0;
        pending.lines.clear();
        // Only another thread needs a deferred clear. Example: another thread's removeAll then
        // add("x") leaves lines = [x] with clearFirst set; the window's thread clears, then
        // appends x.
        pending.clearFirst = elsewhere;
        if (elsewhere)
            wake = !std::exchange(pending.woken, true);
    }
    if (elsewhere)
        pending.wakeWindowThread(wake);
    else if (ListRows* rows = rowsOf(this))
        rows->clearAll();
    return *this;
}

unsigned long IBaseListBox::count() const
{
    std::lock_guard<std::mutex> lock(pending_->mutex);
    // Includes lines still waiting, so it can exceed the rows shown until they are applied.
    return pending_->rows;
}

IBaseListBox& IBaseListBox::enableFollowLast(bool follow)
{
    // When on, rows appended while the view is at the bottom scroll it down so the new row stays
    // visible.
    followLast_ = follow;
    return *this;
}

IString IBaseListBox::itemText(unsigned long index) const
{
    const ListRows* rows = rowsOf(this);
    // Lines still waiting from other threads are not yet rows here, so their indexes throw until
    // applied.
    if (!rows || index >= rowsShown(rows))
        throw IAccessError("The list box has no row of that index.");
    return is(rows->text(static_cast<int>(index)));
}

IBaseListBox& IBaseListBox::setItemText(unsigned long index, const IString& text)
{
    ListRows* rows = rowsOf(this);
    if (!rows || index >= rowsShown(rows))
        throw IAccessError("The list box has no row of that index.");
    rows->setText(static_cast<int>(index), qs(text));
    return *this;
}

unsigned long IBaseListBox::locateText(
    const IString& text, bool caseSensitive, SearchType search, unsigned long startIndex) const
{
    const ListRows* rows = rowsOf(this);
    if (!rows)
        return notFound;
    QString wanted = qs(text);
    // Starts at startIndex itself; notFound starts at 0. The result is the first matching index,
    // or notFound.
    unsigned long first = startIndex == notFound ? 0 : startIndex;
    for (unsigned long i = first; i < rowsShown(rows); ++i)
        if (matches(rows->text(static_cast<int>(i)), wanted, caseSensitive, search))
            return i;
    return notFound;
}

IBaseListBox& IBaseListBox::select(unsigned long index, bool selected)
{
    QListView* view = viewOf(this);
    ListRows* rows = rowsOf(this);
    if (!rows || index >= rowsShown(rows))
        throw IAccessError("The list box has no row of that index.");
    const QModelIndex row = rows->index(static_cast<int>(index));
    // In single selection the current row moves too, so keyboard navigation starts from the
    // selected row.
    if (selected && view->selectionMode() == QAbstractItemView::SingleSelection)
        view->setCurrentIndex(row);
    view->selectionModel()->select(
        row, selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
    return *this;
}

IBaseListBox& IBaseListBox::deselectAll()
{
    if (QListView* view = viewOf(this))
        view->clearSelection();
    return *this;
}

bool IBaseListBox::isSelected(unsigned long index) const
{
    const ListRows* rows = rowsOf(this);
    return rows && index < rowsShown(rows)
        && viewOf(this)->selectionModel()->isSelected(rows->index(static_cast<int>(index)));
}

unsigned long IBaseListBox::selection() const
{
    QListView* view = viewOf(this);
    if (!view)
        return notFound;
    // The lowest selected row, found by taking the minimum over every selected index; with none it
    // stays notFound.
    unsigned long first = notFound;
    for (const QModelIndex& row : view->selectionModel()->selectedIndexes())
        first = std::min(first, static_cast<unsigned long>(row.row()));
    return first;
}

unsigned long IBaseListBox::numberOfSelections() const
{
    QListView* view = viewOf(this);
    // Zero when there is no view.
    return view ? static_cast<unsigned long>(view->selectionModel()->selectedIndexes().size()) : 0;
}

unsigned long IBaseListBox::top() const
{
    QListView* view = viewOf(this);
    if (!view || view->model()->rowCount() == 0)
        return notFound;
    // The row under a point near the view's top-left corner. An empty list gives notFound; no row
    // under that point gives 0.
    const QModelIndex row = view->indexAt(QPoint(2, 2));
    return row.isValid() ? static_cast<unsigned long>(row.row()) : 0;
}

IBaseListBox& IBaseListBox::setTop(unsigned long index)
{
    if (ListRows* rows = rowsOf(this); rows && index < rowsShown(rows))
        viewOf(this)->scrollTo(rows->index(static_cast<int>(index)), QAbstractItemView::PositionAtTop);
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
// Null when there is no handle or it is not a QComboBox.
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
    // Only readOnlyDropDownType disables typing; NoInsert below keeps typed text out of the rows.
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
    // Same ceiling as the list boxes, checked before adding.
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
    // Whole-string match, ignoring case unless asked; the first match wins.
    int row = combo->findText(
        qs(text), caseSensitive ? Qt::MatchFixedString | Qt::MatchCaseSensitive : Qt::MatchFixedString);
    return row < 0 ? notFound : static_cast<unsigned long>(row);
}

IComboBox& IComboBox::select(unsigned long index, bool selected)
{
    QComboBox* combo = comboOf(this);
    if (!combo || index >= count())
        throw IAccessError("The combination box has no row of that index.");
    // Deselecting clears the selection only when that row is the current one.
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
        // Editable: shows the text as typed. Read-only: selects the first row matching exactly, or
        // changes nothing.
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
    // limit_ keeps the given value; the line edit is capped at 32767.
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
    // Every value change reaches the owner's userChanged, which skips those made while fromCode_
    // is set.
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
        // The length is never below the widest bound's text, so the limit never hides a value.
        // Example: range -1000 to 50 with limit 2 gives widest 5 ("-1000") and a maximum length of
        // 5. A limit of 0 allows 32767.
        limit_ = limit;
        int widest = std::max(QString::number(minimum()).size(), QString::number(maximum()).size());
        lineEdit()->setMaxLength(
            limit_ ? std::max(int(std::min<unsigned long>(limit_, 32767)), widest) : 32767);
    }
    // A new range can widen a bound, so the stored limit is applied again.
    void rangeChanged() { setTypingLimit(limit_); }

private:
    INumericSpinButton* owner_;
    unsigned long limit_ = 0;
};

IBaseSpinButton& IBaseSpinButton::setAlignment(Alignment alignment)
{
    alignment_ = alignment;
    // Any alignment other than right or center aligns left.
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(handle()))
        spin->setAlignment(alignment == right ? Qt::AlignRight | Qt::AlignVCenter
                : alignment == center         ? Qt::AlignCenter
                                              : Qt::AlignLeft | Qt::AlignVCenter);
    return *this;
}

IBaseSpinButton& IBaseSpinButton::setLimit(unsigned long limit)
{
    limit_ = limit;
    // Only the numeric widget knows a typing limit; other widgets keep limit_ alone.
    if (auto* spin = dynamic_cast<INumericSpinWidget*>(handle()))
        spin->setTypingLimit(limit);
    return *this;
}

INumericSpinButton::INumericSpinButton(
    unsigned long id, IWindow* parent, IWindow* owner, const IRectangle& rect, const Style& style)
    : IBaseSpinButton(id, parent, owner)
{
    auto* spin = new INumericSpinWidget(parentWidget(parent), this);
    // setRange and setValue may emit valueChanged, and fromCode_ keeps that from reaching
    // observers.
    fromCode_ = true;
    spin->setRange(0, 100);
    spin->setValue(0);
    fromCode_ = false;
    spin->setReadOnly(style.has(readOnly));
    spin->setFrame(!style.has(noBorder));
    // With keyboard tracking off, valueChanged comes when typing ends (Enter or focus leaving),
    // not on every keystroke.
    spin->setKeyboardTracking(false);
    initialize(spin, style);
    applyControlStyle(style);
    // rightAlign wins when both alignment styles are given.
    setAlignment(style.has(rightAlign) ? right : style.has(centerAlign) ? center : left);
    if (!rect.isEmpty())
        moveSizeTo(rect);
}

INumericSpinButton::~INumericSpinButton() = default;

void INumericSpinButton::userChanged()
{
    // Values set by code are skipped; user changes, steps and spinTo notify.
    if (!fromCode_)
        notifyObservers(valueId, IEventData(static_cast<unsigned long>(value())));
}

INumericSpinButton& INumericSpinButton::setRange(const IRange& range)
{
    if (auto* spin = qobject_cast<QSpinBox*>(handle())) {
        fromCode_ = true;
        // A new range may clamp the current value; that change is not reported.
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
        // Setting a value from code sends no valueId.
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
        // An equal value emits no valueChanged, so observers are told directly. A different one is
        // set with fromCode_ clear, so valueChanged notifies them.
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
    // The widget's text, prefix and suffix included.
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
    // Never takes focus, so Tab passes over the frame.
    box->setFocusPolicy(Qt::NoFocus);
    initialize(box, style);
    // Lowered below the siblings already made, so the controls it frames stay on top.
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
    // Builds the empty label first, then loads the picture.
    setBitmap(bitmapId);
}

IBitmapControl::~IBitmapControl() = default;

IBitmapControl& IBitmapControl::setBitmap(const IResourceId& bitmapId)
{
    // The id is kept even when loading fails.
    bitmapId_ = bitmapId.id();
    if (auto* label = qobject_cast<QLabel*>(handle())) {
        QPixmap picture = bitmapId.resourceLibrary().loadBitmap(bitmapId.id());
        label->setPixmap(picture);
        // A picture that failed to load shows "?" instead, and hasBitmap stays false.
        if (picture.isNull())
            label->setText(QStringLiteral("?"));
    }
    // A new picture can change the size the control needs.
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
    // Tabs along the top edge.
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
    // An index out of range gives an empty string rather than throwing.
    return is(tabs->tabText(int(pageIndex)));
}

IWindow* INotebook::pageWindow(unsigned long pageIndex) const
{
    auto* tabs = qobject_cast<QTabWidget*>(handle());
    // Looks up the library window whose handle is the page widget; an index out of range gives
    // null.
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
