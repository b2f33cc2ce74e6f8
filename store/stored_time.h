#pragma once
// What the file keeps of a date and time: the encoder writes whole milliseconds. Code that
// makes values to store reads times to the same millisecond, so that a value equals itself
// read back.

#include <cstdint>

#include "store/value.h"

namespace store {

// The whole milliseconds of an instant that the file keeps: sub-millisecond digits dropped
// towards the earlier millisecond, before 1970 too.
constexpr std::int64_t storedMillis(std::int64_t micros) {
    const std::int64_t ms = micros / 1000;
    return micros % 1000 < 0 ? ms - 1 : ms;
}

// The instant as it reads back from the file, for microsSinceEpoch from
// -9223372036854775000 on (earlier ones have no whole millisecond in 64 bits).
constexpr DateTime asStored(DateTime d) {
    d.microsSinceEpoch = storedMillis(d.microsSinceEpoch) * 1000;
    return d;
}

}  // namespace store
