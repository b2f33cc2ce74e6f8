#pragma once
// Layout constants of the data file, shared by the frame writer, the frame reader and
// compaction. The byte layout is described in store/FORMAT.md.

#include <cstddef>
#include <cstdint>

#include "store/type_bytes.h"
#include "store/value.h"

namespace store::frame {

// A frame: u32 length L (whole frame), key, optional value, u32 CRC-32 of the first L - 4 bytes.
inline constexpr std::size_t kLengthSize = 4;
inline constexpr std::size_t kChecksumSize = 4;
inline constexpr std::uint32_t kMinLength = kLengthSize + kChecksumSize;

// First byte of a key.
inline constexpr std::uint8_t kKeyInteger = 0;
inline constexpr std::uint8_t kKeyText = 1;
inline constexpr std::size_t kMaxTextKeyBytes = store::kMaxTextKeyBytes;
inline constexpr std::int64_t kMaxIntegerKey = 4294967295LL;

// Values nest at most this deep: a value inside 511 lists, maps or records.
inline constexpr int kMaxNesting = 512;

// File names: <lower-cased box name> + extension.
inline constexpr const char* kDataExtension = ".box";
inline constexpr const char* kCompactionExtension = ".boxc";
inline constexpr const char* kLockExtension = ".lock";

// Writing and compaction.
inline constexpr std::size_t kWriteBufferInitial = 4096;
// Compaction copies through one buffer of this size; small enough that the bytes just read
// into it are still in the processor's cache when they are written out.
inline constexpr std::size_t kCompactionBufferSize = std::size_t{1} << 16;
inline constexpr std::size_t kCompactionMinDeleted = 60;    // strictly more than this
inline constexpr double kCompactionMinDeletedRatio = 0.15;  // strictly more than this

}  // namespace store::frame
