#pragma once
// For record encoders: the byte writer and reader a TypeAdapter works with, and the adapter
// interface itself. Users of boxes need only store/store.h; the type bytes an encoder writes
// are in store/type_bytes.h (the rest of the layout is the store's own).

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <typeindex>
#include <vector>

#include "base/endian.h"
#include "store/byte_buffer.h"
#include "store/type_bytes.h"
#include "store/value.h"

namespace store {

// The adapters of a store (store/registry.h); the store hands it to the writer and reader so
// that nested records reach their adapters.
class Registry;
class TypeAdapter;

// Writing in place, into room made by ByteWriter::extend: each writes at `p` and returns
// where the next bytes go.
inline std::uint8_t* putDouble(std::uint8_t* p, double v) {
    const auto bits = std::bit_cast<std::uint64_t>(v);
    base::storeLe32(p, static_cast<std::uint32_t>(bits));
    base::storeLe32(p + 4, static_cast<std::uint32_t>(bits >> 32));
    return p + 8;
}
// A date and time with its type byte: kDateTimeBytes.
inline constexpr std::size_t kDateTimeBytes = 10;
std::uint8_t* putDateTime(std::uint8_t* p, const DateTime& d);

// Appends encoded bytes; handed to TypeAdapter::write.
class ByteWriter {
public:
    explicit ByteWriter(ByteBuffer& out, const Registry* registry = nullptr)
        : m_out(out), m_registry(registry) {}
    // Inline, and without the vector's range insert: records are made of many small writes.
    void writeByte(std::uint8_t b) { m_out.push_back(b); }
    void writeUint32(std::uint32_t v) { base::storeLe32(grow(4), v); }
    void writeDouble(double v) { putDouble(grow(8), v); }
    void writeBytes(const void* data, std::size_t n) {
        if (n > 0) std::memcpy(grow(n), data, n);
    }
    // Makes room for n more bytes at the end and returns where they go: a record that knows
    // its size grows the buffer once and writes its bytes in place (the put functions below).
    std::uint8_t* extend(std::size_t n) { return grow(n); }
    // A tagged value: type byte, then its data (records go through their adapter).
    // A value nested deeper than 512 levels (frame::kMaxNesting) throws store::Error.
    void writeValue(const Value& v);
    // A record through the adapter given: its type byte, then what the adapter writes.
    void writeRecord(const Record& r, const TypeAdapter& adapter);
    // A key: kind byte 0 + u32, or kind byte 1 + length byte + UTF-8.
    void writeKey(const Key& k);
    void writeIntegerKey(std::uint32_t key);

private:
    // Makes room for n more bytes at the end; returns where they go.
    std::uint8_t* grow(std::size_t n) { return m_out.extend(n); }
    void writeRecordData(const Record& r, const TypeAdapter& adapter);

    ByteBuffer& m_out;
    const Registry* m_registry;
    int m_depth = 0;  // of the value being written
};

// Reads encoded bytes; handed to TypeAdapter::read. Every read past the end
// throws store::Error("Not enough bytes available.").
class ByteReader {
public:
    ByteReader(const std::uint8_t* data, std::size_t size, const Registry* registry = nullptr)
        : m_data(data), m_size(size), m_registry(registry) {}
    // The reads of fixed-size data are inline: records are made of many small ones.
    std::uint8_t readByte() {
        if (m_pos >= m_size) notEnough();
        return m_data[m_pos++];
    }
    std::uint32_t readUint32() {
        if (m_size - m_pos < 4) notEnough();
        const std::uint32_t v = base::loadLe32(m_data + m_pos);
        m_pos += 4;
        return v;
    }
    double readDouble() {
        if (m_size - m_pos < 8) notEnough();
        const double v = std::bit_cast<double>(base::loadLe64(m_data + m_pos));
        m_pos += 8;
        return v;
    }
    std::string_view readBytes(std::size_t n) {
        if (m_size - m_pos < n) notEnough();
        std::string_view v(reinterpret_cast<const char*>(m_data + m_pos), n);
        m_pos += n;
        return v;
    }
    // A tagged value (reads the type byte first). A value nested deeper than 512 levels
    // (frame::kMaxNesting) throws store::Error.
    Value readValue();
    // The data of a value whose type byte the caller has already read.
    Value readValue(std::uint8_t typeByte);
    // Reads past a record whose adapter checks cheaply, checking it; false, with nothing
    // read, for any other value.
    bool checkCheapRecord();
    // The data of a text value (u32 length, UTF-8 bytes) after its type byte 4, without
    // copying; the view lives as long as the buffer. Malformed UTF-8 throws store::Error.
    std::string_view readTextData();
    // A key (kind byte first); store::Error for an unknown kind.
    Key readKey();
    std::size_t remaining() const { return m_size - m_pos; }
    std::size_t position() const { return m_pos; }

private:
    [[noreturn]] static void notEnough();

    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
    const Registry* m_registry;
    int m_depth = 0;  // of the value being read
};

// Encodes one record type. Registered once per process with a type id in [0, 223];
// its records are written with type byte 32 + id (frame::kTypeRecordBase).
class TypeAdapter {
public:
    virtual ~TypeAdapter() = default;
    virtual int typeId() const = 0;
    // The exact record type this adapter encodes.
    virtual std::type_index recordType() const = 0;
    // Whether the record belongs to this adapter's type (exact or derived).
    virtual bool handles(const Record& r) const = 0;
    virtual void write(ByteWriter& w, const Record& r) const = 0;
    virtual RecordPtr read(ByteReader& r) const = 0;
    // Whether check() costs much less than read(). A box then only checks such records
    // when it opens, and reads each one when it is first asked for.
    virtual bool checksCheaply() const { return false; }
    // Reads past one record's bytes, throwing exactly where read() would, without making
    // the record.
    virtual void check(ByteReader& r) const { (void)read(r); }
};

}  // namespace store
