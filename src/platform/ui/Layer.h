#pragma once
// The drawing properties a view keeps on its layer: corner radius, border and shadow settings.
#include "TovikSDK/TovikExport.h"
#include <optional>

#include "platform/graphics/Color.h"
#include "platform/runtime/Object.h"

namespace tovik::platform {

class Class;

class TOVIK_EXPORT Layer : public Object {
public:
    Layer();
    static Class* staticClass();

    double cornerRadius = 0;
    double borderWidth = 0;
    std::optional<Color> borderColor;
    std::optional<Color> shadowColor;
    double shadowOpacity = 0;
    double shadowRadius = 3;
};

}  // namespace tovik::platform
