// Loading a box's data file piece by piece: applying its frames, and cutting a damaged tail
// after keeping its bytes aside.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <system_error>

#include "base/endian.h"
#include "base/utf8.h"
#include "store/box_impl.h"
#include "store/damaged_tail.h"
#include "store/frame.h"
#include "store/frame_format.h"

namespace store {

namespace {

// The file is read in pieces of this size into one buffer, not held whole.
constexpr std::size_t kLoadPiece = std::size_t{1} << 20;

// The entry of a frame whose value `r` is at: records whose adapter checks them cheaply are
// only checked, and read at their first use.
Entry loadedEntry(const FrameView& f, ByteReader& r) {
    Entry e;
    e.offset = f.offset;
    e.length = f.length;
    if (r.checkCheapRecord()) {
        e.unread = true;
    } else {
        e.value = r.readValue();
    }
    return e;
}

// An estimate of the frames in a file of `fileSize` bytes from its first piece.
std::size_t estimatedFrameCount(const std::uint8_t* data, std::size_t size,
                                std::uint64_t fileSize) {
    std::size_t count = 0;
    std::size_t pos = 0;
    while (size - pos >= frame::kMinLength) {
        const std::uint32_t length = base::loadLe32(data + pos);
        if (length < frame::kMinLength || length > size - pos) break;
        ++count;
        pos += length;
    }
    if (count == 0) return 0;
    const double perByte = static_cast<double>(count) / static_cast<double>(pos);
    return static_cast<std::size_t>(perByte * static_cast<double>(fileSize) * 1.05) + 16;
}

}  // namespace

void BoxImpl::loadFrames() {
    const std::uint64_t size = m_read->size();
    std::uint64_t end = size;
    std::vector<std::uint8_t> buffer(
        static_cast<std::size_t>(std::min<std::uint64_t>(kLoadPiece, size)));
    std::uint64_t start = 0;  // the file offset of buffer[0]
    std::size_t held = 0;
    bool reserved = false;
    for (;;) {
        while (held < buffer.size() && start + held < end) {
            const auto want = static_cast<std::size_t>(
                std::min<std::uint64_t>(buffer.size() - held, end - start - held));
            const std::size_t got = m_read->readAt(start + held, buffer.data() + held, want);
            held += got;
            // The file shrank while it was read: what was read whole is kept.
            if (got < want) end = start + held;
        }
        FrameReader frames(buffer.data(), held, start, end - start - held);
        if (!reserved) {
            // The first piece tells the size of a frame, so that the index is allocated about
            // once at its final size.
            m_index.reserveIntegers(estimatedFrameCount(buffer.data(), held, end));
            reserved = true;
        }
        while (auto f = frames.next()) {
            try {
                applyFrame(*f);
            } catch (const std::bad_alloc&) {
                throw;
            } catch (const std::exception& e) {
                // A frame with a right checksum that does not decode was written that way:
                // cutting it would throw away good data, so the opening fails and says where
                // to look.
                throw Error("Cannot open box \"" + m_name + "\": the frame at byte " +
                            std::to_string(f->offset) + " cannot be read (" + e.what() + ").");
            }
        }
        if (const auto& damage = frames.damage()) {
            cutDamagedTail(damage->offset, end);
            return;
        }
        const std::size_t used = frames.position();
        if (used == held && start + held == end) break;
        std::memmove(buffer.data(), buffer.data() + used, held - used);
        start += used;
        held -= used;
        if (frames.needed() > buffer.size()) buffer.resize(frames.needed());
    }
    if (end != size) {
        m_write->truncate(end);
        m_writeOffset = end;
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
            if (m_index.putInteger(key, loadedEntry(f, r))) ++m_deleted;
            if (static_cast<std::int64_t>(key) > m_autoKey) m_autoKey = key;
        }
    } else if (kind == frame::kKeyText) {
        const std::uint8_t len = r.readByte();
        const std::string_view bytes = r.readBytes(len);
        if (!base::isValidUtf8(bytes)) throw Error("Malformed UTF-8 in a stored text.");
        Key key = Key::text(std::string(bytes));
        if (r.remaining() == 0) {
            if (m_index.erase(key)) ++m_deleted;
        } else {
            if (m_index.put(key, loadedEntry(f, r))) ++m_deleted;
        }
    } else {
        throw Error("Unsupported key type. Frame might be corrupted.");
    }
}

void BoxImpl::cutDamagedTail(std::uint64_t at, std::uint64_t end) {
    if (end - at > SIZE_MAX) throw Error("Box file too large: " + m_dataPath);
    const auto dropped = static_cast<std::size_t>(end - at);
    std::string keptPath;
    try {
        std::vector<std::uint8_t> tail(dropped);
        tail.resize(m_read->readAt(at, tail.data(), dropped));
        keptPath = keepDamagedTail(*m_fs, m_dataPath, m_directory, tail.data(), tail.size(),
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
