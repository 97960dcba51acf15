#pragma once
// The form document's fields that the shared mapper has no conversion for: unsigned integers and
// values kept as raw JSON (arrays and objects that no operation reads). A form model declares them
// here next to its ModelSchema; FeedbackExtraFields<Model>::map fills the schema first and these
// after it, under the mapper's rules: an absent or null key leaves the zero value, a value that
// cannot be converted fails the model and logs "Error generating config model : %@".
//
// Unsigned integers take a non-negative integer number, a finite floating number in range
// (truncated toward zero), or true/false (1/0). A negative number cannot be converted.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/config/ModelMapper.h"

namespace tovik {

namespace feedback_detail {
bool toUInt64(const nlohmann::json& value, std::uint64_t& out);
}  // namespace feedback_detail

template <class Model>
class FeedbackExtraFields {
public:
    FeedbackExtraFields& unsignedInteger(std::string key, std::uint64_t Model::*member) {
        fields_.push_back({std::move(key), [member](const nlohmann::json& v, Model& m) {
                               return feedback_detail::toUInt64(v, m.*member);
                           }});
        return *this;
    }
    // A JSON array, kept as it came.
    FeedbackExtraFields& array(std::string key, std::optional<nlohmann::json> Model::*member) {
        fields_.push_back({std::move(key), [member](const nlohmann::json& v, Model& m) {
                               if (!v.is_array()) return false;
                               m.*member = v;
                               return true;
                           }});
        return *this;
    }
    // A JSON object, kept as it came.
    FeedbackExtraFields& object(std::string key, std::optional<nlohmann::json> Model::*member) {
        fields_.push_back({std::move(key), [member](const nlohmann::json& v, Model& m) {
                               if (!v.is_object()) return false;
                               m.*member = v;
                               return true;
                           }});
        return *this;
    }

    // Maps `json` into a new Model with Model::schema() and then these fields. Null on failure (logged
    // once; `error` filled when given).
    std::shared_ptr<Model> map(const nlohmann::json& json, ModelMappingError* error) const {
        ModelMappingError local;
        auto model = ModelMapper::map<Model>(json, &local);
        if (!model) {
            if (error) *error = std::move(local);
            return nullptr;
        }
        for (const auto& field : fields_) {
            auto it = json.find(field.key);
            if (it == json.end() || it->is_null()) continue;
            if (field.fill(*it, *model)) continue;
            local.description = "Invalid JSON data. A value could not be converted to its property type.";
            local.userInfo = {{"NSLocalizedDescription", local.description},
                              {"kJSONModelKeyPath", field.key},
                              {"kJSONModelTypeMismatch", std::string("got ") + it->type_name()}};
            mapping_detail::logMappingError(local);
            if (error) *error = std::move(local);
            return nullptr;
        }
        return model;
    }

private:
    struct Field {
        std::string key;
        std::function<bool(const nlohmann::json&, Model&)> fill;
    };
    std::vector<Field> fields_;
};

}  // namespace tovik
