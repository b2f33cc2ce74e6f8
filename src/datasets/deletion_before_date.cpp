/*
 * Works out what deleting the survey rows before a chosen day would remove, and supplies the row
 * filter and the wording for it. fromValues() reduces the rows to three sorted lists of day
 * numbers, and before() answers from those by counting, without the rows. The filter compares
 * instants while the index compares days, so both must date a row alike or the announced counts
 * would differ from what is deleted.
 */
#include "datasets/deletion_before_date.h"

#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <algorithm>

#include "datasets/student_rows.h"
#include "record/student_name.h"
#include "record/survey_response.h"

namespace {

constexpr std::int64_t kMicrosPerMs = 1000;

// The locale is fixed so that 12400 reads "12,400" whatever the system's settings.
QString number(qint64 n) { return QLocale(QLocale::English).toString(n); }

QString plural(qint64 n, const char* one, const char* many) {
    return number(n) + QLatin1Char(' ') + QString::fromLatin1(n == 1 ? one : many);
}

// How many of the ascending `v` lie before `limit`.
qint64 countBefore(const std::vector<qint64>& v, qint64 limit) {
    // A day equal to `limit` is not counted: for {10, 12, 12, 15} and limit 12 the result is 1.
    return std::lower_bound(v.begin(), v.end(), limit) - v.begin();
}

}  // namespace

RowSelection rowsAnsweredBefore(const QDate& day) {
    // A row's chart day lies before `day` exactly when its time lies before the start of
    // `day` in its own zone kind (the first instant after a gap when a clock change skips
    // midnight).
    const std::int64_t utcLimit = day.startOfDay(Qt::UTC).toMSecsSinceEpoch() * kMicrosPerMs;
    const std::int64_t localLimit =
        day.startOfDay(Qt::LocalTime).toMSecsSinceEpoch() * kMicrosPerMs;
    RowSelection rows;
    rows.match = [utcLimit, localLimit](const SurveyResponse& r) {
        const store::DateTime t = r.responseTime();
        // Strictly less, so a row at the very first instant of `day` stays. Both limits were
        // turned from milliseconds into microseconds to match the stored time.
        return t.microsSinceEpoch < (t.isUtc ? utcLimit : localLimit);
    };
    return rows;
}

DateDeletionIndex DateDeletionIndex::fromValues(const std::vector<store::Value>& values) {
    DateDeletionIndex index;
    index.m_days.reserve(values.size());
    struct Span {
        qint64 first;
        qint64 last;
    };
    QHash<QString, Span> students;
    student_rows::DayReader days;
    // A student's rows come in runs: the name is compared only when its parts change.
    const SurveyResponse* previous = nullptr;
    Span* current = nullptr;
    for (const store::Value& v : values) {
        const auto* r = v.ifRecord<SurveyResponse>();
        // Values of another type are left out of every count, totalAnswers() included.
        if (r == nullptr) continue;
        const qint64 day = days.dayOf(r->responseTime()).toJulianDay();
        index.m_days.push_back(day);
        if (previous == nullptr ||
            r->entry(SurveyField::FirstName) != previous->entry(SurveyField::FirstName) ||
            r->entry(SurveyField::MiddleName) != previous->entry(SurveyField::MiddleName) ||
            r->entry(SurveyField::LastName) != previous->entry(SurveyField::LastName)) {
            // The key is the normalised name, so separate runs, or spellings that normalise alike,
            // extend the same Span.
            auto it = students.find(student_name::normalised(*r));
            if (it == students.end())
                it = students.insert(student_name::normalised(*r), {day, day});
            // An insertion can move the hash's entries, so the pointer is taken after it and
            // replaced before the next insertion could make it stale.
            current = &it.value();
        }
        current->first = std::min(current->first, day);
        current->last = std::max(current->last, day);
        previous = r;
    }
    std::sort(index.m_days.begin(), index.m_days.end());
    // The two lists are sorted independently below, so equal positions in them need not mean the
    // same student; they serve for counting only.
    for (const Span& s : students) {
        index.m_firstDays.push_back(s.first);
        index.m_lastDays.push_back(s.last);
    }
    std::sort(index.m_firstDays.begin(), index.m_firstDays.end());
    std::sort(index.m_lastDays.begin(), index.m_lastDays.end());
    return index;
}

// Example: one student answered on days 100 and 105, another on 103 and 110. For limit 106 three
// answers go, the last on day 105; both first days lie before it, so 2 students are affected, and
// one last day does, so 1 has nothing left.
DateDeletionSummary DateDeletionIndex::before(const QDate& day) const {
    const qint64 limit = day.toJulianDay();
    DateDeletionSummary s;
    s.answers = countBefore(m_days, limit);
    // Returning here leaves both dates invalid and keeps the index answers - 1 below from going
    // negative.
    if (s.answers == 0) return s;
    s.firstDay = QDate::fromJulianDay(m_days.front());
    s.lastDay = QDate::fromJulianDay(m_days[static_cast<std::size_t>(s.answers - 1)]);
    s.students = countBefore(m_firstDays, limit);
    s.studentsGone = countBefore(m_lastDays, limit);
    return s;
}

QDate DateDeletionIndex::firstDay() const {
    return m_days.empty() ? QDate() : QDate::fromJulianDay(m_days.front());
}

QDate DateDeletionIndex::lastDay() const {
    return m_days.empty() ? QDate() : QDate::fromJulianDay(m_days.back());
}

QString dayText(const QDate& day) {
    return QLocale(QLocale::English).toString(day, QStringLiteral("d MMM yyyy"));
}

QString dateDeletionText(const DateDeletionSummary& s, const QDate& day) {
    if (s.answers == 0) return QStringLiteral("No answers before %1.").arg(dayText(day));
    QString text = QStringLiteral("%1 from %2 to %3, of %4")
                       .arg(plural(s.answers, "answer", "answers"), dayText(s.firstDay),
                            dayText(s.lastDay), plural(s.students, "student", "students"));
    if (s.studentsGone == 0) return text + QStringLiteral("; every student keeps answers.");
    // Count and verb come from one plural form, so 1 gives "1 student has no answers left."
    return text + QStringLiteral("; %1 no answers left.")
                      .arg(plural(s.studentsGone, "student has", "students have"));
}

QString dateDeletedText(qint64 answers, const QDate& day) {
    return QStringLiteral("Deleted %1 from before %2.")
        .arg(plural(answers, "answer", "answers"), dayText(day));
}

QString daysCoveredText(const QDate& day) {
    // "Or earlier" includes the day it names while the deletion leaves out `day` itself, hence the
    // day before.
    return QStringLiteral(
               "Deletes the answers dated %1 or earlier, each by the date the charts show for "
               "it (a time saved in UTC by its UTC date, a local time by its local date).")
        .arg(dayText(day.addDays(-1)));
}
