/*
 * Finds an answer's header field by name; the scan runs backwards so the last of several wins, and
 * no match gives nullopt.
 */
#include "platform/net/HttpResponse.h"

#include <strings.h>

namespace tovik::platform {

std::optional<std::string> HttpResponse::valueForHTTPHeaderField(const std::string& field) const {
    for (auto it = headers.rbegin(); it != headers.rend(); ++it)
        if (it->first.size() == field.size() && ::strncasecmp(it->first.c_str(), field.c_str(), field.size()) == 0)
            return it->second;
    return std::nullopt;
}

}  // namespace tovik::platform
