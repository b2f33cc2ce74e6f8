#pragma once
// A box: its in-memory index, its data file, compaction file and lock file.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "store/box_index.h"
#include "store/byte_buffer.h"
#include "store/file.h"
#include "store/registry.h"
#include "store/store.h"

namespace store {

struct FrameView;

// The path of `file` in `dir`, with the platform's separator.
std::string pathIn(const std::string& dir, const std::string& file);

// What the boxes of a store share.
struct StoreServices {
    Registry registry;
    std::function<void(std::string_view)> log;
    std::shared_ptr<FileSystem> fs;
};

class BoxImpl final : public Box {
public:
    // Settles the data file, opens and locks the files and loads the frames, cutting off a
    // damaged tail. On failure everything it opened is released and the error thrown.
    static std::unique_ptr<BoxImpl> open(StoreServices& services, std::string lowerName,
                                         BoxType type, const std::string& directory);
    // The first step of open() alone: creates the directory and takes the lock. The box is
    // not open until load() has run.
    static std::unique_ptr<BoxImpl> lock(StoreServices& services, std::string lowerName,
                                         const std::string& directory);
    // The rest of open() on a box that holds its lock. On failure the lock is released too.
    void load(BoxType type);
    // Releases the files (and the lock) of a box that was never closed.
    ~BoxImpl() override;

    // Called once when the box gets closed (the store moves it out of its open table).
    void setOnClosed(std::function<void(BoxImpl&)> f) { m_onClosed = std::move(f); }

    const std::string& name() const override { return m_name; }
    bool isOpen() const override { return m_open; }
    BoxType valueType() const override { return m_type; }

    std::size_t length() const override;
    std::vector<Key> keys() const override;
    std::vector<Value> values() const override;
    std::vector<std::pair<Key, Value>> entries() const override;
    void forEach(const std::function<void(const Key&, const Value&)>& visit) const override;
    std::optional<Value> get(const Key& key) const override;
    bool containsKey(const Key& key) const override;

    std::uint32_t add(Value v) override;
    std::vector<std::uint32_t> addAll(std::vector<Value> vs) override;
    void put(const Key& key, Value v) override;
    void putAll(std::vector<std::pair<Key, Value>> pairs) override;
    void remove(const Key& key) override;
    void removeAll(const std::vector<Key>& keys) override;
    void removeIntegerKeys(std::vector<std::uint32_t> keys) override;
    void reserve(std::size_t count) override;
    void raiseAutoKey(std::int64_t key) override;
    std::vector<std::uint32_t> integerKeysIn(std::uint32_t first,
                                             std::uint32_t last) const override;
    std::size_t countIntegerKeysIn(std::uint32_t first, std::uint32_t last) const override;
    std::size_t clear() override;
    void compact() override;
    void flush() override;
    void close() override;

    std::size_t deletedCount() const override { return m_deleted; }
    std::int64_t autoKey() const override { return m_autoKey; }
    std::uint64_t writeOffset() const override { return m_writeOffset; }
    std::uint64_t generation() const override { return m_generation; }

private:
    struct Op {
        Key key;
        Value value;
        bool deletion = false;
    };

    BoxImpl(StoreServices& services, std::string lowerName, BoxType type,
            const std::string& directory);
    void settleDataFile();
    void openDataHandles();
    void openLock();
    // Loads the data file; a damaged tail is kept aside in a file of its own, then cut.
    void loadFrames();
    void applyFrame(const FrameView& f);
    // Keeps the bytes from `at` to `end` aside, then cuts them.
    void cutDamagedTail(std::uint64_t at, std::uint64_t end);
    // Reads the values still only in their frames (Entry::unread); m_unreadMutex is held.
    void readUnread(std::vector<const Entry*> entries) const;
    // Reading a box from several threads at once stays safe although the first reads fill
    // in values: these two take m_unreadMutex. (Writing still wants the caller's own lock.)
    void readAllUnread() const;
    Value valueOf(const Entry& e) const;
    // The emptied ops vector for a batch of n ops; writeBatch() empties it again.
    std::vector<Op>& startBatch(std::size_t n);
    void writeBatch(std::vector<Op>& ops);
    void removeIntegers(std::vector<std::uint32_t> keys);
    void appendBatch(std::vector<Value>& values, std::uint32_t firstKey);
    void dropWritesFrom(std::uint64_t offset) noexcept;
    void compactIfNeeded();
    // Copies the frames of `live` (in file order) from the data file into `out`.
    void copyFrames(const std::vector<Entry*>& live, File& out);
    void ensureOpen() const;
    void checkValueType(const Value& v) const;
    std::uint32_t nextAutoKeys(std::size_t n);
    void releaseFiles();

    StoreServices& m_services;
    std::shared_ptr<FileSystem> m_fs;
    std::string m_name;
    BoxType m_type;
    std::string m_directory;
    std::string m_dataPath;
    std::string m_compactionPath;
    std::string m_lockPath;

    bool m_open = false;
    BoxIndex m_index;
    std::size_t m_deleted = 0;
    std::int64_t m_autoKey = -1;
    std::unique_ptr<File> m_read;
    std::unique_ptr<File> m_write;
    std::unique_ptr<File> m_lock;
    bool m_locked = false;
    std::uint64_t m_writeOffset = 0;
    // What flush() still has to make durable: the data file's bytes (everything is
    // assumed unflushed at opening: a process before us may have been killed), and the
    // directory entry of a data file created since the last flush.
    bool m_dataUnflushed = true;
    bool m_directoryUnflushed = false;
    // m_deleted when the last compaction failed; 0 after a successful one.
    std::size_t m_deletedAtFailedCompaction = 0;
    std::uint64_t m_generation;  // a fresh number for each state of the entries
    std::function<void(BoxImpl&)> m_onClosed;
    ByteBuffer m_writeBuffer;  // reused by writeBatch()
    std::vector<Op> m_ops;     // reused by startBatch()
    mutable std::mutex m_unreadMutex;
};

}  // namespace store
