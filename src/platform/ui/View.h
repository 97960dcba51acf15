#pragma once
// Views: a rectangle in its superview (frame), its own coordinate space (bounds; the origin is the
// content offset of scroll views), ordered subviews (back to front), a weak superview, and the
// window it is in.
//
// Moving a view: add / insert / remove run, in this order,
//   1. willMoveToSuperview(newSuperview) and willMoveToWindow(newWindow) on the moved view (the
//      latter on its whole subtree, parents first, when the window changes),
//   2. the change of the subview lists,
//   3. didMoveToWindow through the method table on every view of the moved subtree, parents first
//      (only when the window changed),
//   4. didMoveToSuperview through the method table on the moved view,
//   5. didAddSubview / willRemoveSubview (the latter before step 2) on the superview.
// Layout: setNeedsLayout marks a view; a view in a window also gets a layout pass of its window on
// the next turn of the main run loop. layoutIfNeeded lays out marked views top down: the owning
// controller's viewWillLayoutSubviews (method table), layoutSubviews (method table), the controller's
// viewDidLayoutSubviews.
#include "TovikSDK/TovikExport.h"
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Responder.h"

namespace tovik::platform {

class Window;
class ViewController;
class GestureRecognizer;
class GraphicsContext;

class TOVIK_EXPORT View : public Responder {
public:
    explicit View(Rect frame = Rect());
    ~View() override;
    static Class* staticClass();

    // ---- geometry ----
    Rect frame() const { return frame_; }
    virtual void setFrame(const Rect& frame);
    Rect bounds() const { return Rect(boundsOrigin_, frame_.size); }
    virtual void setBounds(const Rect& bounds);
    Point center() const { return {frame_.midX(), frame_.midY()}; }
    void setCenter(Point c);
    AffineTransform transform() const { return transform_; }
    void setTransform(const AffineTransform& t) { transform_ = t; }
    // The size the view would like (labels and buttons: their text); (-1, -1) when it has none.
    virtual Size intrinsicContentSize() const { return {-1, -1}; }
    virtual Size sizeThatFits(Size size) const;
    void sizeToFit();

    // ---- hierarchy ----
    std::shared_ptr<View> superview() const { return superview_.lock(); }
    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    // The window this view is in (itself for a window), or null.
    std::shared_ptr<Window> window() const;
    void addSubview(const std::shared_ptr<View>& view);
    void insertSubview(const std::shared_ptr<View>& view, std::size_t index);
    void insertSubviewBelow(const std::shared_ptr<View>& view, const std::shared_ptr<View>& sibling);
    void insertSubviewAbove(const std::shared_ptr<View>& view, const std::shared_ptr<View>& sibling);
    void removeFromSuperview();
    void bringSubviewToFront(const std::shared_ptr<View>& view);
    void sendSubviewToBack(const std::shared_ptr<View>& view);
    // True for the view itself and any of its descendants.
    bool isDescendantOfView(const View* view) const;
    std::shared_ptr<View> viewWithTag(long tag);

    // The platform's own moves (subclasses override and call the base). The did-move pair is reached
    // through the method table; call dispatchDidMoveToSuperview()/dispatchDidMoveToWindow() to send them.
    virtual void willMoveToSuperview(View* newSuperview) {}
    virtual void willMoveToWindow(Window* newWindow) {}
    virtual void didMoveToSuperview() {}
    virtual void didMoveToWindow() {}
    virtual void didAddSubview(View* subview) {}
    virtual void willRemoveSubview(View* subview) {}
    void dispatchDidMoveToSuperview();
    void dispatchDidMoveToWindow();

    // ---- appearance ----
    bool isHidden() const { return hidden_; }
    virtual void setHidden(bool hidden);
    double alpha() const { return alpha_; }
    void setAlpha(double a);
    const std::optional<Color>& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(std::optional<Color> c) { backgroundColor_ = std::move(c); }
    std::optional<Color> tintColor() const;  // its own, else its superview's, else system blue
    void setTintColor(std::optional<Color> c) { tintColor_ = std::move(c); }
    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool on) { userInteractionEnabled_ = on; }
    long tag() const { return tag_; }
    void setTag(long t) { tag_ = t; }
    bool clipsToBounds() const { return clipsToBounds_; }
    void setClipsToBounds(bool on) { clipsToBounds_ = on; }
    bool isOpaque() const { return opaque_; }
    void setOpaque(bool on) { opaque_ = on; }
    Layer& layer() { return *layer_; }
    const Layer& layer() const { return *layer_; }
    const std::string& accessibilityIdentifier() const { return accessibilityIdentifier_; }
    void setAccessibilityIdentifier(std::string s) { accessibilityIdentifier_ = std::move(s); }
    const std::optional<std::string>& accessibilityLabel() const { return accessibilityLabel_; }
    void setAccessibilityLabel(std::optional<std::string> s) { accessibilityLabel_ = std::move(s); }
    // Insets of the area not covered by bars and the screen's edges (from the window).
    virtual EdgeInsets safeAreaInsets() const;

    // ---- layout ----
    void setNeedsLayout();
    bool needsLayout() const { return needsLayout_; }
    void layoutIfNeeded();
    // The platform's own layoutSubviews (reached through the method table); subclasses override.
    virtual void layoutSubviews() {}
    void dispatchLayoutSubviews();
    // Autoresizing: the view follows its superview's size changes in width and / or height.
    bool autoresizesWidth = false;
    bool autoresizesHeight = false;

    // ---- events ----
    // The farthest descendant (or this view) that contains `point` (in this view's coordinates) and
    // takes touches, front to back; null when none. Hidden views, views with alpha below 0.01 and
    // views without user interaction are skipped together with their subviews.
    virtual std::shared_ptr<View> hitTest(Point point, Event* event);
    virtual bool pointInside(Point point, Event* event) const;
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return recognizers_; }
    void addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
    void removeGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);

    // ---- coordinates ----
    // `view` null means the window's coordinates (the view's top-most ancestor).
    Point convertPointToView(Point point, const View* view) const;
    Point convertPointFromView(Point point, const View* view) const;
    Rect convertRectToView(const Rect& rect, const View* view) const;
    Rect convertRectFromView(const Rect& rect, const View* view) const;

    // ---- responder chain ----
    // The controller whose root view this is, or null.
    std::shared_ptr<ViewController> viewController() const { return controller_.lock(); }
    void setViewController(const std::shared_ptr<ViewController>& c) { controller_ = c; }
    std::shared_ptr<Responder> nextResponder() const override;

    // ---- drawing ----
    // Draws this view's own content (not its background or subviews) in its bounds, top-left origin.
    virtual void drawContent(GraphicsContext& context) {}
    // Renders this view and its subtree into the current graphics context, scaled into `rect`
    // (top-left space). `afterScreenUpdates` runs pending layout first. False without a current context.
    bool drawViewHierarchyInRect(const Rect& rect, bool afterScreenUpdates);

    // "<UIView: 0x...; frame = (x y; w h); ...; layer = <CALayer: 0x...>>".
    std::string description() const override;

protected:
    // Extra "key = value" parts of the description, inserted after the frame.
    virtual void describeProperties(std::vector<std::string>& parts) const {}
    // Called when the bounds size changed (after the frame or bounds was set).
    virtual void boundsSizeDidChange(Size oldSize);

private:
    friend class Window;
    void insertAt(const std::shared_ptr<View>& view, std::size_t index);
    void detachFromSuperviewForMove();
    void scheduleLayout();
    void layoutSubtreeIfNeeded();
    void layoutThisView();

    Rect frame_;
    Point boundsOrigin_;
    AffineTransform transform_;
    std::weak_ptr<View> superview_;
    std::vector<std::shared_ptr<View>> subviews_;
    std::weak_ptr<ViewController> controller_;
    std::vector<std::shared_ptr<GestureRecognizer>> recognizers_;
    std::shared_ptr<Layer> layer_;
    std::optional<Color> backgroundColor_;
    std::optional<Color> tintColor_;
    std::string accessibilityIdentifier_;
    std::optional<std::string> accessibilityLabel_;
    double alpha_ = 1;
    long tag_ = 0;
    bool hidden_ = false;
    bool clipsToBounds_ = false;
    bool opaque_ = true;
    bool needsLayout_ = true;

protected:
    bool userInteractionEnabled_ = true;
};

}  // namespace tovik::platform
