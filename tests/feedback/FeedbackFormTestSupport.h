#pragma once
// Shared by the form tests: forms from JSON, a controller holding a form as a fetch would have left
// it, and the rows it built named by question id (or by row type for the form's own rows).
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "feedback/FeedbackContainerViewController.h"
#include "feedback/FeedbackDataModel.h"

namespace tovik::formtest {

inline std::shared_ptr<FeedbackDataModel> formFrom(const nlohmann::json& document) {
    return FeedbackDataModel::initWithString(document.dump());
}

inline nlohmann::json question(const std::string& id, const std::string& type, nlohmann::json extra = nlohmann::json::object()) {
    nlohmann::json q = {{"id", id}, {"questionText", "Question " + id}, {"questionType", type}};
    q.update(extra);
    return q;
}

inline nlohmann::json answers(const std::vector<std::string>& ids) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& id : ids) list.push_back({{"id", id}, {"label", "Label " + id}});
    return list;
}

inline nlohmann::json meta() {
    return {{"ext-info", {{"submit", "Send"}, {"ok", "OK"}, {"poweredBy", "Powered by"}}}};
}

inline std::shared_ptr<FeedbackContainerViewController> controllerWith(const std::shared_ptr<FeedbackDataModel>& form) {
    auto controller = FeedbackContainerViewController::viewController();
    controller->setDataModelForTesting(form);
    controller->generateDataSourceArray();
    return controller;
}

inline std::vector<std::string> rowNames(const FeedbackContainerViewController& controller) {
    std::vector<std::string> names;
    for (const auto& q : controller.allQuestions()) names.push_back(q->id.value_or(q->questionType.value_or("?")));
    return names;
}

}  // namespace tovik::formtest
