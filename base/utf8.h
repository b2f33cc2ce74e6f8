#pragma once
// UTF-8 checks.

#include <compare>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace base {

// Compares two UTF-8 texts by their UTF-16 code units (the store orders its text keys so).
std::strong_ordering compareUtf16(std::string_view a, std::string_view b);

// The check past plain ASCII.
bool isValidUtf8Beyond(std::string_view s, std::size_t from);

// Whether the bytes are well-formed UTF-8 (no overlongs, no surrogates, at most U+10FFFF).
// Inline, as stored texts are short and mostly plain ASCII.
inline bool isValidUtf8(std::string_view s) {
    const char* p = s.data();
    const std::size_t n = s.size();
    const auto word = [p](std::size_t at) {
        std::uint64_t w;
        std::memcpy(&w, p + at, 8);
        return w;
    };
    std::uint64_t high = 0;
    if (n >= 128) {
        return isValidUtf8Beyond(s, 0);  // a file's piece: checked a block at a time
    } else if (n >= 8) {
        std::size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            if (word(i) & 0x8080808080808080ULL) return isValidUtf8Beyond(s, i);
        }
        high = word(n - 8);  // the last bytes, overlapping the last whole word
    } else if (n >= 4) {
        std::uint32_t a;
        std::uint32_t b;
        std::memcpy(&a, p, 4);
        std::memcpy(&b, p + n - 4, 4);
        high = a | b;
    } else {
        for (std::size_t i = 0; i < n; ++i) high |= static_cast<unsigned char>(p[i]);
    }
    return (high & 0x8080808080808080ULL) == 0 || isValidUtf8Beyond(s, 0);
}

}  // namespace base
