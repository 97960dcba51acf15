#pragma once
// Images: pixels in a cairo ARGB32 surface, a scale (pixels per point) and a rendering mode. PNG
// encoding and decoding go through cairo.
#include "TovikSDK/TovikExport.h"
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/runtime/Object.h"

typedef struct _cairo_surface cairo_surface_t;

namespace tovik::platform {

class Class;

enum class ImageRenderingMode { Automatic = 0, AlwaysOriginal = 1, AlwaysTemplate = 2 };

class TOVIK_EXPORT Image : public Object {
public:
    static Class* staticClass();
    // Takes a reference of `surface` (an image surface).
    Image(cairo_surface_t* surface, double scale, ImageRenderingMode mode = ImageRenderingMode::Automatic);
    ~Image() override;

    // Decodes PNG bytes; null when they are not a PNG.
    static std::shared_ptr<Image> imageWithData(const std::vector<std::uint8_t>& png, double scale = 1);
    static std::shared_ptr<Image> imageWithContentsOfFile(const std::filesystem::path& path);
    // "name.png", else "name@3x.png" / "name@2x.png" in `folder` (scale taken from the suffix).
    static std::shared_ptr<Image> imageNamed(const std::string& name, const std::filesystem::path& folder);
    // A blank image of `size` points filled with `fill` (transparent by default).
    static std::shared_ptr<Image> blank(Size size, double scale = 1, std::optional<Color> fill = std::nullopt);

    // PNG bytes; empty on failure.
    std::vector<std::uint8_t> pngData() const;
    Size size() const;
    double scale() const { return scale_; }
    int pixelWidth() const;
    int pixelHeight() const;
    ImageRenderingMode renderingMode() const { return mode_; }
    std::shared_ptr<Image> imageWithRenderingMode(ImageRenderingMode mode) const;
    cairo_surface_t* cairoSurface() const { return surface_; }

    // BGRA bytes of pixel (x, y), row 0 at the top.
    struct Pixel {
        std::uint8_t b = 0, g = 0, r = 0, a = 0;
    };
    Pixel pixelAt(int x, int y) const;

    std::string description() const override;

private:
    cairo_surface_t* surface_;
    double scale_;
    ImageRenderingMode mode_;
};

}  // namespace tovik::platform
