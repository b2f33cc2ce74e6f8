#pragma once
// Whether a file's first row shows that it is something other than a survey export (a
// class list, another report), so that none of it is stored and the user is told at once
// rather than row by row.

#include <QString>
#include <optional>
#include <span>

#include "csv/csv.h"

namespace rawdata {

// nullopt when the file may be a survey export: its header names at least one of the
// columns that make an answer row (QuestionId, Answer, ResponseTime), or it has fewer than
// two cells (no named columns to judge by), or it reads as a data row itself (eleven or
// more cells, the response-time column starting with a digit). Names are compared
// case-insensitively, without spaces, underscores, hyphens, quotes or a byte-order mark,
// so "questionid" and "Question ID" count. Otherwise the text after the file's name: "is
// not a survey export: the columns QuestionId, Answer, … are missing." A first row that
// holds its columns separated by semicolons (eleven or more, or naming an answer column)
// gives "separates its columns with semicolons: re-export it from the survey platform, or
// save it with commas."
std::optional<QString> notSurveyExport(std::span<const csv::CellView> header);

}  // namespace rawdata
