#pragma once
// Percent-encoding (RFC 3986): every byte outside the allowed set becomes "%" and two upper-case
// hexadecimal digits. The set is the caller's: a query value keeps only the unreserved characters, a
// whole address keeps everything that may stand in one.
#include "TovikSDK/TovikExport.h"
#include <bitset>
#include <string>
#include <string_view>

namespace tovik::platform {

class TOVIK_EXPORT PercentEncodingSet {
public:
    // Letters and digits of ASCII (never the locale's), "-", ".", "_" and "~".
    static PercentEncodingSet unreserved();
    // The bytes from "!" to "~": what an address may hold once spaces, controls and non-ASCII are out.
    static PercentEncodingSet visibleASCII();

    PercentEncodingSet adding(std::string_view characters) const;
    PercentEncodingSet removing(std::string_view characters) const;
    bool contains(unsigned char byte) const { return bytes_.test(byte); }

private:
    std::bitset<256> bytes_;
};

TOVIK_EXPORT std::string percentEncoded(std::string_view text, const PercentEncodingSet& allowed);

}  // namespace tovik::platform
