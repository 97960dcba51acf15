/*
 * Declares a scrolling grid that asks a data source for counts and cells and reports selection to
 * a delegate. Cells are created by factories registered under a reuse identifier, so an identifier
 * must be registered before it is dequeued. The layout comes from a few public fields rather than
 * from a separate layout object.
 */
#pragma once
// A grid of items in a simple flow layout (fixed item size and spacing, vertical or horizontal).
// Cells come from factories registered by reuse identifier, as in table views.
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

class CollectionView;
class CollectionViewCell;

class TOVIK_EXPORT CollectionViewDataSource {
public:
    virtual ~CollectionViewDataSource() = default;
    // A data source with one section need not override this; the item count and the cell have no
    // default.
    virtual long numberOfSectionsInCollectionView(CollectionView&) { return 1; }
    virtual long collectionViewNumberOfItemsInSection(CollectionView&, long section) = 0;
    virtual std::shared_ptr<CollectionViewCell> collectionViewCellForItemAtIndexPath(CollectionView&, const IndexPath&) = 0;
};

// Extends the scroll delegate, so one object can take both scrolling and selection callbacks.
class TOVIK_EXPORT CollectionViewDelegate : public ScrollViewDelegate {
public:
    virtual void collectionViewDidSelectItemAtIndexPath(CollectionView&, const IndexPath&) {}
};

enum class ScrollDirection { Vertical = 0, Horizontal = 1 };

class TOVIK_EXPORT CollectionView : public ScrollView {
public:
    using CellFactory = std::function<std::shared_ptr<CollectionViewCell>()>;
    explicit CollectionView(Rect frame = Rect());
    static Class* staticClass();

    // Held weakly, so the caller must keep the data source alive.
    std::weak_ptr<CollectionViewDataSource> dataSource;
    void setDelegate(const std::shared_ptr<CollectionViewDelegate>& d);
    // The layout settings are plain fields: assigning one runs no code, so the assignment itself
    // starts no layout.
    Size itemSize{50, 50};
    double spacing = 10;
    EdgeInsets sectionInset;
    ScrollDirection scrollDirection = ScrollDirection::Vertical;

    void registerCell(const std::string& reuseIdentifier, CellFactory factory);
    // Raises the platform's internal-inconsistency exception for an unregistered identifier.
    std::shared_ptr<CollectionViewCell> dequeueReusableCell(const std::string& reuseIdentifier, const IndexPath& indexPath);
    void reloadData();
    long numberOfItemsInSection(long section);
    std::vector<std::shared_ptr<CollectionViewCell>> visibleCells() const;
    // Being const, this cannot call ensureLoaded, whereas frameForItemAtIndexPath is non-const and
    // can.
    std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(const IndexPath& ip) const;
    // An empty result stands for no index path, so check it before use.
    std::optional<IndexPath> indexPathForCell(const CollectionViewCell& cell) const;
    Rect frameForItemAtIndexPath(const IndexPath& ip);

    void layoutSubviews() override;
    void cellWasTapped(CollectionViewCell& cell);

private:
    void ensureLoaded();
    std::weak_ptr<CollectionViewDelegate> collectionDelegate_;
    std::map<std::string, CellFactory> factories_;
    // Each reuse identifier has its own list, which keeps cells of different kinds apart.
    std::map<std::string, std::vector<std::shared_ptr<CollectionViewCell>>> pool_;
    // The map is ordered by index path and holds at most one cell for each.
    std::map<IndexPath, std::shared_ptr<CollectionViewCell>> visible_;
    std::vector<long> counts_;
    bool loaded_ = false;
    bool laying_ = false;
};

}  // namespace tovik::platform
