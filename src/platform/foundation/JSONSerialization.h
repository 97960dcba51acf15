#pragma once
// The one reader of JSON text that comes from outside the process or from storage (service answers,
// form documents, stored preferences, archived event properties, bundle files).
//
// Why not nlohmann::json::parse directly: nesting has no limit there, and while its parser does not
// recurse, everything that later walks the value does (dump, copy, comparison), so a document nested
// tens of thousands of levels deep overflows the stack of whoever touches it. Here a text nested more
// deeply than kMaximumNestingDepth is refused before it is parsed, in one linear pass, exactly as a
// text that is not JSON is refused: every caller then takes its own malformed-input path.
#include "TovikSDK/TovikExport.h"
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tovik::platform {

struct TOVIK_EXPORT JSONSerialization {
    // Arrays and objects may nest this deep ("[]" is depth 1); one level more is refused.
    static constexpr std::size_t kMaximumNestingDepth = 256;

    // The parsed value, or nothing when the text is not one JSON value, is nested too deeply, or (with
    // the default) holds invalid UTF-8. `error`, when given, receives a one-line reason.
    static std::optional<nlohmann::json> JSONObjectWithData(std::string_view text, std::string* error = nullptr);

    // The deepest nesting of arrays and objects in `text`, counted outside strings, stopping early once
    // `limit` is exceeded (then limit + 1). Malformed text gives some count; parsing refuses it anyway.
    static std::size_t nestingDepth(std::string_view text, std::size_t limit = kMaximumNestingDepth);
};

}  // namespace tovik::platform
