/*
 * Converts single JSON values to the member types that the schema templates support, and writes
 * the log line for failed models. Each converter returns false on a value it refuses and leaves
 * its output untouched, which the schema turns into a type mismatch.
 */
#include "core/config/ModelMapper.h"

#include "platform/logging/Log.h"

namespace tovik::mapping_detail {

// Floating numbers are refused even when whole: 1 gives true, 1.0 fails.
bool toBool(const nlohmann::json& value, bool& out) {
    if (value.is_boolean()) {
        out = value.get<bool>();
        return true;
    }
    if (value.is_number_integer()) {  // signed and unsigned integers
        out = value.is_number_unsigned() ? value.get<std::uint64_t>() != 0 : value.get<std::int64_t>() != 0;
        return true;
    }
    return false;
}

bool toInt64(const nlohmann::json& value, std::int64_t& out) {
    if (value.is_boolean()) {
        out = value.get<bool>() ? 1 : 0;
        return true;
    }
    // Must come before the signed test, because is_number_integer is also true for unsigned
    // values, and reading 9223372036854775808 as signed would not keep its value.
    if (value.is_number_unsigned()) {
        auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
        out = static_cast<std::int64_t>(u);
        return true;
    }
    if (value.is_number_integer()) {
        out = value.get<std::int64_t>();
        return true;
    }
    if (value.is_number_float()) {
        double d = value.get<double>();
        // [-2^63, 2^63): the range in which the truncation is defined.
        if (!std::isfinite(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0) return false;
        // The cast drops the fraction: 2.9 gives 2 and -2.9 gives -2.
        out = static_cast<std::int64_t>(d);
        return true;
    }
    return false;
}

bool toDouble(const nlohmann::json& value, double& out) {
    if (value.is_boolean()) {
        out = value.get<bool>() ? 1.0 : 0.0;
        return true;
    }
    if (value.is_number()) {
        out = value.get<double>();
        return true;
    }
    return false;
}

bool toString(const nlohmann::json& value, std::string& out) {
    if (value.is_string()) {
        out = value.get<std::string>();
        return true;
    }
    if (value.is_number()) {
        out = value.dump();  // integers as integers, floating numbers in their shortest round-trip form
        return true;
    }
    return false;
}

bool toStringList(const nlohmann::json& value, std::vector<std::string>& out) {
    if (!value.is_array()) return false;
    // Collected in a local list so that a bad element halfway leaves the caller's list unchanged.
    std::vector<std::string> list;
    list.reserve(value.size());
    for (const auto& element : value) {
        std::string s;
        if (!toString(element, s)) return false;
        list.push_back(std::move(s));
    }
    out = std::move(list);
    return true;
}

namespace {
// A depth rather than a flag, so an inner QuietScope that ends does not cancel the outer one.
thread_local int tQuietDepth = 0;
}  // namespace

bool mappingIsQuiet() { return tQuietDepth > 0; }

void logMappingError(const ModelMappingError& error, bool evenWhenQuiet) {
    if (mappingIsQuiet() && !evenWhenQuiet) return;
    nlohmann::json info = nlohmann::json::object();
    for (const auto& [key, value] : error.userInfo) info[key] = value;
    // The replace handler matters because dump would otherwise throw on text that isn't valid
    // UTF-8.
    platform::Log::logger()->error("Error generating config model : {}",
                                   info.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace tovik::mapping_detail

namespace tovik {
// The counter belongs to the thread, so a scope must end on the thread that began it.
ModelMapper::QuietScope::QuietScope() { ++mapping_detail::tQuietDepth; }
ModelMapper::QuietScope::~QuietScope() { --mapping_detail::tQuietDepth; }
}  // namespace tovik
