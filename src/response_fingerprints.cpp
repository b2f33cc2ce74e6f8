/*
 * Recognises survey responses that are already held. responseHash() picks a starting slot in an
 * open-addressing table, and sameResponse() confirms a hit field by field. ResponseFingerprints
 * keeps the records in a vector, and its slots hold indexes into it. StoredFingerprints keeps one
 * such set together with a signature of the box it was read from, and reads the box again when the
 * two no longer agree. matches() has to run before build(), which adopts the signature matches()
 * left in m_pending.
 */
#include "response_fingerprints.h"

#include <bit>
#include <stdexcept>

#include "app_store.h"

namespace {

std::uint64_t mix(std::uint64_t h) {
    // The finaliser of splitmix64: every input bit reaches every output bit.
    h ^= h >> 30;
    h *= 0xBF58476D1CE4E5B9ULL;
    h ^= h >> 27;
    h *= 0x94D049BB133111EBULL;
    return h ^ (h >> 31);
}

// Each step feeds the previous hash back in, so the order of the parts counts. The added constant
// keeps a zero part from leaving a zero hash at zero: mix(0) is 0.
std::uint64_t add(std::uint64_t h, std::uint64_t part) { return mix(h ^ (part + 0x9E3779B97F4A7C15ULL)); }

}  // namespace

std::uint64_t responseHash(const SurveyResponse& r) {
    std::uint64_t h = 0;
    for (const SurveyFieldInfo& f : kSurveyFields) {
        switch (f.kind) {
            case FieldKind::Text:
            case FieldKind::OptionalText:
                // The pooled hash of the UTF-8 bytes; a missing text hashes apart from an
                // empty one.
                if (const PooledText* e = r.entry(f.field))
                    h = add(add(h, 1), e->hash);
                else
                    h = add(h, 0);
                break;
            case FieldKind::Integer: {
                const auto bees = r.beesScore();
                // A present score is preceded by 1 and a missing one adds only 0, so a score of 0
                // and no score take different paths.
                h = bees ? add(add(h, 1), static_cast<std::uint64_t>(*bees)) : add(h, 0);
                break;
            }
            case FieldKind::DateTime: {
                const store::DateTime t = r.responseTime();
                h = add(add(h, static_cast<std::uint64_t>(t.microsSinceEpoch)), t.isUtc ? 1 : 0);
                break;
            }
        }
    }
    return h;
}

bool sameResponse(const SurveyResponse& a, const SurveyResponse& b) {
    if (a.responseTime() != b.responseTime() || a.beesScore() != b.beesScore()) return false;
    for (const SurveyFieldInfo& f : kSurveyFields) {
        if (!isTextField(f.kind)) continue;
        const PooledText* x = a.entry(f.field);
        const PooledText* y = b.entry(f.field);
        if (x == y) continue;  // the same pooled text, or both absent
        // The hashes are compared before the bytes, so texts that differ are mostly told apart
        // without reading them; equal hashes alone are not enough.
        if (!x || !y || x->hash != y->hash || x->utf8 != y->utf8) return false;
    }
    return true;
}

// ---- ResponseFingerprints ------------------------------------------------------------------

ResponseFingerprints ResponseFingerprints::fromValues(const std::vector<store::Value>& values) {
    ResponseFingerprints set;
    set.m_records.reserve(values.size());
    // Twice as many slots as values, rounded up to a power of two: 100 values give 256 slots.
    // insert() therefore never has to grow the table during this load.
    set.m_slots.resize(std::bit_ceil(std::max<std::size_t>(16, values.size() * 2)));
    for (const store::Value& v : values) {
        auto r = std::dynamic_pointer_cast<const SurveyResponse>(v.asRecord());
        if (!r) throw std::runtime_error("surveyResponses holds a value that is not a survey response");
        // Responses stored twice before duplicates were skipped are held once.
        set.insert(r, responseHash(*r));
    }
    return set;
}

// Needs a table with at least one empty slot: the probe ends only at an empty slot or an equal
// response. The mask wraps the index, which works because the size is a power of two.
std::size_t ResponseFingerprints::find(const SurveyResponse& r, std::uint64_t hash) const {
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = static_cast<std::size_t>(hash) & mask;; i = (i + 1) & mask) {
        const Slot& s = m_slots[i];
        if (s.index == kEmpty) return i;
        if (s.hash == hash && sameResponse(*m_records[s.index], r)) return i;
    }
}

bool ResponseFingerprints::contains(const SurveyResponse& r, std::uint64_t hash) const {
    // A set that was never filled has no slots, and find() must not run on it.
    return !m_slots.empty() && m_slots[find(r, hash)].index != kEmpty;
}

bool ResponseFingerprints::insert(const SurveyResponsePtr& r, std::uint64_t hash) {
    // Growing comes before find(), since a slot found earlier would belong to the old table. With
    // 16 slots, the twelfth record triggers it: 120 > 112. An empty table grows to 16 here.
    if ((m_records.size() + 1) * 10 > m_slots.size() * 7) grow();
    Slot& s = m_slots[find(*r, hash)];
    if (s.index != kEmpty) return false;
    // kEmpty marks a free slot, so it can never serve as a record's index.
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
        // The entries are already known to differ, so the stored hash is enough to place them and
        // no fields are compared. Positions must be worked out anew because the mask has changed.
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
    // Dropped first, so that if reading the box throws, no old set is left for matches() to
    // accept.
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
        m_set = std::make_unique<ResponseFingerprints>(ResponseFingerprints::fromValues(box.values()));
        m_signature = signatureOf(box);
    }
    return *m_set;
}

// Only the signature is renewed, not the set: the caller must already have inserted the same
// records through current(), or the set would pass as matching while lacking them.
void StoredFingerprints::stored(store::Box& box) { m_signature = signatureOf(box); }

void StoredFingerprints::invalidate() {
    m_set.reset();
    m_signature = {};
}
