#pragma once
// Segments with titles; one (or none) selected. A tap selects the segment under it and sends
// value-changed. Selecting an index outside the segments raises the platform's range exception.
#include "TovikSDK/TovikExport.h"
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Control.h"

namespace tovik::platform {

inline constexpr long kSegmentedControlNoSegment = -1;

class TOVIK_EXPORT SegmentedControl : public Control {
public:
    explicit SegmentedControl(std::vector<std::optional<std::string>> items = {});
    static Class* staticClass();

    std::size_t numberOfSegments() const { return titles_.size(); }
    long selectedSegmentIndex() const { return selected_; }
    void setSelectedSegmentIndex(long index);
    std::optional<std::string> titleForSegmentAtIndex(std::size_t index) const;
    void setTitle(std::optional<std::string> title, std::size_t index);
    void insertSegmentWithTitle(std::optional<std::string> title, std::size_t index, bool animated = false);
    void removeAllSegments();

    void drawContent(GraphicsContext& context) override;

protected:
    void didTapInside(Point p) override;

private:
    std::vector<std::optional<std::string>> titles_;
    long selected_ = kSegmentedControlNoSegment;
};

}  // namespace tovik::platform
