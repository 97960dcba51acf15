/*
 * Shows one feedback instance as a coloured dot and a line of text. setInstance derives both from
 * the instance's two flags through static helpers that need no cell, and layoutSubviews fits the
 * dot and label to the row's real size. The views are created in the constructor but join the
 * content view in awakeFromNib, which setInstance also calls.
 */
#include "feedback/FeedbackInstancePreviewCell.h"

#include "core/config/FeedbackInstancesConfigurationModel.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/Label.h"

namespace tovik {

using platform::Rect;

namespace {
constexpr double kDotSize = 10;
constexpr double kInset = 16;
}  // namespace

platform::Class* FeedbackInstancePreviewCell::staticClass() {
    static platform::Class* cls = platform::Runtime::registerClass("FeedbackInstancePreviewCell", platform::TableViewCell::staticClass());
    return cls;
}

FeedbackInstancePreviewCell::FeedbackInstancePreviewCell()
    : platform::TableViewCell(platform::TableViewCellStyle::Default, kReuseIdentifier) {
    setClass(staticClass());
    statusIndicator = std::make_shared<platform::View>(Rect(kInset, 15, kDotSize, kDotSize));
    // Starts at 42: the inset, the dot and a second inset. The size is provisional until
    // layoutSubviews runs.
    cellInfoLabel = std::make_shared<platform::Label>(Rect(kInset * 2 + kDotSize, 0, 200, 40));
}

void FeedbackInstancePreviewCell::awakeFromNib() {
    platform::TableViewCell::awakeFromNib();
    // Makes repeated calls harmless, since setInstance comes through here for each new instance.
    if (statusIndicator->superview()) return;
    contentView()->addSubview(statusIndicator);
    contentView()->addSubview(cellInfoLabel);
}

std::string FeedbackInstancePreviewCell::infoTextFor(const FeedbackInstancesConfigurationModel& instance) {
    std::string status;
    // Disabled takes precedence, so an instance that is both disabled and not meant for iOS reads
    // "12 Disabled" for project 12.
    if (instance.disabled)
        status = "Disabled";
    else if (!instance.targetingnativeios)
        status = "Not enabled for iOS.";
    return std::to_string(instance.projectId) + " " + status;
}

platform::Color FeedbackInstancePreviewCell::statusColorFor(const FeedbackInstancesConfigurationModel& instance) {
    // Green exactly when infoTextFor adds no status; the two conditions have to stay in step.
    if (!instance.disabled && instance.targetingnativeios) return platform::Color(0.388, 0.787, 0.651, 1);
    return platform::Color(0.957, 0.693, 0.341, 1);
}

void FeedbackInstancePreviewCell::setInstance(const std::shared_ptr<FeedbackInstancesConfigurationModel>& instance) {
    // Compares pointers, not contents, so an instance changed in place isn't drawn again when it
    // is set again. A null is stored but leaves the old text and dot showing.
    const bool changed = instance != instance_;
    instance_ = instance;
    if (!changed || !instance) return;
    awakeFromNib();
    cellInfoLabel->setText(infoTextFor(*instance));
    statusIndicator->setBackgroundColor(statusColorFor(*instance));
    // Half the height as radius turns the square view into a circle.
    statusIndicator->layer().cornerRadius = statusIndicator->frame().size.height / 2;
    statusIndicator->setClipsToBounds(true);
}

void FeedbackInstancePreviewCell::layoutSubviews() {
    platform::TableViewCell::layoutSubviews();
    const double height = bounds().size.height;
    // Centres the dot: a row 44 high puts it at (44 - 10) / 2 = 17.
    statusIndicator->setFrame(Rect(kInset, (height - kDotSize) / 2, kDotSize, kDotSize));
    statusIndicator->layer().cornerRadius = kDotSize / 2;
    // Takes off three insets, at the left, between dot and label and at the right: a width of 320
    // leaves 262. A row too narrow for them gives 0, not a negative width.
    cellInfoLabel->setFrame(Rect(kInset * 2 + kDotSize, 0, std::max(0.0, bounds().size.width - kInset * 3 - kDotSize), height));
}

}  // namespace tovik
