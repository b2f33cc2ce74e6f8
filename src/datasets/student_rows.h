#pragma once
// A student's rows as the charts find them: the rows of one student by name, every
// student's rows at once, their occasions (one per second) and sittings (one per session),
// and the dates written under the points. Pure: safe on a snapshot off the UI thread.

#include <QDate>
#include <QSet>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "record/student_identity.h"
#include "record/survey_response.h"
#include "store/value.h"

namespace student_rows {

// Day/month/year without leading zeros ("5/3/2024"), in the time's own zone (above).
QString formatDate(const store::DateTime& t);

// The identity of an occasion: the response time cut to whole seconds, written
// "yyyy-MM-dd HH:mm:ss" in the time's own zone (UTC or local).
QString occasionText(const store::DateTime& t);

// Rows sorted ascending by response time (stable: rows of the same instant keep their
// order).
void sortByResponseTime(std::vector<SurveyResponsePtr>& rows);

// One row per occasion, ascending by response time: the earliest row of each occasion.
// `rows` must be sorted by response time.
std::vector<SurveyResponsePtr> uniqueOccasions(const std::vector<SurveyResponsePtr>& rows);

// Rows closer than this to the row before them are one sitting.
inline constexpr std::int64_t kSittingGapMicros = 2LL * 3600 * 1000000;

// One row per sitting, ascending by response time: a sitting is one session, its rows each
// within two hours of the row before (two sittings on one day stay two; one across midnight
// stays one); its earliest row represents it. `rows` must be sorted by response time.
template <class Row>  // SurveyResponsePtr or const SurveyResponse*
std::vector<Row> uniqueSittings(std::span<const Row> rows);
inline std::vector<SurveyResponsePtr> uniqueSittings(const std::vector<SurveyResponsePtr>& rows) {
    return uniqueSittings(std::span<const SurveyResponsePtr>(rows));
}

// The calendar day of a time as formatDate reads it, remembering the last day of each zone
// kind: a student's rows come a day at a time, and reading a local time's day is slow.
class DayReader {
public:
    QDate dayOf(const store::DateTime& t);

private:
    struct Day {
        std::int64_t firstMs = 0;
        std::int64_t lastMs = -1;  // empty until a day is read
        QDate date;
    };
    Day m_utc;
    Day m_local;
};

template <class Row>
std::vector<Row> uniqueSittings(std::span<const Row> rows) {
    std::vector<Row> kept;
    std::int64_t previous = 0;
    for (const Row& row : rows) {
        // Instants, not wall-clock texts: a UTC row and a local row of one session are one.
        const std::int64_t at = row->responseTime().microsSinceEpoch;
        if (kept.empty() || at - previous > kSittingGapMicros) kept.push_back(row);
        previous = at;
    }
    return kept;
}

// The rows of `student` among the stored values that are SurveyResponse records and that
// `keep` accepts, ascending by response time. Pure: safe on a snapshot off the UI thread.
std::vector<SurveyResponsePtr> studentRows(const std::vector<store::Value>& values,
                                           const StudentIdentity& student,
                                           const std::function<bool(const SurveyResponse&)>& keep);

// How many students (student_identity::groupStudents) the rows of `name` (compared in
// normalised form) belong to. Pure: any thread.
std::size_t studentsNamed(const std::vector<store::Value>& values, const QString& name);

// Said where an averaged record is shown whose name `students` students share ("2 students
// share this name: these averages combine both."); empty for fewer than two.
QString sharedNameNotice(std::size_t students);

// Whether a row counts on the wellbeing chart: it carries a BEES score (any question).
bool hasBeesScore(const SurveyResponse& r);

// Every student's rows among the stored SurveyResponse records, grouped into students by
// student_identity::groupStudents, in order of first appearance, each student's rows
// ascending by response time. The rows are borrowed from the values: one flat array, so a
// large school costs no shared pointer per row.
struct StudentRows {
    std::vector<StudentIdentity> identities;
    std::vector<std::size_t> starts;  // student i: rows[starts[i] .. starts[i + 1])
    std::vector<const SurveyResponse*> rows;

    std::size_t students() const { return identities.size(); }
    std::span<const SurveyResponse* const> rowsOf(std::size_t student) const {
        return std::span(rows).subspan(starts[student], starts[student + 1] - starts[student]);
    }
};

// Pure: safe on a snapshot off the UI thread; valid while `values` lives.
StudentRows rowsByStudent(const std::vector<store::Value>& values);

}  // namespace student_rows
