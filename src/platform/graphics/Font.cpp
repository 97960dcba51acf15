#include "platform/graphics/Font.h"

#include <cairo.h>

#include <mutex>

namespace tovik::platform {

Size Font::sizeOfText(const std::string& text) const {
    if (text.empty()) return Size{0, lineHeight()};
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    static cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(surface);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, pointSize);
    cairo_text_extents_t ext;
    cairo_text_extents(cr, text.c_str(), &ext);
    cairo_destroy(cr);
    return Size{std::ceil(ext.x_advance), std::ceil(lineHeight())};
}

}  // namespace tovik::platform
