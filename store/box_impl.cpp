#include "store/box_impl.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>

#include "store/frame.h"
#include "store/frame_format.h"

namespace store {

namespace {

// A write buffer up to this size is kept for the next batch.
constexpr std::size_t kKeptWriteBuffer = std::size_t{8} << 20;

// The write buffer of one batch, emptied. It is kept from batch to batch (unless a batch
// made it large), so that its memory is not found anew and grown on every batch.
struct BatchBuffer {
    ByteBuffer& bytes;
    explicit BatchBuffer(ByteBuffer& kept) : bytes(kept) {
        bytes.clear();
        bytes.reserve(frame::kWriteBufferInitial);
    }
    ~BatchBuffer() {
        if (bytes.capacity() > kKeptWriteBuffer) bytes.release();
    }
    BatchBuffer(const BatchBuffer&) = delete;
    BatchBuffer& operator=(const BatchBuffer&) = delete;
};

// A compaction asks the device to start writing after this many full buffers (8 MiB).
constexpr std::size_t kBuffersPerStartedSync =
    (std::size_t{8} << 20) / frame::kCompactionBufferSize;

// Values read at their first use come through a window of this size.
constexpr std::size_t kReadWindow = std::size_t{1} << 20;

constexpr const char* kClosed = "Box has already been closed.";

// Boxes may be written from the thread that holds the store while another one opens a
// box; the counter is shared by all of them.
std::uint64_t nextGeneration() {
    static std::atomic<std::uint64_t> counter{0};
    return ++counter;
}

}  // namespace

std::string pathIn(const std::string& dir, const std::string& file) {
#ifdef _WIN32
    return dir + "\\" + file;
#else
    return dir + "/" + file;
#endif
}

BoxImpl::BoxImpl(StoreServices& services, std::string lowerName, BoxType type,
                 const std::string& directory)
    : m_services(services),
      m_fs(services.fs),
      m_name(std::move(lowerName)),
      m_type(type),
      m_directory(directory),
      m_dataPath(pathIn(directory, m_name + frame::kDataExtension)),
      m_compactionPath(pathIn(directory, m_name + frame::kCompactionExtension)),
      m_lockPath(pathIn(directory, m_name + frame::kLockExtension)),
      m_generation(nextGeneration()) {}

BoxImpl::~BoxImpl() { releaseFiles(); }

std::unique_ptr<BoxImpl> BoxImpl::open(StoreServices& services, std::string lowerName, BoxType type,
                                       const std::string& directory) {
    std::unique_ptr<BoxImpl> box = lock(services, std::move(lowerName), directory);
    box->load(type);
    return box;
}

std::unique_ptr<BoxImpl> BoxImpl::lock(StoreServices& services, std::string lowerName,
                                       const std::string& directory) {
    std::unique_ptr<BoxImpl> box(
        new BoxImpl(services, std::move(lowerName), std::nullopt, directory));
    if (!box->m_fs->exists(directory)) box->m_fs->createDirectories(directory);
    // The lock comes first: a second process must not touch the files (for instance delete
    // the compaction file that the first one is writing) before it knows the box is free.
    box->openLock();
    return box;
}

void BoxImpl::load(BoxType type) {
    m_type = type;
    try {
        settleDataFile();
        openDataHandles();
        loadFrames();
    } catch (...) {
        releaseFiles();
        throw;
    }
    m_open = true;
}

void BoxImpl::settleDataFile() {
    if (m_fs->exists(m_dataPath)) {
        // A compaction that did not reach its rename: the data file is still the whole truth.
        if (m_fs->exists(m_compactionPath)) m_fs->remove(m_compactionPath);
    } else if (m_fs->exists(m_compactionPath)) {
        // The old data file was replaced but the rename did not finish.
        m_services.log("Restoring compacted file.");
        m_fs->rename(m_compactionPath, m_dataPath);
        m_fs->syncDirectory(m_directory);
    } else {
        m_fs->open(m_dataPath, OpenMode::ReadWrite);
        m_directoryUnflushed = true;
    }
}

void BoxImpl::openDataHandles() {
    m_read = m_fs->open(m_dataPath, OpenMode::Read);
    m_write = m_fs->open(m_dataPath, OpenMode::ReadWrite);
    m_writeOffset = m_write->size();
    m_write->seek(m_writeOffset);
}

void BoxImpl::openLock() {
    m_lock = m_fs->open(m_lockPath, OpenMode::Truncate);
    m_lock->lockExclusive();
    m_locked = true;
}

void BoxImpl::ensureOpen() const {
    if (!m_open) throw Error(kClosed);
}

void BoxImpl::checkValueType(const Value& v) const {
    if (!m_type) return;
    const RecordPtr* rec = v.kind() == Kind::Record ? &v.asRecord() : nullptr;
    if (!rec || !*rec || std::type_index(typeid(**rec)) != *m_type) {
        throw Error("Box \"" + m_name + "\" holds only values of its record type.");
    }
}

// ---- reading ----

std::size_t BoxImpl::length() const {
    ensureOpen();
    return m_index.size();
}

std::vector<Key> BoxImpl::keys() const {
    ensureOpen();
    std::vector<Key> out;
    out.reserve(m_index.size());
    for (const Entry& e : m_index.integerEntries()) out.push_back(Key::integer(e.intKey));
    for (const auto& [k, e] : m_index.textEntries()) out.push_back(Key::text(k));
    return out;
}

void BoxImpl::readUnread(std::vector<const Entry*> entries) const {
    if (entries.empty()) return;
    if (!m_read) throw Error("The data file of box \"" + m_name + "\" is not open.");
    const auto byOffset = [](const Entry* a, const Entry* b) { return a->offset < b->offset; };
    if (!std::is_sorted(entries.begin(), entries.end(), byOffset)) {
        std::sort(entries.begin(), entries.end(), byOffset);
    }
    FrameWindow window(*m_read, entries.size() == 1 ? entries.front()->length : kReadWindow);
    for (const Entry* e : entries) {
        const std::uint8_t* bytes = window.at(e->offset, e->length);
        // The frames were checked when the box opened; a frame that no longer passes the
        // same check was changed on the disk since, and is not read as if it were right.
        const std::optional<FrameView> f =
            bytes ? FrameReader(bytes, e->length).next() : std::nullopt;
        if (!f || f->length != e->length) {
            throw Error("Cannot read box \"" + m_name + "\": the frame at byte " +
                        std::to_string(e->offset) + " changed on the disk since it was opened.");
        }
        ByteReader r(f->body, f->bodySize, &m_services.registry);
        (void)r.readKey();
        e->value = r.readValue();
        e->unread = false;
    }
}

Value BoxImpl::valueOf(const Entry& e) const {
    std::lock_guard lock(m_unreadMutex);
    if (e.unread) readUnread({&e});
    return e.value;
}

std::vector<Value> BoxImpl::values() const {
    ensureOpen();
    readAllUnread();
    std::vector<Value> out;
    out.reserve(m_index.size());
    for (const Entry& e : m_index.integerEntries()) out.push_back(e.value);
    for (const auto& [k, e] : m_index.textEntries()) out.push_back(e.value);
    return out;
}

std::vector<std::pair<Key, Value>> BoxImpl::entries() const {
    ensureOpen();
    readAllUnread();
    std::vector<std::pair<Key, Value>> out;
    out.reserve(m_index.size());
    for (const Entry& e : m_index.integerEntries())
        out.emplace_back(Key::integer(e.intKey), e.value);
    for (const auto& [k, e] : m_index.textEntries()) out.emplace_back(Key::text(k), e.value);
    return out;
}

void BoxImpl::forEach(const std::function<void(const Key&, const Value&)>& visit) const {
    ensureOpen();
    readAllUnread();
    for (const Entry& e : m_index.integerEntries()) visit(Key::integer(e.intKey), e.value);
    for (const auto& [k, e] : m_index.textEntries()) visit(Key::text(k), e.value);
}

void BoxImpl::readAllUnread() const {
    std::lock_guard lock(m_unreadMutex);
    std::vector<const Entry*> unread;
    for (const Entry& e : m_index.integerEntries()) {
        if (e.unread) unread.push_back(&e);
    }
    for (const auto& [k, e] : m_index.textEntries()) {
        if (e.unread) unread.push_back(&e);
    }
    readUnread(std::move(unread));
}

std::optional<Value> BoxImpl::get(const Key& key) const {
    ensureOpen();
    const Entry* e = m_index.find(key);
    if (!e) return std::nullopt;
    return valueOf(*e);
}

bool BoxImpl::containsKey(const Key& key) const {
    ensureOpen();
    return m_index.find(key) != nullptr;
}

namespace {

// The integer entries with keys in [first, last].
std::pair<BoxIndex::IntegerEntries::const_iterator, BoxIndex::IntegerEntries::const_iterator>
integerSpan(const BoxIndex::IntegerEntries& ints, std::uint32_t first, std::uint32_t last) {
    const auto below = [](const Entry& e, std::uint32_t k) { return e.intKey < k; };
    const auto above = [](std::uint32_t k, const Entry& e) { return k < e.intKey; };
    if (last < first) return {ints.end(), ints.end()};
    const auto from = std::lower_bound(ints.begin(), ints.end(), first, below);
    return {from, std::upper_bound(from, ints.end(), last, above)};
}

}  // namespace

std::vector<std::uint32_t> BoxImpl::integerKeysIn(std::uint32_t first, std::uint32_t last) const {
    ensureOpen();
    const auto [from, to] = integerSpan(m_index.integerEntries(), first, last);
    std::vector<std::uint32_t> keys;
    keys.reserve(static_cast<std::size_t>(to - from));
    for (auto it = from; it != to; ++it) keys.push_back(it->intKey);
    return keys;
}

std::size_t BoxImpl::countIntegerKeysIn(std::uint32_t first, std::uint32_t last) const {
    ensureOpen();
    const auto [from, to] = integerSpan(m_index.integerEntries(), first, last);
    return static_cast<std::size_t>(to - from);
}

// ---- writing ----

void BoxImpl::raiseAutoKey(std::int64_t key) {
    ensureOpen();
    m_autoKey = std::max(m_autoKey, std::min<std::int64_t>(key, frame::kMaxIntegerKey));
}

std::uint32_t BoxImpl::nextAutoKeys(std::size_t n) {
    const std::int64_t first = m_autoKey + 1;
    const std::int64_t last = m_autoKey + static_cast<std::int64_t>(n);
    if (last > frame::kMaxIntegerKey) {
        throw Error("No automatic key left: the highest integer key is 4294967295.");
    }
    // Raised before the write and kept even when the write fails.
    if (n > 0) m_autoKey = last;
    return static_cast<std::uint32_t>(first);
}

std::uint32_t BoxImpl::add(Value v) {
    ensureOpen();
    checkValueType(v);
    const std::uint32_t key = nextAutoKeys(1);
    std::vector<Op>& ops = startBatch(1);
    ops.push_back(Op{Key::integer(key), std::move(v)});
    writeBatch(ops);
    return key;
}

std::vector<std::uint32_t> BoxImpl::addAll(std::vector<Value> vs) {
    ensureOpen();
    for (const Value& v : vs) checkValueType(v);
    const std::uint32_t first = nextAutoKeys(vs.size());
    std::vector<std::uint32_t> keys(vs.size());
    for (std::size_t i = 0; i < vs.size(); ++i) keys[i] = static_cast<std::uint32_t>(first + i);
    const auto& ints = m_index.integerEntries();
    if (ints.empty() || ints.back().intKey < first) {
        appendBatch(vs, first);
        return keys;
    }
    std::vector<Op>& ops = startBatch(vs.size());
    for (std::size_t i = 0; i < vs.size(); ++i)
        ops.push_back(Op{Key::integer(keys[i]), std::move(vs[i])});
    writeBatch(ops);
    return keys;
}

void BoxImpl::put(const Key& key, Value v) {
    ensureOpen();
    checkValueType(v);
    std::vector<Op>& ops = startBatch(1);
    ops.push_back(Op{key, std::move(v)});
    writeBatch(ops);
}

void BoxImpl::putAll(std::vector<std::pair<Key, Value>> pairs) {
    ensureOpen();
    for (const auto& p : pairs) checkValueType(p.second);
    std::vector<Op>& ops = startBatch(pairs.size());
    for (auto& [k, v] : pairs) ops.push_back(Op{std::move(k), std::move(v)});
    writeBatch(ops);
}

void BoxImpl::remove(const Key& key) {
    ensureOpen();
    std::vector<Op>& ops = startBatch(1);
    ops.push_back(Op{key, Value(), true});
    writeBatch(ops);
}

void BoxImpl::removeAll(const std::vector<Key>& keys) {
    ensureOpen();
    if (!keys.empty() &&
        std::all_of(keys.begin(), keys.end(), [](const Key& k) { return k.isInteger(); })) {
        std::vector<std::uint32_t> integers;
        integers.reserve(keys.size());
        for (const Key& k : keys) integers.push_back(k.asInteger());
        removeIntegers(std::move(integers));
        return;
    }
    std::vector<Op>& ops = startBatch(keys.size());
    for (const Key& key : keys) ops.push_back(Op{key, Value(), true});
    writeBatch(ops);
}

void BoxImpl::removeIntegerKeys(std::vector<std::uint32_t> keys) {
    ensureOpen();
    removeIntegers(std::move(keys));
}

// removeAll() of integer keys: the frames of the keys held are written first, with one
// write, then the entries leave the index in one pass. A failed write changes nothing.
void BoxImpl::removeIntegers(std::vector<std::uint32_t> held) {
    if (!m_write) throw Error("The data file of box \"" + m_name + "\" is not open.");
    std::erase_if(held, [this](std::uint32_t k) { return m_index.findInteger(k) == nullptr; });
    if (!std::is_sorted(held.begin(), held.end())) std::sort(held.begin(), held.end());
    held.erase(std::unique(held.begin(), held.end()), held.end());
    if (held.empty()) return;
    m_generation = nextGeneration();
    const BatchBuffer batch(m_writeBuffer);
    ByteBuffer& buffer = batch.bytes;
    for (const std::uint32_t k : held)
        appendFrame(buffer, Key::integer(k), nullptr, m_services.registry);
    const std::uint64_t oldOffset = m_writeOffset;
    m_dataUnflushed = true;
    try {
        m_write->write(buffer.data(), buffer.size());
    } catch (...) {
        dropWritesFrom(oldOffset);
        throw;
    }
    m_writeOffset = oldOffset + buffer.size();
    m_deleted += m_index.eraseIntegers(held);
    compactIfNeeded();
}

void BoxImpl::reserve(std::size_t count) {
    ensureOpen();
    const std::size_t wanted = m_index.integerEntries().size() + count;
    if (wanted > m_index.integerEntries().capacity()) m_index.reserveIntegers(wanted);
}

std::vector<BoxImpl::Op>& BoxImpl::startBatch(std::size_t n) {
    m_ops.clear();
    m_ops.reserve(n);
    return m_ops;
}

void BoxImpl::writeBatch(std::vector<Op>& ops) {
    if (ops.empty()) return;
    if (!m_write) throw Error("The data file of box \"" + m_name + "\" is not open.");
    m_generation = nextGeneration();  // also when the batch fails: its undoing is a change too

    // One encoding pass into one buffer; an encoding failure leaves everything unchanged.
    // The ops are kept from batch to batch as the buffer is.
    const BatchBuffer batch(m_writeBuffer);
    ByteBuffer& buffer = batch.bytes;
    struct Release {
        std::vector<Op>& ops;
        ~Release() {
            ops.clear();  // their values belong to the index now, or to nobody
            if (ops.capacity() * sizeof(Op) > kKeptWriteBuffer) std::vector<Op>().swap(ops);
        }
    } release{ops};
    std::vector<std::uint32_t> lengths;
    lengths.reserve(ops.size());
    for (const Op& op : ops) {
        lengths.push_back(
            appendFrame(buffer, op.key, op.deletion ? nullptr : &op.value, m_services.registry));
    }

    // Apply to the index, remembering what each frame replaced so that it can be undone.
    const std::size_t deletedBefore = m_deleted;
    // Only the ops that replaced an entry are noted (by index, in order): most batches add.
    std::vector<std::pair<std::size_t, Entry>> replaced;
    for (std::size_t i = 0; i < ops.size(); ++i) {
        Op& op = ops[i];
        std::optional<Entry> old;
        if (op.deletion) {
            old = m_index.erase(op.key);
        } else {
            Entry e;
            e.value = std::move(op.value);  // encoded above; the op needs only its key from here
            e.length = lengths[i];
            old = m_index.put(op.key, std::move(e));
            if (op.key.isInteger() && static_cast<std::int64_t>(op.key.asInteger()) > m_autoKey) {
                m_autoKey = op.key.asInteger();
            }
        }
        if (old) {
            ++m_deleted;
            replaced.emplace_back(i, std::move(*old));
        }
    }

    const std::uint64_t oldOffset = m_writeOffset;
    m_dataUnflushed = true;  // a failed write is cut back, which wants flushing as well
    try {
        m_write->write(buffer.data(), buffer.size());
    } catch (...) {
        dropWritesFrom(oldOffset);
        for (std::size_t i = ops.size(); i-- > 0;) {
            if (!replaced.empty() && replaced.back().first == i) {
                m_index.put(ops[i].key, std::move(replaced.back().second));
                replaced.pop_back();
            } else if (!ops[i].deletion) {
                m_index.erase(ops[i].key);
            }
        }
        m_deleted = deletedBefore;
        throw;
    }

    // Frames lie back to back from the old end; a key written twice keeps its last frame.
    std::uint64_t offset = oldOffset;
    for (std::size_t i = 0; i < ops.size(); ++i) {
        if (!ops[i].deletion) {
            if (Entry* e = m_index.find(ops[i].key)) e->offset = offset;
        }
        offset += lengths[i];
    }
    m_writeOffset = offset;

    compactIfNeeded();
}

// writeBatch() for new keys above every key held (the common import): nothing is replaced,
// so each frame's entry is complete, offset and all, as it is encoded, and undoing is
// dropping the entries added.
void BoxImpl::appendBatch(std::vector<Value>& values, std::uint32_t firstKey) {
    if (values.empty()) return;
    if (!m_write) throw Error("The data file of box \"" + m_name + "\" is not open.");
    m_generation = nextGeneration();

    const BatchBuffer batch(m_writeBuffer);
    ByteBuffer& buffer = batch.bytes;
    const std::size_t entriesBefore = m_index.integerEntries().size();
    const std::uint64_t oldOffset = m_writeOffset;
    bool writing = false;
    try {
        std::uint64_t offset = oldOffset;
        // A box of one record type, whose every value addAll() checked: its adapter is
        // found once for the batch.
        const TypeAdapter* adapter = m_type ? m_services.registry.forExactType(*m_type) : nullptr;
        for (std::size_t i = 0; i < values.size(); ++i) {
            const auto key = static_cast<std::uint32_t>(firstKey + i);
            const std::uint32_t length =
                adapter ? appendRecordFrame(buffer, key, *values[i].asRecord(), *adapter,
                                            m_services.registry)
                        : appendFrame(buffer, Key::integer(key), &values[i], m_services.registry);
            m_index.appendInteger(key, std::move(values[i]), offset, length);
            offset += length;
        }
        writing = true;
        m_dataUnflushed = true;
        m_write->write(buffer.data(), buffer.size());
        m_writeOffset = offset;
    } catch (...) {
        if (writing) dropWritesFrom(oldOffset);
        m_index.truncateIntegers(entriesBefore);
        throw;
    }
}

// Drops a partly written batch so that the next write lands where this one began.
void BoxImpl::dropWritesFrom(std::uint64_t offset) noexcept {
    try {
        m_write->truncate(offset);
    } catch (...) {
    }
    try {
        m_write->seek(offset);
    } catch (...) {
    }
}

void BoxImpl::compactIfNeeded() {
    if (m_deleted <= frame::kCompactionMinDeleted) return;
    // After a failed compaction, try again only once as many deletions again have come:
    // not on every write while, say, the disk stays full.
    if (m_deleted <= m_deletedAtFailedCompaction + frame::kCompactionMinDeleted) return;
    const std::size_t live = m_index.size();
    const bool ratioExceeded =
        live == 0 || static_cast<double>(m_deleted) / static_cast<double>(live) >
                         frame::kCompactionMinDeletedRatio;
    if (!ratioExceeded) return;
    // The write that got here is in the file and the index: a caller told it failed would
    // write it again. The old data file stays whole when a compaction fails, so the box
    // goes on as it was and may compact later.
    try {
        compact();
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        m_deletedAtFailedCompaction = m_deleted;
        m_services.log("Could not compact box \"" + m_name +
                       "\"; its data file is kept as it was (" + e.what() + ").");
    }
}

// ---- compaction, clearing, closing ----

void BoxImpl::compact() {
    ensureOpen();
    if (m_deleted == 0) return;
    if (!m_read || !m_write) throw Error("The data file of box \"" + m_name + "\" is not open.");

    std::vector<Entry*> live = m_index.allEntries();
    std::erase_if(live, [](const Entry* e) { return e->offset == kNoOffset; });
    // Keys added in ascending order lie in file order already: millions of them need no sort.
    const auto byOffset = [](const Entry* a, const Entry* b) { return a->offset < b->offset; };
    if (!std::is_sorted(live.begin(), live.end(), byOffset))
        std::sort(live.begin(), live.end(), byOffset);

    // Copy the live frames unchanged into the compaction file and make it durable before
    // it replaces the data file, so a power cut leaves either the old or the new file whole.
    {
        std::unique_ptr<File> out = m_fs->open(m_compactionPath, OpenMode::Truncate);
        try {
            copyFrames(live, *out);
            out->sync();
        } catch (...) {
            out.reset();
            try {
                m_fs->remove(m_compactionPath);
            } catch (...) {
            }
            throw;
        }
    }

    m_read.reset();
    m_write.reset();
    try {
        m_fs->rename(m_compactionPath, m_dataPath);
    } catch (...) {
        try {
            m_fs->remove(m_compactionPath);
        } catch (...) {
        }
        openDataHandles();
        throw;
    }

    // The compacted file is the data file from here on, even if reopening it fails below:
    // the offsets must describe it, or a later compaction would copy the wrong bytes.
    std::uint64_t offset = 0;
    for (Entry* e : live) {
        e->offset = offset;
        offset += e->length;
    }
    m_deleted = 0;
    m_deletedAtFailedCompaction = 0;
    m_fs->syncDirectory(m_directory);
    // The new data file went to the device before its rename, and the rename with the
    // directory: a flush now would sync the whole file again for nothing.
    m_dataUnflushed = false;
    m_directoryUnflushed = false;
    openDataHandles();
}

// Frames that lie back to back are one run of bytes: each run is read straight into the
// buffer that is written, and the buffer goes out whenever it is full.
void BoxImpl::copyFrames(const std::vector<Entry*>& live, File& out) {
    const std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[frame::kCompactionBufferSize]);
    std::size_t filled = 0;
    std::size_t buffersWritten = 0;
    const auto copyRun = [&](std::uint64_t from, std::uint64_t to) {
        while (from < to) {
            const auto n = static_cast<std::size_t>(
                std::min<std::uint64_t>(to - from, frame::kCompactionBufferSize - filled));
            if (m_read->readAt(from, buffer.get() + filled, n) < n)
                throw Error("Could not compact box: Unexpected EOF.");
            filled += n;
            from += n;
            if (filled == frame::kCompactionBufferSize) {
                out.write(buffer.get(), filled);
                filled = 0;
                // The device writes while the copy goes on, rather than all of it in the
                // final sync.
                if (++buffersWritten % kBuffersPerStartedSync == 0) out.startSync();
            }
        }
    };
    std::uint64_t runStart = 0;
    std::uint64_t runEnd = 0;
    for (const Entry* e : live) {
        if (e->offset != runEnd) {
            copyRun(runStart, runEnd);
            runStart = e->offset;
        }
        runEnd = e->offset + e->length;
    }
    copyRun(runStart, runEnd);
    if (filled > 0) out.write(buffer.get(), filled);
}

void BoxImpl::flush() {
    ensureOpen();
    if (!m_write) throw Error("The data file of box \"" + m_name + "\" is not open.");
    if (m_dataUnflushed) {
        m_write->sync();
        m_dataUnflushed = false;
    }
    if (m_directoryUnflushed) {
        m_fs->syncDirectory(m_directory);
        m_directoryUnflushed = false;
    }
}

std::size_t BoxImpl::clear() {
    ensureOpen();
    if (!m_write) throw Error("The data file of box \"" + m_name + "\" is not open.");
    m_dataUnflushed = true;
    m_write->truncate(0);
    m_write->seek(0);
    m_writeOffset = 0;
    const std::size_t removed = m_index.size();
    m_index.clear();
    m_deleted = 0;
    m_deletedAtFailedCompaction = 0;
    m_autoKey = -1;
    m_generation = nextGeneration();
    return removed;
}

void BoxImpl::close() {
    if (!m_open) return;
    m_open = false;
    if (m_onClosed) m_onClosed(*this);
    releaseFiles();
    m_index.clear();
}

void BoxImpl::releaseFiles() {
    m_read.reset();
    m_write.reset();
    if (m_locked) {
        // Removed while still held, so no other opener can lock the name in between.
        try {
            m_fs->remove(m_lockPath);
        } catch (...) {
        }
        m_locked = false;
    }
    m_lock.reset();
}

}  // namespace store
