/*
 * Keeps a list box's rows in a model of strings that a list view shows, and lets other threads
 * append or clear rows without touching the toolkit. A call on the window's thread changes the
 * model at once. A call from another thread records the change in Pending under its mutex and
 * writes to an event counter, whose socket notifier then runs applyPending on the window's thread.
 * applyPending makes the waiting changes in call order, at most kRowsPerTurn rows per loop turn,
 * and queues itself again for the rest. Pending's row counter is what count and the capacity check
 * read, so every add, remove and clear keeps it in step.
 */
#include "ilistbox.hpp"

#include "iexception.hpp"
#include "itoolkittext.hpp"

#include <QAbstractItemView>
#include <QAbstractListModel>
#include <QItemSelectionModel>
#include <QListView>
#include <QScrollBar>
#include <QSocketNotifier>
#include <algorithm>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <sys/eventfd.h>
#include <unistd.h>

using itoolkittext::is;
using itoolkittext::qs;

namespace {
// The rows of a list box: its texts, which a list view shows. Rows are
// appended a batch at a time and cleared in one step, without an object
// per row.
class ListRows : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    // The list is flat: a valid parent is a row, and rows have no children, so only the root
    // reports the row count.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // Only the display and edit roles carry the text; an invalid index or a row past the end
        // gets an empty QVariant, which the view takes as no data.
        if (!index.isValid() || index.row() >= rowCount()
            || (role != Qt::DisplayRole && role != Qt::EditRole))
            return QVariant();
        return rows_[static_cast<std::size_t>(index.row())];
    }

    // Callers check the row against rowsShown before calling, since the deque is indexed without a
    // check.
    const QString& text(int row) const { return rows_[static_cast<std::size_t>(row)]; }
    void setText(int row, const QString& text)
    {
        rows_[static_cast<std::size_t>(row)] = text;
        // Signals only this one row, so the view repaints just it.
        emit dataChanged(index(row), index(row));
    }
    void append(std::vector<QString>&& batch)
    {
        // An empty batch would give a last row of first - 1, which beginInsertRows does not
        // accept. For 3 rows and a batch of 2, rows 3 to 4 are announced.
        if (batch.empty())
            return;
        const int first = rowCount();
        beginInsertRows(QModelIndex(), first, first + static_cast<int>(batch.size()) - 1);
        for (QString& line : batch)
            rows_.push_back(std::move(line));
        endInsertRows();
    }
    // The row must lie in 0..rowCount; add clamps it before calling.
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
        // A reset tells the view to drop every row and its selection in one step, rather than once
        // per removed row.
        beginResetModel();
        rows_.clear();
        endResetModel();
    }

private:
    // push_back on a deque leaves the strings already held in place, so large appends do not move
    // earlier rows.
    std::deque<QString> rows_;
};

// Null when the window has no handle or its handle is not a list view.
QListView* viewOf(const IWindow* window)
{
    return qobject_cast<QListView*>(window->handle());
}

ListRows* rowsOf(const IWindow* window)
{
    QListView* view = viewOf(window);
    // The constructor installs a ListRows as the view's model, so the static cast matches what the
    // view holds.
    return view ? static_cast<ListRows*>(view->model()) : nullptr;
}

// Counts the rows the view holds. While lines wait in Pending, this can be smaller than count().
unsigned long rowsShown(const ListRows* rows)
{
    return static_cast<unsigned long>(rows->rowCount());
}

bool matches(const QString& item, const QString& text, bool caseSensitive, IBaseListBox::SearchType search)
{
    // For item "Hello" and text "he" compared case-insensitively, prefix and substring match, but
    // exactMatch does not.
    Qt::CaseSensitivity cs = caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    switch (search) {
    case IBaseListBox::prefix:
        return item.startsWith(text, cs);
    case IBaseListBox::substring:
        return item.contains(text, cs);
    case IBaseListBox::exactMatch:
        break;
    }
    // exactMatch, and any other value, falls through to a whole-string comparison.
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
    // The counter is non-blocking, so neither a write nor a read ever stalls a thread. If eventfd
    // fails, wake is negative and there is no notifier: lines from other threads then wait until a
    // call on the window's thread drains them.
    Pending()
        : wake(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
    {
        if (wake >= 0)
            notifier = std::make_unique<QSocketNotifier>(wake, QSocketNotifier::Read);
    }
    ~Pending()
    {
        // The notifier stops watching the descriptor before the descriptor is closed.
        notifier.reset();
        if (wake >= 0)
            close(wake);
    }
    // Called on another thread after a change: wakes the window's thread
    // unless it is awake for the waiting lines already.
    void wakeWindowThread(bool needed) const
    {
        // eventfd adds 8-byte values to its counter, and one read resets the counter to zero, so
        // many writes give one wake.
        const std::uint64_t one = 1;
        if (needed && wake >= 0 && write(wake, &one, sizeof one) < 0) {
            // The counter is full: the window's thread is woken anyway.
        }
    }

    // Guards rows, clearFirst, lines and woken, which the window's thread and other threads share.
    std::mutex mutex;
    unsigned long rows = 0;
    bool clearFirst = false; // clear the list before the waiting lines
    std::deque<QString> lines;
    bool woken = false; // the window's thread is woken for the waiting lines
    // The thread that built the list box. Each call compares the caller's thread with it to decide
    // between changing the view at once and deferring the change.
    const std::thread::id windowThread = std::this_thread::get_id();
    const int wake;
    std::unique_ptr<QSocketNotifier> notifier;
};

namespace {
// Rows made per turn of the window's message loop, so that a flood of lines
// from another thread leaves room for input and painting in between.
constexpr std::size_t kRowsPerTurn = 1000;

// An empty list counts as being at its end, so the first rows are followed. Callers test this
// before appending, because appending raises the scroll bar's maximum.
bool atLastRow(const QListView* view)
{
    const QScrollBar* bar = view->verticalScrollBar();
    return view->model()->rowCount() == 0 || bar->value() >= bar->maximum();
}
} // namespace

IBaseListBox::IBaseListBox(
    unsigned long id, IWindow* parent, IWindow* owner, const IRectangle& rect, const Style& style)
    : IControl(id, parent, owner)
    , pending_(std::make_unique<Pending>())
{
    auto* view = new QListView(parentWidget(parent));
    // The model is a child of the view and is deleted with it.
    view->setModel(new ListRows(view));
    view->setSelectionMode(
        style.has(multipleSelect) ? QAbstractItemView::MultiSelection : QAbstractItemView::SingleSelection);
    view->setHorizontalScrollBarPolicy(
        style.has(horizontalScroll) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    // With uniform sizes the view measures one row for all, which keeps long lists quick to lay
    // out.
    view->setUniformItemSizes(true);
    // Rows change only through the program, never by editing in place.
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    initialize(view, style);
    applyControlStyle(style);
    // An empty rectangle leaves the size that initialize gave.
    if (!rect.isEmpty())
        moveSizeTo(rect);
    // Without an event counter there is nothing to watch; lines from other threads are then taken
    // by the next add or remove on the window's thread.
    if (QSocketNotifier* notifier = pending_->notifier.get())
        QObject::connect(notifier, &QSocketNotifier::activated, [this] {
            std::uint64_t count = 0;
            // Reading resets the counter, so the notifier does not fire again for the same writes.
            if (read(pending_->wake, &count, sizeof count) < 0) {
                // Nothing to read: an earlier turn took the lines already.
            }
            applyPending(kRowsPerTurn);
        });
}

// Destroying pending_ resets the notifier and then closes the counter.
IBaseListBox::~IBaseListBox() = default;

void IBaseListBox::applyPending(std::size_t most)
{
    Pending& pending = *pending_;
    bool clear = false;
    bool more = false;
    std::vector<QString> batch;
    {
        std::lock_guard<std::mutex> lock(pending.mutex);
        // clearFirst is taken even when no lines wait, so a removeAll from another thread still
        // empties the view.
        clear = std::exchange(pending.clearFirst, false);
        // With 2500 lines waiting and most at 1000, this turn takes 1000 and later turns take 1000
        // and then 500.
        const std::size_t n = std::min(most, pending.lines.size());
        batch.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            batch.push_back(std::move(pending.lines.front()));
            pending.lines.pop_front();
        }
        more = !pending.lines.empty();
        // woken is cleared only once the queue is empty, so other threads keep from writing to the
        // counter while the rest is still being worked off.
        if (!more)
            pending.woken = false;
    }
    // Without a view, the taken lines are dropped.
    if (ListRows* rows = rowsOf(this)) {
        QListView* view = viewOf(this);
        if (clear)
            rows->clearAll();
        if (!batch.empty()) {
            // Tested before the append, while the scroll bar still shows whether the user was at
            // the end.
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
    // From another thread the index is ignored: lines are only appended, in the order of the
    // calls.
    const bool elsewhere = std::this_thread::get_id() != pending.windowThread;
    unsigned long row = 0;
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(pending.mutex);
        // The lock guard releases the mutex when either throw leaves the block.
        if (!elsewhere && !rowsOf(this))
            throw IAccessError("The list box has no window.");
        // The check counts waiting lines too, so once 32767 rows are shown or waiting, the next
        // add raises on the calling thread.
        if (pending.rows >= maximumItems)
            throw IAccessError("The list box is full.");
        // Reserves the next row. For a deferred append this is the row the line will get, since
        // lines are only ever appended and removeAll resets the counter.
        row = pending.rows++;
        if (elsewhere) {
            // Appends only, in call order, made later on the window's thread.
            pending.lines.push_back(qs(text));
            // Only the first line since the last drain writes to the counter; later lines ride on
            // the same wake.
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
    // addAsLast passes notFound, which is past any row count, so it takes this path.
    const bool last = index >= rowsShown(rows);
    const bool follow = last && followLast_ && atLastRow(view);
    // With 5 rows, an index of 9 becomes row 5, an append. The returned row replaces the one
    // reserved above.
    row = std::min<unsigned long>(index, rowsShown(rows));
    rows->insert(static_cast<int>(row), qs(text));
    if (follow)
        view->scrollToBottom();
    return row;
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
    // Waiting lines are taken first, so the index counts them.
    applyPending(maximumItems);
    // An index past the last row leaves the list unchanged.
    if (ListRows* rows = rowsOf(this); rows && index < rowsShown(rows)) {
        rows->removeAt(static_cast<int>(index));
        std::lock_guard<std::mutex> lock(pending_->mutex);
        // The row counter drops with the view, keeping count() and the capacity check in step.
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
        pending.rows = 0;
        pending.lines.clear();
        // On the window's thread the view is cleared directly below, so no clear is left waiting.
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
    // Includes rows still waiting, so it can exceed what itemText and select can reach yet.
    std::lock_guard<std::mutex> lock(pending_->mutex);
    return pending_->rows;
}

IBaseListBox& IBaseListBox::enableFollowLast(bool follow)
{
    followLast_ = follow;
    return *this;
}

IString IBaseListBox::itemText(unsigned long index) const
{
    const ListRows* rows = rowsOf(this);
    // Only rows the view holds are reachable; a row still waiting raises.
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
    // startIndex is inclusive; notFound starts from row 0.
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
    // In single selection, moving the current row also replaces the old selection.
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
    // selectedIndexes comes in no set order, so the smallest row is kept; with nothing selected,
    // notFound stays.
    unsigned long first = notFound;
    for (const QModelIndex& row : view->selectionModel()->selectedIndexes())
        first = std::min(first, static_cast<unsigned long>(row.row()));
    return first;
}

unsigned long IBaseListBox::numberOfSelections() const
{
    QListView* view = viewOf(this);
    return view ? static_cast<unsigned long>(view->selectionModel()->selectedIndexes().size()) : 0;
}

unsigned long IBaseListBox::top() const
{
    QListView* view = viewOf(this);
    if (!view || view->model()->rowCount() == 0)
        return notFound;
    // The point lies just inside the top-left corner of the viewport, so it falls in the first
    // visible row. An invalid index there gives 0.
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
