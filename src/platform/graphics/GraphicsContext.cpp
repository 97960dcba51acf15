/*
 * Draws shapes, images and text into 32-bit pixel memory through cairo. A context starts in
 * createBitmap, which makes the surface and a y-flipping matrix; createImageContext builds on it
 * and swaps the flip for a plain scale. Path calls then gather geometry in cairo, and the fill,
 * stroke and clip calls use it up. Colors and the global alpha are kept beside cairo's own state
 * and are handed over only when something is painted, so save and restore must move both together.
 * A per-thread stack names the current context, from which an image can be copied before it is
 * popped.
 */
#include "platform/graphics/GraphicsContext.h"

#include <cairo.h>

#include <cstring>

#include "platform/graphics/BezierPath.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Screen.h"

namespace tovik::platform {

namespace {
// Keeps a row at no more than 16384 * 4 = 65536 bytes, so the casts of width and height to int
// lose nothing.
constexpr std::size_t kMaxSide = 16384;

cairo_matrix_t toCairo(const AffineTransform& t) {
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    return m;
}

// The two alphas multiply: a color alpha of 0.5 under a global alpha of 0.5 paints at 0.25. Cairo
// takes the color channels unpremultiplied here.
void setSource(cairo_t* cr, const Color& c, double alpha) {
    cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha * alpha);
}

cairo_filter_t filterFor(InterpolationQuality q) {
    switch (q) {
        case InterpolationQuality::None: return CAIRO_FILTER_NEAREST;
        case InterpolationQuality::Low: return CAIRO_FILTER_FAST;
        case InterpolationQuality::Medium: return CAIRO_FILTER_GOOD;
        case InterpolationQuality::High: return CAIRO_FILTER_BEST;
        // InterpolationQuality::Default ends up here and is treated like Medium.
        default: return CAIRO_FILTER_GOOD;
    }
}

// Each entry shares ownership, so a pushed context lives at least until it is popped.
thread_local std::vector<std::shared_ptr<GraphicsContext>> tCurrentStack;
}  // namespace

std::shared_ptr<GraphicsContext> GraphicsContext::createBitmap(void* data, std::size_t width, std::size_t height,
                                                               std::size_t bytesPerRow) {
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) return nullptr;
    int natural = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, static_cast<int>(width));
    if (natural <= 0) return nullptr;
    // The constructor is private, which rules out std::make_shared. From here on the early returns
    // release the surface through the destructor.
    std::shared_ptr<GraphicsContext> ctx(new GraphicsContext());
    if (data) {
        std::size_t stride = bytesPerRow ? bytesPerRow : static_cast<std::size_t>(natural);
        // cairo needs a stride that holds a row and is a multiple of 4 bytes.
        if (stride < width * 4 || stride % 4 != 0) return nullptr;
        ctx->surface_ = cairo_image_surface_create_for_data(static_cast<unsigned char*>(data), CAIRO_FORMAT_ARGB32,
                                                            static_cast<int>(width), static_cast<int>(height),
                                                            static_cast<int>(stride));
    } else {
        ctx->surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width), static_cast<int>(height));
    }
    if (cairo_surface_status(ctx->surface_) != CAIRO_STATUS_SUCCESS) return nullptr;
    ctx->cr_ = cairo_create(ctx->surface_);
    ctx->width_ = width;
    ctx->height_ = height;
    // Read back from cairo so that pixelAt steps by the real row length, whether the caller or
    // cairo chose it.
    ctx->stride_ = static_cast<std::size_t>(cairo_image_surface_get_stride(ctx->surface_));
    // The platform's bitmap contexts put the origin at the bottom left.
    cairo_matrix_t flip;
    // Maps y to height - y: in a bitmap 100 pixels high, user y = 10 lands at device y = 90.
    cairo_matrix_init(&flip, 1, 0, 0, -1, 0, static_cast<double>(height));
    cairo_set_matrix(ctx->cr_, &flip);
    return ctx;
}

std::shared_ptr<GraphicsContext> GraphicsContext::createImageContext(Size size, bool opaque, double scale) {
    // Written as a negated test so that NaN takes this branch too, along with zero and negative
    // scales.
    if (!(scale > 0)) {
        auto screen = Screen::mainScreen();
        scale = screen ? screen->scale() : 1;
    }
    if (!(size.width > 0) || !(size.height > 0)) return nullptr;
    // Rounds up so a partly covered last pixel is kept: 10.2 points at scale 2 is 20.4, which
    // gives 21 pixels.
    double pw = std::ceil(size.width * scale), ph = std::ceil(size.height * scale);
    if (pw > kMaxSide || ph > kMaxSide) return nullptr;
    auto ctx = createBitmap(nullptr, static_cast<std::size_t>(pw), static_cast<std::size_t>(ph));
    if (!ctx) return nullptr;
    ctx->scale_ = scale;
    // Drops the flip set by createBitmap before scaling; otherwise y would still grow upwards. At
    // scale 2, point (10, 20) becomes pixel (20, 40).
    cairo_identity_matrix(ctx->cr_);
    cairo_scale(ctx->cr_, scale, scale);
    if (opaque) {
        cairo_save(ctx->cr_);
        cairo_set_source_rgb(ctx->cr_, 1, 1, 1);
        cairo_paint(ctx->cr_);
        cairo_restore(ctx->cr_);
    }
    return ctx;
}

// Also runs for a context that createBitmap gave up on, when cr_ is still null. Memory passed in
// as `data` stays with the caller.
GraphicsContext::~GraphicsContext() {
    if (cr_) cairo_destroy(cr_);
    if (surface_) cairo_surface_destroy(surface_);
}

unsigned char* GraphicsContext::data() {
    cairo_surface_flush(surface_);
    return cairo_image_surface_get_data(surface_);
}

// alphaStack_ holds the live alpha on top, while the color stacks hold saved values only, so
// alphaStack_ is always one entry longer. After one save it has two entries and each color stack
// has one.
void GraphicsContext::saveGState() {
    cairo_save(cr_);
    alphaStack_.push_back(alphaStack_.back());
    fillStack_.push_back(fill_);
    strokeStack_.push_back(stroke_);
}

void GraphicsContext::restoreGState() {
    if (alphaStack_.size() <= 1) return;  // unbalanced restore: ignored, as the platform does
    // A cairo_restore without a matching save would put cr_ in a lasting error state. The size
    // check above rules that out and also guarantees that both color stacks have an entry to pop.
    cairo_restore(cr_);
    alphaStack_.pop_back();
    fill_ = fillStack_.back();
    fillStack_.pop_back();
    stroke_ = strokeStack_.back();
    strokeStack_.pop_back();
}

void GraphicsContext::scaleCTM(double sx, double sy) { cairo_scale(cr_, sx, sy); }
void GraphicsContext::translateCTM(double tx, double ty) { cairo_translate(cr_, tx, ty); }
void GraphicsContext::rotateCTM(double radians) { cairo_rotate(cr_, radians); }

void GraphicsContext::concatCTM(const AffineTransform& t) {
    cairo_matrix_t m = toCairo(t);
    cairo_transform(cr_, &m);
}

bool GraphicsContext::failed() const { return cairo_status(cr_) != CAIRO_STATUS_SUCCESS; }

AffineTransform GraphicsContext::getCTM() const {
    cairo_matrix_t m;
    cairo_get_matrix(cr_, &m);
    // The same order toCairo passes to cairo_matrix_init, with yx before xy. A fresh bitmap
    // context 100 pixels high gives {1, 0, 0, -1, 0, 100}.
    return {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
}

// Cairo has a single source for filling and stroking, so the two colors are held here and set just
// before painting.
void GraphicsContext::setFillColor(const Color& c) { fill_ = c; }
void GraphicsContext::setStrokeColor(const Color& c) { stroke_ = c; }
void GraphicsContext::setLineWidth(double w) { cairo_set_line_width(cr_, w); }
// Replaces only the top entry, so restoreGState brings back the alpha from before the save.
void GraphicsContext::setAlpha(double a) { alphaStack_.back() = std::clamp(a, 0.0, 1.0); }
double GraphicsContext::alpha() const { return alphaStack_.back(); }

void GraphicsContext::beginPath() { cairo_new_path(cr_); }
void GraphicsContext::moveTo(double x, double y) { cairo_move_to(cr_, x, y); }
void GraphicsContext::addLineTo(double x, double y) {
    if (!cairo_has_current_point(cr_)) cairo_move_to(cr_, x, y);
    else cairo_line_to(cr_, x, y);
}
void GraphicsContext::addRect(const Rect& r) {
    if (r.isNull()) return;
    Rect s = r.standardized();
    cairo_rectangle(cr_, s.origin.x, s.origin.y, s.size.width, s.size.height);
}
// Adds a unit circle under a temporary matrix. For a rect at (10, 20) sized 40 x 20 the center is
// (30, 30) and the scale (20, 10). The empty check keeps a zero scale, which cairo treats as an
// error, out of the matrix.
void GraphicsContext::addEllipseInRect(const Rect& r) {
    if (r.isNull() || r.isEmpty()) return;
    Rect s = r.standardized();
    cairo_save(cr_);
    cairo_translate(cr_, s.midX(), s.midY());
    cairo_scale(cr_, s.size.width / 2, s.size.height / 2);
    // Without this, cairo would join the previous current point to the start of the arc with a
    // line.
    cairo_new_sub_path(cr_);
    cairo_arc(cr_, 0, 0, 1, 0, 2 * M_PI);
    cairo_close_path(cr_);
    // The path is not part of cairo's saved state, so the ellipse survives; restoring now keeps a
    // later stroke from being stretched.
    cairo_restore(cr_);
}
void GraphicsContext::addPath(const BezierPath& path) { path.appendTo(*this); }
void GraphicsContext::closePath() {
    if (cairo_has_current_point(cr_)) cairo_close_path(cr_);
}

// cairo_fill clears the path, as cairo_stroke does in strokePath, so filling and stroking one
// shape means building it twice.
void GraphicsContext::fillPath() {
    setSource(cr_, fill_, alpha());
    cairo_fill(cr_);
}

void GraphicsContext::strokePath() {
    setSource(cr_, stroke_, alpha());
    cairo_stroke(cr_);
}

// Discards any path under construction, as clearRect and clipToRect also do.
void GraphicsContext::fillRect(const Rect& r) {
    cairo_new_path(cr_);
    addRect(r);
    fillPath();
}

void GraphicsContext::clearRect(const Rect& r) {
    cairo_save(cr_);
    // Makes the covered pixels fully transparent whatever the fill color and alpha are, even in an
    // opaque context.
    cairo_set_operator(cr_, CAIRO_OPERATOR_CLEAR);
    cairo_new_path(cr_);
    addRect(r);
    cairo_fill(cr_);
    cairo_restore(cr_);
}

// Clips only ever shrink, so a wider area comes back only through restoreGState. A null rect
// leaves an empty clip that hides all later drawing.
void GraphicsContext::clipToRect(const Rect& r) {
    cairo_new_path(cr_);
    if (r.isNull()) {
        cairo_rectangle(cr_, 0, 0, 0, 0);
    } else {
        addRect(r);
    }
    cairo_clip(cr_);
}

void GraphicsContext::clip() { cairo_clip(cr_); }

void GraphicsContext::drawImage(const Rect& rect, const Image& image) {
    if (rect.isNull() || rect.isEmpty() || image.pixelWidth() == 0 || image.pixelHeight() == 0) return;
    Rect r = rect.standardized();
    cairo_save(cr_);
    // Image row 0 (its top) goes to the rect's max y, which is the top in a bottom-left space.
    cairo_translate(cr_, r.origin.x, r.origin.y + r.size.height);
    // For a 100 x 100 pixel image in a 50 x 50 rect at (10, 20), the origin moves to (10, 70) and
    // the scale is (0.5, -0.5), so row 0 sits at y = 70 and the last row ends at y = 20.
    cairo_scale(cr_, r.size.width / image.pixelWidth(), -r.size.height / image.pixelHeight());
    cairo_set_source_surface(cr_, image.cairoSurface(), 0, 0);
    // The filter belongs to the source pattern, so it has to be set after the source and before
    // painting.
    cairo_pattern_set_filter(cairo_get_source(cr_), filterFor(quality_));
    cairo_rectangle(cr_, 0, 0, image.pixelWidth(), image.pixelHeight());
    // Cuts off the soft edge that smoothing would otherwise spread outside the rect.
    cairo_clip(cr_);
    cairo_paint_with_alpha(cr_, alpha());
    cairo_restore(cr_);
}

void GraphicsContext::drawImageTopDown(const Rect& rect, const Image& image, std::optional<Color> tint) {
    if (rect.isNull() || rect.isEmpty() || image.pixelWidth() == 0 || image.pixelHeight() == 0) return;
    Rect r = rect.standardized();
    cairo_save(cr_);
    cairo_translate(cr_, r.origin.x, r.origin.y);
    cairo_scale(cr_, r.size.width / image.pixelWidth(), r.size.height / image.pixelHeight());
    cairo_rectangle(cr_, 0, 0, image.pixelWidth(), image.pixelHeight());
    cairo_clip(cr_);
    // A template image without a tint is drawn in its own colors. With one, only the image's alpha
    // matters, as a mask for the tint.
    if (image.renderingMode() == ImageRenderingMode::AlwaysTemplate && tint) {
        setSource(cr_, *tint, alpha());
        cairo_mask_surface(cr_, image.cairoSurface(), 0, 0);
    } else {
        cairo_set_source_surface(cr_, image.cairoSurface(), 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr_), filterFor(quality_));
        cairo_paint_with_alpha(cr_, alpha());
    }
    cairo_restore(cr_);
}

void GraphicsContext::drawText(const std::string& text, Point origin, const Font& font, const Color& color) {
    if (text.empty()) return;
    cairo_save(cr_);
    applyTextLayoutOptions(cr_, font);
    cairo_font_extents_t fe;
    cairo_font_extents(cr_, &fe);
    // Centers the glyphs in the line box. With a line height of 20, ascent 11 and descent 4, lead
    // is 2.5 and the baseline lies 13.5 below origin.y. A negative lead counts as 0, so the text
    // then starts at the top of the box.
    double lead = (font.lineHeight() - (fe.ascent + fe.descent)) / 2;
    cairo_move_to(cr_, origin.x, origin.y + std::max(0.0, lead) + fe.ascent);
    setSource(cr_, color, alpha());
    cairo_show_text(cr_, text.c_str());
    // cairo_show_text leaves a current point after the text, and cairo_restore would not remove
    // it; a later addLineTo would start from there.
    cairo_new_path(cr_);
    cairo_restore(cr_);
}

std::shared_ptr<Image> GraphicsContext::makeImage() const {
    cairo_surface_flush(surface_);
    cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width_), static_cast<int>(height_));
    if (cairo_surface_status(copy) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(copy);
        return nullptr;
    }
    cairo_t* c = cairo_create(copy);
    // The new cairo context has an identity matrix, so pixels are copied row for row, whatever
    // transform or clip cr_ has.
    cairo_set_source_surface(c, surface_, 0, 0);
    cairo_set_operator(c, CAIRO_OPERATOR_SOURCE);
    cairo_paint(c);
    cairo_destroy(c);
    auto image = std::make_shared<Image>(copy, scale_);
    cairo_surface_destroy(copy);  // the image holds its own reference
    return image;
}

GraphicsContext::Pixel GraphicsContext::pixelAt(std::size_t x, std::size_t y) const {
    if (x >= width_ || y >= height_) return {};
    cairo_surface_flush(surface_);
    // Counts rows in memory and ignores the transform: with a stride of 40, pixel (3, 2) starts at
    // byte 2 * 40 + 3 * 4 = 92.
    const unsigned char* row = cairo_image_surface_get_data(surface_) + y * stride_;
    const unsigned char* p = row + x * 4;
    return Pixel{p[0], p[1], p[2], p[3]};
}

void GraphicsContext::pushCurrent(std::shared_ptr<GraphicsContext> context) { tCurrentStack.push_back(std::move(context)); }

void GraphicsContext::popCurrent() {
    if (!tCurrentStack.empty()) tCurrentStack.pop_back();
}

// Null means either an empty stack or a null entry on top.
std::shared_ptr<GraphicsContext> GraphicsContext::current() {
    return tCurrentStack.empty() ? nullptr : tCurrentStack.back();
}

void GraphicsContext::beginImageContext(Size size, bool opaque, double scale) {
    // A failed creation still pushes an entry so that begin and end stay paired.
    pushCurrent(createImageContext(size, opaque, scale));
}

// Call this before endImageContext, which may drop the last reference to the context. The result
// is a copy, so later drawing does not change it.
std::shared_ptr<Image> GraphicsContext::imageFromCurrentImageContext() {
    auto ctx = current();
    return ctx ? ctx->makeImage() : nullptr;
}

void GraphicsContext::endImageContext() { popCurrent(); }

}  // namespace tovik::platform
