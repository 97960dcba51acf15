/*
 * Translates a hardware identifier into a marketing name by scanning a fixed table for an exact
 * match. The table is built at compile time and not changed afterwards, so lookups need no lock
 * and no set-up call.
 */
#include "platform/ui/DeviceModelLookup.h"

#include <string_view>

namespace tovik::platform {

namespace {
// Both views point at string literals, which live as long as the program. Filling an entry from a
// temporary string would leave it dangling.
struct Entry {
    std::string_view identifier;
    std::string_view description;
};

// Several identifiers may share one name, for example iPhone9,1 and iPhone9,3 are both "iPhone 7",
// so a name can't be turned back into one identifier. The number in the identifier doesn't give
// the name either: iPhone15,2 is "iPhone 14 Pro" while iPhone15,4 is "iPhone 15". Each model
// therefore needs its own row.
constexpr Entry kModels[] = {
    {"iPhone8,1", "iPhone 6s"},          {"iPhone8,2", "iPhone 6s Plus"},    {"iPhone8,4", "iPhone SE"},
    {"iPhone9,1", "iPhone 7"},           {"iPhone9,3", "iPhone 7"},          {"iPhone9,2", "iPhone 7 Plus"},
    {"iPhone9,4", "iPhone 7 Plus"},      {"iPhone10,1", "iPhone 8"},         {"iPhone10,4", "iPhone 8"},
    {"iPhone10,2", "iPhone 8 Plus"},     {"iPhone10,5", "iPhone 8 Plus"},    {"iPhone10,3", "iPhone X"},
    {"iPhone10,6", "iPhone X"},          {"iPhone11,2", "iPhone XS"},        {"iPhone11,4", "iPhone XS Max"},
    {"iPhone11,6", "iPhone XS Max"},     {"iPhone11,8", "iPhone XR"},        {"iPhone12,1", "iPhone 11"},
    {"iPhone12,3", "iPhone 11 Pro"},     {"iPhone12,5", "iPhone 11 Pro Max"}, {"iPhone12,8", "iPhone SE"},
    {"iPhone13,1", "iPhone 12 mini"},    {"iPhone13,2", "iPhone 12"},        {"iPhone13,3", "iPhone 12 Pro"},
    {"iPhone13,4", "iPhone 12 Pro Max"}, {"iPhone14,4", "iPhone 13 mini"},   {"iPhone14,5", "iPhone 13"},
    {"iPhone14,2", "iPhone 13 Pro"},     {"iPhone14,3", "iPhone 13 Pro Max"}, {"iPhone14,6", "iPhone SE"},
    {"iPhone14,7", "iPhone 14"},         {"iPhone14,8", "iPhone 14 Plus"},   {"iPhone15,2", "iPhone 14 Pro"},
    {"iPhone15,3", "iPhone 14 Pro Max"}, {"iPhone15,4", "iPhone 15"},        {"iPhone15,5", "iPhone 15 Plus"},
    {"iPhone16,1", "iPhone 15 Pro"},     {"iPhone16,2", "iPhone 15 Pro Max"},
    {"iPad7,5", "iPad"},                 {"iPad7,6", "iPad"},                {"iPad7,11", "iPad"},
    {"iPad7,12", "iPad"},                {"iPad11,6", "iPad"},               {"iPad11,7", "iPad"},
    {"iPad12,1", "iPad"},                {"iPad12,2", "iPad"},               {"iPad13,18", "iPad"},
    {"iPad13,19", "iPad"},               {"iPad11,3", "iPad Air"},           {"iPad11,4", "iPad Air"},
    {"iPad13,1", "iPad Air"},            {"iPad13,2", "iPad Air"},           {"iPad13,16", "iPad Air"},
    {"iPad13,17", "iPad Air"},           {"iPad11,1", "iPad mini"},          {"iPad11,2", "iPad mini"},
    {"iPad14,1", "iPad mini"},           {"iPad14,2", "iPad mini"},          {"iPad8,1", "iPad Pro"},
    {"iPad8,2", "iPad Pro"},             {"iPad8,3", "iPad Pro"},            {"iPad8,4", "iPad Pro"},
    {"iPad8,5", "iPad Pro"},             {"iPad8,6", "iPad Pro"},            {"iPad8,7", "iPad Pro"},
    {"iPad8,8", "iPad Pro"},             {"iPad13,4", "iPad Pro"},           {"iPad13,5", "iPad Pro"},
    {"iPad13,8", "iPad Pro"},            {"iPad13,9", "iPad Pro"},           {"iPad14,3", "iPad Pro"},
    {"iPad14,5", "iPad Pro"},
    {"iPod9,1", "iPod touch"},
};
}  // namespace

std::optional<std::string> DeviceModelLookup::shortModelDescription(const std::string& hardwareIdentifier) {
    for (const Entry& entry : kModels) {
        // The whole string must be equal, including case, so "iPhone15" or an empty string matches
        // no row. The first match wins, and a second row with the same identifier would never be
        // reached. The name is copied so that the caller owns it.
        if (entry.identifier == hardwareIdentifier) return std::string(entry.description);
    }
    return std::nullopt;
}

}  // namespace tovik::platform
