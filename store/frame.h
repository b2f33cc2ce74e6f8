#pragma once
// Frames of the data file: writing one, and walking a loaded file frame by frame.
// The reader only checks lengths and checksums; it reports where and why it stopped and
// leaves the decision (cut the file, fail) to the box that opens the file.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "store/registry.h"
#include "store/value.h"

namespace store {

// Appends one frame for the key and value (no value: a deletion frame) and returns its
// length. On failure (an unknown record type, a value too large) `out` is left as it was.
std::uint32_t appendFrame(std::vector<std::uint8_t>& out, const Key& key, const Value* value,
                          const Registry& registry);

// The CRC-32 of the frame layout (zlib's crc32).
std::uint32_t frameChecksum(const std::uint8_t* data, std::size_t n);

struct FrameView {
    std::uint64_t offset = 0;            // of the frame in the file
    std::uint32_t length = 0;            // whole frame
    const std::uint8_t* body = nullptr;  // key and value, between length field and checksum
    std::size_t bodySize = 0;
};

struct FrameDamage {
    std::uint64_t offset = 0;  // start of the first byte that is not part of a whole frame
    const char* reason = "";
};

class FrameReader {
public:
    FrameReader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    // The next whole frame with a matching checksum; nullopt at the end of the data or at
    // damage (then damage() says where and why).
    std::optional<FrameView> next();
    const std::optional<FrameDamage>& damage() const { return m_damage; }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
    std::optional<FrameDamage> m_damage;
};

}  // namespace store
