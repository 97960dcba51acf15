// The mask pass of the frame recorder: after every drawn window it paints opaque rectangles in the
// mask colour over what each view of the masking registry draws (the view and any part of its subtree
// drawn outside it), unless the view is off screen, exempt, or has been found completely covered for
// more than the configured number of passes. Every painted view is handed to the on-device masking
// preview.
//
// The pass never pauses, not even while the library's own screens (feedback form, developer menu,
// masking preview alert) are shown: what they cover is left out by the covered-view rule as any
// cover is, and their own sensitive fields are masked like any other.
//
// Covered is decided from what the frame draws, never from what would take a touch: the renderer
// draws every window of the frame in turn, each view's background, then its subviews in order. So
// what can hide a view is only what is drawn after it: the later siblings of the view and of each of
// its ancestors with their subtrees, and the windows drawn after its own. Of these only an opaque
// background drawn at full strength hides anything: not hidden, finite, in a window of some area,
// no alpha below 1 on it or an ancestor, no transform, clipped by its clipping ancestors, rounded
// corners left out. A view counts as covered in a pass only when not one pixel of what it draws
// remains in sight; the test works on the frame's own pixels (covers rounded inwards, the view
// outwards), so a partly covered edge pixel keeps the mask. Whenever the test cannot be sure (a
// rotated or skewed frame, a region too broken up to follow) the view counts as in sight and is
// painted. Main thread only, inside the draw step of a frame.
#include "recording/TovikRecorder.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "MaskingPreview/OnDeviceMaskingPreview.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "recording/ReactNativeInputClasses.h"

namespace tovik {

namespace {

using platform::Point;
using platform::Rect;
using platform::View;
using platform::Window;

// Past these counts a region is no longer followed piece by piece: the part of a view still in sight
// (the test then answers "in sight"), the rectangles a view's mask is made of (the rest is painted as
// one rectangle around them), the pieces of a rounded clip (the rest is left out, which only makes
// covers smaller).
constexpr std::size_t kMaxVisiblePieces = 512;
constexpr std::size_t kMaxMaskRects = 64;
constexpr std::size_t kMaxClipPieces = 16;

// A coverage below this share of a pixel leaves no trace in 8-bit colour.
constexpr double kPixelSlack = 1e-6;

// An axis-aligned box in frame points or in pixels, [x0, x1) x [y0, y1).
struct Box {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return !(x0 < x1 && y0 < y1); }
    static Box of(const Rect& r) {
        Box b{r.origin.x, r.origin.y, r.origin.x + r.size.width, r.origin.y + r.size.height};
        if (b.x1 < b.x0) std::swap(b.x0, b.x1);
        if (b.y1 < b.y0) std::swap(b.y0, b.y1);
        return b;
    }
    Rect rect() const { return Rect(x0, y0, x1 - x0, y1 - y0); }
    Box offset(double dx, double dy) const { return {x0 + dx, y0 + dy, x1 + dx, y1 + dy}; }
    Box intersect(const Box& o) const {
        return {std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
    }
    bool overlaps(const Box& o) const { return !intersect(o).empty(); }
    bool contains(const Box& o) const { return o.x0 >= x0 && o.x1 <= x1 && o.y0 >= y0 && o.y1 <= y1; }
    Box unite(const Box& o) const {
        if (empty()) return o;
        if (o.empty()) return *this;
        return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
    }
};

// Frame points to the pixels of the frame's buffer, read from the context's transform. Only a
// transform that keeps the axes is followed; under any other the grid is not valid and no view is
// ever found covered.
class PixelGrid {
public:
    explicit PixelGrid(const platform::AffineTransform& m) : m_(m) {
        valid_ = m.b == 0 && m.c == 0 && m.a != 0 && m.d != 0 && std::isfinite(m.a) && std::isfinite(m.d) &&
                 std::isfinite(m.tx) && std::isfinite(m.ty);
    }
    bool valid() const { return valid_; }
    // Every pixel the box touches, in whole or in part.
    Box outward(const Box& b) const {
        const Box d = toPixels(b);
        return {std::floor(d.x0 + kPixelSlack), std::floor(d.y0 + kPixelSlack), std::ceil(d.x1 - kPixelSlack),
                std::ceil(d.y1 - kPixelSlack)};
    }
    // The pixels the box fills whole.
    Box inward(const Box& b) const {
        const Box d = toPixels(b);
        return {std::ceil(d.x0 - kPixelSlack), std::ceil(d.y0 - kPixelSlack), std::floor(d.x1 + kPixelSlack),
                std::floor(d.y1 + kPixelSlack)};
    }
    // Pixels back to frame points.
    Box toPoints(const Box& p) const {
        Box b{(p.x0 - m_.tx) / m_.a, (p.y0 - m_.ty) / m_.d, (p.x1 - m_.tx) / m_.a, (p.y1 - m_.ty) / m_.d};
        if (b.x1 < b.x0) std::swap(b.x0, b.x1);
        if (b.y1 < b.y0) std::swap(b.y0, b.y1);
        return b;
    }

private:
    Box toPixels(const Box& b) const {
        Box d{m_.a * b.x0 + m_.tx, m_.d * b.y0 + m_.ty, m_.a * b.x1 + m_.tx, m_.d * b.y1 + m_.ty};
        if (d.x1 < d.x0) std::swap(d.x0, d.x1);
        if (d.y1 < d.y0) std::swap(d.y0, d.y1);
        return d;
    }
    platform::AffineTransform m_;
    bool valid_ = false;
};

// What of a view is still in sight, in whole pixels: a union of boxes (they may overlap).
class VisibleRegion {
public:
    void add(const Box& b) {
        if (!b.empty()) pieces_.push_back(b);
    }
    bool empty() const { return pieces_.empty(); }
    // False when the region broke into more pieces than are followed.
    bool subtract(const Box& cover) {
        if (cover.empty() || !bounds().overlaps(cover)) return true;
        std::vector<Box> next;
        next.reserve(pieces_.size() + 4);
        for (const Box& p : pieces_) {
            const Box in = p.intersect(cover);
            if (in.empty()) {
                next.push_back(p);
                continue;
            }
            if (p.y0 < in.y0) next.push_back({p.x0, p.y0, p.x1, in.y0});
            if (in.y1 < p.y1) next.push_back({p.x0, in.y1, p.x1, p.y1});
            if (p.x0 < in.x0) next.push_back({p.x0, in.y0, in.x0, in.y1});
            if (in.x1 < p.x1) next.push_back({in.x1, in.y0, p.x1, in.y1});
        }
        pieces_ = std::move(next);
        bounds_.reset();
        return pieces_.size() <= kMaxVisiblePieces;
    }
    const Box& bounds() const {
        if (!bounds_) {
            Box b;
            for (const Box& p : pieces_) b = b.unite(p);
            bounds_ = b;
        }
        return *bounds_;
    }

private:
    std::vector<Box> pieces_;
    mutable std::optional<Box> bounds_;
};

// Where a view's background is drawn opaque: its rectangle, less the corners a radius rounds off
// (the two bands of the rounded rectangle that keep its straight edges).
struct Shape {
    Box pieces[2];
    int count = 0;
    const Box* begin() const { return pieces; }
    const Box* end() const { return pieces + count; }
};
Shape opaqueShape(const Box& r, double cornerRadius) {
    Shape shape;
    const double radius = std::min({cornerRadius, (r.x1 - r.x0) / 2, (r.y1 - r.y0) / 2});
    if (!(radius > 0)) {
        shape.pieces[shape.count++] = r;
    } else {
        shape.pieces[shape.count++] = {r.x0 + radius, r.y0, r.x1 - radius, r.y1};
        shape.pieces[shape.count++] = {r.x0, r.y0 + radius, r.x1, r.y1 - radius};
    }
    return shape;
}

// Where the subviews of a view may draw: a union of boxes in frame points; none means no bound.
using Clip = std::vector<Box>;

Clip clipped(const Shape& shape, const Clip* clip) {
    if (!clip) return Clip(shape.begin(), shape.end());
    Clip out;
    for (const Box& s : shape)
        for (const Box& c : *clip) {
            const Box i = s.intersect(c);
            if (!i.empty() && out.size() < kMaxClipPieces) out.push_back(i);
        }
    return out;
}

// A view placed in the frame: the frame position of its superview's coordinate origin.
struct Placement {
    double dx = 0, dy = 0;
    Box frameOf(const View& v) const { return Box::of(v.frame()).offset(dx, dy); }
    // Where the subviews of `v` are placed: from its frame's origin as given (the renderer does not
    // turn a frame of negative size around before it places the subviews), less its bounds' origin.
    Placement inside(const View& v) const {
        return {dx + v.frame().origin.x - v.bounds().origin.x, dy + v.frame().origin.y - v.bounds().origin.y};
    }
};

// The placement of a view's superview in the frame (its window placed as it lies on the screen).
std::optional<Placement> superviewPlacement(const View& view) {
    auto window = view.window();
    auto superview = view.superview();
    // A window lies on the screen: the frame's origin is the key window's.
    if (window.get() == &view) return Placement{-TovikRecorder::frameOrigin().x, -TovikRecorder::frameOrigin().y};
    if (!window || !superview) return std::nullopt;
    const Point inWindow = superview->convertPointToView(Point{0, 0}, window.get());
    const Point origin = TovikRecorder::frameOrigin();
    const Rect windowFrame = window->frame();
    const Rect windowBounds = window->bounds();
    return Placement{inWindow.x - windowBounds.origin.x + windowFrame.origin.x - origin.x,
                     inWindow.y - windowBounds.origin.y + windowFrame.origin.y - origin.y};
}

}  // namespace

// Subtracts from a view's visible region what the views drawn after it paint opaque over it.
class TovikRecorder::CoverWalk {
public:
    CoverWalk(const PixelGrid& grid, VisibleRegion& visible) : grid_(grid), visible_(visible) {}

    // The subtree of `view`, whose superview's coordinates lie at `at` in the frame and whose
    // drawing is bounded by `clip`. False once the answer is known: covered, or given up.
    bool subtree(const View& view, const Placement& at, const Clip* clip) {
        if (view.isHidden() || !(view.alpha() > 0)) return true;
        // At less than full strength, or moved by a transform, nothing in this subtree hides anything.
        if (view.alpha() < 1 || !(view.transform() == platform::AffineTransform::identity())) return true;
        // A window of no area is not drawn at all, nor is anything it holds.
        if (dynamic_cast<const Window*>(&view) && !(view.bounds().size.width > 0 && view.bounds().size.height > 0))
            return true;
        const Box rect = at.frameOf(view);
        const auto& background = view.backgroundColor();
        // A background with an infinite edge is not drawn, even where a clip would cut the edge off.
        const bool finite = std::isfinite(rect.x0) && std::isfinite(rect.x1) && std::isfinite(rect.y0) &&
                            std::isfinite(rect.y1);
        if (background && background->alpha >= 1 && finite) {
            const Shape shape = opaqueShape(rect, view.layer().cornerRadius);
            for (const Box& piece : shape) {
                if (!clip) {
                    if (!cover(piece)) return false;
                    continue;
                }
                for (const Box& c : *clip)
                    if (!cover(piece.intersect(c))) return false;
            }
        }
        // The walk calls no code of the host's (only the views' plain properties), so the list
        // cannot change while it is read.
        const auto& subviews = view.subviews();
        if (subviews.empty()) return true;
        Clip own;
        const Clip* inner = clip;
        if (view.clipsToBounds()) {
            own = clipped(opaqueShape(rect, view.layer().cornerRadius), clip);
            const Box& sight = visible_.bounds();
            if (std::none_of(own.begin(), own.end(), [&](const Box& c) { return grid_.outward(c).overlaps(sight); }))
                return true;
            inner = &own;
        }
        const Placement children = at.inside(view);
        for (const auto& sub : subviews)
            if (sub && !subtree(*sub, children, inner)) return false;
        return true;
    }

    bool covered() const { return !gaveUp_ && visible_.empty(); }

private:
    bool cover(const Box& piece) {
        if (piece.empty()) return true;
        if (!visible_.subtract(grid_.inward(piece))) {
            gaveUp_ = true;
            return false;
        }
        return !visible_.empty();
    }

    const PixelGrid& grid_;
    VisibleRegion& visible_;
    bool gaveUp_ = false;
};

platform::Point TovikRecorder::frameOrigin() {
    // The frame shows the key window's area of the screen.
    auto keyWindow = platform::Application::shared().keyWindow();
    return keyWindow ? keyWindow->frame().origin : platform::Point{};
}

platform::Rect TovikRecorder::rectInFrame(const std::shared_ptr<platform::View>& view) {
    if (!view) return Rect();
    auto window = view->window();
    auto superview = view->superview();
    const platform::Point origin = frameOrigin();
    // A marked window: its whole area as it lies on the screen.
    if (window == view) return Box::of(window->frame()).offset(-origin.x, -origin.y).rect();
    if (!window || !superview) return Rect();
    const Rect inWindow = superview->convertRectToView(view->frame(), window.get());
    const Rect windowFrame = window->frame();
    const Rect windowBounds = window->bounds();
    return Rect(inWindow.origin.x - windowBounds.origin.x + windowFrame.origin.x - origin.x,
                inWindow.origin.y - windowBounds.origin.y + windowFrame.origin.y - origin.y, inWindow.size.width,
                inWindow.size.height);
}

std::vector<std::shared_ptr<platform::Window>> TovikRecorder::windowsToDraw() {
    const platform::Class* remoteKeyboard = platform::Runtime::classNamed("UIRemoteKeyboardWindow");
    std::vector<std::shared_ptr<platform::Window>> out;
    for (const auto& window : platform::Application::shared().windows()) {
        if (!window) continue;
        if (remoteKeyboard && window->isKindOfClass(remoteKeyboard)) continue;
        out.push_back(window);
    }
    return out;
}

std::vector<platform::Rect> TovikRecorder::maskRects(const std::shared_ptr<platform::View>& view) {
    std::vector<Rect> rects;
    if (!view) return rects;
    const Rect own = rectInFrame(view);
    rects.push_back(own);
    if (view->subviews().empty()) return rects;
    // What its subtree draws outside its rectangle (a marked container whose children stick out).
    const Box ownBox = Box::of(own);
    Box extra;
    std::size_t extraCount = 0;
    struct Step {
        const View* view;
        Placement at;
        std::optional<Box> clip;
    };
    std::vector<Step> stack;
    const auto placed = superviewPlacement(*view);
    if (!placed) return rects;
    const Placement inside = placed->inside(*view);
    const std::optional<Box> ownClip = view->clipsToBounds() ? std::optional<Box>(ownBox) : std::nullopt;
    for (const auto& sub : view->subviews())
        if (sub) stack.push_back({sub.get(), inside, ownClip});
    while (!stack.empty()) {
        const Step step = stack.back();
        stack.pop_back();
        const View& v = *step.view;
        if (v.isHidden() || !(v.alpha() > 0)) continue;
        const Box rect = step.at.frameOf(v);
        const Box drawn = step.clip ? rect.intersect(*step.clip) : rect;
        if (!drawn.empty() && !ownBox.contains(drawn)) {
            if (rects.size() < kMaxMaskRects) {
                rects.push_back(drawn.rect());
            } else {
                extra = extra.unite(drawn);
                ++extraCount;
            }
        }
        if (v.subviews().empty()) continue;
        std::optional<Box> clip = step.clip;
        if (v.clipsToBounds()) clip = clip ? clip->intersect(rect) : rect;
        if (clip && clip->empty()) continue;
        const Placement children = step.at.inside(v);
        for (const auto& sub : v.subviews())
            if (sub) stack.push_back({sub.get(), children, clip});
    }
    if (extraCount > 0) rects.push_back(extra.rect());
    return rects;
}

void TovikRecorder::maskSensitiveInformationInContext(platform::GraphicsContext& context) {
    auto delegate = delegate_.lock();
    if (!delegate) return;

    // Snapshots: the preview's layout below re-enters the registry while this loop runs.
    const std::vector<std::shared_ptr<View>> maskable = delegate->maskableViews();
    const std::vector<std::shared_ptr<View>> exempt = delegate->unMaskedViews();
    const platform::Color colour = maskColor();
    const PixelGrid grid(context.getCTM());
    // Looked up once a pass, not once a view.
    PassContext pass;
    pass.windows = drawingFrame_ ? windowsInFrame_ : windowsToDraw();
    pass.alwaysShown.push_back(platform::ImageView::staticClass());
    for (const auto& name : configMaskedClasses_)
        if (const auto* cls = platform::Runtime::classNamed(name)) pass.alwaysShown.push_back(cls);
    for (const char* name : kReactNativeInputClasses)
        if (const auto* cls = platform::Runtime::classNamed(name)) pass.alwaysShown.push_back(cls);

    for (const auto& view : maskable) {
        if (!view) continue;
        // Off screen: in no window, or removed from its superview (a window itself is on screen).
        const auto window = view->window();
        if (!window || (!view->superview() && window != view) || view->isHidden()) continue;
        if (isExempt(view, exempt)) continue;
        const std::vector<Rect> rects = maskRects(view);
        if (hasViewIntersecting(view, rects, context, pass)) continue;
        context.saveGState();
        context.setFillColor(colour);
        for (const Rect& rect : rects) {
            // Whole pixels: an edge pixel the view touches in part is painted whole.
            const Rect fill = grid.valid() ? grid.toPoints(grid.outward(Box::of(rect))).rect() : rect;
            context.beginPath();
            context.addRect(fill);
            context.closePath();
            context.fillPath();
        }
        context.restoreGState();
        OnDeviceMaskingPreview::sharedInstance().handleOnDeviceMaskingPreviewForView(view);
    }
}

bool TovikRecorder::isExempt(const std::shared_ptr<platform::View>& view,
                             const std::vector<std::shared_ptr<platform::View>>& exempt) {
    if (exempt.empty()) return false;
    return std::any_of(exempt.begin(), exempt.end(), [&](const std::shared_ptr<View>& e) {
        return e && (e == view || view->isDescendantOfView(e.get()));
    });
}

bool TovikRecorder::hasViewIntersecting(const std::shared_ptr<platform::View>& view,
                                        const std::vector<platform::Rect>& rects,
                                        const platform::GraphicsContext& context, const PassContext& pass) {
    if (!view) return false;
    // Always shown: images, the configured classes and the React Native inputs are never skipped.
    const bool alwaysShown = std::any_of(pass.alwaysShown.begin(), pass.alwaysShown.end(),
                                         [&](const platform::Class* cls) { return view->isKindOfClass(cls); });
    if (alwaysShown || !isCoveredInFrame(view, rects, context, pass.windows)) {
        viewsToSkipMask_.erase(view.get());
        return false;
    }
    auto it = viewsToSkipMask_.find(view.get());
    if (it == viewsToSkipMask_.end()) {
        viewsToSkipMask_[view.get()] = 1;
        return false;
    }
    const std::int32_t covered = ++it->second;
    return static_cast<std::uint64_t>(covered) > framesToStillAddMask_;
}

bool TovikRecorder::isCoveredInFrame(const std::shared_ptr<platform::View>& view,
                                     const std::vector<platform::Rect>& rects,
                                     const platform::GraphicsContext& context,
                                     const std::vector<std::shared_ptr<platform::Window>>& windows) const {
    const PixelGrid grid(context.getCTM());
    if (!grid.valid()) return false;

    // The view's ancestors, its window last.
    std::vector<const View*> chain;
    std::vector<std::shared_ptr<View>> holders;  // keeps the chain alive while it is walked
    for (auto v = view; v; v = v->superview()) {
        chain.push_back(v.get());
        holders.push_back(v);
    }
    const auto* window = dynamic_cast<const Window*>(chain.back());
    const auto own = std::find_if(windows.begin(), windows.end(),
                                  [&](const std::shared_ptr<Window>& w) { return w.get() == window; });
    // A view whose window is not drawn in this frame is never taken for covered.
    if (!window || own == windows.end()) return false;

    // Down the chain from the window: where each ancestor lies, and where its subviews may draw.
    struct Level {
        const View* ancestor;
        const View* next;  // its subview on the chain
        Placement children;
        const Clip* clip;  // the clip of its subviews (rounded corners left out), none: no bound
    };
    std::vector<Level> levels;
    std::vector<Clip> clips;
    clips.reserve(chain.size());
    const Clip* clip = nullptr;
    // The rectangle its clipping ancestors let the view draw in, corners included.
    Box bound{-HUGE_VAL, -HUGE_VAL, HUGE_VAL, HUGE_VAL};
    bool seeThrough = false;  // an ancestor hides or fades all it holds: nothing there can cover
    const platform::Point origin = frameOrigin();
    const Placement screen{-origin.x, -origin.y};
    Placement at = screen;
    for (std::size_t k = chain.size() - 1; k > 0; --k) {
        const View& ancestor = *chain[k];
        if (ancestor.isHidden() || ancestor.alpha() < 1 ||
            !(ancestor.transform() == platform::AffineTransform::identity()))
            seeThrough = true;
        const Box rect = at.frameOf(ancestor);
        if (ancestor.clipsToBounds()) {
            bound = bound.intersect(rect);
            clips.push_back(clipped(opaqueShape(rect, ancestor.layer().cornerRadius), clip));
            clip = &clips.back();
        }
        at = at.inside(ancestor);
        if (!seeThrough) levels.push_back({&ancestor, chain[k - 1], at, clip});
    }

    // What of the view can show: its pixels inside the frame and inside its clipping ancestors.
    const Box framePixels{0, 0, static_cast<double>(context.width()), static_cast<double>(context.height())};
    const Box boundPixels = bound.x0 == -HUGE_VAL && bound.x1 == HUGE_VAL && bound.y0 == -HUGE_VAL && bound.y1 == HUGE_VAL
                                ? framePixels
                                : grid.outward(bound).intersect(framePixels);
    VisibleRegion visible;
    for (const Rect& r : rects) visible.add(grid.outward(Box::of(r)).intersect(boundPixels));
    // Nothing of it can show: there is nothing to hide, and it is never skipped on that ground.
    if (visible.empty()) return false;

    CoverWalk walk(grid, visible);
    // After each ancestor's subview on the chain come that subview's later siblings, drawn over it.
    for (auto level = levels.rbegin(); level != levels.rend(); ++level) {
        const auto& siblings = level->ancestor->subviews();
        auto after = std::find_if(siblings.begin(), siblings.end(),
                                  [&](const std::shared_ptr<View>& s) { return s.get() == level->next; });
        if (after == siblings.end()) continue;
        for (++after; after != siblings.end(); ++after)
            if (*after && !walk.subtree(**after, level->children, level->clip)) return walk.covered();
    }
    // Then every window drawn after the view's own.
    for (auto later = own + 1; later != windows.end(); ++later)
        if (!walk.subtree(**later, screen, nullptr)) return walk.covered();
    return walk.covered();
}

}  // namespace tovik
