/*
 * Orders version texts by walking both at once, taking a run of digits as one number and other
 * characters singly. Digits are compared as text, so a run of any length cannot overflow.
 */
#include "core/config/VersionComparison.h"

namespace tovik {

namespace {
bool isDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

int compareVersionTexts(std::string_view a, std::string_view b) {
    // Two indices are needed because equal numbers may differ in length: "1.02" and "1.2" compare
    // as 0.
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            std::size_t ei = i, ej = j;
            while (ei < a.size() && isDigit(a[ei])) ++ei;
            while (ej < b.size() && isDigit(b[ej])) ++ej;
            // Leading zeros carry no value; then the longer run is the larger number.
            std::size_t si = i, sj = j;
            while (si + 1 < ei && a[si] == '0') ++si;
            while (sj + 1 < ej && b[sj] == '0') ++sj;
            // Lengths without leading zeros decide first: in "9.3" against "10.0", 1 is less than
            // 2, giving -1. The zero loops keep the last digit, so "000" becomes "0".
            std::size_t li = ei - si, lj = ej - sj;
            if (li != lj) return li < lj ? -1 : 1;
            int c = a.substr(si, li).compare(b.substr(sj, lj));
            if (c != 0) return c < 0 ? -1 : 1;
            i = ei;
            j = ej;
            continue;
        }
        if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

}  // namespace tovik
