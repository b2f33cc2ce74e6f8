#include "datasets/survey_deletion.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QPointer>
#include <QSet>
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <unordered_set>

#include "datasets/data_by_name.h"
#include "datasets/dataset_state.h"
#include "datasets/response_fingerprints.h"
#include "operations/app_store.h"
#include "operations/durable_files.h"
#include "operations/error_text.h"
#include "operations/operation_runner.h"
#include "operations/reporter.h"
#include "record/student_name.h"

namespace {

// Rows looked at between two progress reports while finding.
constexpr qint64 kFindProgressStep = 1 << 18;

QString pendingPath(const store::Store& s) {
    return QDir(QString::fromStdString(s.homeDirectory()))
        .filePath(QLatin1String(kPendingDeletionFileName));
}

const char* const kDeletedFrom[] = {boxes::kSurveyResponses, boxes::kAveragedDataName};

using NameEntries = student_name::PooledNames;
using NameEntriesHash = student_name::PooledNamesHash;

}  // namespace

std::vector<store::Key> averagedWithoutRows(store::Store& s) {
    store::Box& rows = s.box(boxes::kSurveyResponses, surveyResponseType());
    store::Box& averaged = s.box(boxes::kAveragedDataName);
    if (averaged.isEmpty()) return {};
    // The rows of a student come in runs: a name is looked up only when it changes.
    std::unordered_set<NameEntries, NameEntriesHash> seen;
    QSet<QString> withRows;
    std::optional<NameEntries> previous;
    rows.forEach([&](const store::Key&, const store::Value& value) {
        const auto* r = value.ifRecord<SurveyResponse>();
        if (r == nullptr) return;
        const NameEntries names = student_name::pooledNames(*r);
        if (previous == names) return;
        previous = names;
        if (seen.insert(names).second) withRows.insert(fullNameKey(*r));
    });
    std::vector<store::Key> gone;
    for (const store::Key& k : averaged.keys()) {
        if (!k.isText() || !withRows.contains(QString::fromStdString(k.asText())))
            gone.push_back(k);
    }
    return gone;
}

QString damagedCopiesNote() {
    const QDir home(QString::fromStdString(appStore().homeDirectory()));
    QStringList patterns;
    for (const char* box : kDeletedFrom)
        patterns << QString::fromLatin1(box).toLower() + QStringLiteral(".box.damaged-*");
    const auto copies = home.entryList(patterns, QDir::Files).size();
    if (copies == 0) return {};
    if (copies == 1)
        return QStringLiteral(" It also removes the damaged copy of the data file kept aside.");
    return QStringLiteral(" It also removes the %L1 damaged copies of the data file kept aside.")
        .arg(copies);
}

bool deletionPending(const store::Store& s) { return QFile::exists(pendingPath(s)); }

void SurveyDeletion::findRows(store::Store& s,
                              const std::function<void(qint64, qint64)>& progress) {
    m_keys.clear();
    m_textKeys.clear();
    store::Box& box = ensureBoxOpen(s, boxes::kSurveyResponses, surveyResponseType());
    if (!m_rows.keys.empty()) {
        // Only the keys the box holds: a range is never walked key by key.
        for (const KeyRange& range : m_rows.keys) {
            const std::vector<std::uint32_t> held = box.integerKeysIn(range.first, range.last);
            m_keys.insert(m_keys.end(), held.begin(), held.end());
        }
        std::sort(m_keys.begin(), m_keys.end());
        m_keys.erase(std::unique(m_keys.begin(), m_keys.end()), m_keys.end());
        return;
    }
    if (!m_rows.match) return;
    // Visited in place: copying millions of keys and values to keep a few costs more than
    // the matching.
    const auto total = static_cast<qint64>(box.length());
    qint64 seen = 0;
    box.forEach([&](const store::Key& key, const store::Value& value) {
        if (progress && seen % kFindProgressStep == 0) progress(seen, total);
        ++seen;
        const auto* r = value.ifRecord<SurveyResponse>();
        if (r == nullptr || !m_rows.match(*r)) return;
        if (key.isInteger())
            m_keys.push_back(key.asInteger());
        else
            m_textKeys.push_back(key);
    });
}

void SurveyDeletion::removeRows(store::Store& s) {
    // Noted first: a start after a kill anywhere from here on finishes what follows.
    replaceFileDurably(pendingPath(s).toStdString(), {});
    if (rowsFound() == 0) return;
    store::Box& box = ensureBoxOpen(s, boxes::kSurveyResponses, surveyResponseType());
    const qint64 rows = rowsFound();
    if (m_textKeys.empty()) {
        box.removeIntegerKeys(std::move(m_keys));
    } else {
        // Still one write for all of them.
        for (const std::uint32_t k : m_keys) m_textKeys.push_back(store::Key::integer(k));
        box.removeAll(m_textKeys);
    }
    m_outcome.rows += rows;
    m_keys.clear();
    m_textKeys.clear();
}

void SurveyDeletion::removeAveraged(store::Store& s) {
    ensureBoxOpen(s, boxes::kSurveyResponses, surveyResponseType());
    store::Box& averaged = ensureBoxOpen(s, boxes::kAveragedDataName);
    std::vector<store::Key> gone = averagedWithoutRows(s);
    if (m_rows.averagedKey) {
        for (const store::Key& k : averaged.keys()) {
            if (k.isText() && m_rows.averagedKey(QString::fromStdString(k.asText())) &&
                std::find(gone.begin(), gone.end(), k) == gone.end())
                gone.push_back(k);
        }
    }
    if (gone.empty()) return;
    averaged.removeAll(gone);
    m_outcome.averaged += static_cast<qint64>(gone.size());
}

void SurveyDeletion::compactAndSync(store::Store& s) {
    const std::pair<const char*, store::BoxType> kBoxes[] = {
        {boxes::kSurveyResponses, surveyResponseType()},
        {boxes::kAveragedDataName, std::nullopt},
    };
    for (const auto& [name, type] : kBoxes) {
        if (!s.isBoxOpen(name)) continue;
        store::Box& box = s.box(name, type);
        // Also what an interrupted deletion left: a box opened since counts its deletion
        // frames as deleted entries.
        if (box.deletedCount() > 0) {
            try {
                box.compact();
            } catch (const std::bad_alloc&) {
                throw;
            } catch (const std::exception& e) {
                m_outcome.notCompacted
                    << box.name().c_str() + QStringLiteral(": ") + ops::errorText(e);
            }
        }
        // The deletion frames (when the compaction failed) reach the device all the same.
        box.flush();
    }
}

void SurveyDeletion::removeDamagedCopies(store::Store& s) {
    // Every one of them: a tail cut from an interrupted import may hold rows of any day and
    // any student, and nothing in it can be trusted to tell which.
    QString removed;
    for (const char* box : kDeletedFrom) {
        for (const std::string& copy : s.damagedCopies(box)) {
            QFile f(QString::fromStdString(copy));
            if (f.remove()) {
                ++m_outcome.damagedCopies;
                removed = f.fileName();
            } else {
                m_outcome.notRemoved << f.fileName() + QStringLiteral(": ") + f.errorString();
            }
        }
    }
    // Gone for good only once the folder that listed them is on the device.
    if (!removed.isEmpty()) flushFolderOf(removed);
    // A tail that could not go keeps the note: the next start tries again.
    if (!m_outcome.notRemoved.isEmpty() || !m_outcome.notCompacted.isEmpty()) return;
    if (QFile::remove(pendingPath(s))) flushFolderOf(pendingPath(s));
}

DeletionOutcome SurveyDeletion::run(store::Store& s) {
    findRows(s);
    removeRows(s);
    removeAveraged(s);
    compactAndSync(s);
    removeDamagedCopies(s);
    return m_outcome;
}

DeletionOutcome finishPendingDeletion(store::Store& s) {
    if (!deletionPending(s)) return {};
    SurveyDeletion rest{RowSelection{}};
    rest.removeAveraged(s);
    rest.compactAndSync(s);
    rest.removeDamagedCopies(s);
    return rest.outcome();
}

DeletionOutcome runSurveyDeletion(ops::Writer& w, SurveyDeletion& deletion) {
    w.progress(0, 0, QStringLiteral("finding the answers"));
    w.commit([&](store::Store& s) {
        deletion.findRows(s, [&](qint64 done, qint64 total) {
            w.progress(done, total, QStringLiteral("finding the answers"));
        });
    });
    w.progress(0, 0, QStringLiteral("%L1 answers").arg(deletion.rowsFound()));
    w.commit([&](store::Store& s) {
        // Noted before the write: a crash in it can only leave a dataset marked out of
        // date that is not.
        DatasetState::instance().rawDataChanging(RawChange::Deleted);
        try {
            deletion.removeRows(s);
        } catch (...) {
            StoredFingerprints::instance().invalidate();
            throw;
        }
        // The deleted rows must not keep an import from storing them again.
        StoredFingerprints::instance().invalidate();
    });
    w.commit([&](store::Store& s) { deletion.removeAveraged(s); });
    w.progress(0, 0, QStringLiteral("compacting the data file"));
    w.commit([&](store::Store& s) { deletion.compactAndSync(s); });
    w.commit([&](store::Store& s) { deletion.removeDamagedCopies(s); });
    return deletion.outcome();
}

QString deletionMessage(const QString& done, const DeletionOutcome& outcome) {
    QString text = done;
    if (!outcome.notCompacted.isEmpty()) {
        text += QStringLiteral(
                    " The data file could not be compacted, so the deleted answers may still "
                    "be in it until the next deletion or start: ") +
                outcome.notCompacted.join(QStringLiteral("; "));
    }
    if (!outcome.notRemoved.isEmpty()) {
        text += QStringLiteral(
                    " A damaged copy of the data file kept aside, which may hold deleted "
                    "answers, could not be removed: ") +
                outcome.notRemoved.join(QStringLiteral("; "));
    }
    return text;
}

void startSurveyDeletion(QWidget* context, RowSelection rows,
                         std::function<QString(const DeletionOutcome&)> doneText,
                         std::function<void(const QString&, const DeletionOutcome&)> done,
                         std::function<void()> afterDeletion) {
    struct Result {
        QString text;
        DeletionOutcome outcome;
    };
    auto result = std::make_shared<Result>();
    QPointer<QWidget> screen(context);
    const bool reportHere = !done;
    ops::runner().startWriter(
        ops::Kind::Deletion, context,
        [rows = std::move(rows), doneText = std::move(doneText), result, reportHere,
         afterDeletion = std::move(afterDeletion)](ops::Writer& w) mutable {
            SurveyDeletion deletion(std::move(rows));
            try {
                result->outcome = runSurveyDeletion(w, deletion);
            } catch (const std::exception& e) {
                result->outcome = deletion.outcome();
                result->text = QStringLiteral("Failed to delete data: ") + ops::errorText(e);
                if (reportHere) w.message(result->text);
                return;
            }
            result->text = deletionMessage(doneText(result->outcome), result->outcome);
            // The rows are gone whatever happens here: the message says so first.
            try {
                if (afterDeletion) afterDeletion();
            } catch (const std::exception& e) {
                result->text += QLatin1Char(' ') + ops::errorText(e);
            }
            if (reportHere) w.message(result->text);
        },
        [result, done = std::move(done)](ops::Outcome outcome) {
            if (!done) return;
            done(outcome == ops::Outcome::Finished ? result->text : QString(), result->outcome);
        });
}
