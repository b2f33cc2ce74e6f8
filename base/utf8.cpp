#include "base/utf8.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include "base/simd.h"
#ifdef KORVELA_SSE2
#include <emmintrin.h>
#endif

namespace base {

namespace {

// Decodes one code point of valid UTF-8 at s[i], advancing i. Returns -1 on malformed input.
std::int32_t decodeNext(std::string_view s, std::size_t& i) {
    const auto b0 = static_cast<std::uint8_t>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int extra;
    std::int32_t cp;
    std::int32_t min;
    if ((b0 & 0xE0) == 0xC0) {
        extra = 1;
        cp = b0 & 0x1F;
        min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2;
        cp = b0 & 0x0F;
        min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3;
        cp = b0 & 0x07;
        min = 0x10000;
    } else {
        return -1;
    }
    if (s.size() - i <= static_cast<std::size_t>(extra)) return -1;
    for (int k = 1; k <= extra; ++k) {
        const auto b = static_cast<std::uint8_t>(s[i + static_cast<std::size_t>(k)]);
        if ((b & 0xC0) != 0x80) return -1;
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
    i += static_cast<std::size_t>(extra) + 1;
    return cp;
}

// Position of a code point in UTF-16 code unit order: (first unit, second unit). Supplementary
// characters start with a high surrogate (0xD800..0xDBFF), so they sort before U+E000..U+FFFF.
std::uint32_t utf16Rank(std::int32_t cp) {
    const auto u = static_cast<std::uint32_t>(cp);
    if (u < 0x10000) return u << 16;
    const std::uint32_t v = u - 0x10000;
    return ((0xD800 + (v >> 10)) << 16) | (0xDC00 + (v & 0x3FF));
}

}  // namespace

bool isValidUtf8Beyond(std::string_view s, std::size_t from) {
    std::size_t i = from;
    const std::size_t n = s.size();
    while (i < n) {
        // Skip ASCII sixty-four, sixteen or eight bytes at a time; most stored texts are plain
        // ASCII, and a file's text has a few other characters in hundreds of bytes.
#ifdef KORVELA_SSE2
        while (i + 64 <= n) {
            const auto* q = reinterpret_cast<const __m128i*>(s.data() + i);
            const __m128i any =
                _mm_or_si128(_mm_or_si128(_mm_loadu_si128(q), _mm_loadu_si128(q + 1)),
                             _mm_or_si128(_mm_loadu_si128(q + 2), _mm_loadu_si128(q + 3)));
            if (_mm_movemask_epi8(any)) break;
            i += 64;
        }
        while (i + 16 <= n) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
            const int high = _mm_movemask_epi8(chunk);
            if (high) {
                i += static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(high)));
                break;
            }
            i += 16;
        }
#endif
        while (i + 8 <= n) {
            std::uint64_t chunk;
            std::memcpy(&chunk, s.data() + i, 8);
            if (chunk & 0x8080808080808080ULL) break;
            i += 8;
        }
        if (i >= n) break;
        if (static_cast<std::uint8_t>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        if (decodeNext(s, i) < 0) return false;
    }
    return true;
}

std::strong_ordering compareUtf16(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        const auto ca = static_cast<std::uint8_t>(a[i]);
        const auto cb = static_cast<std::uint8_t>(b[j]);
        if (ca < 0x80 && cb < 0x80) {
            if (ca != cb) return ca <=> cb;
            ++i;
            ++j;
            continue;
        }
        const std::int32_t pa = decodeNext(a, i);
        const std::int32_t pb = decodeNext(b, j);
        if (pa < 0 || pb < 0) {
            // Malformed texts never become keys; fall back to byte order to stay total.
            return a.compare(b) <=> 0;
        }
        if (pa != pb) return utf16Rank(pa) <=> utf16Rank(pb);
    }
    return (a.size() - i == 0 ? 0 : 1) <=> (b.size() - j == 0 ? 0 : 1);
}

}  // namespace base
