/*
 * Splits every lookup and change by key kind: integer keys live in a vector sorted by intKey, text
 * keys in an ordered map. Changes to the vector must keep it sorted and free of duplicates,
 * because the binary search relies on both. Putting or erasing one key hands back the displaced
 * entry, which is how the loader counts dead frames.
 */
#include "store/box_index.h"

#include <algorithm>

namespace store {

BoxIndex::IntegerEntries::iterator BoxIndex::lowerBound(std::uint32_t key) {
    return std::lower_bound(m_ints.begin(), m_ints.end(), key,
                            [](const Entry& e, std::uint32_t k) { return e.intKey < k; });
}

std::optional<Entry> BoxIndex::putInteger(std::uint32_t key, Entry e) {
    e.intKey = key;
    // A key above the last one goes at the end without a search; past this test the key is at most
    // the last one held.
    if (m_ints.empty() || m_ints.back().intKey < key) {
        m_ints.push_back(std::move(e));
        return std::nullopt;
    }
    auto it = lowerBound(key);
    if (it != m_ints.end() && it->intKey == key) {
        std::optional<Entry> old(std::move(*it));
        *it = std::move(e);
        return old;
    }
    m_ints.insert(it, std::move(e));
    return std::nullopt;
}

std::optional<Entry> BoxIndex::put(const Key& key, Entry e) {
    if (key.isInteger()) return putInteger(key.asInteger(), std::move(e));
    // try_emplace leaves e unmoved when the key exists, so it can still be moved into place below.
    auto [it, inserted] = m_texts.try_emplace(key.asText(), std::move(e));
    if (inserted) return std::nullopt;
    std::optional<Entry> old(std::move(it->second));
    it->second = std::move(e);
    return old;
}

std::optional<Entry> BoxIndex::erase(const Key& key) {
    if (key.isInteger()) {
        auto it = lowerBound(key.asInteger());
        if (it == m_ints.end() || it->intKey != key.asInteger()) return std::nullopt;
        std::optional<Entry> old(std::move(*it));
        m_ints.erase(it);
        return old;
    }
    auto it = m_texts.find(key.asText());
    if (it == m_texts.end()) return std::nullopt;
    std::optional<Entry> old(std::move(it->second));
    m_texts.erase(it);
    return old;
}

std::size_t BoxIndex::eraseIntegers(const std::vector<std::uint32_t>& keys) {
    auto next = keys.begin();
    const auto before = m_ints.size();
    // The cursor is captured by reference and only advances, so unsorted keys would be missed
    // while repeats do no harm. Entries 1, 3, 5, 7 with keys 3, 4, 7 leave 1 and 5 and return 2.
    std::erase_if(m_ints, [&](const Entry& e) {
        while (next != keys.end() && *next < e.intKey) ++next;
        return next != keys.end() && *next == e.intKey;
    });
    return before - m_ints.size();
}

Entry* BoxIndex::findInteger(std::uint32_t k) {
    // Dense keys from 0: the entry usually sits at its own position.
    if (k < m_ints.size() && m_ints[k].intKey == k) return &m_ints[k];
    // Gaps lead here: with keys 0, 1, 3, key 3 sits at position 2.
    auto it = lowerBound(k);
    return (it != m_ints.end() && it->intKey == k) ? &*it : nullptr;
}

Entry* BoxIndex::find(const Key& key) {
    if (key.isInteger()) return findInteger(key.asInteger());
    auto it = m_texts.find(key.asText());
    return it == m_texts.end() ? nullptr : &it->second;
}

void BoxIndex::clear() {
    IntegerEntries().swap(m_ints);  // give the memory back, not just the elements
    m_texts.clear();
}

// Integer entries come first, then texts, which need not be file order. A later insertion or
// erasure can invalidate the pointers.
std::vector<Entry*> BoxIndex::allEntries() {
    std::vector<Entry*> all;
    all.reserve(size());
    for (Entry& e : m_ints) all.push_back(&e);
    for (auto& [k, e] : m_texts) all.push_back(&e);
    return all;
}

}  // namespace store
