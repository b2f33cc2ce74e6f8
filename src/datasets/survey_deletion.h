#pragma once
// Deleting survey rows for good: one student's, those before a day, or those an import
// stored. The rows go from surveyResponses with one write; then the averaged records of
// every student left with no rows go (and those the selection names), every changed box
// is compacted and synced, so that no data file holds a frame of them any more, and every
// kept-aside damaged tail of the two boxes is removed, as any of them may hold the rows.
//
// A kill at any moment leaves each row either whole or gone: the deletion frames are one
// write, and a compaction replaces the data file by a rename. A deletion notes itself in
// kPendingFileName before its first write and removes the note after its last step; a
// start that finds the note finishes it (finishPendingDeletion).

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "record/survey_response.h"
#include "store/store.h"

class QWidget;
namespace ops {
class Writer;
}

// Consecutive integer keys [first, last], both included.
struct KeyRange {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    friend bool operator==(const KeyRange&, const KeyRange&) = default;
};

// Which rows a deletion removes.
struct RowSelection {
    // Rows by content (a student's name, a day); used when `keys` is empty.
    std::function<bool(const SurveyResponse&)> match;
    // Rows by key (the rows an import stored); those no longer stored are passed over.
    std::vector<KeyRange> keys;
    // Averaged records to remove, by their key (the student's full name); may be empty.
    std::function<bool(const QString& key)> averagedKey;
};

struct DeletionOutcome {
    qint64 rows = 0;      // survey rows deleted
    qint64 averaged = 0;  // averaged records deleted
    int damagedCopies = 0;
    // "<box>: <reason>" for each box that could not be compacted (its deletion stands).
    QStringList notCompacted;
    // "<file>: <reason>" for each kept-aside damaged tail that could not be removed.
    QStringList notRemoved;
};

inline constexpr const char* kPendingDeletionFileName = "korvela-deletion-pending";

// The steps, on any store; each is one piece of work under the store lock of a writer.
// Pure of the application's singletons, so that tests and benchmarks run it on a store of
// their own.
class SurveyDeletion {
public:
    explicit SurveyDeletion(RowSelection rows) : m_rows(std::move(rows)) {}

    // Finds the keys of the rows to delete. `progress` gets rows looked at of the total.
    void findRows(store::Store& s, const std::function<void(qint64, qint64)>& progress = {});
    qint64 rowsFound() const { return static_cast<qint64>(m_keys.size() + m_textKeys.size()); }
    // Notes the deletion as pending (durably), then deletes the rows with one write.
    void removeRows(store::Store& s);
    // Removes the averaged records the selection names and those of students with no rows
    // left, with one write.
    void removeAveraged(store::Store& s);
    // Compacts every box of the two that holds deleted frames, and syncs it.
    void compactAndSync(store::Store& s);
    // Removes every kept-aside damaged tail of the two boxes, then the pending note.
    void removeDamagedCopies(store::Store& s);

    const DeletionOutcome& outcome() const { return m_outcome; }

    // All steps in order, on a store of one's own.
    DeletionOutcome run(store::Store& s);

private:
    RowSelection m_rows;
    // The rows found: integer keys (all that the box's additions give) apart, as a large
    // deletion holds millions of them.
    std::vector<std::uint32_t> m_keys;
    std::vector<store::Key> m_textKeys;
    DeletionOutcome m_outcome;
};

// The averaged records (by their key, the student's full name) of students that have no
// row in surveyResponses. Both boxes must be open.
std::vector<store::Key> averagedWithoutRows(store::Store& s);

// " It also removes the 2 damaged copies of the data file kept aside." or empty: what a
// deletion's confirmation adds when the store folder holds kept-aside damaged tails of the
// boxes it deletes from. Lists the folder only, so the UI thread may ask.
QString damagedCopiesNote();

// Whether a deletion was cut short (a kill, a power cut) in the store's home directory.
bool deletionPending(const store::Store& s);
// Finishes it, on a store whose boxes are open: the averaged records of students with no
// rows go, both boxes are compacted and synced, the kept-aside damaged tails removed and
// the note with them. Nothing happens when none is pending. Throws what the store throws.
DeletionOutcome finishPendingDeletion(store::Store& s);

// As a writer of the runner (Kind::Deletion): the steps with progress, each a batch that
// Clear All Data may stop at; marks both datasets out of date and makes the duplicate
// check forget the rows. Returns the outcome; throws what the store throws (Stopped too).
DeletionOutcome runSurveyDeletion(ops::Writer& w, SurveyDeletion& deletion);

// The closing message: `done` when all went well, with the reason a file could not be
// compacted after it otherwise.
QString deletionMessage(const QString& done, const DeletionOutcome& outcome);

// Starts the deletion as a writer. `afterDeletion` runs on the runner's thread once the
// rows are gone; when it throws, the message says that the rows went all the same, and
// why the rest did not happen. `done` (may be empty) runs on the UI thread with the
// message to show (empty when Clear All Data stopped it) and the outcome; when `done` is
// empty the message goes to `context` by the reporter's rule.
void startSurveyDeletion(QWidget* context, RowSelection rows,
                         std::function<QString(const DeletionOutcome&)> doneText,
                         std::function<void(const QString&, const DeletionOutcome&)> done = {},
                         std::function<void()> afterDeletion = {});
