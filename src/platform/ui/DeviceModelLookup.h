#pragma once
// The device-model lookup: the short marketing name of a hardware identifier ("iPhone15,2" gives
// "iPhone 14 Pro"). The table covers the devices the library's video quality lists name; an
// identifier it does not know gives none, and callers then fall back to the generic model.
#include "TovikSDK/TovikExport.h"
#include <optional>
#include <string>

namespace tovik::platform {

class TOVIK_EXPORT DeviceModelLookup {
public:
    static std::optional<std::string> shortModelDescription(const std::string& hardwareIdentifier);
};

}  // namespace tovik::platform
