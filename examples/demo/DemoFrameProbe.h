#pragma once
// The demo's window, which lets the masking check place every frame of the video. Each time the
// window is drawn (the recorder draws it once for every frame) it stamps the frame with a number in
// a strip at its top-left corner, drawn above everything else in the window, and notes under that
// number where each sensitive field of the screen shows at that moment: its rectangle in window
// points, clipped by the views that clip it, and the opaque views drawn over it. The check reads the
// number back from the decoded frame and looks up what it must find masked there.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/Geometry.h"
#include "platform/ui/Window.h"

namespace demo {

// One sensitive field as it showed in one frame.
struct ShownField {
    std::string name;
    tovik::platform::Rect rect;                 // window points, clipped; empty when nothing of it shows
    std::vector<tovik::platform::Rect> covers;  // opaque views drawn over it (window points)
};

// What one stamped frame showed.
struct FramePlacement {
    tovik::platform::Size window;  // the window's size in points (it follows the orientation)
    std::vector<ShownField> fields;
};

class FrameProbeWindow : public tovik::platform::Window {
public:
    // The stamp: a sync block in kStampSyncColour, then kStampBits blocks, most significant bit
    // first, black for 1 and white for 0, each kStampBlockWidth x kStampBlockHeight points.
    static constexpr int kStampBits = 16;
    static constexpr double kStampBlockWidth = 14, kStampBlockHeight = 10;
    static constexpr int kStampSyncColour[3] = {0, 200, 0};

    // `sensitiveViews` names the screens' sensitive fields now in the window (called at every draw).
    using SensitiveViews = std::function<std::vector<std::pair<std::string, std::shared_ptr<tovik::platform::View>>>()>;
    void setSensitiveViews(SensitiveViews sensitiveViews) { sensitiveViews_ = std::move(sensitiveViews); }

    // Every stamp drawn so far, by its number.
    const std::map<std::uint32_t, FramePlacement>& placements() const { return placements_; }

    // Off while the demo takes its own pictures of the screen, which show the screen as the user sees it.
    void setStamping(bool stamping) { stamping_ = stamping; }

    void drawContent(tovik::platform::GraphicsContext& context) override;

private:
    FramePlacement placementNow();
    SensitiveViews sensitiveViews_;
    std::shared_ptr<tovik::platform::View> stamp_;
    bool stamping_ = true;
    std::uint32_t next_ = 0;
    std::map<std::uint32_t, FramePlacement> placements_;
};

}  // namespace demo
