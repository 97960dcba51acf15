/*
 * Lays out items in a grid and keeps cells only for those that touch the visible area.
 * ensureLoaded() reads the counts from the data source and sets the content size, and
 * layoutSubviews() then works out the wanted items, returns the other cells to a pool and asks the
 * data source for the missing ones. The data source is expected to get its cells from
 * dequeueReusableCell(), which draws on the same pool. Taps come back from the cell through
 * cellWasTapped() to the delegate.
 */
#include "platform/ui/CollectionView.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/Exception.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/CollectionViewCell.h"

namespace tovik::platform {

Class* CollectionView::staticClass() {
    static Class* cls = Runtime::registerClass("UICollectionView", ScrollView::staticClass());
    return cls;
}

CollectionView::CollectionView(Rect frame) : ScrollView(frame) { setClass(staticClass()); }

void CollectionView::setDelegate(const std::shared_ptr<CollectionViewDelegate>& d) {
    // The same object is stored twice: here with its full type for selection calls, and in the
    // inherited delegate for the scroll view's part.
    collectionDelegate_ = d;
    delegate = d;
}

void CollectionView::registerCell(const std::string& id, CellFactory factory) { factories_[id] = std::move(factory); }

std::shared_ptr<CollectionViewCell> CollectionView::dequeueReusableCell(const std::string& id, const IndexPath&) {
    auto& pool = pool_[id];
    if (!pool.empty()) {
        auto c = pool.back();
        pool.pop_back();
        // Only pooled cells are reset this way; a newly made cell gets its identifier and
        // awakeFromNib() below instead.
        c->prepareForReuse();
        return c;
    }
    auto it = factories_.find(id);
    // An unregistered identifier, an empty factory and a factory that returns null all end in the
    // exception below.
    std::shared_ptr<CollectionViewCell> c = it != factories_.end() && it->second ? it->second() : nullptr;
    if (!c)
        Exception::raise(kInternalInconsistencyException, "could not dequeue a view of kind: UICollectionElementKindCell with identifier " + id);
    // The identifier decides which pool the cell goes to once it is no longer shown.
    c->setReuseIdentifier(id);
    c->awakeFromNib();
    return c;
}

void CollectionView::ensureLoaded() {
    if (loaded_) return;
    // Set before the data source is asked, so that a call back into this view, such as
    // numberOfItemsInSection(), returns at once instead of recursing. Such a call sees only the
    // counts gathered so far.
    loaded_ = true;
    counts_.clear();
    if (auto ds = dataSource.lock()) {
        long sections = std::max(0L, ds->numberOfSectionsInCollectionView(*this));
        for (long s = 0; s < sections; ++s) counts_.push_back(std::max(0L, ds->collectionViewNumberOfItemsInSection(*this, s)));
    }
    // Content size: every section laid out one after the other.
    Rect last;
    // The last item of a section lies furthest along the scroll direction, so these frames are
    // enough to find the extent. Ten default items in a view 320 wide without insets fill two
    // lines of five, and the content height is 110.
    for (long s = 0; s < static_cast<long>(counts_.size()); ++s)
        if (counts_[static_cast<std::size_t>(s)] > 0)
            last = last.unionWith(frameForItemAtIndexPath(IndexPath{s, counts_[static_cast<std::size_t>(s)] - 1}));
    if (scrollDirection == ScrollDirection::Vertical) setContentSize({bounds().size.width, last.maxY() + sectionInset.bottom});
    else setContentSize({last.maxX() + sectionInset.right, bounds().size.height});
}

void CollectionView::reloadData() {
    // Cells go back to their pools before the map is cleared, so the next layout can reuse them
    // for the new data.
    for (auto& [ip, c] : visible_) {
        c->removeFromSuperview();
        pool_[c->reuseIdentifier()].push_back(c);
    }
    visible_.clear();
    loaded_ = false;
    ensureLoaded();
    setNeedsLayout();
}

long CollectionView::numberOfItemsInSection(long section) {
    ensureLoaded();
    return section >= 0 && section < static_cast<long>(counts_.size()) ? counts_[static_cast<std::size_t>(section)] : 0;
}

// Relies on counts_ but does not load it, because ensureLoaded() itself calls this method.
// Sections that are not loaded add no offset.
Rect CollectionView::frameForItemAtIndexPath(const IndexPath& ip) {
    bool vertical = scrollDirection == ScrollDirection::Vertical;
    double across = vertical ? bounds().size.width - sectionInset.left - sectionInset.right
                             : bounds().size.height - sectionInset.top - sectionInset.bottom;
    double itemAcross = vertical ? itemSize.width : itemSize.height;
    double itemAlong = vertical ? itemSize.height : itemSize.width;
    // A line of n items needs n sizes but only n - 1 gaps, hence the extra spacing on top: (320 +
    // 10) / (50 + 10) gives 5 items. The minimum of 1 covers items larger than the view and keeps
    // the divisions below from dividing by zero.
    long perLine = std::max(1L, static_cast<long>(std::floor((across + spacing) / (itemAcross + spacing))));
    double along = vertical ? sectionInset.top : sectionInset.left;
    for (long s = 0; s < ip.section && s < static_cast<long>(counts_.size()); ++s) {
        // Rounds up to whole lines: 7 items at 5 per line take (7 + 4) / 5 = 2 lines, which moves
        // the next section by 120 with the default sizes. The inset is added once at the start,
        // not again for each section.
        long lines = (counts_[static_cast<std::size_t>(s)] + perLine - 1) / perLine;
        along += lines * (itemAlong + spacing);
    }
    long line = ip.row / perLine, col = ip.row % perLine;
    double a = along + line * (itemAlong + spacing);
    double c = (vertical ? sectionInset.left : sectionInset.top) + col * (itemAcross + spacing);
    return vertical ? Rect(c, a, itemSize.width, itemSize.height) : Rect(a, c, itemSize.width, itemSize.height);
}

std::vector<std::shared_ptr<CollectionViewCell>> CollectionView::visibleCells() const {
    std::vector<std::shared_ptr<CollectionViewCell>> out;
    for (auto& [ip, c] : visible_) out.push_back(c);
    return out;
}

std::shared_ptr<CollectionViewCell> CollectionView::cellForItemAtIndexPath(const IndexPath& ip) const {
    auto it = visible_.find(ip);
    return it == visible_.end() ? nullptr : it->second;
}

std::optional<IndexPath> CollectionView::indexPathForCell(const CollectionViewCell& cell) const {
    for (auto& [ip, c] : visible_)
        if (c.get() == &cell) return ip;
    return std::nullopt;
}

void CollectionView::layoutSubviews() {
    // Adding cells or calling the data source may ask for layout again; a nested pass would change
    // visible_ while this one is working on it.
    if (laying_) return;
    laying_ = true;
    ensureLoaded();
    auto ds = dataSource.lock();
    // Item frames are in content coordinates, so the origin of the bounds acts as the scroll
    // position here.
    Rect area = bounds();
    std::vector<IndexPath> wanted;
    for (long s = 0; s < static_cast<long>(counts_.size()); ++s)
        for (long i = 0; i < counts_[static_cast<std::size_t>(s)]; ++i)
            if (frameForItemAtIndexPath(IndexPath{s, i}).intersects(area)) wanted.push_back(IndexPath{s, i});
    // Cells that left the area are pooled before new ones are requested, so one pass can move a
    // cell from one edge to the other.
    for (auto it = visible_.begin(); it != visible_.end();) {
        if (std::find(wanted.begin(), wanted.end(), it->first) == wanted.end()) {
            it->second->removeFromSuperview();
            pool_[it->second->reuseIdentifier()].push_back(it->second);
            it = visible_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& ip : wanted) {
        // A cell that is already shown keeps the frame it was given when added. Without a data
        // source no new cells appear.
        if (visible_.count(ip) || !ds) continue;
        auto c = ds->collectionViewCellForItemAtIndexPath(*this, ip);
        // An item whose cell is null stays empty and is asked for again in the next layout pass.
        if (!c) continue;
        c->setFrame(frameForItemAtIndexPath(ip));
        visible_[ip] = c;
        addSubview(c);
    }
    laying_ = false;
}

void CollectionView::cellWasTapped(CollectionViewCell& cell) {
    // A touch that ends while the content is being dragged belongs to the scroll, not to a
    // selection.
    if (isDragging()) return;
    auto ip = indexPathForCell(cell);
    if (!ip) return;
    // The delegate may release the view in response to the selection, so a reference is held until
    // the call returns.
    auto keep = shared_from_this();
    if (auto d = collectionDelegate_.lock()) d->collectionViewDidSelectItemAtIndexPath(*this, *ip);
}

}  // namespace tovik::platform
