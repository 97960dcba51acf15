#pragma once
// A row (or item) in a section of a table or collection view.
#include "TovikSDK/TovikExport.h"
#include <compare>
#include <string>

namespace tovik::platform {

struct TOVIK_EXPORT IndexPath {
    long section = 0;
    long row = 0;
    long item() const { return row; }
    static IndexPath forRow(long row, long section) { return {section, row}; }
    static IndexPath forItem(long item, long section) { return {section, item}; }
    auto operator<=>(const IndexPath&) const = default;
    std::string description() const { return "{" + std::to_string(section) + ", " + std::to_string(row) + "}"; }
};

}  // namespace tovik::platform
