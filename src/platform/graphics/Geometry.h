#pragma once
// Points, sizes, rects, insets and affine transforms with the platform's rules: a rect with a negative
// size is standardised before use, the intersection of disjoint rects is the null rect, and
// containment of a point is half-open (max edges excluded).
#include "TovikSDK/TovikExport.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace tovik::platform {

struct TOVIK_EXPORT Point {
    double x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

struct TOVIK_EXPORT Size {
    double width = 0, height = 0;
    bool operator==(const Size&) const = default;
};

struct TOVIK_EXPORT EdgeInsets {
    double top = 0, left = 0, bottom = 0, right = 0;
    bool operator==(const EdgeInsets&) const = default;
};

struct TOVIK_EXPORT Rect {
    Point origin;
    Size size;

    Rect() = default;
    Rect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}
    Rect(Point o, Size s) : origin(o), size(s) {}
    bool operator==(const Rect&) const = default;

    static Rect null() {
        const double inf = std::numeric_limits<double>::infinity();
        return Rect(inf, inf, 0, 0);
    }
    bool isNull() const { return std::isinf(origin.x) || std::isinf(origin.y); }
    bool isEmpty() const { return isNull() || size.width == 0 || size.height == 0; }

    Rect standardized() const {
        Rect r = *this;
        if (r.size.width < 0) { r.origin.x += r.size.width; r.size.width = -r.size.width; }
        if (r.size.height < 0) { r.origin.y += r.size.height; r.size.height = -r.size.height; }
        return r;
    }
    double minX() const { return standardized().origin.x; }
    double minY() const { return standardized().origin.y; }
    double maxX() const { Rect s = standardized(); return s.origin.x + s.size.width; }
    double maxY() const { Rect s = standardized(); return s.origin.y + s.size.height; }
    double midX() const { return (minX() + maxX()) / 2; }
    double midY() const { return (minY() + maxY()) / 2; }
    double width() const { return std::fabs(size.width); }
    double height() const { return std::fabs(size.height); }

    bool containsPoint(Point p) const {
        if (isNull()) return false;
        return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
    }
    bool containsRect(const Rect& r) const {
        if (isNull() || r.isNull()) return false;
        return r.minX() >= minX() && r.maxX() <= maxX() && r.minY() >= minY() && r.maxY() <= maxY();
    }
    Rect intersection(const Rect& r) const {
        if (isNull() || r.isNull()) return null();
        double x1 = std::max(minX(), r.minX()), y1 = std::max(minY(), r.minY());
        double x2 = std::min(maxX(), r.maxX()), y2 = std::min(maxY(), r.maxY());
        if (x2 < x1 || y2 < y1) return null();
        return Rect(x1, y1, x2 - x1, y2 - y1);
    }
    // Disjoint rects do not intersect; rects that only touch at an edge do not either.
    bool intersects(const Rect& r) const {
        Rect i = intersection(r);
        return !i.isNull() && i.size.width > 0 && i.size.height > 0;
    }
    Rect unionWith(const Rect& r) const {
        if (isNull()) return r;
        if (r.isNull()) return *this;
        double x1 = std::min(minX(), r.minX()), y1 = std::min(minY(), r.minY());
        double x2 = std::max(maxX(), r.maxX()), y2 = std::max(maxY(), r.maxY());
        return Rect(x1, y1, x2 - x1, y2 - y1);
    }
    Rect offsetBy(double dx, double dy) const { return Rect(origin.x + dx, origin.y + dy, size.width, size.height); }
    Rect insetBy(double dx, double dy) const {
        Rect s = standardized();
        Rect r(s.origin.x + dx, s.origin.y + dy, s.size.width - 2 * dx, s.size.height - 2 * dy);
        if (r.size.width < 0 || r.size.height < 0) return null();
        return r;
    }
};

// The platform's affine transform: x' = a*x + c*y + tx, y' = b*x + d*y + ty.
struct TOVIK_EXPORT AffineTransform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    bool operator==(const AffineTransform&) const = default;

    static AffineTransform identity() { return {}; }
    static AffineTransform translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
    static AffineTransform scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    // Exact 0/±1 values for quarter turns, so that transforms compare equal to the platform's constants.
    static AffineTransform rotation(double radians) {
        double s = std::sin(radians), c = std::cos(radians);
        auto snap = [](double v) {
            if (std::fabs(v) < 1e-12) return 0.0;
            if (std::fabs(v - 1) < 1e-12) return 1.0;
            if (std::fabs(v + 1) < 1e-12) return -1.0;
            return v;
        };
        s = snap(s);
        c = snap(c);
        return {c, s, -s, c, 0, 0};
    }
    bool isIdentity() const { return *this == identity(); }

    // t1.concat(t2): apply t1, then t2 (as CGAffineTransformConcat(t1, t2)).
    AffineTransform concat(const AffineTransform& t2) const {
        const AffineTransform& t1 = *this;
        return {t1.a * t2.a + t1.b * t2.c,   t1.a * t2.b + t1.b * t2.d,
                t1.c * t2.a + t1.d * t2.c,   t1.c * t2.b + t1.d * t2.d,
                t1.tx * t2.a + t1.ty * t2.c + t2.tx, t1.tx * t2.b + t1.ty * t2.d + t2.ty};
    }
    // As CGAffineTransformTranslate/Scale/Rotate: the new operation is applied first.
    AffineTransform translatedBy(double x, double y) const { return translation(x, y).concat(*this); }
    AffineTransform scaledBy(double sx, double sy) const { return scale(sx, sy).concat(*this); }
    AffineTransform rotatedBy(double radians) const { return rotation(radians).concat(*this); }
    AffineTransform inverted() const {
        double det = a * d - b * c;
        if (det == 0) return *this;
        return {d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
    }

    Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    Size apply(Size s) const { return {a * s.width + c * s.height, b * s.width + d * s.height}; }
    // The bounding box of the transformed rect.
    Rect apply(const Rect& r) const {
        if (r.isNull()) return r;
        Point p1 = apply(Point{r.minX(), r.minY()}), p2 = apply(Point{r.maxX(), r.minY()});
        Point p3 = apply(Point{r.minX(), r.maxY()}), p4 = apply(Point{r.maxX(), r.maxY()});
        double x1 = std::min({p1.x, p2.x, p3.x, p4.x}), x2 = std::max({p1.x, p2.x, p3.x, p4.x});
        double y1 = std::min({p1.y, p2.y, p3.y, p4.y}), y2 = std::max({p1.y, p2.y, p3.y, p4.y});
        return Rect(x1, y1, x2 - x1, y2 - y1);
    }
};

inline Rect insetRect(const Rect& r, const EdgeInsets& i) {
    return Rect(r.origin.x + i.left, r.origin.y + i.top, r.size.width - i.left - i.right,
                r.size.height - i.top - i.bottom);
}

// The platform's text forms, used in descriptions: "{x, y}", "{w, h}", "{{x, y}, {w, h}}".
TOVIK_EXPORT std::string toString(Point p);
TOVIK_EXPORT std::string toString(Size s);
TOVIK_EXPORT std::string toString(const Rect& r);
// Numbers as the platform prints them in geometry texts: integers without a fraction, else up to
// 6 significant digits ("20", "12.5").
TOVIK_EXPORT std::string formatNumber(double v);

}  // namespace tovik::platform
