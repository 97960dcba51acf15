/*
 * Edits and reads a request's header list by name, ignoring case. Setting a field drops its
 * earlier entries and appends the new one, so a replaced field moves to the end of the sending
 * order.
 */
#include "platform/net/HttpRequest.h"

#include <strings.h>

#include <algorithm>

namespace tovik::platform {

namespace {
bool sameField(const std::string& a, const std::string& b) {
    return a.size() == b.size() && ::strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}
}  // namespace

void HttpRequest::setValue(const std::string& value, const std::string& field) {
    headers.erase(std::remove_if(headers.begin(), headers.end(),
                                 [&](const auto& h) { return sameField(h.first, field); }),
                  headers.end());
    headers.emplace_back(field, value);
}

std::optional<std::string> HttpRequest::valueForHTTPHeaderField(const std::string& field) const {
    // Code that fills headers directly can leave duplicates; scanning backwards makes the latest
    // win.
    for (auto it = headers.rbegin(); it != headers.rend(); ++it)
        if (sameField(it->first, field)) return it->second;
    return std::nullopt;
}

}  // namespace tovik::platform
