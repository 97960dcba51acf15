/*
 * Maps one video quality entry from JSON and turns its raw numbers into bounded ones. Mapping
 * leaves the values as received, so the bounds apply only to what checkedValues() returns.
 */
#include "core/config/VideoQualityModel.h"

#include <algorithm>
#include <cmath>

namespace tovik {

// Works on a copy and leaves the fields alone. An fps of 120 gives 60; a scale of 5 gives 3.0 and
// 0.01 gives 0.05, but 0 gives 1.0.
VideoQualityModel::CheckedValues VideoQualityModel::checkedValues() const {
    CheckedValues v{};
    v.fps = std::clamp<std::int64_t>(fps, kMinFps, kMaxFps);
    double s = scale;
    // The finite test must come first: std::clamp would let NaN through, since comparisons with
    // NaN are false.
    v.scale = (!std::isfinite(s) || s <= 0.0) ? 1.0 : std::clamp(s, kMinScale, kMaxScale);
    v.bitRateMax = bitRateMax < 0 ? 0.0 : static_cast<double>(bitRateMax);
    double f = bitRateFactor;
    v.bitRateFactor = (!std::isfinite(f) || f <= 0.0) ? 1.0 : std::clamp(f, kMinBitRateFactor, kMaxBitRateFactor);
    return v;
}

const ModelSchema<VideoQualityModel>& VideoQualityModel::schema() {
    using M = VideoQualityModel;
    using S = ModelSchema<M>;
    static const S s = [] {
        S schema;
        schema.property("device", &M::device, S::Required)
            .property("fps", &M::fps, S::Required)
            .property("scale", &M::scale, S::Required)
            .property("bitRateMax", &M::bitRateMax, S::Required)
            .property("bitRateFactor", &M::bitRateFactor, S::Required)
            .property("interpolationQuality", &M::interpolationQuality, S::Required);
        return schema;
    }();
    return s;
}

bool VideoQualityModel::propertyIsOptional(const std::string& propertyName) {
    return schema().propertyIsOptional(propertyName);
}

std::shared_ptr<VideoQualityModel> VideoQualityModel::initWithDictionary(const nlohmann::json& json,
                                                                         ModelMappingError* error) {
    return ModelMapper::map<VideoQualityModel>(json, error);
}

}  // namespace tovik
