#pragma once
// Copies of a few bytes without a call: records and export rows are made of many short
// texts (names, answers), for which a call to memcpy costs more than the copy.

#include <cstddef>
#include <cstring>

namespace store {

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

}  // namespace store
