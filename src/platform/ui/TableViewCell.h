#pragma once
// A row of a table view: a content view (class "UITableViewCellContentView") with an optional text
// label, detail label and image view, a reuse identifier and a selected state.
#include "TovikSDK/TovikExport.h"
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/View.h"

namespace tovik::platform {

class Label;
class ImageView;

enum class TableViewCellStyle { Default = 0, Value1 = 1, Value2 = 2, Subtitle = 3 };
enum class TableViewCellAccessoryType { None = 0, DisclosureIndicator = 1, DetailDisclosureButton = 2, Checkmark = 3 };
enum class TableViewCellSelectionStyle { None = 0, Blue = 1, Gray = 2, Default = 3 };

class TOVIK_EXPORT TableViewCell : public View {
public:
    explicit TableViewCell(TableViewCellStyle style = TableViewCellStyle::Default, std::string reuseIdentifier = "");
    static Class* staticClass();

    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    void setReuseIdentifier(std::string id) { reuseIdentifier_ = std::move(id); }
    std::shared_ptr<View> contentView();
    // Created on first use inside the content view.
    std::shared_ptr<Label> textLabel();
    std::shared_ptr<Label> detailTextLabel();
    std::shared_ptr<ImageView> imageView();
    TableViewCellAccessoryType accessoryType = TableViewCellAccessoryType::None;
    TableViewCellSelectionStyle selectionStyle = TableViewCellSelectionStyle::Default;

    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected, bool animated = false);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool h) { highlighted_ = h; }

    // Called before a dequeued cell is handed out again.
    virtual void prepareForReuse() {}
    // Called once after a cell made from a registered factory was created (as after loading a nib).
    virtual void awakeFromNib() {}

    void layoutSubviews() override;
    void touchesEnded(const TouchSet& touches, Event* event) override;

private:
    TableViewCellStyle style_;
    std::string reuseIdentifier_;
    std::shared_ptr<View> contentView_;
    std::shared_ptr<Label> textLabel_, detailTextLabel_;
    std::shared_ptr<ImageView> imageView_;
    bool selected_ = false;
    bool highlighted_ = false;
};

}  // namespace tovik::platform
