/*
 * Judges a first row by its column names and gives back either nullopt or the words of a refusal.
 * Names from the file and names from kSurveyFields go through the same normalisation before they
 * are compared, so case and separators are lost on both sides alike. The semicolon test runs
 * first, because such a row would otherwise be judged as having too few or unknown columns. Rows
 * too bare to judge and rows that look like answers are let through next, and the names decide
 * last.
 */
#include "datasets/import_header.h"

#include <QStringList>
#include <array>
#include <string>

#include "record/survey_response.h"

namespace rawdata {

namespace {

std::string normalisedName(std::string_view text) {
    constexpr std::string_view kBom = "\xEF\xBB\xBF";
    if (text.starts_with(kBom)) text.remove_prefix(kBom.size());
    std::string out;
    for (const char c : text) {
        if (c == ' ' || c == '_' || c == '-' || c == '"' || c == '\t') continue;
        out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return out;
}

bool namesAnAnswerColumn(const std::string& name) {
    for (SurveyField answerColumn :
         {SurveyField::QuestionId, SurveyField::Answer, SurveyField::ResponseTime}) {
        if (name == normalisedName(kSurveyFields[fieldIndex(answerColumn)].csvColumn)) return true;
    }
    return false;
}

// A spreadsheet set to a European locale saves with semicolons: read with commas, the
// first row is one or a few cells that hold the whole header (or an answer row).
bool separatedBySemicolons(std::span<const csv::CellView> header) {
    // A row that commas already split into enough cells counts as comma-separated, whatever
    // semicolons its texts hold.
    if (header.size() >= kSurveyFieldCount) return false;
    std::string line;
    for (std::size_t i = 0; i < header.size(); ++i) {
        // Puts back the commas the reader split at: the cells "a;b" and "c;d" become "a;b,c;d",
        // which has the three parts "a", "b,c" and "d".
        if (i > 0) line += ',';
        line += header[i].text;
    }
    std::size_t parts = 1;
    bool answerColumn = false;
    std::size_t start = 0;
    // Runs one step past the last character, so that the last part, which no semicolon closes, is
    // checked too.
    for (std::size_t end = 0; end <= line.size(); ++end) {
        if (end < line.size() && line[end] != ';') continue;
        if (end < line.size()) ++parts;
        answerColumn =
            answerColumn ||
            namesAnAnswerColumn(normalisedName(std::string_view(line).substr(start, end - start)));
        start = end + 1;
    }
    // Two parts are enough only when one of them names an answer column, so a single semicolon in
    // some other header does not count.
    return parts >= kSurveyFieldCount || (parts >= 2 && answerColumn);
}

}  // namespace

std::optional<QString> notSurveyExport(std::span<const csv::CellView> header) {
    if (separatedBySemicolons(header))
        return QStringLiteral(
            "separates its columns with semicolons: re-export it from the survey platform, or "
            "save it with commas.");
    std::size_t named = 0;
    for (const csv::CellView& cell : header)
        if (!normalisedName(cell.text).empty()) ++named;
    if (named < 2) return std::nullopt;
    // A file whose first row is already an answer row lost its header, not its kind.
    const std::size_t timeColumn = fieldIndex(SurveyField::ResponseTime);
    if (header.size() >= kSurveyFieldCount) {
        // Strips leading spaces and quotes, then one sign, so that a quoted or signed time still
        // shows its first digit.
        std::string_view time = header[timeColumn].text;
        while (!time.empty() && (time.front() == ' ' || time.front() == '"')) time.remove_prefix(1);
        if (!time.empty() && (time.front() == '+' || time.front() == '-')) time.remove_prefix(1);
        if (!time.empty() && time.front() >= '0' && time.front() <= '9') return std::nullopt;
    }
    std::array<bool, kSurveyFieldCount> present{};
    for (const csv::CellView& cell : header) {
        const std::string name = normalisedName(cell.text);
        for (std::size_t i = 0; i < kSurveyFieldCount; ++i)
            if (name == normalisedName(kSurveyFields[i].csvColumn)) present[i] = true;
    }
    // One answer column is enough to let the file through, even if other columns are missing.
    for (std::size_t i = 0; i < kSurveyFieldCount; ++i)
        if (present[i] && namesAnAnswerColumn(normalisedName(kSurveyFields[i].csvColumn)))
            return std::nullopt;
    QStringList missing;
    for (std::size_t i = 0; i < kSurveyFieldCount; ++i)
        if (!present[i]) missing << QString::fromLatin1(kSurveyFields[i].csvColumn);
    // The first two name the kind of file expected; the list in full would drown that.
    const QString columns = missing.size() > 2 ? missing.mid(0, 2).join(QStringLiteral(", ")) +
                                                     QStringLiteral(", \u2026")
                                               : missing.join(QStringLiteral(", "));
    return QStringLiteral("is not a survey export: the columns %1 are missing.").arg(columns);
}

}  // namespace rawdata
