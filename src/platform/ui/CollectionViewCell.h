#pragma once
// An item of a collection view: a content view, a reuse identifier and a selected state.
#include "TovikSDK/TovikExport.h"
#include <memory>
#include <string>

#include "platform/ui/View.h"

namespace tovik::platform {

class TOVIK_EXPORT CollectionViewCell : public View {
public:
    explicit CollectionViewCell(Rect frame = Rect(0, 0, 50, 50));
    static Class* staticClass();

    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    void setReuseIdentifier(std::string id) { reuseIdentifier_ = std::move(id); }
    std::shared_ptr<View> contentView();
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool s) { selected_ = s; }
    virtual void prepareForReuse() {}
    virtual void awakeFromNib() {}

    void layoutSubviews() override;
    void touchesEnded(const TouchSet& touches, Event* event) override;

private:
    std::string reuseIdentifier_;
    std::shared_ptr<View> contentView_;
    bool selected_ = false;
};

}  // namespace tovik::platform
