#pragma once
// String helpers used across the library. Strings are UTF-8.
#include <optional>
#include <string>
#include <string_view>

namespace tovik {

// Without leading and trailing white space and line breaks: every Unicode space separator (U+0020,
// U+00A0, U+1680, U+2000-U+200A, U+202F, U+205F, U+3000), the line and paragraph separators U+2028 and
// U+2029, and U+0009-U+000D and U+0085. Invalid UTF-8 is never trimmed (it is not white space).
std::string trimWhiteSpacesAndNewLines(std::string_view s);
// Whether the bytes are well-formed UTF-8: no overlong form, no surrogate, nothing past U+10FFFF, no
// truncated sequence.
bool isWellFormedUTF8(std::string_view s);
// True when nothing is left after trimming.
bool isEmpty(std::string_view s);
// The string when it is 7-bit ASCII throughout, else none.
std::optional<std::string> asCString(std::string_view s);
// MD5 of the bytes up to the first NUL byte, as 32 lowercase hexadecimal digits.
std::string md5(std::string_view s);

}  // namespace tovik
