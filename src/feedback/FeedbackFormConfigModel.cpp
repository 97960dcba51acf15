#include "feedback/FeedbackFormConfigModel.h"

#include "feedback/FeedbackExtraFields.h"

namespace tovik {

const ModelSchema<FeedbackFormConfigModel>& FeedbackFormConfigModel::schema() {
    using M = FeedbackFormConfigModel;
    using S = ModelSchema<M>;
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

bool FeedbackFormConfigModel::propertyIsOptional(const std::string&) { return true; }

std::shared_ptr<FeedbackFormConfigModel> FeedbackFormConfigModel::initWithDictionary(const nlohmann::json& json,
                                                                                     ModelMappingError* error) {
    using M = FeedbackFormConfigModel;
    static const FeedbackExtraFields<M> extra = [] {
        FeedbackExtraFields<M> fields;
        fields.array("filterpages", &M::filterpages)
            .array("filterpagesInclude", &M::filterpagesInclude)
            .object("feedbackThrottles", &M::feedbackThrottles)
            .array("topics", &M::topics);
        return fields;
    }();
    if (json.is_string()) {
        // The settings as JSON text (UTF-8).
        auto parsed = nlohmann::json::parse(json.get_ref<const std::string&>(), nullptr, /*allow_exceptions=*/false);
        if (parsed.is_discarded()) {
            ModelMappingError parseError;
            parseError.description = "The data couldn't be read because it isn't in the correct format.";
            parseError.userInfo = {{"NSLocalizedDescription", parseError.description},
                                   {"NSDebugDescription", "formConfig text is not valid JSON"}};
            mapping_detail::logMappingError(parseError);
            if (error) *error = std::move(parseError);
            return nullptr;
        }
        return extra.map(parsed, error);
    }
    return extra.map(json, error);
}

}  // namespace tovik
