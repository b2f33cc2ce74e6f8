#pragma once
// Which survey responses are stored already: the import skips a row whose eleven stored
// fields equal those of a stored response, so that importing an overlapping export (or a
// file again after a stopped import) stores nothing twice.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "base/large_memory.h"
#include "operations/operation_runner.h"
#include "record/survey_response.h"
#include "store/store.h"

// A set of responses, looked up by their eleven fields. Equal hashes are confirmed by
// comparing the fields, so two different rows are never taken for one. Holds the records
// it was given (shared with the box) and about 40 bytes per record besides.
class ResponseFingerprints {
public:
    // All responses of a surveyResponses snapshot. Pure: safe on a worker thread. Throws
    // std::runtime_error when a value is not a survey response.
    static ResponseFingerprints fromValues(const std::vector<store::Value>& values);

    // The table is never empty: a look-up and a prefetch need no check.
    ResponseFingerprints() { rehash(kMinSlots); }

    std::size_t size() const { return m_records.size(); }
    bool contains(const SurveyResponse& r, std::uint64_t hash) const {
        return holds(probe(hash, SameAs{r}));
    }
    // Adds the response unless an equal one is held; true when it was added.
    bool insert(SurveyResponsePtr r, std::uint64_t hash) {
        const SurveyResponse& probed = *r;
        return addUnlessHeld(hash, SameAs{probed}, [&r] { return std::move(r); });
    }
    // The same for the response that `parts` would make (texts of `pool`), compared by its
    // parts: `make` makes it only when it is added, so that a repeat costs no record.
    bool containsParts(const TextPool& pool, const SurveyResponse::Parts& parts,
                       std::uint64_t hash) const {
        return holds(probe(hash, SameAsParts{pool, parts}));
    }
    template <typename Make>
    bool insertParts(const TextPool& pool, const SurveyResponse::Parts& parts, std::uint64_t hash,
                     Make&& make) {
        return addUnlessHeld(hash, SameAsParts{pool, parts}, std::forward<Make>(make));
    }
    // Room for `count` responses in all, so that an import of known size grows the set once.
    void reserve(std::size_t count);
    // Asks for the memory that a look-up of `hash` reads first, ahead of it: the look-ups
    // of an import land anywhere in a set of megabytes.
    void prefetch(std::uint64_t hash) const { prefetchLine(&m_slots[home(hash)]); }
    // The later stages, once prefetch(hash) has brought the slot: the record list's entry
    // that its slot names, then (once that has come) the record, which a repeat is compared
    // with. Importing a file again finds nearly every row held, each at a place of its own.
    // (A look-up that will find no record asks for its slot again, which is there.)
    void prefetchEntry(std::uint64_t hash) const {
        const std::uint32_t i = homeIndex(hash);
        prefetchLine(i == kEmpty ? static_cast<const void*>(&m_slots[home(hash)])
                                 : m_records.data() + i);
    }
    void prefetchRecord(std::uint64_t hash) const {
        const std::uint32_t i = homeIndex(hash);
        prefetchLine(i == kEmpty ? static_cast<const void*>(&m_slots[home(hash)])
                                 : m_records[i].get());
    }

private:
    // An asm statement: GCC 12 left out two of the three __builtin_prefetch calls of the
    // import's loop, and must keep this.
    static void prefetchLine(const void* p) {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
        asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(p)));
#else
        __builtin_prefetch(p);
#endif
    }

    static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
    static constexpr std::size_t kMinSlots = 16;
    // The hash's low bits choose the slot; its high half is kept to skip most unequal
    // responses without reading them.
    struct Slot {
        std::uint32_t tag = 0;
        std::uint32_t index = kEmpty;  // into m_records
    };
    static std::uint32_t tagOf(std::uint64_t hash) {
        return static_cast<std::uint32_t>(hash >> 32);
    }
    std::size_t mask() const { return m_slots.size() - 1; }
    // The slot a look-up of `hash` starts at.
    std::size_t home(std::uint64_t hash) const { return static_cast<std::size_t>(hash) & mask(); }
    // The record that `hash`'s home slot holds when its tag is the hash's, else kEmpty.
    std::uint32_t homeIndex(std::uint64_t hash) const {
        const Slot& s = m_slots[home(hash)];
        return s.tag == tagOf(hash) ? s.index : kEmpty;
    }
    bool holds(std::size_t slot) const { return m_slots[slot].index != kEmpty; }
    // The slot holding a response that `same` takes for equal, or the empty slot where it
    // would go.
    template <typename Same>
    std::size_t probe(std::uint64_t hash, Same same) const {
        const std::uint32_t tag = tagOf(hash);
        for (std::size_t i = home(hash);; i = (i + 1) & mask()) {
            const Slot& s = m_slots[i];
            if (s.index == kEmpty) return i;
            if (s.tag == tag && same(*m_records[s.index])) return i;
        }
    }
    // A probe's test of a held response against a record, or against parts.
    struct SameAs {
        const SurveyResponse& r;
        bool operator()(const SurveyResponse& held) const { return sameResponse(held, r); }
    };
    struct SameAsParts {
        const TextPool& pool;
        const SurveyResponse::Parts& parts;
        bool operator()(const SurveyResponse& held) const {
            return sameResponse(held, pool, parts);
        }
    };
    // Adds make()'s response unless one that `same` takes for equal is held.
    template <typename Same, typename Make>
    bool addUnlessHeld(std::uint64_t hash, Same same, Make&& make) {
        if ((m_records.size() + 1) * 10 > m_slots.size() * 7) rehash(m_slots.size() * 2);
        const std::size_t i = probe(hash, same);
        if (holds(i)) return false;
        place(i, make(), hash);
        return true;
    }
    // Puts the response into the empty slot i.
    void place(std::size_t i, SurveyResponsePtr r, std::uint64_t hash);
    // Makes the table hold `size` slots, a power of two.
    void rehash(std::size_t size);

    // Open addressing, a power of two, at most 70 % full. Both live in large blocks: their
    // pages are found a few at a time, not one per 4 KB.
    std::vector<Slot, base::LargeAllocator<Slot>> m_slots;
    std::vector<SurveyResponsePtr, base::LargeAllocator<SurveyResponsePtr>> m_records;
    // The records' hashes, in their order: what a larger table places them by.
    std::vector<std::uint64_t, base::LargeAllocator<std::uint64_t>> m_hashes;
};

// The fingerprints of the application's surveyResponses box, kept for the life of the
// process once the first import needed them, and kept in step by the import that stores
// rows. Anything else that changes the box (a clear, a write the import did not make, the
// box closed and opened again) is noticed by the box's generation, and the set is built
// again. Used on the operation runner's thread only, where the import stores and Clear All
// Data empties the box: no other thread touches it, so it needs no lock.
class StoredFingerprints {
public:
    static StoredFingerprints& instance();

    // Before an import stores, inside the writer's commit that opens the box: whether the
    // set matches the box. When it does not, build() must follow.
    bool matches(const store::Box& box);
    // After matches() said no, outside the store lock: builds the set from the committed
    // snapshot on the writer's thread, so that readers do not wait for it. Throws what
    // reading the box throws.
    void build(ops::Writer& writer);

    // Inside a writer's commit: the set for the box as it is now; built here only in the
    // rare case that it does not match the box. Throws what reading the box throws.
    ResponseFingerprints& current(store::Box& box);
    // After the import stored records that it inserted into current(box): the set matches
    // the box again.
    void stored(store::Box& box);
    // Forget the set (Clear All Data, a failed store write): built again when next needed.
    void invalidate();

private:
    struct Signature {
        const store::Box* box = nullptr;
        // Unique to one state of one box: a box opened anew at the same address, with the
        // same length and file size, is not taken for the one the set was built from.
        std::uint64_t generation = 0;
        friend bool operator==(const Signature&, const Signature&) = default;
    };
    static Signature signatureOf(const store::Box& box);

    std::unique_ptr<ResponseFingerprints> m_set;
    Signature m_signature;
    Signature m_pending;  // of the box matches() looked at
};
