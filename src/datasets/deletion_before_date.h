#pragma once
// "Delete Survey Data Before…": the rows dated before a day go, each row by the day its
// date reads on the charts: a time stored in UTC by its UTC date, a local time by its
// local date. What a day would delete is answered from an index made once off the UI
// thread, so that the dialog can say it at every change of the date without reading the
// rows again.

#include <QDate>
#include <QString>
#include <cstdint>
#include <vector>

#include "datasets/survey_deletion.h"
#include "store/value.h"

// The rows dated before `day` (as the charts date them).
RowSelection rowsAnsweredBefore(const QDate& day);

// What a deletion before a day would remove.
struct DateDeletionSummary {
    qint64 answers = 0;
    QDate firstDay;  // the earliest and the latest day deleted
    QDate lastDay;
    qint64 students = 0;      // students with at least one answer deleted
    qint64 studentsGone = 0;  // of them, those with no answer left
};

class DateDeletionIndex {
public:
    // From the surveyResponses snapshot. Pure: any thread.
    static DateDeletionIndex fromValues(const std::vector<store::Value>& values);
    // What deleting before the start of `day` removes; a few binary searches.
    DateDeletionSummary before(const QDate& day) const;
    qint64 totalAnswers() const { return static_cast<qint64>(m_days.size()); }
    // The earliest and the latest day answered; invalid when there are no rows.
    QDate firstDay() const;
    QDate lastDay() const;

private:
    // Days as Julian day numbers.
    std::vector<qint64> m_days;       // every row's day, ascending
    std::vector<qint64> m_firstDays;  // each student's earliest day, ascending
    std::vector<qint64> m_lastDays;   // each student's latest day, ascending
};

// "12,400 answers from 3 Sep 2023 to 19 Jul 2024, of 410 students; 38 students have no
// answers left." or "No answers before 1 Sep 2024."
QString dateDeletionText(const DateDeletionSummary& s, const QDate& day);
// "Deleted 12,400 answers from before 1 Sep 2024."
QString dateDeletedText(qint64 answers, const QDate& day);
// "Deletes the answers dated 31 Aug 2024 or earlier: ..." for the dialog.
QString daysCoveredText(const QDate& day);
// "3 Sep 2023": the dialog's and the messages' way of writing a day.
QString dayText(const QDate& day);
