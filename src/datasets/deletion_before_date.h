#pragma once
// "Delete Survey Data Before…": the rows answered before the start of a day in local time
// go, whatever zone their time was stored in (a time is one instant either way). What a
// day would delete is answered from an index made once off the UI thread, so that the
// dialog can say it at every change of the date without reading the rows again.

#include <QDate>
#include <QString>
#include <cstdint>
#include <vector>

#include "datasets/survey_deletion.h"
#include "store/value.h"

// The first instant of `day` in local time, in microseconds since the epoch (the first
// instant after a gap when the day starts in one).
std::int64_t startOfLocalDayMicros(const QDate& day);

// The rows whose response time lies before the start of `day`.
RowSelection rowsAnsweredBefore(const QDate& day);

// What a deletion before a day would remove.
struct DateDeletionSummary {
    qint64 answers = 0;
    std::int64_t firstMicros = 0;  // the earliest and latest response time deleted
    std::int64_t lastMicros = 0;
    qint64 students = 0;      // students with at least one answer deleted
    qint64 studentsGone = 0;  // of them, those with no answer left
};

class DateDeletionIndex {
public:
    // From the surveyResponses snapshot. Pure: any thread.
    static DateDeletionIndex fromValues(const std::vector<store::Value>& values);
    // What deleting before the start of `day` removes; a few binary searches.
    DateDeletionSummary before(const QDate& day) const;
    qint64 totalAnswers() const { return static_cast<qint64>(m_times.size()); }
    // The earliest and the latest day answered (local time); invalid when there are no rows.
    QDate firstDay() const;
    QDate lastDay() const;

private:
    std::vector<std::int64_t> m_times;       // every row's time, ascending
    std::vector<std::int64_t> m_firstTimes;  // each student's earliest time, ascending
    std::vector<std::int64_t> m_lastTimes;   // each student's latest time, ascending
};

// "12,400 answers from 3 Sep 2023 to 19 Jul 2024, of 410 students; 38 students have no
// answers left." or "No answers before 1 Sep 2024."
QString dateDeletionText(const DateDeletionSummary& s, const QDate& day);
// "Deleted 12,400 answers from before 1 Sep 2024."
QString dateDeletedText(qint64 answers, const QDate& day);
// "3 Sep 2023": the dialog's and the messages' way of writing a day.
QString dayText(const QDate& day);
