#pragma once
// A form's settings ("formConfig"), given in the document either as an object or as a string that
// holds the JSON text of one. Only the two colours are used: "#RRGGBB" texts.
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/config/ModelMapper.h"

namespace tovik {

class FeedbackFormConfigModel {
public:
    std::optional<std::string> backgroundColor;
    std::optional<std::string> fontColor;
    // Mapped, read by no operation.
    std::optional<std::string> triggerbehavior;
    std::optional<std::string> brand;
    std::optional<std::string> triggerdelayseconds;
    std::optional<std::string> triggerpagefilter;
    bool triggerhalfwaydownpage = false;
    bool targetingdevicedesktop = false;
    bool targetingdevicemobile = false;
    std::optional<nlohmann::json> filterpages;         // array
    std::optional<nlohmann::json> filterpagesInclude;  // array
    std::optional<std::string> fbdirection;
    std::optional<std::string> label;
    std::optional<std::string> targetingcap;
    bool popupDelayEnabled = false;
    bool exitPopupEnabled = false;
    bool specificFormEnable = false;
    std::optional<std::string> popupDelaySeconds;
    std::optional<nlohmann::json> feedbackThrottles;  // object
    std::optional<std::string> logoAlt;
    std::optional<std::string> fblocation;
    std::optional<std::string> fbtype;
    bool popup = false;
    bool disabled = false;
    bool fbanimate = false;
    bool fbfixed = false;
    std::optional<nlohmann::json> topics;  // array
    std::optional<std::string> templates;
    bool showBadge = false;

    static const ModelSchema<FeedbackFormConfigModel>& schema();
    // Every property is optional.
    static bool propertyIsOptional(const std::string& propertyName);
    // A string value is parsed as JSON first and the parsed value is mapped. Null when the text does
    // not parse or the value does not map; the failure is logged as "Error generating config model".
    static std::shared_ptr<FeedbackFormConfigModel> initWithDictionary(const nlohmann::json& json,
                                                                       ModelMappingError* error = nullptr);
    // The "formConfig" value inside a form. Settings that are not there at all (a text that is not the
    // JSON of an object, a value that is neither an object nor a text) are logged and left out, and
    // the form maps without them: Filled with `out` null. Settings whose values cannot be converted
    // fail the form like any other value in it: NestedFailed.
    static PropertyResult mapNestedValue(const nlohmann::json& value, std::shared_ptr<FeedbackFormConfigModel>& out);
};

}  // namespace tovik
