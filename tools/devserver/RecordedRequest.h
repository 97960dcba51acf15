#pragma once
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace tovik::devserver {

// One request as the local services saw it arrive (before its body was read).
struct RecordedRequest {
    std::string method;
    std::string path;
    std::string query;  // the raw text after "?" (empty when none)
    std::vector<std::pair<std::string, std::string>> headers;
    std::size_t bodySize = 0;  // from Content-Length (0 when absent)
    double timeMs = 0;         // wall time of arrival, ms since 1970

    std::string header(const std::string& name) const;  // case-insensitive; "" when absent
    nlohmann::json toJson() const;
};

}  // namespace tovik::devserver
