#pragma once
// A vertical list of rows in sections. Cells come from the data source, which dequeues them by reuse
// identifier from factories registered with registerCell (the stand-in for nibs and cell classes).
// Only the rows in the visible area (plus the header and footer views) are laid out as subviews;
// cells scrolled away go back to the reuse pool.
#include "TovikSDK/TovikExport.h"
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/IndexPath.h"
#include "platform/ui/ScrollView.h"

namespace tovik::platform {

class TableView;
class TableViewCell;

class TOVIK_EXPORT TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual long numberOfSectionsInTableView(TableView&) { return 1; }
    virtual long tableViewNumberOfRowsInSection(TableView& tableView, long section) = 0;
    virtual std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) = 0;
};

class TOVIK_EXPORT TableViewDelegate : public ScrollViewDelegate {
public:
    // A negative answer means "use the table's rowHeight".
    virtual double tableViewHeightForRowAtIndexPath(TableView&, const IndexPath&) { return -1; }
    virtual void tableViewDidSelectRowAtIndexPath(TableView&, const IndexPath&) {}
    virtual void tableViewDidDeselectRowAtIndexPath(TableView&, const IndexPath&) {}
    virtual void tableViewWillDisplayCell(TableView&, TableViewCell&, const IndexPath&) {}
};

enum class TableViewStyle { Plain = 0, Grouped = 1, InsetGrouped = 2 };
enum class TableViewCellSeparatorStyle { None = 0, SingleLine = 1 };

class TOVIK_EXPORT TableView : public ScrollView {
public:
    using CellFactory = std::function<std::shared_ptr<TableViewCell>()>;

    explicit TableView(Rect frame = Rect(), TableViewStyle style = TableViewStyle::Plain);
    static Class* staticClass();

    std::weak_ptr<TableViewDataSource> dataSource;
    std::weak_ptr<TableViewDelegate> tableDelegate() const { return tableDelegate_; }
    // Also the scroll view delegate.
    void setDelegate(const std::shared_ptr<TableViewDelegate>& d);
    TableViewStyle style() const { return style_; }
    double rowHeight = 44;
    std::shared_ptr<View> tableHeaderView() const { return header_; }
    void setTableHeaderView(std::shared_ptr<View> v);
    std::shared_ptr<View> tableFooterView() const { return footer_; }
    void setTableFooterView(std::shared_ptr<View> v);
    bool allowsSelection = true;
    TableViewCellSeparatorStyle separatorStyle = TableViewCellSeparatorStyle::SingleLine;

    // Registers a factory for a reuse identifier (replacing an earlier one).
    void registerCell(const std::string& reuseIdentifier, CellFactory factory);
    // A pooled cell, else one from the registered factory, else null.
    std::shared_ptr<TableViewCell> dequeueReusableCell(const std::string& reuseIdentifier);
    // As above, but an unregistered identifier raises the platform's internal-inconsistency exception.
    std::shared_ptr<TableViewCell> dequeueReusableCell(const std::string& reuseIdentifier, const IndexPath& indexPath);

    void reloadData();
    long numberOfSections();
    long numberOfRowsInSection(long section);
    Rect rectForRowAtIndexPath(const IndexPath& indexPath);
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(const IndexPath& indexPath) const;
    std::vector<std::shared_ptr<TableViewCell>> visibleCells() const;
    std::vector<IndexPath> indexPathsForVisibleRows() const;
    std::optional<IndexPath> indexPathForCell(const TableViewCell& cell) const;
    // The first selected row (in selection order).
    std::optional<IndexPath> indexPathForSelectedRow() const {
        return selected_.empty() ? std::nullopt : std::optional<IndexPath>(selected_.front());
    }
    std::vector<IndexPath> indexPathsForSelectedRows() const { return selected_; }
    // Several rows may be selected at once: a tap on a selected row deselects it. Otherwise selecting
    // a row deselects the one selected before.
    bool allowsMultipleSelection = false;
    void selectRowAtIndexPath(const std::optional<IndexPath>& indexPath, bool animated = false);
    void deselectRowAtIndexPath(const IndexPath& indexPath, bool animated = false);
    // Puts the row's top at the top of the visible area, just below the adjusted content inset (bars
    // and the status bar), as far as the content allows.
    void scrollToRowAtIndexPath(const IndexPath& indexPath, bool animated = false);

    void layoutSubviews() override;
    // A tap on a cell (from the cell): selects the row and tells the delegate.
    void cellWasTapped(TableViewCell& cell);

private:
    void ensureLoaded();
    void recycle(const IndexPath& ip);
    TableViewStyle style_;
    std::weak_ptr<TableViewDelegate> tableDelegate_;
    std::shared_ptr<View> header_, footer_;
    std::map<std::string, CellFactory> factories_;
    std::map<std::string, std::vector<std::shared_ptr<TableViewCell>>> pool_;
    std::map<IndexPath, std::shared_ptr<TableViewCell>> visible_;
    std::vector<std::vector<double>> heights_;  // per section, per row
    std::vector<IndexPath> selected_;
    bool loaded_ = false;
    bool laying_ = false;
};

}  // namespace tovik::platform
