#pragma once
// The embedded key-value store: named boxes, each an ordered map persisted as an
// append-only log of frames in one data file (see FORMAT.md). Free of Qt.
// This header is for users of boxes; record encoders also include store/record_codec.h.
//
// All calls are synchronous; they must not overlap: one thread at a time (the application
// serialises its writers and snapshot readers under one lock).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "store/value.h"

namespace store {

class TypeAdapter;  // store/record_codec.h, for record encoders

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
    // Hands every key and value to `visit` in key order without copying them: a scan of
    // millions of entries that keeps few of them. `visit` must not change the box.
    virtual void forEach(const std::function<void(const Key&, const Value&)>& visit) const = 0;
    virtual std::optional<Value> get(const Key& key) const = 0;
    virtual bool containsKey(const Key& key) const = 0;
    // The integer keys held in [first, last], ascending; a few binary searches and the keys
    // found, however wide the range.
    virtual std::vector<std::uint32_t> integerKeysIn(std::uint32_t first,
                                                     std::uint32_t last) const = 0;
    virtual std::size_t countIntegerKeysIn(std::uint32_t first, std::uint32_t last) const = 0;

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
    // Removes every key listed with one write (one deletion frame each, in order), as
    // putAll does for values: a large deletion costs one write, not one per key.
    virtual void removeAll(const std::vector<Key>& keys) = 0;
    // removeAll() of integer keys, without a Key for each: the rows of a large deletion.
    virtual void removeIntegerKeys(std::vector<std::uint32_t> keys) = 0;
    // Makes room in the index for about `count` more entries, so that a large import of a
    // known size grows it once instead of by doubling. Only a hint: nothing else changes.
    virtual void reserve(std::size_t count) = 0;
    // add/addAll hand out no key up to `key` from now on (autoKey() becomes at least `key`):
    // keys that a caller recorded elsewhere are not handed out again after their rows went.
    // Held in memory only; the data file does not change.
    virtual void raiseAutoKey(std::int64_t key) = 0;
    // Empties the box and truncates its data file; returns the number of entries removed.
    virtual std::size_t clear() = 0;
    // Throws when the compaction fails; the old data file then stays in use unchanged.
    virtual void compact() = 0;
    // The box's data file is on the device: its bytes are flushed (fsync, FlushFileBuffers),
    // and so is its directory where the file was created or renamed since the last flush.
    // Writes alone do not flush; an operation calls this once when it is done, before it
    // reports success. std::system_error when the flush fails.
    virtual void flush() = 0;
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

    // UTF-8 path, used unchanged (one trailing backslash is dropped when boxes open). Locks
    // taken by lockBox in another directory are released.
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
    // The first step of openBox alone: takes the box's lock (std::system_error at once when
    // another process holds it) without reading the data file, so that a process learns
    // cheaply whether the box is free. A later openBox of the same box in the same home
    // directory loads it under that lock. Nothing happens when the box is open or locked.
    void lockBox(std::string_view name);
    // An open box; store::Error when none is open under that name or its type differs.
    Box& box(std::string_view name, BoxType type = std::nullopt);
    // The full paths of the copies of damaged tails that opening kept aside beside the data
    // file of the box `box` (open or not) in the home directory, in name order.
    std::vector<std::string> damagedCopies(std::string_view box) const;
    // Deletes those copies and flushes the directory. Tries every copy; then throws the
    // first failure (std::system_error).
    void removeDamagedCopies(std::string_view box);
    // Closes every open box and releases the locks taken by lockBox. For tests and orderly
    // shutdown.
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
