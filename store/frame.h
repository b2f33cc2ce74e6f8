#pragma once
// Frames of the data file: writing one, and walking a loaded file frame by frame.
// The reader only checks lengths and checksums; it reports where and why it stopped and
// leaves the decision (cut the file, fail) to the box that opens the file.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "store/byte_buffer.h"
#include "store/file.h"
#include "store/registry.h"
#include "store/value.h"

namespace store {

// Appends one frame for the key and value (no value: a deletion frame) and returns its
// length. On failure (an unknown record type, a value too large) `out` is left as it was.
std::uint32_t appendFrame(ByteBuffer& out, const Key& key, const Value* value,
                          const Registry& registry);
// The same for a record under an integer key, through the adapter found for its type once
// for a whole batch, rather than through the value's kind and the registry every time.
std::uint32_t appendRecordFrame(ByteBuffer& out, std::uint32_t key, const Record& record,
                                const TypeAdapter& adapter, const Registry& registry);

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
    // A whole file in memory.
    FrameReader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    // A piece of a file read in pieces: it starts at byte `offset` of the file, and `more`
    // bytes of the file follow it. A frame that runs on into those bytes is not damage: the
    // reader stops before it, and needed() says how many bytes from position() it takes.
    FrameReader(const std::uint8_t* data, std::size_t size, std::uint64_t offset,
                std::uint64_t more)
        : m_data(data), m_size(size), m_offset(offset), m_more(more) {}
    // The next whole frame with a matching checksum; nullopt at the end of the data or at
    // damage (then damage() says where and why).
    std::optional<FrameView> next();
    const std::optional<FrameDamage>& damage() const { return m_damage; }
    // Where the reader stopped in the data.
    std::size_t position() const { return m_pos; }
    // The bytes that the frame at position() takes, when it runs on past the data.
    std::size_t needed() const { return m_needed; }

private:
    void damaged(const char* reason) { m_damage = FrameDamage{m_offset + m_pos, reason}; }

    const std::uint8_t* m_data;
    std::size_t m_size;
    std::uint64_t m_offset = 0;
    std::uint64_t m_more = 0;
    std::size_t m_pos = 0;
    std::size_t m_needed = 0;
    std::optional<FrameDamage> m_damage;
};

// Reads frames at known places of a file through one reused window: cheap for walks in
// file order.
class FrameWindow {
public:
    FrameWindow(File& file, std::size_t size) : m_file(file), m_buffer(size) {}
    // The `length` bytes at `offset`, valid until the next call; null when the file ends
    // before them.
    const std::uint8_t* at(std::uint64_t offset, std::uint32_t length);

private:
    File& m_file;
    std::vector<std::uint8_t> m_buffer;
    std::uint64_t m_start = 0;
    std::size_t m_length = 0;
};

}  // namespace store
