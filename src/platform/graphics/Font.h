#pragma once
// A font: the system font (drawn with the machine's sans-serif face) at a point size and weight.
#include "TovikSDK/TovikExport.h"
#include <string>

#include "platform/graphics/Geometry.h"

typedef struct _cairo cairo_t;

namespace tovik::platform {

struct TOVIK_EXPORT Font {
    std::string familyName = "System";
    double pointSize = 17;
    bool bold = false;

    static Font systemFont(double size) { return Font{"System", size, false}; }
    static Font boldSystemFont(double size) { return Font{"System", size, true}; }
    bool operator==(const Font&) const = default;

    // The size of one line of `text` in this font (cairo's text metrics, laid out as drawText draws
    // it, at any scale): a label as wide as this shows every letter.
    Size sizeOfText(const std::string& text) const;
    double lineHeight() const { return pointSize * 1.2; }
};

// Selects `font` on a cairo context with the options that measuring and drawing share.
void applyTextLayoutOptions(cairo_t* cr, const Font& font);

}  // namespace tovik::platform
