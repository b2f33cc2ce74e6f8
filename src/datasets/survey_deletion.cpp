#include "datasets/survey_deletion.h"

#include <QFile>
#include <QLocale>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>

#include "datasets/dataset_state.h"
#include "datasets/response_fingerprints.h"
#include "operations/app_store.h"
#include "operations/durable_files.h"
#include "operations/error_text.h"
#include "operations/operation_runner.h"
#include "operations/reporter.h"

namespace {

// Rows looked at between two progress reports while finding.
constexpr qint64 kFindProgressStep = 1 << 18;

// Whether `bytes` holds `needle` (UTF-8) anywhere.
bool holds(const QByteArray& bytes, const QString& needle) {
    const QByteArray n = needle.trimmed().toUtf8();
    return !n.isEmpty() && bytes.contains(n);
}

}  // namespace

std::optional<QDateTime> damagedCopyTime(const QString& path) {
    static const QRegularExpression stamp(QStringLiteral("\\.damaged-(\\d{8}T\\d{6})(-\\d+)?$"));
    const QRegularExpressionMatch m = stamp.match(path);
    if (!m.hasMatch()) return std::nullopt;
    QDateTime t = QDateTime::fromString(m.captured(1), QStringLiteral("yyyyMMdd'T'HHmmss"));
    if (!t.isValid()) return std::nullopt;
    t.setTimeSpec(Qt::UTC);
    return t;
}

void SurveyDeletion::findRows(store::Store& s,
                              const std::function<void(qint64, qint64)>& progress) {
    m_keys.clear();
    m_textKeys.clear();
    m_names.clear();
    store::Box& box = ensureBoxOpen(s, boxes::kSurveyResponses, surveyResponseType());
    // The names judge kept-aside damaged tails; without any there is nothing to note.
    const bool wantNames =
        m_damaged.byNamesOfDeletedRows && !s.damagedCopies(boxes::kSurveyResponses).empty();
    QSet<QString> seenNames;
    const auto noteName = [&](const SurveyResponse& r) {
        if (!wantNames) return;
        const QString first = r.firstName().value_or(QString());
        const QString last = r.lastName().value_or(QString());
        if (seenNames.size() > 10000) return;  // enough to judge a damaged copy by
        const QString both = first + QChar(u'\n') + last;
        if (seenNames.contains(both)) return;
        seenNames.insert(both);
        m_names.emplace_back(first, last);
    };
    if (!m_rows.keys.empty()) {
        for (const KeyRange& range : m_rows.keys) {
            for (std::uint64_t k = range.first; k <= range.last; ++k) {
                const store::Key key = store::Key::integer(static_cast<std::int64_t>(k));
                if (!box.containsKey(key)) continue;
                if (wantNames) {
                    if (const auto v = box.get(key)) {
                        if (const auto* r = v->ifRecord<SurveyResponse>()) noteName(*r);
                    }
                }
                m_keys.push_back(static_cast<std::uint32_t>(k));
            }
        }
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
        noteName(*r);
        if (key.isInteger())
            m_keys.push_back(key.asInteger());
        else
            m_textKeys.push_back(key);
    });
}

void SurveyDeletion::removeRows(store::Store& s) {
    if (rowsFound() > 0) {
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
    if (m_rows.averagedKey) {
        store::Box& averaged = ensureBoxOpen(s, boxes::kAveragedDataName);
        std::vector<store::Key> gone;
        for (const store::Key& k : averaged.keys()) {
            if (k.isText() && m_rows.averagedKey(QString::fromStdString(k.asText())))
                gone.push_back(k);
        }
        if (!gone.empty()) {
            averaged.removeAll(gone);
            m_outcome.averaged += static_cast<qint64>(gone.size());
        }
    }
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
    QString removed;
    for (const std::string& copy : s.damagedCopies(boxes::kSurveyResponses)) {
        const QString path = QString::fromStdString(copy);
        const std::optional<QDateTime> made = damagedCopyTime(path);
        bool goes = m_damaged.madeBefore && made && *made < *m_damaged.madeBefore;
        if (!goes && m_damaged.byNamesOfDeletedRows && !m_names.empty() &&
            (!m_damaged.since || !made || *made >= *m_damaged.since)) {
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly)) continue;
            const QByteArray bytes = f.readAll();
            for (const auto& [first, last] : m_names) {
                if (holds(bytes, first) && holds(bytes, last)) {
                    goes = true;
                    break;
                }
            }
        }
        if (goes && QFile::remove(path)) {
            ++m_outcome.damagedCopies;
            removed = path;
        }
    }
    // Gone for good only once the folder that listed them is on the device.
    if (!removed.isEmpty()) flushFolderOf(removed);
}

DeletionOutcome SurveyDeletion::run(store::Store& s) {
    findRows(s);
    removeRows(s);
    compactAndSync(s);
    removeDamagedCopies(s);
    return m_outcome;
}

DeletionOutcome runSurveyDeletion(ops::Writer& w, SurveyDeletion& deletion) {
    w.progress(0, 0, QStringLiteral("Finding the answers\u2026"));
    w.commit([&](store::Store& s) {
        deletion.findRows(s, [&](qint64 done, qint64 total) {
            w.progress(done, total, QStringLiteral("Finding the answers\u2026"));
        });
    });
    w.progress(0, 0, QStringLiteral("Deleting %L1 answers\u2026").arg(deletion.rowsFound()));
    w.commit([&](store::Store& s) {
        // Noted before the write: a crash in it can only leave a dataset marked out of
        // date that is not.
        DatasetState::instance().rawDataChanging();
        try {
            deletion.removeRows(s);
        } catch (...) {
            StoredFingerprints::instance().invalidate();
            throw;
        }
        // The deleted rows must not keep an import from storing them again.
        StoredFingerprints::instance().invalidate();
    });
    w.progress(0, 0, QStringLiteral("Compacting the data file\u2026"));
    w.commit([&](store::Store& s) { deletion.compactAndSync(s); });
    w.commit([&](store::Store& s) { deletion.removeDamagedCopies(s); });
    return deletion.outcome();
}

QString deletionMessage(const QString& done, const DeletionOutcome& outcome) {
    if (outcome.notCompacted.isEmpty()) return done;
    return done +
           QStringLiteral(
               " The data file could not be compacted, so the deleted answers "
               "may still be in it until the next deletion: ") +
           outcome.notCompacted.join(QStringLiteral("; "));
}

void startSurveyDeletion(QWidget* context, RowSelection rows, DamagedCopyRule damaged,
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
        [rows = std::move(rows), damaged = std::move(damaged), doneText = std::move(doneText),
         result, reportHere, afterDeletion = std::move(afterDeletion)](ops::Writer& w) mutable {
            SurveyDeletion deletion(std::move(rows), std::move(damaged));
            try {
                result->outcome = runSurveyDeletion(w, deletion);
                if (afterDeletion) afterDeletion();
                result->text = deletionMessage(doneText(result->outcome), result->outcome);
            } catch (const std::exception& e) {
                result->outcome = deletion.outcome();
                result->text = QStringLiteral("Failed to delete data: ") + ops::errorText(e);
            }
            if (reportHere) w.message(result->text);
        },
        [result, done = std::move(done)](ops::Outcome outcome) {
            if (!done) return;
            done(outcome == ops::Outcome::Finished ? result->text : QString(), result->outcome);
        });
}
