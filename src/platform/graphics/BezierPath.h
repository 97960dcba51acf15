#pragma once
// Paths of straight lines, rectangles, ovals and rounded rectangles, filled or stroked into the
// current graphics context in its current fill / stroke colour.
#include "TovikSDK/TovikExport.h"
#include <memory>
#include <vector>

#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"

namespace tovik::platform {

class GraphicsContext;

class TOVIK_EXPORT BezierPath {
public:
    struct Element {
        enum Kind { Move, Line, Close, Oval, RoundedRect } kind;
        Rect rect;       // Oval / RoundedRect
        Point point;     // Move / Line
        double radius = 0;
    };

    static BezierPath pathWithRect(const Rect& r);
    static BezierPath pathWithOvalInRect(const Rect& r);
    static BezierPath pathWithRoundedRect(const Rect& r, double cornerRadius);

    void moveTo(Point p);
    void addLineTo(Point p);
    void closePath();
    const std::vector<Element>& elements() const { return elements_; }
    // The bounding box of the path's points and shapes (null for an empty path).
    Rect bounds() const;

    // Into the current context (nothing without one).
    void fill() const;
    void stroke() const;
    void addClip() const;
    // Adds the elements to `context`'s path.
    void appendTo(GraphicsContext& context) const;

    // Sets the fill / stroke colour of the current context.
    static void setFillColor(const Color& c);
    static void setStrokeColor(const Color& c);

private:
    std::vector<Element> elements_;
};

}  // namespace tovik::platform
