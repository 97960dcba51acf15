/*
 * Finds headers of a recorded request and turns the request into JSON.
 */
#include "devserver/RecordedRequest.h"

#include <strings.h>

namespace tovik::devserver {

std::string RecordedRequest::header(const std::string& name) const {
    for (const auto& [key, value] : headers)
        if (key.size() == name.size() && ::strncasecmp(key.c_str(), name.c_str(), name.size()) == 0) return value;
    return {};
}

nlohmann::json RecordedRequest::toJson() const {
    nlohmann::json h = nlohmann::json::object();
    // Entries spelled exactly alike collapse here and the last value wins, whereas header()
    // returns the first match.
    for (const auto& [key, value] : headers) h[key] = value;
    return {{"method", method}, {"path", path},         {"query", query},
            {"headers", h},     {"bodySize", bodySize}, {"time", timeMs}};
}

}  // namespace tovik::devserver
