#pragma once
// Lays out its arranged subviews in a row or a column: hidden ones take no room; "fill" keeps each
// view's own length along the axis (its intrinsic size when it has one), "fill equally" shares it.
#include "TovikSDK/TovikExport.h"
#include <memory>
#include <vector>

#include "platform/ui/View.h"

namespace tovik::platform {

enum class LayoutAxis { Horizontal = 0, Vertical = 1 };
enum class StackViewDistribution { Fill = 0, FillEqually = 1 };

class TOVIK_EXPORT StackView : public View {
public:
    explicit StackView(std::vector<std::shared_ptr<View>> arranged = {});
    static Class* staticClass();

    LayoutAxis axis = LayoutAxis::Horizontal;
    StackViewDistribution distribution = StackViewDistribution::Fill;
    double spacing = 0;
    const std::vector<std::shared_ptr<View>>& arrangedSubviews() const { return arranged_; }
    void addArrangedSubview(const std::shared_ptr<View>& view);
    void insertArrangedSubview(const std::shared_ptr<View>& view, std::size_t index);
    // Stops arranging the view (it stays a subview, as on the platform).
    void removeArrangedSubview(const std::shared_ptr<View>& view);

    void layoutSubviews() override;
    void willRemoveSubview(View* subview) override;

private:
    std::vector<std::shared_ptr<View>> arranged_;
};

}  // namespace tovik::platform
