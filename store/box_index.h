#pragma once
// The in-memory index of a box: live keys in box order, each with its value and the
// place of its latest frame in the data file.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/large_memory.h"
#include "base/utf8.h"
#include "store/value.h"

namespace store {

inline constexpr std::uint64_t kNoOffset = (std::uint64_t{1} << 63) - 1;

// 56 bytes: a box holds one per live key.
struct Entry {
    // Records that were checked when the box opened are read from their frame at first
    // use (under the lock that guards the box, so also through a const box).
    mutable Value value;
    // Of the frame in the data file; kNoOffset until written.
    std::uint64_t offset : 63 = kNoOffset;
    mutable std::uint64_t unread : 1 = 0;  // the value is still only in its frame
    std::uint32_t length = 0;              // of the frame
    std::uint32_t intKey = 0;              // the key, for entries under an integer key
};

struct Utf16Less {
    bool operator()(const std::string& a, const std::string& b) const {
        return base::compareUtf16(a, b) < 0;
    }
};

class BoxIndex {
public:
    using TextMap = std::map<std::string, Entry, Utf16Less>;
    using IntegerEntries = std::vector<Entry, base::LargeAllocator<Entry>>;

    std::size_t size() const { return m_ints.size() + m_texts.size(); }
    // Inserts or replaces; returns the entry that was replaced.
    std::optional<Entry> put(const Key& key, Entry e);
    std::optional<Entry> putInteger(std::uint32_t key, Entry e);
    // Adds under a key above every integer key held: the batch that appends new records.
    // The value is moved straight into its place.
    void appendInteger(std::uint32_t key, Value&& value, std::uint64_t offset,
                       std::uint32_t length) {
        Entry& e = m_ints.emplace_back();
        e.value = std::move(value);
        e.offset = offset;
        e.length = length;
        e.intKey = key;
    }
    // Drops the integer entries past the first `n`: an append undone.
    void truncateIntegers(std::size_t n) { m_ints.resize(n); }
    // Removes; returns the entry that was removed.
    std::optional<Entry> erase(const Key& key);
    // Erases the integer entries of the ascending `keys` in one pass over the entries
    // (erasing them one by one would move the tail once per key); returns how many were held.
    std::size_t eraseIntegers(const std::vector<std::uint32_t>& keys);
    Entry* find(const Key& key);
    Entry* findInteger(std::uint32_t key);
    const Entry* find(const Key& key) const { return const_cast<BoxIndex*>(this)->find(key); }
    void clear();
    void reserveIntegers(std::size_t n) { m_ints.reserve(n); }

    // Integer keys are dense and increasing in practice: a sorted vector keeps them compact
    // (no node per entry) and appends in O(1).
    const IntegerEntries& integerEntries() const { return m_ints; }
    const TextMap& textEntries() const { return m_texts; }
    // Every entry, for compaction.
    std::vector<Entry*> allEntries();

private:
    IntegerEntries::iterator lowerBound(std::uint32_t key);

    IntegerEntries m_ints;
    TextMap m_texts;
};

}  // namespace store
