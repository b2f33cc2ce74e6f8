#include "datasets/response_fingerprints.h"

#include <stdexcept>

#include "operations/app_store.h"

// ---- ResponseFingerprints ------------------------------------------------------------------

ResponseFingerprints ResponseFingerprints::fromValues(const std::vector<store::Value>& values) {
    ResponseFingerprints set;
    set.m_records.reserve(values.size());
    set.m_slots.resize(std::bit_ceil(std::max<std::size_t>(16, values.size() * 2)));
    for (const store::Value& v : values) {
        auto r = std::dynamic_pointer_cast<const SurveyResponse>(v.asRecord());
        if (!r)
            throw std::runtime_error("surveyResponses holds a value that is not a survey response");
        // Responses stored twice before duplicates were skipped are held once.
        set.insert(r, responseHash(*r));
    }
    return set;
}

std::size_t ResponseFingerprints::find(const SurveyResponse& r, std::uint64_t hash) const {
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = static_cast<std::size_t>(hash) & mask;; i = (i + 1) & mask) {
        const Slot& s = m_slots[i];
        if (s.index == kEmpty) return i;
        if (s.hash == hash && sameResponse(*m_records[s.index], r)) return i;
    }
}

bool ResponseFingerprints::contains(const SurveyResponse& r, std::uint64_t hash) const {
    return !m_slots.empty() && m_slots[find(r, hash)].index != kEmpty;
}

bool ResponseFingerprints::insert(const SurveyResponsePtr& r, std::uint64_t hash) {
    if ((m_records.size() + 1) * 10 > m_slots.size() * 7) grow();
    Slot& s = m_slots[find(*r, hash)];
    if (s.index != kEmpty) return false;
    if (m_records.size() >= kEmpty) throw std::length_error("too many survey responses");
    s.hash = hash;
    s.index = static_cast<std::uint32_t>(m_records.size());
    m_records.push_back(r);
    return true;
}

void ResponseFingerprints::grow() {
    std::vector<Slot> old(std::max<std::size_t>(16, m_slots.size() * 2));
    old.swap(m_slots);
    const std::size_t mask = m_slots.size() - 1;
    for (const Slot& s : old) {
        if (s.index == kEmpty) continue;
        std::size_t i = static_cast<std::size_t>(s.hash) & mask;
        while (m_slots[i].index != kEmpty) i = (i + 1) & mask;
        m_slots[i] = s;
    }
}

// ---- StoredFingerprints --------------------------------------------------------------------

StoredFingerprints& StoredFingerprints::instance() {
    static StoredFingerprints the;
    return the;
}

StoredFingerprints::Signature StoredFingerprints::signatureOf(const store::Box& box) {
    return {&box, box.autoKey(), box.length(), box.writeOffset()};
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
