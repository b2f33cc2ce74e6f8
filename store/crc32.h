#pragma once
// CRC-32 as zlib's crc32() computes it, faster on the short runs that frames are: with
// carry-less multiplication where the processor has it.

#include <cstddef>
#include <cstdint>

namespace store {

// Continues `crc` (0 to start) over the bytes; the same result as zlib's crc32().
std::uint32_t crc32(std::uint32_t crc, const std::uint8_t* data, std::size_t n);

}  // namespace store
