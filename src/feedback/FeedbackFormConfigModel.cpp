/*
 * Turns a "formConfig" value into a settings model. Both entry points first call settingsObject,
 * which yields a JSON object or the reason there is none, and then pass that object to the mapper
 * returned by extraFields(). Texts and flags are listed in schema(), raw arrays and objects in
 * extraFields(). The entry points differ in what a missing settings object means:
 * initWithDictionary reports an error and returns null, while mapNestedValue lets the enclosing
 * form go on.
 */
#include "feedback/FeedbackFormConfigModel.h"

#include "feedback/FeedbackExtraFields.h"
#include "platform/foundation/JSONSerialization.h"

namespace tovik {

const ModelSchema<FeedbackFormConfigModel>& FeedbackFormConfigModel::schema() {
    using M = FeedbackFormConfigModel;
    using S = ModelSchema<M>;
    // Built on the first call and shared afterwards, so callers may keep the reference for the
    // life of the program.
    static const S s = [] {
        S schema;
        schema.property("backgroundColor", &M::backgroundColor, S::Optional)
            .property("fontColor", &M::fontColor, S::Optional)
            .property("triggerbehavior", &M::triggerbehavior, S::Optional)
            .property("brand", &M::brand, S::Optional)
            .property("triggerdelayseconds", &M::triggerdelayseconds, S::Optional)
            .property("triggerpagefilter", &M::triggerpagefilter, S::Optional)
            .property("triggerhalfwaydownpage", &M::triggerhalfwaydownpage, S::Optional)
            .property("targetingdevicedesktop", &M::targetingdevicedesktop, S::Optional)
            .property("targetingdevicemobile", &M::targetingdevicemobile, S::Optional)
            .property("fbdirection", &M::fbdirection, S::Optional)
            .property("label", &M::label, S::Optional)
            .property("targetingcap", &M::targetingcap, S::Optional)
            .property("popupDelayEnabled", &M::popupDelayEnabled, S::Optional)
            .property("exitPopupEnabled", &M::exitPopupEnabled, S::Optional)
            .property("specificFormEnable", &M::specificFormEnable, S::Optional)
            .property("popupDelaySeconds", &M::popupDelaySeconds, S::Optional)
            .property("logoAlt", &M::logoAlt, S::Optional)
            .property("fblocation", &M::fblocation, S::Optional)
            .property("fbtype", &M::fbtype, S::Optional)
            .property("popup", &M::popup, S::Optional)
            .property("disabled", &M::disabled, S::Optional)
            .property("fbanimate", &M::fbanimate, S::Optional)
            .property("fbfixed", &M::fbfixed, S::Optional)
            .property("templates", &M::templates, S::Optional)
            .property("showBadge", &M::showBadge, S::Optional);
        return schema;
    }();
    return s;
}

// The name is not looked at, so a name outside the schema gets true as well.
bool FeedbackFormConfigModel::propertyIsOptional(const std::string&) { return true; }

namespace {

using M = FeedbackFormConfigModel;

// These four members stay raw JSON, checked only by kind (array or object), and have no entry in
// schema().
const FeedbackExtraFields<M>& extraFields() {
    static const FeedbackExtraFields<M> extra = [] {
        FeedbackExtraFields<M> fields;
        fields.array("filterpages", &M::filterpages)
            .array("filterpagesInclude", &M::filterpagesInclude)
            .object("feedbackThrottles", &M::feedbackThrottles)
            .array("topics", &M::topics);
        return fields;
    }();
    return extra;
}

// The description is the same for each cause; only the debug text `why` tells them apart.
ModelMappingError notSettings(const char* why) {
    ModelMappingError error;
    error.description = "The data couldn't be read because it isn't in the correct format.";
    error.userInfo = {{"NSLocalizedDescription", error.description}, {"NSDebugDescription", why}};
    return error;
}

// The settings object a "formConfig" value stands for, or nothing with the reason.
std::optional<nlohmann::json> settingsObject(const nlohmann::json& value, ModelMappingError& error) {
    // An object passes through as a copy, a string goes on to the parser, and null, a number or an
    // array ends at the next check.
    if (value.is_object()) return value;
    if (!value.is_string()) {
        error = notSettings("formConfig is neither an object nor a JSON text");
        return std::nullopt;
    }
    // The settings as JSON text (UTF-8).
    auto parsed = platform::JSONSerialization::JSONObjectWithData(value.get_ref<const std::string&>());
    if (!parsed) {
        error = notSettings("formConfig text is not valid JSON");
        return std::nullopt;
    }
    // Text such as "[]" is valid JSON but holds no settings. Text that parses to another string is
    // refused too, not parsed a second time.
    if (!parsed->is_object()) {
        error = notSettings("formConfig text does not hold a JSON object");
        return std::nullopt;
    }
    return parsed;
}

}  // namespace

std::shared_ptr<FeedbackFormConfigModel> FeedbackFormConfigModel::initWithDictionary(const nlohmann::json& json,
                                                                                     ModelMappingError* error) {
    ModelMappingError local;
    auto settings = settingsObject(json, local);
    if (!settings) {
        // Logging comes before the move below, which empties `local`. The caller may pass no
        // `error`, so the log can be the only trace of the failure.
        mapping_detail::logMappingError(local);
        if (error) *error = std::move(local);
        return nullptr;
    }
    return extraFields().map(*settings, error);
}

PropertyResult FeedbackFormConfigModel::mapNestedValue(const nlohmann::json& value,
                                                       std::shared_ptr<FeedbackFormConfigModel>& out) {
    ModelMappingError local;
    auto settings = settingsObject(value, local);
    if (!settings) {
        // The form stands without its settings; this line is logged even where form failures are not.
        mapping_detail::logMappingError(local, /*evenWhenQuiet=*/true);
        // Cleared so that an earlier model cannot be taken for the result, since Filled is
        // returned here too.
        out = nullptr;
        return PropertyResult::Filled;
    }
    // No error object is passed on, so the caller learns of a failed conversion only through
    // NestedFailed.
    out = extraFields().map(*settings, nullptr);
    return out ? PropertyResult::Filled : PropertyResult::NestedFailed;
}

}  // namespace tovik
