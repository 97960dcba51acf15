#include "feedback/FeedbackExtraFields.h"

#include <cmath>

namespace tovik::feedback_detail {

bool toUInt64(const nlohmann::json& value, std::uint64_t& out) {
    if (value.is_boolean()) {
        out = value.get<bool>() ? 1 : 0;
        return true;
    }
    if (value.is_number_unsigned()) {
        out = value.get<std::uint64_t>();
        return true;
    }
    if (value.is_number_integer()) {  // signed: only a negative number arrives here
        const auto v = value.get<std::int64_t>();
        if (v < 0) return false;
        out = static_cast<std::uint64_t>(v);
        return true;
    }
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // (-1, 2^64): the range in which the truncation toward zero is defined.
        if (!std::isfinite(d) || d <= -1.0 || d >= 18446744073709551616.0) return false;
        out = static_cast<std::uint64_t>(d);
        return true;
    }
    return false;
}

}  // namespace tovik::feedback_detail
