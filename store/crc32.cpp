#include "store/crc32.h"

#include <zlib.h>

#include <algorithm>

#if (defined(__x86_64__) || defined(_M_X64)) && !defined(KORVELA_PORTABLE)
#define KORVELA_CRC_FOLDING 1
#include <immintrin.h>
#ifdef _MSC_VER
#include <intrin.h>
#endif
#endif

namespace store {

namespace {

// zlib takes at most a uInt per call.
std::uint32_t zlibCrc(std::uint32_t crc, const std::uint8_t* data, std::size_t n) {
    uLong c = crc;
    while (n > 0) {
        const auto chunk = static_cast<uInt>(std::min<std::size_t>(n, 1u << 30));
        c = ::crc32(c, data, chunk);
        data += chunk;
        n -= chunk;
    }
    return static_cast<std::uint32_t>(c);
}

#ifdef KORVELA_CRC_FOLDING

#if defined(__GNUC__)
#define KORVELA_FOLDING_TARGET __attribute__((target("pclmul,sse4.1")))
#else
#define KORVELA_FOLDING_TARGET
#endif

bool canFold() {
#if defined(__GNUC__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
#else
    int info[4];
    __cpuid(info, 1);
    return (info[2] & (1 << 1)) != 0 && (info[2] & (1 << 19)) != 0;  // PCLMULQDQ, SSE4.1
#endif
}

__m128i load(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// One 16-byte lane folded forward over 16 bytes and the next lane added.
KORVELA_FOLDING_TARGET inline __m128i foldIn(__m128i x, __m128i next, __m128i k) {
    const __m128i lo = _mm_clmulepi64_si128(x, k, 0x00);
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x11), next), lo);
}

// Byte shuffles for the last 1-15 bytes: loaded at k, lane j takes lane j + k - 16 (0x80:
// a zero byte).
alignas(16) constexpr std::uint8_t kShuffle[48] = {
    0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
    0,    1,    2,    3,    4,    5,    6,    7,    8,    9,    10,   11,   12,   13,   14,   15,
    0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};

// Folds n bytes (n >= 64) into the bit-reflected CRC state `state` (the CRC before its final
// inversion) by carry-less multiplication with the constants of the CRC-32 polynomial: four
// 16-byte lanes at a time, then one, then the last few bytes, then a Barrett reduction.
KORVELA_FOLDING_TARGET std::uint32_t fold(std::uint32_t state, const std::uint8_t* p,
                                          std::size_t n) {
    const __m128i k1k2 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
    const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
    const __m128i k5 = _mm_set_epi64x(0, 0x0163cd6124);
    const __m128i poly = _mm_set_epi64x(0x01f7011641, 0x01db710641);
    const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);

    __m128i x1 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(static_cast<int>(state)));
    __m128i x2 = load(p + 16);
    __m128i x3 = load(p + 32);
    __m128i x4 = load(p + 48);
    p += 64;
    n -= 64;
    while (n >= 64) {
        const __m128i y1 = _mm_clmulepi64_si128(x1, k1k2, 0x00);
        const __m128i y2 = _mm_clmulepi64_si128(x2, k1k2, 0x00);
        const __m128i y3 = _mm_clmulepi64_si128(x3, k1k2, 0x00);
        const __m128i y4 = _mm_clmulepi64_si128(x4, k1k2, 0x00);
        x1 = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x1, k1k2, 0x11), y1), load(p));
        x2 = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x2, k1k2, 0x11), y2), load(p + 16));
        x3 = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x3, k1k2, 0x11), y3), load(p + 32));
        x4 = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x4, k1k2, 0x11), y4), load(p + 48));
        p += 64;
        n -= 64;
    }
    x1 = foldIn(x1, x2, k3k4);
    x1 = foldIn(x1, x3, k3k4);
    x1 = foldIn(x1, x4, k3k4);
    while (n >= 16) {
        x1 = foldIn(x1, load(p), k3k4);
        p += 16;
        n -= 16;
    }
    if (n > 0) {
        // The state stands for 16 bytes of message; with the n bytes behind them that makes
        // the n bytes it begins with (led by zeros, which change nothing) folded onto the
        // next 16: its rest, then the n bytes, taken from the 16 that end the data.
        const __m128i shiftUp = load(kShuffle + n);
        const __m128i shiftDown = load(kShuffle + 16 + n);
        const __m128i next =
            _mm_blendv_epi8(load(p + n - 16), _mm_shuffle_epi8(x1, shiftDown), shiftUp);
        x1 = foldIn(_mm_shuffle_epi8(x1, shiftUp), next, k3k4);
    }
    // 128 bits to 64, then to 32 by Barrett reduction.
    x2 = _mm_clmulepi64_si128(x1, k3k4, 0x10);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2);
    x2 = _mm_srli_si128(x1, 4);
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), k5, 0x00), x2);
    x2 = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), poly, 0x10);
    x2 = _mm_clmulepi64_si128(_mm_and_si128(x2, low32), poly, 0x00);
    x1 = _mm_xor_si128(x1, x2);
    return static_cast<std::uint32_t>(_mm_extract_epi32(x1, 1));
}

#endif

}  // namespace

std::uint32_t crc32(std::uint32_t crc, const std::uint8_t* data, std::size_t n) {
#ifdef KORVELA_CRC_FOLDING
    static const bool folding = canFold();
    if (folding && n >= 64) return ~fold(~crc, data, n);
#endif
    return zlibCrc(crc, data, n);
}

}  // namespace store
