#pragma once
// How year groups are ordered and named on the screens that group students by year (the
// statistics pies, the year-group charts, the aggregated table, the changes list) and the
// exports of the statistics and of the changes list.

#include <QString>

namespace year_group {

// Whether a year-group text stands for a missing year group: blank, or "Unknown", the
// text the datasets store for a student without one.
bool isMissing(const QString& text);

// Whole numbers (read trimmed, "+7" and "-1" too, after a leading "Year" word: "Year 9"
// is 9) first in numeric order, then other
// texts in text order (case-insensitive, then exact), then a missing year group. Equal
// numbers (" 7" and "7") are ordered by their texts. <0, 0, >0.
int compare(const QString& a, const QString& b);

// "Year 7", or "No year group" for a missing one.
QString title(const QString& text);

// "Year " + the trimmed text, unless the text already starts with the word ("Year 9",
// "year 10" stay as they are): a group stored as "Year 9" never reads "Year Year 9".
QString withYearWord(const QString& text);

}  // namespace year_group
