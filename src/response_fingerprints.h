#pragma once
// Which survey responses are stored already: the import skips a row whose eleven stored
// fields equal those of a stored response, so that importing an overlapping export (or a
// file again after a stopped import) stores nothing twice.

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "store/store.h"
#include "survey_response.h"

// A hash of the eleven stored fields; equal responses have equal hashes. Thread-safe.
std::uint64_t responseHash(const SurveyResponse& r);

// True when all eleven stored fields are equal (a missing text differs from an empty one).
bool sameResponse(const SurveyResponse& a, const SurveyResponse& b);

// A set of responses, looked up by their eleven fields. Equal hashes are confirmed by
// comparing the fields, so two different rows are never taken for one. Holds the records
// it was given (shared with the box) and about 40 bytes per record besides.
class ResponseFingerprints {
public:
    // All responses of a surveyResponses snapshot. Pure: safe on a worker thread. Throws
    // std::runtime_error when a value is not a survey response.
    static ResponseFingerprints fromValues(const std::vector<store::Value>& values);

    std::size_t size() const { return m_records.size(); }
    bool contains(const SurveyResponse& r, std::uint64_t hash) const;
    // Adds the response unless an equal one is held; true when it was added.
    bool insert(const SurveyResponsePtr& r, std::uint64_t hash);

private:
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
    struct Slot {
        std::uint64_t hash = 0;
        std::uint32_t index = kEmpty;  // into m_records
    };
    // The slot holding an equal response, or the empty slot where it would go.
    std::size_t find(const SurveyResponse& r, std::uint64_t hash) const;
    void grow();

    std::vector<Slot> m_slots;  // open addressing, a power of two, at most 70 % full
    std::vector<SurveyResponsePtr> m_records;
};

// The fingerprints of the application's surveyResponses box, kept for the life of the
// process once the first import needed them, and kept in step by the import that stores
// rows. Anything else that changes the box (a clear, a write the import did not make) is
// noticed by the box's length and last automatic key, and the set is built again. UI
// thread only.
class StoredFingerprints : public QObject {
public:
    static StoredFingerprints& instance();

    // Calls `ready` on the UI thread once the set matches the box: at once when it does,
    // otherwise after building it off the UI thread from a snapshot. `ready` is dropped
    // when `receiver` is gone by then. `failed` gets the error text when the box cannot be
    // read.
    void whenReady(QObject* receiver, std::function<void()> ready,
                   std::function<void(const QString&)> failed);

    // The set for the box as it is now; built here (on the UI thread) in the rare case that
    // it does not match the box. Throws what reading the box throws.
    ResponseFingerprints& current(store::Box& box);
    // After the import stored records that it inserted into current(box): the set matches
    // the box again.
    void stored(store::Box& box);
    // Forget the set (Clear All Data, a failed store write): built again when next needed.
    void invalidate();

private:
    struct Signature {
        const store::Box* box = nullptr;
        std::int64_t autoKey = 0;
        std::size_t length = 0;
        std::uint64_t writeOffset = 0;
        friend bool operator==(const Signature&, const Signature&) = default;
    };
    static Signature signatureOf(const store::Box& box);
    void startBuild();
    void buildFinished(std::shared_ptr<ResponseFingerprints> set, Signature from,
                       std::uint64_t epoch, const QString& error);

    struct Waiter {
        QPointer<QObject> receiver;
        std::function<void()> ready;
        std::function<void(const QString&)> failed;
    };
    std::unique_ptr<ResponseFingerprints> m_set;
    Signature m_signature;
    bool m_building = false;
    std::uint64_t m_epoch = 0;  // raised by invalidate(): a build begun before is stale
    std::vector<Waiter> m_waiters;
};
