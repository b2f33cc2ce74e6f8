#pragma once
// How a student's name is written and compared. Every screen that hands on or matches a
// student name uses these, so all forms of one name find the same student.

#include <QString>
#include <optional>

#include "record/survey_response.h"

namespace student_name {

// Trimmed at both ends, every run of whitespace made one space, lower-cased. Two names
// belong to the same student exactly when their normalised forms are equal.
QString normalised(const QString& name);

// The non-empty trimmed parts joined by one space (absent parts count as empty). This is
// the display name of the raw picker and the name it hands on. Whitespace inside a part
// stays as it is.
QString joined(OptionalText first, OptionalText middle, OptionalText last);

// normalised(joined(first, middle, last)): the name parts in compared form.
QString normalised(OptionalText first, OptionalText middle, OptionalText last);

// The raw picker's display name and the compared name of one answer row.
QString displayName(const SurveyResponse& r);
QString normalised(const SurveyResponse& r);

// The full name of the averaged dataset: first, middle and last joined by single spaces
// and trimmed at both ends only (no middle name leaves two spaces between the others).
QString fullName(const QString& first, const QString& middle, const QString& last);

}  // namespace student_name
