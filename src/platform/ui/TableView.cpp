/*
 * Turns the data source's row counts and the delegate's heights into a list of row heights, and
 * keeps cells just for the rows that meet the bounds. ensureLoaded fills heights_ once; reloadData
 * or a new header or footer makes it run again. A layout pass recycles the cells of rows that left
 * and asks the data source for cells of rows that came in, which it can take from the pool through
 * dequeueReusableCell. The selection is held as index paths, apart from the cells, so it outlasts
 * scrolling until a reload clears it.
 */
#include "platform/ui/TableView.h"

#include <algorithm>

#include "platform/foundation/Exception.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/TableViewCell.h"

namespace tovik::platform {

Class* TableView::staticClass() {
    static Class* cls = Runtime::registerClass("UITableView", ScrollView::staticClass());
    return cls;
}

TableView::TableView(Rect frame, TableViewStyle style) : ScrollView(frame), style_(style) { setClass(staticClass()); }

void TableView::setDelegate(const std::shared_ptr<TableViewDelegate>& d) {
    tableDelegate_ = d;
    delegate = d;
}

void TableView::setTableHeaderView(std::shared_ptr<View> v) {
    if (header_) header_->removeFromSuperview();
    header_ = std::move(v);
    if (header_) addSubview(header_);
    // Row offsets and the content height include the header, so the heights are loaded again at
    // the next use.
    loaded_ = false;
    setNeedsLayout();
}

void TableView::setTableFooterView(std::shared_ptr<View> v) {
    if (footer_) footer_->removeFromSuperview();
    footer_ = std::move(v);
    if (footer_) addSubview(footer_);
    loaded_ = false;
    setNeedsLayout();
}

void TableView::registerCell(const std::string& reuseIdentifier, CellFactory factory) {
    factories_[reuseIdentifier] = std::move(factory);
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(const std::string& reuseIdentifier) {
    auto& pool = pool_[reuseIdentifier];
    if (!pool.empty()) {
        auto cell = pool.back();
        pool.pop_back();
        cell->prepareForReuse();
        return cell;
    }
    auto it = factories_.find(reuseIdentifier);
    if (it == factories_.end() || !it->second) return nullptr;
    auto cell = it->second();
    if (!cell) return nullptr;
    // recycle picks the pool by this identifier; a cell left without one would not be pooled.
    cell->setReuseIdentifier(reuseIdentifier);
    cell->awakeFromNib();
    return cell;
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(const std::string& reuseIdentifier, const IndexPath&) {
    auto cell = dequeueReusableCell(reuseIdentifier);
    if (!cell)
        Exception::raise(kInternalInconsistencyException,
                         "unable to dequeue a cell with identifier " + reuseIdentifier +
                             " - must register a nib or a class for the identifier");
    return cell;
}

void TableView::ensureLoaded() {
    if (loaded_) return;
    // Set before the callbacks: a data source or delegate that asks for counts or rects meanwhile
    // gets the sections read so far instead of starting the load again.
    loaded_ = true;
    heights_.clear();
    auto ds = dataSource.lock();
    auto del = tableDelegate_.lock();
    double total = header_ ? header_->frame().size.height : 0;
    if (ds) {
        long sections = std::max(0L, ds->numberOfSectionsInTableView(*this));
        for (long s = 0; s < sections; ++s) {
            long rows = std::max(0L, ds->tableViewNumberOfRowsInSection(*this, s));
            std::vector<double> hs;
            for (long r = 0; r < rows; ++r) {
                double h = del ? del->tableViewHeightForRowAtIndexPath(*this, IndexPath{s, r}) : -1;
                // Written this way so that NaN falls back to rowHeight too; zero is kept. With a
                // header of 50, rowHeight 44 and answers 44, -1 and 60, the total is 198.
                if (!(h >= 0)) h = rowHeight;
                hs.push_back(h);
                total += h;
            }
            heights_.push_back(std::move(hs));
        }
    }
    if (footer_) total += footer_->frame().size.height;
    setContentSize({bounds().size.width, total});
}

// Clears the selected look of the cell but leaves selected_ alone, so the row shows as selected
// again when it scrolls back. A cell with an empty identifier isn't pooled.
void TableView::recycle(const IndexPath& ip) {
    auto it = visible_.find(ip);
    if (it == visible_.end()) return;
    auto cell = it->second;
    visible_.erase(it);
    cell->removeFromSuperview();
    cell->setSelected(false);
    if (!cell->reuseIdentifier().empty()) pool_[cell->reuseIdentifier()].push_back(cell);
}

void TableView::reloadData() {
    // recycle erases from visible_, so the paths are copied before the loop.
    std::vector<IndexPath> all;
    for (auto& [ip, c] : visible_) all.push_back(ip);
    for (auto& ip : all) recycle(ip);
    selected_.clear();
    loaded_ = false;
    ensureLoaded();
    setNeedsLayout();
}

long TableView::numberOfSections() {
    ensureLoaded();
    return static_cast<long>(heights_.size());
}

long TableView::numberOfRowsInSection(long section) {
    ensureLoaded();
    if (section < 0 || section >= static_cast<long>(heights_.size())) return 0;
    return static_cast<long>(heights_[static_cast<std::size_t>(section)].size());
}

// Adds up the header and the rows before this one: after a header of 50 and rows of 44 and 44, the
// third row starts at 138. A path outside the loaded rows gives the null rect, which
// scrollToRowAtIndexPath tests for.
Rect TableView::rectForRowAtIndexPath(const IndexPath& ip) {
    ensureLoaded();
    if (ip.section < 0 || ip.section >= static_cast<long>(heights_.size())) return Rect::null();
    const auto& rows = heights_[static_cast<std::size_t>(ip.section)];
    if (ip.row < 0 || ip.row >= static_cast<long>(rows.size())) return Rect::null();
    double y = header_ ? header_->frame().size.height : 0;
    for (long s = 0; s < ip.section; ++s)
        for (double h : heights_[static_cast<std::size_t>(s)]) y += h;
    for (long r = 0; r < ip.row; ++r) y += rows[static_cast<std::size_t>(r)];
    return Rect(0, y, bounds().size.width, rows[static_cast<std::size_t>(ip.row)]);
}

std::shared_ptr<TableViewCell> TableView::cellForRowAtIndexPath(const IndexPath& ip) const {
    auto it = visible_.find(ip);
    return it == visible_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells() const {
    std::vector<std::shared_ptr<TableViewCell>> out;
    for (auto& [ip, c] : visible_) out.push_back(c);
    return out;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() const {
    std::vector<IndexPath> out;
    for (auto& [ip, c] : visible_) out.push_back(ip);
    return out;
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell& cell) const {
    for (auto& [ip, c] : visible_)
        if (c.get() == &cell) return ip;
    return std::nullopt;
}

// Changes state without telling the delegate; cellWasTapped does that. Null clears the whole
// selection in either mode. In single mode a row that is selected again skips the deselect, so its
// cell doesn't switch off and on.
void TableView::selectRowAtIndexPath(const std::optional<IndexPath>& ip, bool) {
    if (!allowsMultipleSelection || !ip) {
        for (const auto& old : std::vector<IndexPath>(selected_))
            if (!ip || old != *ip)
                if (auto c = cellForRowAtIndexPath(old)) c->setSelected(false);
        selected_.clear();
    }
    if (!ip) return;
    if (std::find(selected_.begin(), selected_.end(), *ip) == selected_.end()) selected_.push_back(*ip);
    if (auto c = cellForRowAtIndexPath(*ip)) c->setSelected(true);
}

void TableView::deselectRowAtIndexPath(const IndexPath& ip, bool) {
    if (auto c = cellForRowAtIndexPath(ip)) c->setSelected(false);
    selected_.erase(std::remove(selected_.begin(), selected_.end(), ip), selected_.end());
}

void TableView::scrollToRowAtIndexPath(const IndexPath& ip, bool animated) {
    Rect r = rectForRowAtIndexPath(ip);
    if (r.isNull()) return;
    Point mn = minimumContentOffset(), mx = maximumContentOffset();
    // A row at 1000 under a top inset of 88 asks for offset 912; if the largest offset is 700, it
    // stops there.
    setContentOffset({contentOffset().x, std::clamp(r.minY() - adjustedContentInset().top, mn.y, mx.y)}, animated);
}

void TableView::layoutSubviews() {
    // setFrame, addSubview and the callbacks may lead back here; a nested pass would change
    // visible_ under this one.
    if (laying_) return;
    laying_ = true;
    ensureLoaded();
    double width = bounds().size.width;
    if (header_) header_->setFrame(Rect(0, 0, width, header_->frame().size.height));
    auto ds = dataSource.lock();
    auto del = tableDelegate_.lock();
    Rect visibleArea = bounds();
    std::vector<IndexPath> wanted;
    double y = header_ ? header_->frame().size.height : 0;
    for (std::size_t s = 0; s < heights_.size(); ++s)
        for (std::size_t r = 0; r < heights_[s].size(); ++r) {
            Rect rowRect(0, y, width, heights_[s][r]);
            // For bounds from y 100 to 300 and rows of 44 without a header, rows 2 (88 to 132) to
            // 6 (264 to 308) are wanted.
            if (rowRect.intersects(visibleArea)) wanted.push_back(IndexPath{static_cast<long>(s), static_cast<long>(r)});
            y += heights_[s][r];
        }
    if (footer_) footer_->setFrame(Rect(0, y, width, footer_->frame().size.height));
    std::vector<IndexPath> gone;
    for (auto& [ip, c] : visible_)
        if (std::find(wanted.begin(), wanted.end(), ip) == wanted.end()) gone.push_back(ip);
    // Recycling comes before the requests below, so cells that just left can serve the rows coming
    // in.
    for (auto& ip : gone) recycle(ip);
    for (auto& ip : wanted) {
        Rect rowRect = rectForRowAtIndexPath(ip);
        auto it = visible_.find(ip);
        if (it != visible_.end()) {
            it->second->setFrame(rowRect);
            continue;
        }
        if (!ds) continue;
        auto cell = ds->tableViewCellForRowAtIndexPath(*this, ip);
        if (!cell) Exception::raise(kInternalInconsistencyException, "the data source returned no cell for " + ip.description());
        cell->setFrame(rowRect);
        // Recorded before the calls below, so indexPathForCell already finds the cell when the
        // delegate hears of it; the selected state is set by then too.
        visible_[ip] = cell;
        addSubview(cell);
        cell->setSelected(std::find(selected_.begin(), selected_.end(), ip) != selected_.end());
        if (del) del->tableViewWillDisplayCell(*this, *cell, ip);
    }
    laying_ = false;
}

void TableView::cellWasTapped(TableViewCell& cell) {
    if (!allowsSelection || isDragging()) return;
    auto ip = indexPathForCell(cell);
    if (!ip) return;
    // Holds the table through the delegate calls, which may drop the last other reference.
    auto self = shared_from_this();
    auto del = tableDelegate_.lock();
    const bool wasSelected = std::find(selected_.begin(), selected_.end(), *ip) != selected_.end();
    if (allowsMultipleSelection) {
        if (wasSelected) {
            deselectRowAtIndexPath(*ip);
            if (del) del->tableViewDidDeselectRowAtIndexPath(*this, *ip);
            return;
        }
    } else {
        // selectRowAtIndexPath would drop the old rows silently, so they are deselected here, each
        // with its delegate call. With row 1 selected, a tap on row 3 reports the deselection of
        // 1, then the selection of 3; another tap on row 3 reports its selection again.
        for (const auto& old : std::vector<IndexPath>(selected_)) {
            if (old == *ip) continue;
            deselectRowAtIndexPath(old);
            if (del) del->tableViewDidDeselectRowAtIndexPath(*this, old);
        }
    }
    selectRowAtIndexPath(ip);
    if (del) del->tableViewDidSelectRowAtIndexPath(*this, *ip);
}

}  // namespace tovik::platform
