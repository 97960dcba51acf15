/*
 * Records a path as a list of elements and replays it into a context's cairo path only when it is
 * drawn. The factories and the moveTo, addLineTo and closePath calls just append to the list, and
 * bounds reads it without needing a context. fill, stroke and addClip take the current context,
 * clear its path, replay the elements and then use the result, so the transform in force at that
 * moment places the shape.
 */
#include "platform/graphics/BezierPath.h"

#include <cairo.h>

#include "platform/graphics/GraphicsContext.h"

namespace tovik::platform {

BezierPath BezierPath::pathWithRect(const Rect& r) {
    BezierPath p;
    Rect s = r.standardized();
    p.moveTo({s.minX(), s.minY()});
    p.addLineTo({s.maxX(), s.minY()});
    p.addLineTo({s.maxX(), s.maxY()});
    p.addLineTo({s.minX(), s.maxY()});
    p.closePath();
    return p;
}

BezierPath BezierPath::pathWithOvalInRect(const Rect& r) {
    BezierPath p;
    p.elements_.push_back({Element::Oval, r.standardized(), {}, 0});
    return p;
}

BezierPath BezierPath::pathWithRoundedRect(const Rect& r, double cornerRadius) {
    BezierPath p;
    // Only the lower limit of the radius is applied here; appendTo applies the upper one from the
    // rect's sides.
    p.elements_.push_back({Element::RoundedRect, r.standardized(), {}, std::max(0.0, cornerRadius)});
    return p;
}

void BezierPath::moveTo(Point pt) { elements_.push_back({Element::Move, {}, pt, 0}); }
void BezierPath::addLineTo(Point pt) { elements_.push_back({Element::Line, {}, pt, 0}); }
void BezierPath::closePath() { elements_.push_back({Element::Close, {}, {}, 0}); }

Rect BezierPath::bounds() const {
    // The null rect is neutral in unionWith, so the first element sets the box. Points join as
    // zero-size rects: (0, 0) and (10, 5) give {{0, 0}, {10, 5}}.
    Rect out = Rect::null();
    for (const auto& e : elements_) {
        if (e.kind == Element::Move || e.kind == Element::Line) out = out.unionWith(Rect(e.point.x, e.point.y, 0, 0));
        else if (e.kind != Element::Close) out = out.unionWith(e.rect);
    }
    return out;
}

// Adds to whatever path the context already holds; callers wanting only this shape call beginPath
// first.
void BezierPath::appendTo(GraphicsContext& ctx) const {
    cairo_t* cr = ctx.cairo();
    for (const auto& e : elements_) {
        switch (e.kind) {
            case Element::Move: cairo_move_to(cr, e.point.x, e.point.y); break;
            case Element::Line: ctx.addLineTo(e.point.x, e.point.y); break;
            case Element::Close: ctx.closePath(); break;
            case Element::Oval: ctx.addEllipseInRect(e.rect); break;
            case Element::RoundedRect: {
                const Rect& r = e.rect;
                // Half the shorter side is the limit, so that neighbouring corners cannot overlap:
                // a 100 by 20 rect with radius 15 gets 10.
                double rad = std::min({e.radius, r.size.width / 2, r.size.height / 2});
                if (rad <= 0) {
                    ctx.addRect(r);
                    break;
                }
                double x = r.origin.x, y = r.origin.y, w = r.size.width, h = r.size.height;
                // Drops the current point, otherwise cairo would draw a line from the previous
                // element to the first arc. The straight sides come from cairo joining each arc to
                // the one before.
                cairo_new_sub_path(cr);
                cairo_arc(cr, x + w - rad, y + rad, rad, -M_PI / 2, 0);
                cairo_arc(cr, x + w - rad, y + h - rad, rad, 0, M_PI / 2);
                cairo_arc(cr, x + rad, y + h - rad, rad, M_PI / 2, M_PI);
                cairo_arc(cr, x + rad, y + rad, rad, M_PI, 3 * M_PI / 2);
                cairo_close_path(cr);
                break;
            }
        }
    }
}

void BezierPath::fill() const {
    auto ctx = GraphicsContext::current();
    if (!ctx) return;
    ctx->beginPath();
    appendTo(*ctx);
    ctx->fillPath();
}

void BezierPath::stroke() const {
    auto ctx = GraphicsContext::current();
    if (!ctx) return;
    ctx->beginPath();
    appendTo(*ctx);
    ctx->strokePath();
}

void BezierPath::addClip() const {
    auto ctx = GraphicsContext::current();
    if (!ctx) return;
    ctx->beginPath();
    appendTo(*ctx);
    ctx->clip();
}

void BezierPath::setFillColor(const Color& c) {
    if (auto ctx = GraphicsContext::current()) ctx->setFillColor(c);
}

void BezierPath::setStrokeColor(const Color& c) {
    if (auto ctx = GraphicsContext::current()) ctx->setStrokeColor(c);
}

}  // namespace tovik::platform
