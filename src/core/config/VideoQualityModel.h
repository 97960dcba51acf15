#pragma once
// One video quality entry: the devices it is for and the recorder settings. Every key is required.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/config/ModelMapper.h"

namespace tovik {

class VideoQualityModel {
public:
    std::optional<std::vector<std::string>> device;  // lower-case model names, or a name containing "any"
    std::int64_t fps = 0;
    float scale = 0.0f;
    std::int64_t bitRateMax = 0;
    float bitRateFactor = 0.0f;
    std::optional<std::string> interpolationQuality;

    // The numbers as the recorder may use them. The document's values are taken as they are when
    // they lie within these bounds and are clamped to them otherwise:
    //   fps            1 ... 60 (0 or less gives 1)
    //   scale          0.05 ... 3.0; not finite or 0 or less gives 1.0
    //   bitRateMax     0 or more (0: no bound); less than 0 gives 0
    //   bitRateFactor  0.01 ... 64.0; not finite or 0 or less gives 1.0
    struct CheckedValues {
        std::int64_t fps;
        double scale;
        double bitRateMax;
        double bitRateFactor;
    };
    static constexpr std::int64_t kMinFps = 1;
    static constexpr std::int64_t kMaxFps = 60;
    static constexpr double kMinScale = 0.05;
    static constexpr double kMaxScale = 3.0;
    static constexpr double kMinBitRateFactor = 0.01;
    static constexpr double kMaxBitRateFactor = 64.0;
    CheckedValues checkedValues() const;

    static const ModelSchema<VideoQualityModel>& schema();
    static bool propertyIsOptional(const std::string& propertyName);
    static std::shared_ptr<VideoQualityModel> initWithDictionary(const nlohmann::json& json,
                                                                 ModelMappingError* error = nullptr);
};

using VideoQualityList = std::vector<std::shared_ptr<VideoQualityModel>>;

}  // namespace tovik
