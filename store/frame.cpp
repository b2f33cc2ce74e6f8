/*
 * Packs keys and values into checksummed frames at the end of a buffer and finds them again in
 * loaded bytes or in a file. Both append functions hand their own body writer to one template,
 * which adds the length and the checksum. FrameReader moves on only past frames whose length and
 * checksum hold, so its position stays at the first byte it did not accept. FrameWindow only
 * fetches bytes and checks nothing.
 */
#include "store/frame.h"

#include <algorithm>
#include <limits>

#include "base/endian.h"
#include "store/crc32.h"
#include "store/frame_format.h"

namespace store {

std::uint32_t frameChecksum(const std::uint8_t* data, std::size_t n) { return crc32(0, data, n); }

namespace {

// One frame appended: its length field, then what `writeBody` writes (key and value), then
// the length patched in and the checksum behind. On failure `out` is left as it was.
template <class WriteBody>
std::uint32_t appendFrameWith(ByteBuffer& out, const Registry& registry, WriteBody&& writeBody) {
    const std::size_t start = out.size();
    try {
        ByteWriter w(out, &registry);
        w.writeUint32(0);  // length, patched below
        writeBody(w);
        // Counts the checksum that is still to come: a body of 10 bytes gives 4 + 10 + 4 = 18.
        const std::size_t length = out.size() - start + frame::kChecksumSize;
        if (length > std::numeric_limits<std::uint32_t>::max()) {
            throw Error("Value too large to store.");
        }
        // Must come before the checksum, which covers the length field too.
        base::storeLe32(out.data() + start, static_cast<std::uint32_t>(length));
        w.writeUint32(frameChecksum(out.data() + start, out.size() - start));
        return static_cast<std::uint32_t>(length);
    } catch (...) {
        out.truncate(start);
        throw;
    }
}

}  // namespace

std::uint32_t appendFrame(ByteBuffer& out, const Key& key, const Value* value,
                          const Registry& registry) {
    return appendFrameWith(out, registry, [&](ByteWriter& w) {
        w.writeKey(key);
        if (value) w.writeValue(*value);
    });
}

std::uint32_t appendRecordFrame(ByteBuffer& out, std::uint32_t key, const Record& record,
                                const TypeAdapter& adapter, const Registry& registry) {
    return appendFrameWith(out, registry, [&](ByteWriter& w) {
        w.writeIntegerKey(key);
        w.writeRecord(record, adapter);
    });
}

std::optional<FrameView> FrameReader::next() {
    // Damage is final: every later call ends here.
    if (m_damage || m_pos >= m_size) return std::nullopt;
    const std::size_t left = m_size - m_pos;
    if (left < frame::kLengthSize) {
        if (m_more > 0) {
            m_needed = frame::kLengthSize;
        } else {
            damaged("stray bytes after the last frame");
        }
        return std::nullopt;
    }
    const std::uint8_t* p = m_data + m_pos;
    const std::uint32_t length = base::loadLe32(p);
    if (length < frame::kMinLength) {
        damaged("frame length too small");
        return std::nullopt;
    }
    if (length > left) {
        // With 10 bytes left and a length of 30, the frame is whole if at least 20 more bytes
        // follow in the file; with 19 it is damaged.
        if (length - left <= m_more) {
            m_needed = length;
        } else {
            damaged("frame runs past the end of the file");
        }
        return std::nullopt;
    }
    // Cannot wrap, since the length is at least 8 here.
    const std::size_t covered = length - frame::kChecksumSize;
    if (frameChecksum(p, covered) != base::loadLe32(p + covered)) {
        damaged("checksum mismatch");
        return std::nullopt;
    }
    FrameView v{m_offset + m_pos, length, p + frame::kLengthSize, covered - frame::kLengthSize};
    m_pos += length;
    return v;
}

const std::uint8_t* FrameWindow::at(std::uint64_t offset, std::uint32_t length) {
    if (offset < m_start || offset + length > m_start + m_length) {
        if (m_buffer.size() < length) m_buffer.resize(length);
        m_start = offset;
        // Fills the whole buffer, not just this frame, so that the frames behind it need no
        // further read.
        m_length = m_file.readAt(offset, m_buffer.data(), m_buffer.size());
        if (m_length < length) return nullptr;
    }
    return m_buffer.data() + (offset - m_start);
}

}  // namespace store
