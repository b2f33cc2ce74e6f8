#pragma once
// Copies and comparisons of a few bytes without a call: records and export rows are made of
// many short texts (names, answers), for which a call to memcpy or memcmp costs more than
// the work.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace base {

// Copies n bytes from src to dst (which do not overlap) and returns dst + n. Reads and writes
// only those bytes.
inline char* copySmall(char* dst, const char* src, std::size_t n) {
    if (n >= 8 && n <= 16) {
        // Two fixed-size copies that overlap in the middle.
        std::memcpy(dst, src, 8);
        std::memcpy(dst + n - 8, src + n - 8, 8);
    } else if (n >= 4 && n < 8) {
        std::memcpy(dst, src, 4);
        std::memcpy(dst + n - 4, src + n - 4, 4);
    } else if (n < 4) {
        for (std::size_t i = 0; i < n; ++i) dst[i] = src[i];
    } else {
        std::memcpy(dst, src, n);
    }
    return dst + n;
}

// Whether the two texts hold the same bytes. Reads only their bytes.
inline bool sameBytes(std::string_view a, std::string_view b) {
    const std::size_t n = a.size();
    if (n != b.size()) return false;
    const char* x = a.data();
    const char* y = b.data();
    const auto differ = [x, y](std::size_t at, auto word) {
        decltype(word) u;
        decltype(word) v;
        std::memcpy(&u, x + at, sizeof u);
        std::memcpy(&v, y + at, sizeof v);
        return u != v;
    };
    if (n >= 8 && n <= 16) return !differ(0, std::uint64_t{}) && !differ(n - 8, std::uint64_t{});
    if (n >= 4 && n < 8) return !differ(0, std::uint32_t{}) && !differ(n - 4, std::uint32_t{});
    if (n < 4) {
        for (std::size_t i = 0; i < n; ++i)
            if (x[i] != y[i]) return false;
        return true;
    }
    return std::memcmp(x, y, n) == 0;
}

}  // namespace base
