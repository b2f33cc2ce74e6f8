#pragma once
// Keeping aside the bytes that opening cuts from a damaged data file, so that a damaged
// frame early in a file does not lose the good frames behind it for good.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "store/file.h"

namespace store {

// The name of the copy before any "-n" is added: the data file's path followed by
// ".damaged-" and the UTC time as yyyyMMddTHHmmss.
std::string damagedTailName(const std::string& dataPath, std::chrono::system_clock::time_point now);

// Writes the `size` bytes at `data` into a new file beside the data file, named
// damagedTailName(), or with "-1", "-2", ... appended when that name is taken (an existing
// file is never replaced), flushes it and its directory entry to the device and returns its
// path. Throws std::system_error when it cannot be written; a partly written copy is removed.
std::string keepDamagedTail(FileSystem& fs, const std::string& dataPath,
                            const std::string& directory, const std::uint8_t* data,
                            std::size_t size, std::chrono::system_clock::time_point now);

}  // namespace store
