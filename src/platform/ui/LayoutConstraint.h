#pragma once
// A layout constraint reduced to what the library changes at run time: its constant (a width or a
// height in points that the owning view reads when it lays itself out).
#include "TovikSDK/TovikExport.h"
#include "platform/runtime/Object.h"

namespace tovik::platform {

class TOVIK_EXPORT LayoutConstraint : public Object {
public:
    explicit LayoutConstraint(double constant = 0) : constant(constant) {}
    double constant = 0;
    bool active = true;
};

}  // namespace tovik::platform
