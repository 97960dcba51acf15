#pragma once
// Scroll views: the bounds origin is the content offset. Dragging (a finger panning over the view or
// beginDragging / endDragging) puts the main run loop in Tracking mode and back to Default at the
// end. The adjusted content inset is the content inset plus what bars and the screen's edges cover
// (set by the owning controller's layout).
#include "TovikSDK/TovikExport.h"
#include <memory>

#include "platform/ui/View.h"

namespace tovik::platform {

class ScrollView;
class PanGestureRecognizer;

class TOVIK_EXPORT ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView& scrollView) {}
    virtual void scrollViewWillBeginDragging(ScrollView& scrollView) {}
    virtual void scrollViewDidEndDragging(ScrollView& scrollView, bool willDecelerate) {}
    virtual void scrollViewDidEndDecelerating(ScrollView& scrollView) {}
};

class TOVIK_EXPORT ScrollView : public View {
public:
    enum class InsetAdjustment { Automatic = 0, ScrollableAxes = 1, Never = 2, Always = 3 };

    explicit ScrollView(Rect frame = Rect());
    ~ScrollView() override;
    static Class* staticClass();

    Point contentOffset() const { return bounds().origin; }
    void setContentOffset(Point offset, bool animated = false);
    Size contentSize() const { return contentSize_; }
    void setContentSize(Size s);
    EdgeInsets contentInset() const { return contentInset_; }
    void setContentInset(EdgeInsets i);
    EdgeInsets adjustedContentInset() const;
    InsetAdjustment contentInsetAdjustmentBehavior = InsetAdjustment::Automatic;
    // The part of the view covered by bars and screen edges (the controller's layout sets it). A view
    // resting at its top keeps resting at its top.
    void setSystemContentInset(EdgeInsets i);

    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool e) { scrollEnabled_ = e; }
    bool isDragging() const { return dragging_; }
    bool isTracking() const { return dragging_; }
    bool isDecelerating() const { return false; }
    bool showsVerticalScrollIndicator = true;
    bool showsHorizontalScrollIndicator = true;
    bool bounces = true;

    std::weak_ptr<ScrollViewDelegate> delegate;

    void beginDragging();
    void endDragging();
    // The recognizer that drags the content (created on first use).
    std::shared_ptr<PanGestureRecognizer> panGestureRecognizer();

    // Offset range allowed by the content size and adjusted insets.
    Point minimumContentOffset() const;
    Point maximumContentOffset() const;

protected:
    void describeProperties(std::vector<std::string>& parts) const override;

private:
    void handlePan(PanGestureRecognizer& pan);
    Size contentSize_;
    EdgeInsets contentInset_;
    EdgeInsets systemInset_;
    std::shared_ptr<PanGestureRecognizer> pan_;
    Point panStartOffset_;
    bool scrollEnabled_ = true;
    bool dragging_ = false;
};

}  // namespace tovik::platform
