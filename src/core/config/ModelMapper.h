#pragma once
// The library's one JSON-to-model mapper, used for the configuration document and the form document.
//
// A model class describes its properties once, in a ModelSchema: the property name (which is also the
// JSON key unless the schema renames it), whether the property is optional, and where the value goes.
// ModelMapper::map<Model>(json, error) then fills a new instance.
//
// Rules (the same for every model):
//  - The input of a model must be a JSON object; anything else fails the model.
//  - Keys that no property names are ignored.
//  - A key that is absent or null counts as absent. An absent required key fails the model (all the
//    missing keys are reported together); an absent optional key leaves the property at its zero value
//    (false, 0, 0.0f, an empty std::optional, a null std::shared_ptr).
//  - A present value that cannot be converted fails the model, optional or not.
//  - Conversions:
//      bool            <- true/false; an integer number (0 is false, anything else true).
//      std::int64_t    <- an integer number that fits; a floating number is truncated toward zero
//                         when it is finite and fits; true/false give 1/0. Anything else fails.
//      float / double  <- any number; true/false give 1/0.
//      string          <- a string; a number becomes its decimal text ("12", "-3", "2.5"). Booleans,
//                         objects and arrays fail.
//      list of strings <- an array whose every element converts as a string.
//  - A nested model: a required one that fails (or is not an object) fails its parent; an optional one
//    that fails is left out (the property stays null) and the parent stands, unless the parent's schema
//    says failOnOptionalNestedModel() (the form document: a value that cannot be converted anywhere in
//    it fails the whole document). The nested model logs its own failure. A nested class may decide
//    for itself which of its inputs are left out rather than failing, with
//    `static PropertyResult mapNestedValue(const nlohmann::json&, std::shared_ptr<Nested>&)` answering
//    Filled (with a null model: left out) or NestedFailed.
//  - A list of models: the value must be an array of objects; one failing element fails the list, and
//    a failing list fails the model that owns it whether the property is optional or not.
//  - Every model that fails logs "Error generating config model : %@" at error level with the error's
//    user information, so a failure deep in the document logs once per level it propagates through.
//    While a ModelMapper::QuietScope lives on the thread, these lines are not written (a caller that
//    reports the failure its own way, or not at all).
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace tovik {

// What went wrong while mapping; `userInfo` is what the log line shows.
struct ModelMappingError {
    std::string description;
    std::map<std::string, std::string> userInfo;
};

namespace mapping_detail {

template <class T> struct IsSharedPtr : std::false_type {};
template <class T> struct IsSharedPtr<std::shared_ptr<T>> : std::true_type { using Element = T; };

template <class T> struct IsModelList : std::false_type {};
template <class T> struct IsModelList<std::optional<std::vector<std::shared_ptr<T>>>> : std::true_type {
    using Element = T;
};

bool toBool(const nlohmann::json& value, bool& out);
bool toInt64(const nlohmann::json& value, std::int64_t& out);
bool toDouble(const nlohmann::json& value, double& out);
bool toString(const nlohmann::json& value, std::string& out);
bool toStringList(const nlohmann::json& value, std::vector<std::string>& out);

// Writes the log line of a failed model, unless a QuietScope is active on this thread. `evenWhenQuiet`:
// a line that reports something other than the failure of the mapping as a whole.
void logMappingError(const ModelMappingError& error, bool evenWhenQuiet = false);
bool mappingIsQuiet();

}  // namespace mapping_detail

// Outcome of one property.
enum class PropertyResult { Filled, TypeMismatch, NestedFailed, ListFailed };

template <class Model>
class ModelSchema {
public:
    enum Presence { Required, Optional };

    // Declares a property stored in `member`. Supported member types: bool, std::atomic<bool>,
    // std::int64_t, float, double, std::optional<std::string>, std::optional<std::vector<std::string>>,
    // std::shared_ptr<NestedModel>, std::optional<std::vector<std::shared_ptr<NestedModel>>>.
    template <class T>
    ModelSchema& property(std::string name, T Model::*member, Presence presence) {
        Property p;
        p.name = std::move(name);
        p.optional = presence == Optional;
        p.nested = IsNested<T>::value;
        p.list = mapping_detail::IsModelList<T>::value;
        p.fill = [member](const nlohmann::json& value, Model& model) { return fillMember(value, model.*member); };
        properties_.push_back(std::move(p));
        return *this;
    }

    // The JSON key `jsonKey` fills the property `propertyName` (declare the property first).
    ModelSchema& renameKey(const std::string& jsonKey, const std::string& propertyName) {
        for (auto& p : properties_) {
            if (p.name == propertyName) p.jsonKey = jsonKey;
        }
        return *this;
    }

    // A nested model that fails fails this model even when its property is optional.
    ModelSchema& failOnOptionalNestedModel() {
        failOnOptionalNested_ = true;
        return *this;
    }

    bool propertyIsOptional(const std::string& propertyName) const {
        for (const auto& p : properties_) {
            if (p.name == propertyName) return p.optional;
        }
        return false;
    }

    // Fills `model` from `object`. False with `error` set on failure (the model is then half filled
    // and must be dropped).
    bool apply(const nlohmann::json& object, Model& model, ModelMappingError& error) const {
        if (!object.is_object()) {
            error.description = "Invalid JSON data: the input is not a JSON object.";
            error.userInfo = {{"NSLocalizedDescription", error.description},
                              {"kJSONModelTypeMismatch", std::string("expected an object, got ") + object.type_name()}};
            return false;
        }
        std::vector<std::string> missing;
        for (const auto& p : properties_) {
            const std::string& key = p.jsonKey.empty() ? p.name : p.jsonKey;
            auto it = object.find(key);
            if ((it == object.end() || it->is_null()) && !p.optional) missing.push_back(key);
        }
        if (!missing.empty()) {
            std::string joined;
            for (const auto& k : missing) joined += (joined.empty() ? "" : ", ") + k;
            error.description =
                "Invalid JSON data. Required JSON keys are missing from the input. Check the error user information.";
            error.userInfo = {{"NSLocalizedDescription", error.description}, {"kJSONModelMissingKeys", joined}};
            return false;
        }
        for (const auto& p : properties_) {
            const std::string& key = p.jsonKey.empty() ? p.name : p.jsonKey;
            auto it = object.find(key);
            if (it == object.end() || it->is_null()) continue;
            switch (p.fill(*it, model)) {
                case PropertyResult::Filled:
                    break;
                case PropertyResult::NestedFailed:
                    if (p.optional && !failOnOptionalNested_) break;  // left out, the parent stands
                    error.description = p.optional ? "Invalid JSON data. A nested model could not be mapped."
                                                   : "Invalid JSON data. A required nested model could not be mapped.";
                    error.userInfo = {{"NSLocalizedDescription", error.description}, {"kJSONModelKeyPath", key}};
                    return false;
                case PropertyResult::ListFailed:
                    error.description = "Invalid JSON data. An element of a list of models could not be mapped.";
                    error.userInfo = {{"NSLocalizedDescription", error.description}, {"kJSONModelKeyPath", key}};
                    return false;
                case PropertyResult::TypeMismatch:
                    error.description = "Invalid JSON data. A value could not be converted to its property type.";
                    error.userInfo = {{"NSLocalizedDescription", error.description},
                                      {"kJSONModelKeyPath", key},
                                      {"kJSONModelTypeMismatch", std::string("got ") + it->type_name()}};
                    return false;
            }
        }
        return true;
    }

private:
    template <class T> struct IsNested : mapping_detail::IsSharedPtr<T> {};

    struct Property {
        std::string name;
        std::string jsonKey;  // empty: the property name
        bool optional = false;
        bool nested = false;
        bool list = false;
        std::function<PropertyResult(const nlohmann::json&, Model&)> fill;
    };

    template <class T>
    static PropertyResult fillMember(const nlohmann::json& value, T& member) {
        using namespace mapping_detail;
        if constexpr (std::is_same_v<T, bool>) {
            return toBool(value, member) ? PropertyResult::Filled : PropertyResult::TypeMismatch;
        } else if constexpr (std::is_same_v<T, std::atomic<bool>>) {
            bool b = false;
            if (!toBool(value, b)) return PropertyResult::TypeMismatch;
            member.store(b);
            return PropertyResult::Filled;
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
            return toInt64(value, member) ? PropertyResult::Filled : PropertyResult::TypeMismatch;
        } else if constexpr (std::is_same_v<T, float>) {
            double d = 0;
            if (!toDouble(value, d)) return PropertyResult::TypeMismatch;
            member = static_cast<float>(d);
            return PropertyResult::Filled;
        } else if constexpr (std::is_same_v<T, double>) {
            return toDouble(value, member) ? PropertyResult::Filled : PropertyResult::TypeMismatch;
        } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
            std::string s;
            if (!toString(value, s)) return PropertyResult::TypeMismatch;
            member = std::move(s);
            return PropertyResult::Filled;
        } else if constexpr (std::is_same_v<T, std::optional<std::vector<std::string>>>) {
            std::vector<std::string> list;
            if (!toStringList(value, list)) return PropertyResult::TypeMismatch;
            member = std::move(list);
            return PropertyResult::Filled;
        } else if constexpr (IsSharedPtr<T>::value) {
            using Nested = typename IsSharedPtr<T>::Element;
            if constexpr (requires { Nested::mapNestedValue(value, member); }) {
                return Nested::mapNestedValue(value, member);
            } else {
                member = Nested::initWithDictionary(value);
                return member ? PropertyResult::Filled : PropertyResult::NestedFailed;
            }
        } else if constexpr (IsModelList<T>::value) {
            using Nested = typename IsModelList<T>::Element;
            if (!value.is_array()) return PropertyResult::ListFailed;
            std::vector<std::shared_ptr<Nested>> list;
            list.reserve(value.size());
            for (const auto& element : value) {
                auto item = Nested::initWithDictionary(element);
                if (!item) return PropertyResult::ListFailed;
                list.push_back(std::move(item));
            }
            member = std::move(list);
            return PropertyResult::Filled;
        } else {
            static_assert(sizeof(T) == 0, "unsupported property type");
        }
    }

    std::vector<Property> properties_;
    bool failOnOptionalNested_ = false;
};

class ModelMapper {
public:
    // While one lives on a thread, failed mappings on that thread write no log line.
    class QuietScope {
    public:
        QuietScope();
        ~QuietScope();
        QuietScope(const QuietScope&) = delete;
        QuietScope& operator=(const QuietScope&) = delete;
    };

    // Maps `json` into a new Model (which provides `static const ModelSchema<Model>& schema()`).
    // On failure: logs "Error generating config model : %@", fills `error` when given, returns null.
    template <class Model>
    static std::shared_ptr<Model> map(const nlohmann::json& json, ModelMappingError* error = nullptr) {
        auto model = std::make_shared<Model>();
        ModelMappingError local;
        if (Model::schema().apply(json, *model, local)) return model;
        mapping_detail::logMappingError(local);
        if (error) *error = std::move(local);
        return nullptr;
    }
};

}  // namespace tovik
