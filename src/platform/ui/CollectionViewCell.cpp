/*
 * Gives a cell its content view and turns the end of a touch into a tap on the surrounding
 * collection view. The content view is created on first request or first layout, and each layout
 * stretches it over the whole cell.
 */
#include "platform/ui/CollectionViewCell.h"

#include "platform/runtime/Runtime.h"
#include "platform/ui/CollectionView.h"

namespace tovik::platform {

Class* CollectionViewCell::staticClass() {
    static Class* cls = Runtime::registerClass("UICollectionViewCell", View::staticClass());
    return cls;
}

CollectionViewCell::CollectionViewCell(Rect frame) : View(frame) { setClass(staticClass()); }

std::shared_ptr<View> CollectionViewCell::contentView() {
    if (!contentView_) {
        contentView_ = std::make_shared<View>(bounds());
        addSubview(contentView_);
    }
    return contentView_;
}

void CollectionViewCell::layoutSubviews() { contentView()->setFrame(Rect(Point{}, bounds().size)); }

void CollectionViewCell::touchesEnded(const TouchSet& touches, Event* event) {
    // Walks up all ancestors because the cell need not be a direct child. The nearest collection
    // view takes the touch, and the default handling below runs only when there is none.
    for (auto s = superview(); s; s = s->superview())
        if (auto cv = std::dynamic_pointer_cast<CollectionView>(s)) {
            cv->cellWasTapped(*this);
            return;
        }
    View::touchesEnded(touches, event);
}

}  // namespace tovik::platform
