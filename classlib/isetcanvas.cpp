/*
 * Lays children out in decks, which are rows or columns filled in child order, each deck holding
 * an equal share of the children and the decks stacked across. plan() groups the layout children
 * with their minimum sizes. calcMinimumSize adds those sizes up with pads, margins and the caption
 * height, and placeChildren positions them in a given area by pack type and alignment. Every
 * setter calls childLayoutChanged so the layout is worked out again.
 */
#include "icanvas.hpp"

#include <QGroupBox>
#include <QWidget>
#include <algorithm>
#include <numeric>
#include <vector>

// One entry per deck in both vectors: decks[d][i] is placed with sizes[d][i].
struct ISetCanvas::Plan {
    std::vector<std::vector<IWindow*>> decks;
    std::vector<std::vector<ISize>> sizes;
    ISize common; // the largest child (even packing)
};

ISetCanvas::ISetCanvas(
    unsigned long id, IWindow* parent, IWindow* owner, const IRectangle& rect, const Style& style)
    : ICanvas(id, parent, owner, rect, style)
{
}

ISetCanvas::~ISetCanvas() = default;

ISetCanvas& ISetCanvas::setDeckOrientation(DeckOrientation orientation)
{
    orientation_ = orientation;
    childLayoutChanged(nullptr);
    return *this;
}

ISetCanvas& ISetCanvas::setDeckCount(unsigned long count)
{
    // At least one deck, so the per-deck count in plan() never divides by zero.
    decks_ = std::max(1ul, count);
    childLayoutChanged(nullptr);
    return *this;
}

ISetCanvas& ISetCanvas::setPackType(PackType pack)
{
    pack_ = pack;
    childLayoutChanged(nullptr);
    return *this;
}

ISetCanvas& ISetCanvas::setAlignment(Alignment alignment)
{
    alignment_ = alignment;
    childLayoutChanged(nullptr);
    return *this;
}

ISetCanvas& ISetCanvas::setMargin(const ISize& margin)
{
    margin_ = margin;
    childLayoutChanged(nullptr);
    return *this;
}

ISetCanvas& ISetCanvas::setPad(const ISize& pad)
{
    pad_ = pad;
    childLayoutChanged(nullptr);
    return *this;
}

IWindow& ISetCanvas::setText(const IString& caption)
{
    caption_ = caption;
    // The caption is drawn by a group box child found by its object name and made on the first
    // non-empty caption. It ignores the mouse, takes no focus and is lowered beneath the children;
    // an empty caption hides it.
    auto* box = handle()
        ? handle()->findChild<QGroupBox*>(QStringLiteral("kelvoranCaption"), Qt::FindDirectChildrenOnly)
        : nullptr;
    if (!box && handle() && !caption.empty()) {
        box = new QGroupBox(handle());
        box->setObjectName(QStringLiteral("kelvoranCaption"));
        box->setAttribute(Qt::WA_TransparentForMouseEvents);
        box->setFocusPolicy(Qt::NoFocus);
        box->lower();
    }
    if (box) {
        box->setTitle(QString::fromStdString(caption));
        box->setVisible(!caption.empty());
    }
    childLayoutChanged(nullptr);
    return *this;
}

IString ISetCanvas::text() const
{
    return caption_;
}

long ISetCanvas::captionHeight() const
{
    // Without a caption or a widget no room is kept; otherwise one line of the widget's font.
    if (caption_.empty() || !handle())
        return 0;
    return handle()->fontMetrics().height();
}

ISetCanvas::Plan ISetCanvas::plan() const
{
    Plan plan;
    std::vector<IWindow*> kids = layoutChildren();
    // Children per deck, rounded up: 7 children in 3 decks give 3 per deck and decks of 3, 3 and
    // 1, while 4 children in 3 decks give 2 per deck and only 2 decks.
    unsigned long perDeck = kids.empty() ? 0 : (kids.size() + decks_ - 1) / decks_;
    for (unsigned long i = 0; i < kids.size(); ++i) {
        unsigned long deck = i / perDeck;
        if (plan.decks.size() <= deck) {
            plan.decks.emplace_back();
            plan.sizes.emplace_back();
        }
        ISize min = kids[i]->minimumSize();
        plan.decks[deck].push_back(kids[i]);
        plan.sizes[deck].push_back(min);
        plan.common
            = ISize(std::max(plan.common.width(), min.width()), std::max(plan.common.height(), min.height()));
    }
    // Even packing gives every child the size of the largest, with width and height taken
    // separately.
    if (pack_ == packEven)
        for (auto& deck : plan.sizes)
            for (ISize& size : deck)
                size = plan.common;
    return plan;
}

namespace {
// Along: the direction children follow inside a deck; across: the direction
// decks follow each other.
long along(const ISize& s, bool horizontal)
{
    return horizontal ? s.width() : s.height();
}
long across(const ISize& s, bool horizontal)
{
    return horizontal ? s.height() : s.width();
}
} // namespace

ISize ISetCanvas::calcMinimumSize() const
{
    Plan p = plan();
    bool h = orientation_ == horizontalDecks;
    long longest = 0, thickness = 0;
    for (size_t d = 0; d < p.decks.size(); ++d) {
        long length = 0, thick = 0;
        for (size_t i = 0; i < p.sizes[d].size(); ++i) {
            // Pad only between neighbours: a horizontal deck of widths 40 and 60 with a pad width
            // of 5 is 105 long.
            length += along(p.sizes[d][i], h) + (i ? along(pad_, h) : 0);
            thick = std::max(thick, across(p.sizes[d][i], h));
        }
        longest = std::max(longest, length);
        thickness += thick + (d ? across(pad_, h) : 0);
    }
    // Margins count on both sides; the caption only adds height.
    long w = (h ? longest : thickness) + 2 * margin_.width();
    long hgt = (h ? thickness : longest) + 2 * margin_.height() + captionHeight();
    return ISize(w, hgt);
}

void ISetCanvas::placeChildren(const ISize& area)
{
    // The caption box covers the whole area, and the children are placed below its title.
    if (QWidget* w = handle())
        if (auto* box
            = w->findChild<QGroupBox*>(QStringLiteral("kelvoranCaption"), Qt::FindDirectChildrenOnly))
            box->setGeometry(0, 0, int(area.width()), int(area.height()));
    Plan p = plan();
    if (p.decks.empty())
        return;
    bool h = orientation_ == horizontalDecks;
    long top = margin_.height() + captionHeight();
    ISize inner(area.width() - 2 * margin_.width(), area.height() - top - margin_.height());
    long innerAlong = along(inner, h), innerAcross = across(inner, h);

    // Each deck is as thick as its thickest child.
    std::vector<long> thick(p.decks.size(), 0);
    for (size_t d = 0; d < p.decks.size(); ++d)
        for (const ISize& s : p.sizes[d])
            thick[d] = std::max(thick[d], across(s, h));
    long totalAcross
        = std::accumulate(thick.begin(), thick.end(), 0l) + long(p.decks.size() - 1) * across(pad_, h);
    // Expanded packing spreads spare room over the decks, remainder first: 10 spare over 3 decks
    // adds 4, 3 and 3.
    if (pack_ == packExpanded && totalAcross < innerAcross) {
        long extra = innerAcross - totalAcross;
        for (size_t d = 0; d < thick.size(); ++d)
            thick[d] += extra / long(thick.size()) + (long(d) < extra % long(thick.size()) ? 1 : 0);
        totalAcross = innerAcross;
    }
    // Alignment of the whole block: 0-8 as rows top/centre/bottom and
    // columns left/centre/right.
    int col = static_cast<int>(alignment_) % 3, row = static_cast<int>(alignment_) / 3;
    // 0 is the start, 1 the centre and 2 the end of the free space. With alignment 5 (row 1,
    // column 2) and horizontal decks, the block is centred vertically and each deck is
    // right-aligned.
    auto offset = [](long space, int where) { return where == 0 ? 0 : where == 1 ? space / 2 : space; };
    // Free space is clamped at 0, so a block larger than the area starts at the margin instead of
    // shifting back.
    long acrossOffset = offset(std::max(0l, innerAcross - totalAcross), h ? row : col);
    long pos = acrossOffset;
    for (size_t d = 0; d < p.decks.size(); ++d) {
        std::vector<ISize> sizes = p.sizes[d];
        long length = 0;
        for (size_t i = 0; i < sizes.size(); ++i)
            length += along(sizes[i], h) + (i ? along(pad_, h) : 0);
        if (pack_ == packExpanded && length < innerAlong) {
            long extra = innerAlong - length;
            for (size_t i = 0; i < sizes.size(); ++i) {
                long add = extra / long(sizes.size()) + (long(i) < extra % long(sizes.size()) ? 1 : 0);
                sizes[i] = h ? ISize(sizes[i].width() + add, sizes[i].height())
                             : ISize(sizes[i].width(), sizes[i].height() + add);
            }
            length = innerAlong;
        }
        long at = offset(std::max(0l, innerAlong - length), h ? col : row);
        for (size_t i = 0; i < sizes.size(); ++i) {
            // Expanded children fill their deck's thickness; others keep their own and are aligned
            // within the deck by the same row or column.
            long childAcross = pack_ == packExpanded ? thick[d] : across(sizes[i], h);
            long inDeck = offset(thick[d] - childAcross, h ? row : col);
            long x = margin_.width() + (h ? at : pos + inDeck);
            long y = top + (h ? pos + inDeck : at);
            long width = h ? along(sizes[i], h) : childAcross;
            long height = h ? childAcross : along(sizes[i], h);
            placeChild(p.decks[d][i], x, y, width, height);
            at += along(sizes[i], h) + along(pad_, h);
        }
        pos += thick[d] + across(pad_, h);
    }
}
