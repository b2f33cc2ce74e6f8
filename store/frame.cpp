#include "store/frame.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

#include "store/endian.h"
#include "store/frame_format.h"

namespace store {

std::uint32_t frameChecksum(const std::uint8_t* data, std::size_t n) {
    // zlib takes at most a uInt per call.
    uLong crc = crc32(0L, Z_NULL, 0);
    while (n > 0) {
        const auto chunk = static_cast<uInt>(std::min<std::size_t>(n, 1u << 30));
        crc = crc32(crc, data, chunk);
        data += chunk;
        n -= chunk;
    }
    return static_cast<std::uint32_t>(crc);
}

std::uint32_t appendFrame(std::vector<std::uint8_t>& out, const Key& key, const Value* value,
                          const Registry& registry) {
    const std::size_t start = out.size();
    try {
        ByteWriter w(out, &registry);
        w.writeUint32(0);  // length, patched below
        w.writeKey(key);
        if (value) w.writeValue(*value);
        const std::size_t length = out.size() - start + frame::kChecksumSize;
        if (length > std::numeric_limits<std::uint32_t>::max()) {
            throw Error("Value too large to store.");
        }
        storeLe32(out.data() + start, static_cast<std::uint32_t>(length));
        w.writeUint32(frameChecksum(out.data() + start, out.size() - start));
        return static_cast<std::uint32_t>(length);
    } catch (...) {
        out.resize(start);
        throw;
    }
}

std::optional<FrameView> FrameReader::next() {
    if (m_damage || m_pos >= m_size) return std::nullopt;
    const std::size_t left = m_size - m_pos;
    if (left < frame::kLengthSize) {
        m_damage = FrameDamage{m_pos, "stray bytes after the last frame"};
        return std::nullopt;
    }
    const std::uint8_t* p = m_data + m_pos;
    const std::uint32_t length = loadLe32(p);
    if (length < frame::kMinLength) {
        m_damage = FrameDamage{m_pos, "frame length too small"};
        return std::nullopt;
    }
    if (length > left) {
        m_damage = FrameDamage{m_pos, "frame runs past the end of the file"};
        return std::nullopt;
    }
    const std::size_t covered = length - frame::kChecksumSize;
    if (frameChecksum(p, covered) != loadLe32(p + covered)) {
        m_damage = FrameDamage{m_pos, "checksum mismatch"};
        return std::nullopt;
    }
    FrameView v{m_pos, length, p + frame::kLengthSize, covered - frame::kLengthSize};
    m_pos += length;
    return v;
}

}  // namespace store
