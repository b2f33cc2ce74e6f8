#pragma once
// The embedded key-value store: named boxes, each an ordered map persisted as an
// append-only log of frames in one data file (see FORMAT.md). Free of Qt.
//
// All calls are synchronous; they must not overlap: one thread at a time (the application
// serialises its writers and snapshot readers under one lock).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "store/value.h"

namespace store {

// Appends encoded bytes; handed to TypeAdapter::write.
class ByteWriter {
public:
    explicit ByteWriter(std::vector<std::uint8_t>& out) : m_out(out) {}
    void writeByte(std::uint8_t b) { m_out.push_back(b); }
    void writeUint32(std::uint32_t v);
    void writeDouble(double v);
    void writeBytes(const void* data, std::size_t n);
    // A tagged value: type byte, then its data (records go through their adapter).
    // A value nested deeper than 512 levels (frame::kMaxNesting) throws store::Error.
    void writeValue(const Value& v);
    // A key: kind byte 0 + u32, or kind byte 1 + length byte + UTF-8.
    void writeKey(const Key& k);

    class Registry;  // set by the store so that writeValue can reach the adapters
    const Registry* registry = nullptr;

private:
    std::vector<std::uint8_t>& m_out;
    int m_depth = 0;  // of the value being written
};

// Reads encoded bytes; handed to TypeAdapter::read. Every read past the end
// throws store::Error("Not enough bytes available.").
class ByteReader {
public:
    ByteReader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    std::uint8_t readByte();
    std::uint32_t readUint32();
    double readDouble();
    std::string_view readBytes(std::size_t n);
    // A tagged value (reads the type byte first). A value nested deeper than 512 levels
    // (frame::kMaxNesting) throws store::Error.
    Value readValue();
    // The data of a value whose type byte the caller has already read.
    Value readValue(std::uint8_t typeByte);
    // The data of a text value (u32 length, UTF-8 bytes) after its type byte 4, without
    // copying; the view lives as long as the buffer. Malformed UTF-8 throws store::Error.
    std::string_view readTextData();
    // A key (kind byte first); store::Error for an unknown kind.
    Key readKey();
    std::size_t remaining() const { return m_size - m_pos; }
    std::size_t position() const { return m_pos; }

    const ByteWriter::Registry* registry = nullptr;

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
    int m_depth = 0;  // of the value being read
};

// Encodes one record type. Registered once per process with a type id in [0, 223];
// its records are written with type byte 32 + id.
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
};

// The value type a box was opened with: a record type, or any value.
using BoxType = std::optional<std::type_index>;

class Box {
public:
    virtual ~Box() = default;

    virtual const std::string& name() const = 0;  // lower-cased
    virtual bool isOpen() const = 0;
    virtual BoxType valueType() const = 0;

    // Reads are served from memory, in key order. They throw "Box has already been closed."
    // on a closed box.
    virtual std::size_t length() const = 0;
    bool isEmpty() const { return length() == 0; }
    virtual std::vector<Key> keys() const = 0;
    virtual std::vector<Value> values() const = 0;
    virtual std::vector<std::pair<Key, Value>> entries() const = 0;
    virtual std::optional<Value> get(const Key& key) const = 0;
    virtual bool containsKey(const Key& key) const = 0;

    // Writes: the index changes at once; the frames go to the data file in one write.
    // On failure the batch is undone (the data file is cut back to where the batch began)
    // and the error thrown. A write that triggers a compaction returns after it; when that
    // compaction fails, the write still counts as done: the failure is logged, the old data
    // file stays in use and nothing is thrown.
    // A box opened with a record type takes only records of exactly that type.
    // add/addAll take keys from autoKey() + 1 on and raise autoKey() even when the write
    // fails; past key 4294967295 they throw before anything changes.
    virtual std::uint32_t add(Value v) = 0;
    virtual std::vector<std::uint32_t> addAll(std::vector<Value> vs) = 0;
    virtual void put(const Key& key, Value v) = 0;
    virtual void putAll(std::vector<std::pair<Key, Value>> pairs) = 0;
    virtual void remove(const Key& key) = 0;
    // Empties the box and truncates its data file; returns the number of entries removed.
    virtual std::size_t clear() = 0;
    // Throws when the compaction fails; the old data file then stays in use unchanged.
    virtual void compact() = 0;
    virtual void close() = 0;

    // Bookkeeping, for tests and diagnostics.
    virtual std::size_t deletedCount() const = 0;
    virtual std::int64_t autoKey() const = 0;  // -1 when no integer key was ever added
    virtual std::uint64_t writeOffset() const = 0;
    // A number that changes with every write or clearing and that no other box, and no
    // earlier state of this box, of the process has had: equal generations mean equal
    // entries (a compaction keeps the generation). Readers use it to share snapshots.
    virtual std::uint64_t generation() const = 0;
};

class FileSystem;  // store/file.h

class Store {
public:
    Store();
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // UTF-8 path, used unchanged (one trailing backslash is dropped when boxes open).
    void setHomeDirectory(std::string path);
    const std::string& homeDirectory() const;

    // Throws store::Error when the id is outside [0, 223] or already taken.
    void registerAdapter(std::shared_ptr<const TypeAdapter> adapter);

    bool isBoxOpen(std::string_view name) const;
    // Takes the box's lock (std::system_error at once when another process holds it), loads
    // the box and returns it; returns the open box when it is already open (store::Error when
    // it was opened with another type). Names are compared with ASCII letters lower-cased.
    // A damaged tail (a torn or corrupted frame and everything after it) is copied into a new
    // file beside the data file and then cut off; when that copy cannot be written the
    // opening fails with store::Error and the data file is left unchanged. A frame with a
    // right checksum that cannot be decoded fails the opening with store::Error naming the
    // box and the frame's offset; nothing is cut then.
    Box& openBox(std::string_view name, BoxType type = std::nullopt);
    // An open box; store::Error when none is open under that name or its type differs.
    Box& box(std::string_view name, BoxType type = std::nullopt);
    // Closes every open box (releasing the locks). For tests and orderly shutdown.
    void closeAll();

    // Where the store's notices go (stderr by default): "Recovering corrupted box." and the
    // name of the file that keeps the cut bytes, "Restoring compacted file.", and a failed
    // automatic compaction.
    void setLogSink(std::function<void(std::string_view line)> sink);

    // The file access used for boxes opened from now on (tests inject failures through it).
    void setFileSystem(std::shared_ptr<FileSystem> fs);

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

}  // namespace store
