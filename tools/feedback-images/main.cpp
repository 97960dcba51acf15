// tovik-feedback-images: draws the images of the feedback form's cells into a bundle folder.
//
//   tovik-feedback-images DIR              (writes DIR/star@2x.png, DIR/check@2x.png, DIR/close@2x.png)
//   tovik-feedback-images --logo FILE      (the demo shop's logo, which its forms show)
//
// The star is a template image (its shape in opaque black; the cells tint it). The check mark is a
// white tick on a transparent square, the close button a grey cross in a light circle. All three are
// drawn at twice their point size.
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Takes over the surface: it is destroyed whether or not the write succeeds, so a caller must not
// use it afterwards. A surface that cairo could not create carries an error status, so that
// failure is also reported here.
bool write(cairo_surface_t* surface, const std::string& path) {
    const bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    if (!ok) std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return ok;
}

bool star(const std::string& dir) {
    const int size = 88;
    auto* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    auto* cr = cairo_create(surface);
    // The centre sits 3 pixels low because a five-pointed star reaches further up than down: the
    // top tip is at 47 - 40 = 7, the two lowest tips at about 47 + 32.4 = 79.4.
    const double cx = size / 2.0, cy = size / 2.0 + 3, outer = 40, inner = 16.5;
    for (int i = 0; i < 10; ++i) {
        const double r = i % 2 == 0 ? outer : inner;
        // Starts straight up, since y grows downwards, and turns 36 degrees per point. i = 0 gives
        // the outer tip (44, 7), i = 5 the inner notch (44, 63.5).
        const double a = -kPi / 2 + i * kPi / 5;
        if (i == 0) cairo_move_to(cr, cx + r * std::cos(a), cy + r * std::sin(a));
        else cairo_line_to(cr, cx + r * std::cos(a), cy + r * std::sin(a));
    }
    cairo_close_path(cr);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_width(cr, 6);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    // Keeps the path for the stroke, which would otherwise have nothing to draw. The 6 pixel
    // round-joined stroke adds 3 pixels all round and blunts the tips.
    cairo_fill_preserve(cr);
    cairo_stroke(cr);
    cairo_destroy(cr);
    return write(surface, dir + "/star@2x.png");
}

bool check(const std::string& dir) {
    const int size = 40;
    auto* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    auto* cr = cairo_create(surface);
    cairo_set_source_rgba(cr, 1, 1, 1, 1);
    cairo_set_line_width(cr, 5);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_move_to(cr, 9, 21);
    cairo_line_to(cr, 17, 29);
    cairo_line_to(cr, 31, 11);
    cairo_stroke(cr);
    cairo_destroy(cr);
    return write(surface, dir + "/check@2x.png");
}

bool close(const std::string& dir) {
    const int size = 60;
    auto* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    auto* cr = cairo_create(surface);
    // Radius 28 leaves a 2 pixel margin on each side of the circle.
    cairo_arc(cr, size / 2.0, size / 2.0, size / 2.0 - 2, 0, 2 * kPi);
    cairo_set_source_rgba(cr, 232 / 255.0, 233 / 255.0, 239 / 255.0, 1);
    cairo_fill(cr);
    cairo_set_source_rgba(cr, 131 / 255.0, 138 / 255.0, 164 / 255.0, 1);
    cairo_set_line_width(cr, 4);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, 21, 21);
    cairo_line_to(cr, 39, 39);
    // A second move starts a separate subpath, so one stroke draws both arms with no line between
    // them.
    cairo_move_to(cr, 39, 21);
    cairo_line_to(cr, 21, 39);
    cairo_stroke(cr);
    cairo_destroy(cr);
    return write(surface, dir + "/close@2x.png");
}

bool logo(const std::string& path) {
    const int w = 240, h = 100;
    auto* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    auto* cr = cairo_create(surface);
    const double r = 18;
    cairo_new_sub_path(cr);
    // cairo_arc first draws a line from the current point to its own start, so the four corner
    // arcs, taken clockwise, also produce the straight edges. This one ends at (240, 18) and the
    // next starts at (240, 82).
    cairo_arc(cr, w - r, r, r, -kPi / 2, 0);
    cairo_arc(cr, w - r, h - r, r, 0, kPi / 2);
    cairo_arc(cr, r, h - r, r, kPi / 2, kPi);
    cairo_arc(cr, r, r, r, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, 46 / 255.0, 125 / 255.0, 91 / 255.0);
    cairo_fill(cr);
    // A shopping bag.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, 22, 38, 44, 42);
    cairo_fill(cr);
    cairo_set_line_width(cr, 5);
    // With y downwards, pi to 2 pi is the upper half: the handle runs from (32, 38) over (44, 26)
    // to (56, 38), centred on the bag's top edge.
    cairo_arc(cr, 44, 38, 12, kPi, 2 * kPi);
    cairo_stroke(cr);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 34);
    cairo_move_to(cr, 80, 62);
    cairo_show_text(cr, "Demo");
    cairo_set_font_size(cr, 20);
    cairo_move_to(cr, 82, 86);
    cairo_show_text(cr, "shop");
    cairo_destroy(cr);
    return write(surface, path);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--logo") return logo(argv[2]) ? 0 : 1;
    if (argc != 2) {
        std::fprintf(stderr, "usage: tovik-feedback-images DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    // Stops at the first image that fails, leaving those already written in place.
    return star(dir) && check(dir) && close(dir) ? 0 : 1;
}
