/*
 * Builds a table row whose content view, labels and image view are made when first asked for, then
 * places those that exist in layoutSubviews. The end of a touch is handed to the enclosing table,
 * which decides about selection and calls setSelected back on the cell. The cell itself just
 * stores that flag.
 */
#include "platform/ui/TableViewCell.h"

#include "platform/runtime/Runtime.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

namespace tovik::platform {

Class* TableViewCell::staticClass() {
    static Class* cls = [] {
        Class* c = Runtime::registerClass("UITableViewCell", View::staticClass());
        // Registered along with the cell class so that contentView can look it up by name; the
        // constructor runs this before any content view is made.
        Runtime::registerClass("UITableViewCellContentView", View::staticClass());
        return c;
    }();
    return cls;
}

TableViewCell::TableViewCell(TableViewCellStyle style, std::string reuseIdentifier)
    : View(Rect(0, 0, 320, 44)), style_(style), reuseIdentifier_(std::move(reuseIdentifier)) {
    setClass(staticClass());
}

std::shared_ptr<View> TableViewCell::contentView() {
    if (!contentView_) {
        contentView_ = std::make_shared<View>(bounds());
        contentView_->setClass(Runtime::classNamed("UITableViewCellContentView"));
        contentView_->autoresizesWidth = contentView_->autoresizesHeight = true;
        addSubview(contentView_);
    }
    return contentView_;
}

std::shared_ptr<Label> TableViewCell::textLabel() {
    if (!textLabel_) {
        textLabel_ = std::make_shared<Label>();
        contentView()->addSubview(textLabel_);
        setNeedsLayout();
    }
    return textLabel_;
}

std::shared_ptr<Label> TableViewCell::detailTextLabel() {
    // The default style has no detail label, so callers must be ready for null.
    if (style_ == TableViewCellStyle::Default) return nullptr;
    if (!detailTextLabel_) {
        detailTextLabel_ = std::make_shared<Label>();
        detailTextLabel_->font = Font::systemFont(12);
        detailTextLabel_->textColor = Color::grayColor();
        contentView()->addSubview(detailTextLabel_);
        // The new label has no useful frame until layoutSubviews places it, so a layout pass is
        // requested.
        setNeedsLayout();
    }
    return detailTextLabel_;
}

std::shared_ptr<ImageView> TableViewCell::imageView() {
    if (!imageView_) {
        imageView_ = std::make_shared<ImageView>();
        contentView()->addSubview(imageView_);
        setNeedsLayout();
    }
    return imageView_;
}

void TableViewCell::setSelected(bool selected, bool) { selected_ = selected; }

void TableViewCell::layoutSubviews() {
    Rect b = bounds();
    contentView()->setFrame(Rect(0, 0, b.size.width, b.size.height));
    double x = 16;
    if (imageView_ && imageView_->image()) {
        imageView_->setFrame(Rect(x, (b.size.height - 28) / 2, 28, 28));
        // The image takes 28 plus a gap of 12. In a cell of 320 by 44 it sits at y = 8, and the
        // text moves from x = 16 to 56, with a width of 248.
        x += 40;
    }
    if (textLabel_) {
        if (style_ == TableViewCellStyle::Subtitle && detailTextLabel_) {
            // The two labels split the height with a margin of 4: at 44 high, the title covers 4
            // to 22 and the detail 22 to 40.
            textLabel_->setFrame(Rect(x, 4, b.size.width - x - 16, b.size.height / 2 - 4));
            detailTextLabel_->setFrame(Rect(x, b.size.height / 2, b.size.width - x - 16, b.size.height / 2 - 4));
        } else {
            textLabel_->setFrame(Rect(x, 0, b.size.width - x - 16, b.size.height));
            if (detailTextLabel_) {
                detailTextLabel_->textAlignment = TextAlignment::Right;
                // The detail takes the right half, 160 to 304 in a cell 320 wide. It overlaps the
                // title's frame, so a long title can run into it.
                detailTextLabel_->setFrame(Rect(b.size.width / 2, 0, b.size.width / 2 - 16, b.size.height));
            }
        }
    }
}

void TableViewCell::touchesEnded(const TouchSet& touches, Event* event) {
    // A tap selects the row: the table finds it from the cell.
    for (auto s = superview(); s; s = s->superview())
        if (auto table = std::dynamic_pointer_cast<TableView>(s)) {
            table->cellWasTapped(*this);
            return;
        }
    // Reached just when no ancestor is a table; otherwise the table alone handles the touch.
    View::touchesEnded(touches, event);
}

}  // namespace tovik::platform
