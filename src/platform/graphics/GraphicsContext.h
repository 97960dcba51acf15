#pragma once
// Drawing contexts on cairo image surfaces. Pixels are 32-bit BGRA little-endian with premultiplied
// alpha (cairo's ARGB32), the platform's own 32-bit layout.
//
// Bitmap contexts (createBitmap) have the platform's bottom-left origin: their base matrix flips y,
// so user point (x, y) lands in pixel row height - y. Code that flips its context as it would on the
// platform (scale, then concat (1, 0, 0, -1, 0, h)) draws with a top-left origin, upright.
// Image contexts (beginImageContext) have a top-left origin in points and pixels = points x scale,
// as the platform's image contexts.
//
// The current context is a per-thread stack (pushCurrent / popCurrent).
#include "TovikSDK/TovikExport.h"
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Geometry.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace tovik::platform {

class Image;
class BezierPath;

// Interpolation qualities, numbered as the platform's.
enum class InterpolationQuality : int { Default = 0, None = 1, Low = 2, High = 3, Medium = 4 };

class TOVIK_EXPORT GraphicsContext {
public:
    // A context over `data` (width x height pixels, bytesPerRow bytes a row; bytesPerRow 0 picks the
    // natural stride), or over memory of its own when `data` is null. The caller keeps `data` alive
    // for the life of the context. Null for a zero or unreasonable size.
    static std::shared_ptr<GraphicsContext> createBitmap(void* data, std::size_t width, std::size_t height,
                                                         std::size_t bytesPerRow = 0);
    // A top-left origin context of `size` points at `scale` (0: the main screen's scale), transparent
    // unless `opaque` (then white). Null for an empty or unreasonable size.
    static std::shared_ptr<GraphicsContext> createImageContext(Size size, bool opaque, double scale);

    ~GraphicsContext();
    GraphicsContext(const GraphicsContext&) = delete;
    GraphicsContext& operator=(const GraphicsContext&) = delete;

    std::size_t width() const { return width_; }
    std::size_t height() const { return height_; }
    std::size_t bytesPerRow() const { return stride_; }
    unsigned char* data();
    // Points-to-pixels scale of an image context (1 for bitmap contexts).
    double scale() const { return scale_; }
    cairo_t* cairo() const { return cr_; }
    cairo_surface_t* surface() const { return surface_; }
    // True once a drawing error (a transform or path that is not a number or infinite) has stopped
    // the context: from then on it draws nothing more.
    bool failed() const;

    void saveGState();
    void restoreGState();
    // The number of saved states still to restore (0 when every save was restored).
    std::size_t stateDepth() const { return alphaStack_.size() - 1; }
    void scaleCTM(double sx, double sy);
    void translateCTM(double tx, double ty);
    void rotateCTM(double radians);
    // The new transform is applied before the current one (as the platform's concat).
    void concatCTM(const AffineTransform& t);
    // User space to device pixels (rows counted from the top of the memory).
    AffineTransform getCTM() const;

    void setInterpolationQuality(InterpolationQuality q) { quality_ = q; }
    InterpolationQuality interpolationQuality() const { return quality_; }

    void setFillColor(const Color& c);
    void setStrokeColor(const Color& c);
    void setLineWidth(double w);
    // A global alpha multiplied into every later fill, stroke and image (saved with the state).
    void setAlpha(double a);
    double alpha() const;

    void beginPath();
    void moveTo(double x, double y);
    void addLineTo(double x, double y);
    void addRect(const Rect& r);
    void addEllipseInRect(const Rect& r);
    void addPath(const BezierPath& path);
    void closePath();
    void fillPath();
    void strokePath();
    void fillRect(const Rect& r);
    void clearRect(const Rect& r);
    void clipToRect(const Rect& r);
    // Clips to the current path.
    void clip();

    // Draws `image` in `rect` as the platform's context image drawing: upright in a bottom-left space.
    void drawImage(const Rect& rect, const Image& image);
    // Draws `image` upright in `rect` of a top-left space (as an image view or an image's own drawing);
    // a template image is painted in `tint` through its alpha.
    void drawImageTopDown(const Rect& rect, const Image& image, std::optional<Color> tint = std::nullopt);
    // One line of text whose line box starts at `origin` (top-left space).
    void drawText(const std::string& text, Point origin, const Font& font, const Color& color);

    // A copy of the pixels as an image (scale of the context).
    std::shared_ptr<Image> makeImage() const;

    struct Pixel {
        std::uint8_t b = 0, g = 0, r = 0, a = 0;
        bool operator==(const Pixel&) const = default;
    };
    // The pixel at column x, row y (row 0 = the first row in memory); zero outside the bitmap.
    Pixel pixelAt(std::size_t x, std::size_t y) const;

    // The per-thread current context.
    static void pushCurrent(std::shared_ptr<GraphicsContext> context);
    static void popCurrent();
    static std::shared_ptr<GraphicsContext> current();

    // Image context helpers of the platform: begin pushes a new image context, end pops it.
    static void beginImageContext(Size size, bool opaque, double scale);
    static std::shared_ptr<Image> imageFromCurrentImageContext();
    static void endImageContext();

private:
    GraphicsContext() = default;
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
    std::size_t width_ = 0, height_ = 0, stride_ = 0;
    double scale_ = 1;
    InterpolationQuality quality_ = InterpolationQuality::Default;
    Color fill_ = Color::blackColor();
    Color stroke_ = Color::blackColor();
    std::vector<double> alphaStack_{1.0};
    std::vector<Color> fillStack_, strokeStack_;
};

}  // namespace tovik::platform
