#pragma once
// UTF-8 checks and the UTF-16 code unit order of text keys.

#include <compare>
#include <string_view>

namespace store {

// Whether the bytes are well-formed UTF-8 (no overlongs, no surrogates, at most U+10FFFF).
bool isValidUtf8(std::string_view s);

}  // namespace store
