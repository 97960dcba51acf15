#include "platform/graphics/Font.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <tuple>

namespace tovik::platform {

void applyTextLayoutOptions(cairo_t* cr, const Font& font) {
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL,
                           font.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, font.pointSize);
    // Advances in points, unrounded: rounded to the pixels of the target, a line would be wider at
    // one scale than another, and wider when drawn than when measured.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
}

Size Font::sizeOfText(const std::string& text) const {
    if (text.empty()) return Size{0, lineHeight()};
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    // Every frame of the screen video lays out the same labels again: their widths are remembered
    // (a bounded memo, emptied when full).
    using Key = std::tuple<std::string, double, bool>;
    static auto* widths = new std::map<Key, double>();
    Key key{text, pointSize, bold};
    if (auto it = widths->find(key); it != widths->end()) return Size{it->second, std::ceil(lineHeight())};
    if (widths->size() >= 4096) widths->clear();
    static cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(surface);
    applyTextLayoutOptions(cr, *this);
    cairo_text_extents_t ext;
    cairo_text_extents(cr, text.c_str(), &ext);
    cairo_destroy(cr);
    // The whole line as drawn: its advance, or the ink of a last letter that reaches past it.
    const double width = std::ceil(std::max(ext.x_advance, ext.x_bearing + ext.width));
    widths->emplace(std::move(key), width);
    return Size{width, std::ceil(lineHeight())};
}

}  // namespace tovik::platform
