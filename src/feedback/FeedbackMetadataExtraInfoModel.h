#pragma once
// The "ext-info" part of a form's metadata: the texts of the form's buttons and footer.
#include <memory>
#include <optional>
#include <string>

#include "core/config/ModelMapper.h"

namespace tovik {

class FeedbackMetadataExtraInfoModel {
public:
    std::optional<std::string> rating;
    std::optional<std::string> choose;
    std::optional<std::string> submit;  // the submit row
    std::optional<std::string> ok;      // the thank-you row's button
    std::optional<std::string> emailempty;
    std::optional<std::string> emailvalid;
    std::optional<std::string> npsZero;
    std::optional<std::string> npsTen;
    std::optional<std::string> yourAnswer;
    std::optional<std::string> poweredBy;  // the footer row
    std::optional<std::string> left;

    static const ModelSchema<FeedbackMetadataExtraInfoModel>& schema();
    // Every property is optional.
    static bool propertyIsOptional(const std::string& propertyName);
    static std::shared_ptr<FeedbackMetadataExtraInfoModel> initWithDictionary(const nlohmann::json& json,
                                                                              ModelMappingError* error = nullptr);
};

}  // namespace tovik
