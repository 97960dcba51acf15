#pragma once
// The item that stands for a controller in a tab bar.
#include "TovikSDK/TovikExport.h"
#include "platform/ui/BarItem.h"

namespace tovik::platform {

class TOVIK_EXPORT TabBarItem : public BarItem {
public:
    TabBarItem();
    TabBarItem(std::optional<std::string> title, std::shared_ptr<Image> image, long tag);
    static Class* staticClass();

    std::optional<std::string> badgeValue;
};

}  // namespace tovik::platform
