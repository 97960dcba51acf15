#pragma once
// A row of the on-device form preview: the instance's project number and status text beside a
// coloured status dot (green for an enabled instance meant for iOS, amber otherwise).
#include <memory>
#include <string>

#include "platform/graphics/Color.h"
#include "platform/ui/TableViewCell.h"

namespace tovik {

class FeedbackInstancesConfigurationModel;
namespace platform {
class Label;
}

class FeedbackInstancePreviewCell : public platform::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "InstancePreviewCell";
    static platform::Class* staticClass();

    // Make it shared (std::make_shared) before awakeFromNib().
    FeedbackInstancePreviewCell();

    // The row's text and dot colour for an instance.
    static std::string infoTextFor(const FeedbackInstancesConfigurationModel& instance);
    static platform::Color statusColorFor(const FeedbackInstancesConfigurationModel& instance);

    std::shared_ptr<platform::View> statusIndicator;
    std::shared_ptr<platform::Label> cellInfoLabel;
    const std::shared_ptr<FeedbackInstancesConfigurationModel>& instance() const { return instance_; }
    // Stores the instance; when it differs from the one shown, sets the text and the dot.
    void setInstance(const std::shared_ptr<FeedbackInstancesConfigurationModel>& instance);

    // Puts the dot and the label into the content view (once; the factory calls it after creating).
    void awakeFromNib() override;
    void layoutSubviews() override;

private:
    std::shared_ptr<FeedbackInstancesConfigurationModel> instance_;
};

}  // namespace tovik
