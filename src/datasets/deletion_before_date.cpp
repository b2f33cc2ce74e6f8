#include "datasets/deletion_before_date.h"

#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <algorithm>

#include "record/student_name.h"
#include "record/survey_response.h"

namespace {

constexpr std::int64_t kMicrosPerMs = 1000;

QString number(qint64 n) { return QLocale(QLocale::English).toString(n); }

QString plural(qint64 n, const char* one, const char* many) {
    return number(n) + QLatin1Char(' ') + QString::fromLatin1(n == 1 ? one : many);
}

QDate localDayOf(std::int64_t micros) {
    return QDateTime::fromMSecsSinceEpoch(micros / kMicrosPerMs, Qt::LocalTime).date();
}

// How many of the ascending `v` lie before `limit`.
qint64 countBefore(const std::vector<std::int64_t>& v, std::int64_t limit) {
    return std::lower_bound(v.begin(), v.end(), limit) - v.begin();
}

}  // namespace

std::int64_t startOfLocalDayMicros(const QDate& day) {
    return day.startOfDay(Qt::LocalTime).toMSecsSinceEpoch() * kMicrosPerMs;
}

RowSelection rowsAnsweredBefore(const QDate& day) {
    const std::int64_t limit = startOfLocalDayMicros(day);
    RowSelection rows;
    rows.match = [limit](const SurveyResponse& r) {
        return r.responseTime().microsSinceEpoch < limit;
    };
    return rows;
}

DateDeletionIndex DateDeletionIndex::fromValues(const std::vector<store::Value>& values) {
    DateDeletionIndex index;
    index.m_times.reserve(values.size());
    struct Span {
        std::int64_t first;
        std::int64_t last;
    };
    QHash<QString, Span> students;
    // A student's rows come in runs: the name is compared only when its parts change.
    const SurveyResponse* previous = nullptr;
    Span* current = nullptr;
    for (const store::Value& v : values) {
        const auto* r = v.ifRecord<SurveyResponse>();
        if (r == nullptr) continue;
        const std::int64_t t = r->responseTime().microsSinceEpoch;
        index.m_times.push_back(t);
        if (previous == nullptr ||
            r->entry(SurveyField::FirstName) != previous->entry(SurveyField::FirstName) ||
            r->entry(SurveyField::MiddleName) != previous->entry(SurveyField::MiddleName) ||
            r->entry(SurveyField::LastName) != previous->entry(SurveyField::LastName)) {
            auto it = students.find(student_name::normalised(*r));
            if (it == students.end()) it = students.insert(student_name::normalised(*r), {t, t});
            current = &it.value();
        }
        current->first = std::min(current->first, t);
        current->last = std::max(current->last, t);
        previous = r;
    }
    std::sort(index.m_times.begin(), index.m_times.end());
    for (const Span& s : students) {
        index.m_firstTimes.push_back(s.first);
        index.m_lastTimes.push_back(s.last);
    }
    std::sort(index.m_firstTimes.begin(), index.m_firstTimes.end());
    std::sort(index.m_lastTimes.begin(), index.m_lastTimes.end());
    return index;
}

DateDeletionSummary DateDeletionIndex::before(const QDate& day) const {
    const std::int64_t limit = startOfLocalDayMicros(day);
    DateDeletionSummary s;
    s.answers = countBefore(m_times, limit);
    if (s.answers == 0) return s;
    s.firstMicros = m_times.front();
    s.lastMicros = m_times[static_cast<std::size_t>(s.answers - 1)];
    s.students = countBefore(m_firstTimes, limit);
    s.studentsGone = countBefore(m_lastTimes, limit);
    return s;
}

QDate DateDeletionIndex::firstDay() const {
    return m_times.empty() ? QDate() : localDayOf(m_times.front());
}

QDate DateDeletionIndex::lastDay() const {
    return m_times.empty() ? QDate() : localDayOf(m_times.back());
}

QString dayText(const QDate& day) {
    return QLocale(QLocale::English).toString(day, QStringLiteral("d MMM yyyy"));
}

QString dateDeletionText(const DateDeletionSummary& s, const QDate& day) {
    if (s.answers == 0) return QStringLiteral("No answers before %1.").arg(dayText(day));
    QString text =
        QStringLiteral("%1 from %2 to %3, of %4")
            .arg(plural(s.answers, "answer", "answers"), dayText(localDayOf(s.firstMicros)),
                 dayText(localDayOf(s.lastMicros)), plural(s.students, "student", "students"));
    if (s.studentsGone == 0) return text + QStringLiteral("; every student keeps answers.");
    return text + QStringLiteral("; %1 no answers left.")
                      .arg(plural(s.studentsGone, "student has", "students have"));
}

QString dateDeletedText(qint64 answers, const QDate& day) {
    return QStringLiteral("Deleted %1 from before %2.")
        .arg(plural(answers, "answer", "answers"), dayText(day));
}
