/*
 * Picks, orders and groups survey rows by student, and turns their times into the dates and
 * to-the-second texts that label or identify them. For one student, the stored values are filtered
 * and then sorted by instant, the order uniqueOccasions relies on to keep the earliest row of a
 * second. For all students, groupStudents gives each value an owner index, from which the rows are
 * laid out in one flat array. Nothing is remembered between calls except in a DayReader, which
 * changes as it reads.
 */
#include "datasets/student_rows.h"

#include <QDateTime>
#include <QHash>
#include <QTime>

#include "record/student_identity.h"
#include "record/student_name.h"
#include "record/value_text.h"

namespace student_rows {

namespace {

// Floor division: times before 1970 still fall into the earlier millisecond/second.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    // Division truncates toward zero, so an inexact negative quotient is one too high: for -1 /
    // 1000000, q is 0 with remainder -1, and the result becomes -1. Exact quotients stay as they
    // are.
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

}  // namespace

QString formatDate(const store::DateTime& t) {
    const QDate d = valuetext::toQDateTime(t).date();
    return QStringLiteral("%1/%2/%3").arg(d.day()).arg(d.month()).arg(d.year());
}

QString occasionText(const store::DateTime& t) {
    // Cut to whole seconds before reading the calendar fields.
    const std::int64_t seconds = floorDiv(t.microsSinceEpoch, 1000000);
    // One microsecond before 1970 gives seconds = -1, so in UTC the text reads 1969-12-31
    // 23:59:59.
    const QDateTime dt =
        QDateTime::fromMSecsSinceEpoch(seconds * 1000, t.isUtc ? Qt::UTC : Qt::LocalTime);
    const QDate d = dt.date();
    const QTime tm = dt.time();
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", d.year(), d.month(), d.day(),
                             tm.hour(), tm.minute(), tm.second());
}

void sortByResponseTime(std::vector<SurveyResponsePtr>& rows) {
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
        return a->responseTime().microsSinceEpoch < b->responseTime().microsSinceEpoch;
    });
}

std::vector<SurveyResponsePtr> uniqueOccasions(const std::vector<SurveyResponsePtr>& rows) {
    std::vector<SurveyResponsePtr> kept;
    QSet<QString> seen;
    for (const auto& row : rows) {
        const QString text = occasionText(row->responseTime());
        if (seen.contains(text)) continue;
        seen.insert(text);
        kept.push_back(row);
    }
    // Already ascending when `rows` is; sorting again keeps the contract for local times
    // whose wall-clock text repeats around a clock change.
    sortByResponseTime(kept);
    return kept;
}

QDate DayReader::dayOf(const store::DateTime& t) {
    const std::int64_t ms = floorDiv(t.microsSinceEpoch, 1000);
    // A reference, so the assignments below update the member itself. The two zones are kept apart
    // because one instant can fall on different dates in them.
    Day& last = t.isUtc ? m_utc : m_local;
    // An empty Day runs from 0 to -1, which no ms satisfies, so its null date is never returned.
    if (ms >= last.firstMs && ms <= last.lastMs) return last.date;
    const Qt::TimeSpec spec = t.isUtc ? Qt::UTC : Qt::LocalTime;
    const QDate date = QDateTime::fromMSecsSinceEpoch(ms, spec).date();
    const std::int64_t first = date.startOfDay(spec).toMSecsSinceEpoch();
    const std::int64_t lastMs = date.endOfDay(spec).toMSecsSinceEpoch();
    // Only a plain 24-hour day is remembered: in a day with a clock change every time is
    // read on its own.
    constexpr std::int64_t kDayMs = 24 * 3600 * 1000;
    // Both ends are inclusive: a 24-hour day spans 86,399,999 ms, a 23-hour one 82,799,999, which
    // clears the memory instead.
    if (lastMs - first == kDayMs - 1 && first <= ms && ms <= lastMs)
        last = {first, lastMs, date};
    else
        last = {};
    return date;
}

std::vector<SurveyResponsePtr> studentRows(const std::vector<store::Value>& values,
                                           const StudentIdentity& student,
                                           const std::function<bool(const SurveyResponse&)>& keep) {
    const student_identity::Matcher sameStudent(student);
    std::vector<SurveyResponsePtr> rows;
    for (const auto& v : values) {
        // Tested through a borrowed pointer; shared ownership is taken only for rows that are
        // kept. An empty `keep` would throw std::bad_function_call here.
        const auto* r = v.ifRecord<SurveyResponse>();
        // The cheap test first: normalising a name allocates.
        if (r == nullptr || !keep(*r) || !sameStudent(*r)) continue;
        rows.push_back(std::static_pointer_cast<const SurveyResponse>(v.asRecord()));
    }
    sortByResponseTime(rows);
    return rows;
}

bool hasBeesScore(const SurveyResponse& r) { return r.beesScore().has_value(); }

std::size_t studentsNamed(const std::vector<store::Value>& values, const QString& name) {
    const student_name::Matcher sameName(name);
    std::vector<const SurveyResponse*> rows;
    for (const auto& v : values)
        if (const auto* r = v.ifRecord<SurveyResponse>(); r != nullptr && sameName(*r))
            rows.push_back(r);
    return student_identity::groupStudents(rows).students.size();
}

QString sharedNameNotice(std::size_t students) {
    if (students < 2) return {};
    const QString both =
        students == 2 ? QStringLiteral("both") : QStringLiteral("all %1").arg(students);
    return QStringLiteral("%1 students share this name: these averages combine %2.")
        .arg(students)
        .arg(both);
}

StudentRows rowsByStudent(const std::vector<store::Value>& values) {
    std::vector<const SurveyResponse*> all(values.size());
    // Values of other types become null entries, so that all[i], values[i] and groups.owner[i]
    // keep the same index.
    for (std::size_t i = 0; i < values.size(); ++i) all[i] = values[i].ifRecord<SurveyResponse>();
    student_identity::StudentGroups groups = student_identity::groupStudents(all);
    StudentRows out;
    out.identities = std::move(groups.students);
    // Exact sizes: a large school's grouping allocates a few arrays instead of one per student.
    std::vector<std::size_t> counts(out.identities.size(), 0);
    for (const std::uint32_t s : groups.owner)
        if (s != student_identity::kNoStudent) ++counts[s];
    out.starts.resize(out.identities.size() + 1);
    // Running sums: counts 2, 0, 3 give starts 0, 2, 2, 5. The extra last entry closes the last
    // student's range, and makes back() valid with no students.
    for (std::size_t s = 0; s < counts.size(); ++s) out.starts[s + 1] = out.starts[s] + counts[s];
    out.rows.resize(out.starts.back());
    // Each student's next free slot, copied so that starts stays intact while the rows are placed.
    std::vector<std::size_t> next(out.starts.begin(), out.starts.end() - 1);
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (groups.owner[i] == student_identity::kNoStudent) continue;
        out.rows[next[groups.owner[i]]++] = all[i];
    }
    for (std::size_t s = 0; s < out.students(); ++s) {
        const auto begin = out.rows.begin() + static_cast<std::ptrdiff_t>(out.starts[s]);
        const auto end = out.rows.begin() + static_cast<std::ptrdiff_t>(out.starts[s + 1]);
        // Rows were placed in the order of `values`, so a stable sort leaves those of the same
        // instant in that order.
        std::stable_sort(begin, end, [](const SurveyResponse* a, const SurveyResponse* b) {
            return a->responseTime().microsSinceEpoch < b->responseTime().microsSinceEpoch;
        });
    }
    return out;
}

}  // namespace student_rows
