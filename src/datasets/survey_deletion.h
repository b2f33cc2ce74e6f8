#pragma once
// Deleting survey rows for good: one student's, those before a day, or those an import
// stored. The rows go from surveyResponses (and the student's averaged record from
// averagedDataName) with one write per box, then every changed box is compacted, so that
// no data file holds a frame of them any more, and synced. Kept-aside copies of damaged
// tails that may hold the deleted rows are removed too.
//
// A kill at any moment leaves each row either whole or gone: the deletion frames are one
// write, and a compaction replaces the data file by a rename. Running a deletion again
// compacts whatever an interrupted one left uncompacted.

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

// Which kept-aside damaged tails of surveyResponses may hold the deleted rows.
struct DamagedCopyRule {
    // Copies made (by the time in their name, UTC) before this go: they hold only rows
    // stored, and so answered, before it.
    std::optional<QDateTime> madeBefore;
    // Copies made at or after `since` (any time when unset) that hold both the first and
    // the last name of a student whose rows were deleted, as UTF-8 bytes anywhere, go (a
    // namesake's copy too: the copy cannot tell them apart, and keeping it would keep the
    // student's rows).
    bool byNamesOfDeletedRows = false;
    std::optional<QDateTime> since;
};

struct DeletionOutcome {
    qint64 rows = 0;      // survey rows deleted
    qint64 averaged = 0;  // averaged records deleted
    int damagedCopies = 0;
    // "<box>: <reason>" for each box that could not be compacted (its deletion stands).
    QStringList notCompacted;
};

// The steps, on any store; each is one piece of work under the store lock of a writer.
// Pure of the application's singletons, so that tests and benchmarks run it on a store of
// their own.
class SurveyDeletion {
public:
    SurveyDeletion(RowSelection rows, DamagedCopyRule damaged)
        : m_rows(std::move(rows)), m_damaged(std::move(damaged)) {}

    // Finds the keys of the rows to delete. `progress` gets rows looked at of the total.
    void findRows(store::Store& s, const std::function<void(qint64, qint64)>& progress = {});
    qint64 rowsFound() const { return static_cast<qint64>(m_keys.size() + m_textKeys.size()); }
    // The names of the rows found (first, last), for the damaged copies.
    const std::vector<std::pair<QString, QString>>& namesFound() const { return m_names; }
    // Deletes them with one write, and the averaged records selected with another.
    void removeRows(store::Store& s);
    // Compacts every box of the two that holds deleted frames, and syncs it.
    void compactAndSync(store::Store& s);
    // Removes the damaged copies that the rule picks.
    void removeDamagedCopies(store::Store& s);

    const DeletionOutcome& outcome() const { return m_outcome; }

    // All steps in order, on a store of one's own.
    DeletionOutcome run(store::Store& s);

private:
    RowSelection m_rows;
    DamagedCopyRule m_damaged;
    // The rows found: integer keys (all that the box's additions give) apart, as a large
    // deletion holds millions of them.
    std::vector<std::uint32_t> m_keys;
    std::vector<store::Key> m_textKeys;
    std::vector<std::pair<QString, QString>> m_names;
    DeletionOutcome m_outcome;
};

// Whether a damaged copy's file name (".damaged-yyyyMMddTHHmmss", maybe "-n" after it)
// tells when it was made; the UTC time, or nullopt.
std::optional<QDateTime> damagedCopyTime(const QString& path);

// As a writer of the runner (Kind::Deletion): the steps with progress, each a batch that
// Clear All Data may stop at; marks both datasets out of date and makes the duplicate
// check forget the rows. Returns the outcome; throws what the store throws (Stopped too).
DeletionOutcome runSurveyDeletion(ops::Writer& w, SurveyDeletion& deletion);

// The closing message: `done` when all went well, with the reason a file could not be
// compacted after it otherwise.
QString deletionMessage(const QString& done, const DeletionOutcome& outcome);

// Starts the deletion as a writer. `afterDeletion` runs on the runner's thread once the
// rows are gone (a failure in it is reported). `done` (may be empty) runs on the UI thread with the
// message to show (empty when Clear All Data stopped it) and the outcome; when `done` is
// empty the message goes to `context` by the reporter's rule.
void startSurveyDeletion(QWidget* context, RowSelection rows, DamagedCopyRule damaged,
                         std::function<QString(const DeletionOutcome&)> doneText,
                         std::function<void(const QString&, const DeletionOutcome&)> done = {},
                         std::function<void()> afterDeletion = {});
