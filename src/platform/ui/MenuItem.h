#pragma once
// An item of the edit menu: a title and the name of its action.
#include "TovikSDK/TovikExport.h"
#include <optional>
#include <string>

#include "platform/runtime/Object.h"

namespace tovik::platform {

class Class;

class TOVIK_EXPORT MenuItem : public Object {
public:
    MenuItem(std::optional<std::string> title = std::nullopt, std::string actionName = "");
    static Class* staticClass();

    std::optional<std::string> title;
    std::string actionName;
};

}  // namespace tovik::platform
