#pragma once
// Renders a view tree into the current graphics context (top-left space expected): background
// colours, corner radii and borders, alpha, clipping, and each view's own content (text of labels
// and fields, images). Hidden views and views with alpha 0 are not drawn.
#include "TovikSDK/TovikExport.h"
#include "platform/graphics/Geometry.h"

namespace tovik::platform {

class View;
class GraphicsContext;

class TOVIK_EXPORT ViewHierarchyRenderer {
public:
    // Draws `root` (its bounds scaled into `rect`); false without a current context or for an empty view.
    static bool render(View& root, const Rect& rect);
    static void renderInto(GraphicsContext& context, View& root, const Rect& rect);
};

}  // namespace tovik::platform
