/*
 * Turns a form document, given as text or as parsed JSON, into a model; the text route only adds
 * parsing and then joins the JSON route, so both obey one schema.
 */
#include "feedback/FeedbackDataModel.h"

#include "platform/foundation/JSONSerialization.h"

namespace tovik {

const ModelSchema<FeedbackDataModel>& FeedbackDataModel::schema() {
    using M = FeedbackDataModel;
    using S = ModelSchema<M>;
    // Built once, on the first call; C++ makes this initialization thread-safe, so concurrent
    // first callers get the same finished schema.
    static const S s = [] {
        S schema;
        schema.property("fb", &M::fb, S::Optional).property("meta", &M::meta, S::Optional);
        // A value that cannot be converted anywhere in a form fails the whole form.
        schema.failOnOptionalNestedModel();
        return schema;
    }();
    return s;
}

bool FeedbackDataModel::propertyIsOptional(const std::string&) { return true; }

std::shared_ptr<FeedbackDataModel> FeedbackDataModel::initWithDictionary(const nlohmann::json& json,
                                                                         ModelMappingError* error) {
    return ModelMapper::map<FeedbackDataModel>(json, error);
}

std::shared_ptr<FeedbackDataModel> FeedbackDataModel::initWithString(std::string_view text, ModelMappingError* error) {
    auto parsed = platform::JSONSerialization::JSONObjectWithData(text);
    if (!parsed) {
        // The mapper is not reached when parsing fails, so the error is filled here, and only if
        // the caller passed one.
        if (error) {
            error->description = "The data couldn't be read because it isn't in the correct format.";
            error->userInfo = {{"NSLocalizedDescription", error->description}};
        }
        return nullptr;
    }
    return initWithDictionary(*parsed, error);
}

}  // namespace tovik
