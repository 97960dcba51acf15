#pragma once
// Comparison of version texts number by number ("9.3" < "10.0", "13.3" < "13.3.1"): runs of digits
// compare by their numeric value, every other character by its code; a text that is a prefix of the
// other is the smaller.
#include <string_view>

namespace tovik {

// Negative, zero or positive as `a` is less than, equal to or greater than `b`.
int compareVersionTexts(std::string_view a, std::string_view b);

}  // namespace tovik
