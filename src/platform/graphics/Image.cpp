/*
 * Loads, creates, encodes and samples images whose pixels live in a reference-counted cairo
 * surface. PNG files and byte buffers both go through one decode path, which checks the signature,
 * lets cairo pull the bytes through a read callback and converts the result to ARGB32. Each
 * factory gives up its own surface reference once the Image has taken one, so the pixels live
 * exactly as long as their last holder. Encoding runs the other way, with cairo pushing PNG chunks
 * into a growing vector. Sizes in points are pixel counts divided by the scale.
 */
#include "platform/graphics/Image.h"

#include <cairo.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/runtime/Runtime.h"

namespace tovik::platform {

namespace {
struct ReadState {
    const std::vector<std::uint8_t>* bytes;
    std::size_t pos = 0;
};

// Cairo asks for exact lengths, so a request past the end fails as a whole and truncated data ends
// as an error surface rather than a partly filled image.
cairo_status_t readBytes(void* closure, unsigned char* data, unsigned int length) {
    auto* st = static_cast<ReadState*>(closure);
    if (st->pos + length > st->bytes->size()) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, st->bytes->data() + st->pos, length);
    st->pos += length;
    return CAIRO_STATUS_SUCCESS;
}

cairo_status_t writeBytes(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

// Every image is kept as ARGB32 so that pixel reads and drawing see one layout.
cairo_surface_t* toArgb32(cairo_surface_t* s) {
    // Takes over the caller's reference: either the same surface comes back, or the old one is
    // destroyed and a new one returned. The caller ends up with one reference to release in both
    // cases.
    if (cairo_image_surface_get_format(s) == CAIRO_FORMAT_ARGB32) return s;
    int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* c = cairo_create(out);
    cairo_set_source_surface(c, s, 0, 0);
    cairo_paint(c);
    cairo_destroy(c);
    cairo_surface_destroy(s);
    return out;
}
}  // namespace

Class* Image::staticClass() {
    // The function-local static makes registration happen once, on first use, and the parent class
    // is obtained before this one is registered.
    static Class* cls = Runtime::registerClass("UIImage", Object::staticClass());
    return cls;
}

Image::Image(cairo_surface_t* surface, double scale, ImageRenderingMode mode)
    : surface_(cairo_surface_reference(surface)), scale_(scale > 0 ? scale : 1), mode_(mode) {
    setClass(staticClass());
}

Image::~Image() { cairo_surface_destroy(surface_); }

std::shared_ptr<Image> Image::imageWithData(const std::vector<std::uint8_t>& png, double scale) {
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (png.size() < 8 || std::memcmp(png.data(), kSignature, 8) != 0) return nullptr;
    ReadState st{&png, 0};
    cairo_surface_t* s = cairo_image_surface_create_from_png_stream(readBytes, &st);
    // Cairo reports failure through the status of a non-null surface, which still has to be
    // destroyed.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    s = toArgb32(s);
    auto image = std::make_shared<Image>(s, scale);
    cairo_surface_destroy(s);
    return image;
}

std::shared_ptr<Image> Image::imageWithContentsOfFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    double scale = 1;
    std::string stem = path.stem().string();
    // The suffix must follow at least one character: "icon@3x" gives scale 3, while a stem of just
    // "@3x" keeps scale 1.
    if (stem.size() > 3 && stem.compare(stem.size() - 3, 3, "@3x") == 0) scale = 3;
    else if (stem.size() > 3 && stem.compare(stem.size() - 3, 3, "@2x") == 0) scale = 2;
    return imageWithData(bytes, scale);
}

std::shared_ptr<Image> Image::imageNamed(const std::string& name, const std::filesystem::path& folder) {
    // The plain name wins over the scaled ones, and 3x over 2x. A file that exists but does not
    // decode is passed over for the next candidate.
    for (const char* suffix : {"", "@3x", "@2x"}) {
        auto p = folder / (name + suffix + ".png");
        std::error_code ec;
        if (std::filesystem::is_regular_file(p, ec))
            if (auto img = imageWithContentsOfFile(p)) return img;
    }
    return nullptr;
}

std::shared_ptr<Image> Image::blank(Size size, double scale, std::optional<Color> fill) {
    // Written as a negation so that NaN is also replaced by 1.
    if (!(scale > 0)) scale = 1;
    // Rounding up keeps a fractional edge covered: 10.5 points at scale 3 is 31.5, so 32 pixels,
    // and size() then reports 32 / 3, about 10.67 points.
    int w = static_cast<int>(std::ceil(size.width * scale)), h = static_cast<int>(std::ceil(size.height * scale));
    if (w <= 0 || h <= 0 || w > 16384 || h > 16384) return nullptr;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (fill) {
        cairo_t* c = cairo_create(s);
        cairo_set_source_rgba(c, fill->red, fill->green, fill->blue, fill->alpha);
        cairo_paint(c);
        cairo_destroy(c);
    }
    auto image = std::make_shared<Image>(s, scale);
    cairo_surface_destroy(s);
    return image;
}

std::vector<std::uint8_t> Image::pngData() const {
    std::vector<std::uint8_t> out;
    // Bytes gathered before a failure are dropped, so a caller never gets half a PNG.
    if (cairo_surface_write_to_png_stream(surface_, writeBytes, &out) != CAIRO_STATUS_SUCCESS) return {};
    return out;
}

int Image::pixelWidth() const { return cairo_image_surface_get_width(surface_); }
int Image::pixelHeight() const { return cairo_image_surface_get_height(surface_); }
Size Image::size() const { return Size{pixelWidth() / scale_, pixelHeight() / scale_}; }

std::shared_ptr<Image> Image::imageWithRenderingMode(ImageRenderingMode mode) const {
    // The new image shares this one's surface; only the mode differs, and no pixels are copied.
    return std::make_shared<Image>(surface_, scale_, mode);
}

Image::Pixel Image::pixelAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= pixelWidth() || y >= pixelHeight()) return {};
    // Pending cairo drawing must reach memory before the bytes are read directly.
    cairo_surface_flush(surface_);
    // Rows are stepped by stride, not width x 4, since cairo may pad them. Colour bytes are
    // premultiplied, so half-transparent pure red reads as about r = 128, a = 128.
    const unsigned char* p =
        cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_) + x * 4;
    return Pixel{p[0], p[1], p[2], p[3]};
}

std::string Image::description() const {
    Size s = size();
    return describe("size {" + formatNumber(s.width) + ", " + formatNumber(s.height) + "}; scale " + formatNumber(scale_));
}

}  // namespace tovik::platform
