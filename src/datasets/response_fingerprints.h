#pragma once
// Which survey responses are stored already: the import skips a row whose eleven stored
// fields equal those of a stored response, so that importing an overlapping export (or a
// file again after a stopped import) stores nothing twice.

#include <cstdint>
#include <memory>
#include <vector>

#include "operations/operation_runner.h"
#include "record/survey_response.h"
#include "store/large_memory.h"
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
    bool contains(const SurveyResponse& r, std::uint64_t hash) const;
    // Adds the response unless an equal one is held; true when it was added.
    bool insert(SurveyResponsePtr r, std::uint64_t hash);
    // Room for `count` responses in all, so that an import of known size grows the set once.
    void reserve(std::size_t count);
    // Asks for the memory that a look-up of `hash` reads first, ahead of it: the look-ups
    // of an import land anywhere in a set of megabytes.
    void prefetch(std::uint64_t hash) const {
        // Unconditional (the table is never empty): the compiler drops a prefetch under a
        // condition.
        __builtin_prefetch(m_slots.data() + (static_cast<std::size_t>(hash) & mask()));
    }

private:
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
    // The slot holding an equal response, or the empty slot where it would go.
    std::size_t find(const SurveyResponse& r, std::uint64_t hash) const;
    // Makes the table hold `size` slots, a power of two.
    void rehash(std::size_t size);

    // Open addressing, a power of two, at most 70 % full. Both live in large blocks: their
    // pages are found a few at a time, not one per 4 KB.
    std::vector<Slot, store::LargeAllocator<Slot>> m_slots;
    std::vector<SurveyResponsePtr, store::LargeAllocator<SurveyResponsePtr>> m_records;
    // The records' hashes, in their order: what a larger table places them by.
    std::vector<std::uint64_t, store::LargeAllocator<std::uint64_t>> m_hashes;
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
