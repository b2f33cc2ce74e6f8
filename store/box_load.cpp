// Loading a box's data file: applying its frames, and cutting a damaged tail after keeping
// its bytes aside.
#include <chrono>
#include <new>
#include <system_error>

#include "store/box_impl.h"
#include "store/damaged_tail.h"
#include "store/endian.h"
#include "store/frame.h"
#include "store/frame_format.h"
#include "store/large_memory.h"
#include "store/utf8.h"

namespace store {

namespace {

// The whole data file in memory while it is loaded.
class LoadBuffer {
public:
    explicit LoadBuffer(std::size_t size)
        : m_size(size), m_data(static_cast<std::uint8_t*>(allocateLarge(size ? size : 1))) {}
    ~LoadBuffer() { freeLarge(m_data, m_size ? m_size : 1); }
    LoadBuffer(const LoadBuffer&) = delete;
    LoadBuffer& operator=(const LoadBuffer&) = delete;
    std::uint8_t* data() { return m_data; }

private:
    std::size_t m_size;
    std::uint8_t* m_data;
};

// An upper bound of the integer keys in a loaded file, from the frame lengths alone, so
// that the index is allocated once at its final size.
std::size_t countIntegerFrames(const std::uint8_t* data, std::size_t size) {
    std::size_t count = 0;
    std::size_t pos = 0;
    while (size - pos >= frame::kMinLength + 1) {
        const std::uint32_t length = loadLe32(data + pos);
        if (length < frame::kMinLength || length > size - pos) break;
        if (data[pos + frame::kLengthSize] == frame::kKeyInteger) ++count;
        pos += length;
    }
    return count;
}

}  // namespace

void BoxImpl::loadFrames() {
    const std::uint64_t size = m_read->size();
    if (size > SIZE_MAX) throw Error("Box file too large: " + m_dataPath);
    const auto n = static_cast<std::size_t>(size);
    LoadBuffer data(n);
    const std::size_t got = n ? m_read->readAt(0, data.data(), n) : 0;

    m_index.reserveIntegers(countIntegerFrames(data.data(), got));
    FrameReader frames(data.data(), got);
    while (auto f = frames.next()) {
        try {
            applyFrame(*f);
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception& e) {
            // A frame with a right checksum that does not decode was written that way: cutting
            // it would throw away good data, so the opening fails and says where to look.
            throw Error("Cannot open box \"" + m_name + "\": the frame at byte " +
                        std::to_string(f->offset) + " cannot be read (" + e.what() + ").");
        }
    }
    if (const auto& damage = frames.damage()) {
        cutDamagedTail(data.data(), got, damage->offset);
    } else if (got != n) {
        // The file shrank while it was read: keep what was read whole.
        m_write->truncate(got);
        m_writeOffset = got;
        m_write->seek(m_writeOffset);
    }
}

void BoxImpl::applyFrame(const FrameView& f) {
    ByteReader r(f.body, f.bodySize, &m_services.registry);
    const std::uint8_t kind = r.readByte();
    if (kind == frame::kKeyInteger) {
        const std::uint32_t key = r.readUint32();
        if (r.remaining() == 0) {
            if (m_index.erase(Key::integer(key))) ++m_deleted;
        } else {
            Entry e{r.readValue(), f.offset, f.length, key};
            if (m_index.putInteger(key, std::move(e))) ++m_deleted;
            if (static_cast<std::int64_t>(key) > m_autoKey) m_autoKey = key;
        }
    } else if (kind == frame::kKeyText) {
        const std::uint8_t len = r.readByte();
        const std::string_view bytes = r.readBytes(len);
        if (!isValidUtf8(bytes)) throw Error("Malformed UTF-8 in a stored text.");
        Key key = Key::text(std::string(bytes));
        if (r.remaining() == 0) {
            if (m_index.erase(key)) ++m_deleted;
        } else {
            Entry e{r.readValue(), f.offset, f.length, 0};
            if (m_index.put(key, std::move(e))) ++m_deleted;
        }
    } else {
        throw Error("Unsupported key type. Frame might be corrupted.");
    }
}

void BoxImpl::cutDamagedTail(const std::uint8_t* data, std::size_t size, std::uint64_t at) {
    const auto dropped = static_cast<std::size_t>(size - at);
    std::string keptPath;
    try {
        keptPath = keepDamagedTail(*m_fs, m_dataPath, m_directory, data + at, dropped,
                                   std::chrono::system_clock::now());
    } catch (const std::system_error& e) {
        throw Error("Cannot open box \"" + m_name + "\": its data file is damaged at byte " +
                    std::to_string(at) + " and the " + std::to_string(dropped) +
                    " bytes from there on could not be kept aside, so nothing was cut (" +
                    e.what() + ").");
    }
    try {
        m_write->truncate(at);
    } catch (...) {
        // Nothing was cut, so the copy only repeats what the data file still holds.
        try {
            m_fs->remove(keptPath);
        } catch (...) {
        }
        throw;
    }
    m_services.log("Recovering corrupted box.");
    m_services.log("Kept the " + std::to_string(dropped) + " bytes cut from the end of \"" +
                   m_dataPath + "\" in \"" + keptPath + "\".");
    m_writeOffset = at;
    m_write->seek(m_writeOffset);
}

}  // namespace store
