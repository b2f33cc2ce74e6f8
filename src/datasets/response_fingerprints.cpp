#include "datasets/response_fingerprints.h"

#include <algorithm>
#include <array>
#include <bit>
#include <stdexcept>

#include "operations/app_store.h"

// ---- ResponseFingerprints ------------------------------------------------------------------

ResponseFingerprints ResponseFingerprints::fromValues(const std::vector<store::Value>& values) {
    ResponseFingerprints set;
    set.reserve(values.size());
    // A group's hashes come first and their slots are asked for, then the group is
    // inserted: each insert lands anywhere in megabytes of table, and finds its slot in the
    // cache instead of waiting for it.
    constexpr std::size_t kGroup = 32;
    std::array<SurveyResponsePtr, kGroup> records;
    std::array<std::uint64_t, kGroup> hashes{};
    for (std::size_t start = 0; start < values.size(); start += kGroup) {
        const std::size_t n = std::min(kGroup, values.size() - start);
        for (std::size_t k = 0; k < n; ++k) {
            records[k] =
                std::dynamic_pointer_cast<const SurveyResponse>(values[start + k].asRecord());
            if (!records[k])
                throw std::runtime_error(
                    "surveyResponses holds a value that is not a survey response");
            hashes[k] = responseHash(*records[k]);
            set.prefetch(hashes[k]);
        }
        // Responses stored twice before duplicates were skipped are held once.
        for (std::size_t k = 0; k < n; ++k) set.insert(std::move(records[k]), hashes[k]);
    }
    return set;
}

void ResponseFingerprints::place(std::size_t i, SurveyResponsePtr r, std::uint64_t hash) {
    if (m_records.size() >= kEmpty) throw std::length_error("too many survey responses");
    m_slots[i] = {tagOf(hash), static_cast<std::uint32_t>(m_records.size())};
    m_records.push_back(std::move(r));
    m_hashes.push_back(hash);
}

void ResponseFingerprints::reserve(std::size_t count) {
    // At most 70 % full once `count` are held.
    const std::size_t size = std::bit_ceil(std::max(kMinSlots, count + count * 3 / 7 + 1));
    if (size > m_slots.size()) rehash(size);
    m_records.reserve(count);
    m_hashes.reserve(count);
}

void ResponseFingerprints::rehash(std::size_t size) {
    m_slots.assign(size, Slot{});
    for (std::size_t index = 0; index < m_hashes.size(); ++index) {
        const std::uint64_t hash = m_hashes[index];
        std::size_t i = home(hash);
        while (holds(i)) i = (i + 1) & mask();
        m_slots[i] = {tagOf(hash), static_cast<std::uint32_t>(index)};
    }
}

// ---- StoredFingerprints --------------------------------------------------------------------

StoredFingerprints& StoredFingerprints::instance() {
    static StoredFingerprints the;
    return the;
}

StoredFingerprints::Signature StoredFingerprints::signatureOf(const store::Box& box) {
    return {&box, box.generation()};
}

bool StoredFingerprints::matches(const store::Box& box) {
    m_pending = signatureOf(box);
    return m_set && m_signature == m_pending;
}

void StoredFingerprints::build(ops::Writer& writer) {
    m_set.reset();
    // Only writers change the box, one at a time, and this one is running: the snapshot is
    // of the box matches() looked at.
    const ops::Snapshot values = writer.snapshot(boxes::kSurveyResponses, surveyResponseType());
    auto set = std::make_unique<ResponseFingerprints>(ResponseFingerprints::fromValues(*values));
    m_set = std::move(set);
    m_signature = m_pending;
}

ResponseFingerprints& StoredFingerprints::current(store::Box& box) {
    if (!m_set || m_signature != signatureOf(box)) {
        m_set.reset();
        m_set =
            std::make_unique<ResponseFingerprints>(ResponseFingerprints::fromValues(box.values()));
        m_signature = signatureOf(box);
    }
    return *m_set;
}

void StoredFingerprints::stored(store::Box& box) { m_signature = signatureOf(box); }

void StoredFingerprints::invalidate() {
    m_set.reset();
    m_signature = {};
}
