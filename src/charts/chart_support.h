#pragma once
// The shared look of every chart screen (per-student, averaged and year-group charts) and
// the occasion and range rules of the per-student charts. Everything here is pure: it
// builds parts of a ui::ChartDescription or computes texts, and paints nothing.

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QRgb>
#include <QSet>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "record/survey_response.h"
#include "ui/chart_description.h"

namespace chart {

// ---- colours ----------------------------------------------------------------------------

inline constexpr QRgb kSeriesColor = 0xFF2F6FB2;  // every single-series chart
inline constexpr QRgb kMaleColor = 0xFF2F6FB2;
inline constexpr QRgb kFemaleColor = 0xFF9B51E0;
inline constexpr QRgb kMissingColor = 0xFFBDBDBD;
inline constexpr QRgb kThresholdColor = 0xFF9E9E9E;       // grey 500
inline constexpr QRgb kThresholdLabelColor = 0xFF757575;  // grey 600
inline constexpr QRgb kThresholdPlateColor = 0xE6FFFFFF;  // white at 90 %

// ---- fixed values -----------------------------------------------------------------------

// Bottom labels read upwards to the right.
inline constexpr double kDateLabelAngle = -0.7853975;
inline constexpr double kBeesMin = -9;
inline constexpr double kBeesMax = 9;
inline constexpr double kFollowUpThreshold = -1;
inline constexpr const char* kFollowUpThresholdLabel = "Follow-up threshold (-1)";

// ---- texts ------------------------------------------------------------------------------

// The answer-scale label of an axis value or bar height taken to the nearest integer:
// 0 "Not at all", 1 "A little bit", 2 "Quite a bit", 3 "A lot"; "" for anything else.
QString answerScaleLabel(double value);

// The integer part of a value as a plain number ("-9" ... "9"); the BEES axis labels.
QString integerLabel(double value);

// The calendar time of a stored response time: UTC when it is flagged UTC, the machine's
// local time otherwise. Sub-millisecond digits are dropped towards the earlier millisecond.
QDateTime toDateTime(const store::DateTime& t);

// Day/month/year without leading zeros ("5/3/2024"), in the time's own zone (above).
QString formatDate(const store::DateTime& t);

// ---- styles -----------------------------------------------------------------------------

// Axis titles are bold in every chart.
ui::ChartTextStyle axisTitleStyle();

// The dark tooltip: black at 82 % opacity, radius 10, padding 12 x 10, white centred text
// (bold unless told otherwise), kept inside the chart both ways.
ui::ChartTooltipStyle tooltipStyle(bool boldText = true);

// ---- axes -------------------------------------------------------------------------------

// Left axis of the 0..3 answer scale: the bold title and the four answer labels at
// 0, 1, 2 and 3.
ui::ChartSide answerScaleAxis(const QString& title);

// Left axis of the BEES scale -9..9: the bold title and the integer labels at every whole
// step from -9 to 9.
ui::ChartSide beesAxis(const QString& title);

// Bottom axis without title whose labels, the given ticks (at a bar group's x, or at an x
// of a line chart), are turned by kDateLabelAngle.
ui::ChartSide rotatedBottomAxis(std::vector<ui::ChartTick> ticks);

// The dashed follow-up threshold line at -1 (2 px, 8 on / 6 off, grey 500) with the small
// grey label "Follow-up threshold (-1)" on a white plate at its top right end.
ui::ChartHorizontalLine followUpThresholdLine();

// A description with the frame every chart screen shares: the given kind, border on all
// four sides, no grid, top and right axes without labels, the dark tooltip, touch on.
ui::ChartDescription baseDescription(ui::ChartKind kind);

// ---- per-student occasions and ranges ---------------------------------------------------

// The range selector's entries, in order; the first is the initial one.
inline constexpr const char* kLast7 = "Last 7 Responses";
inline constexpr const char* kLast14 = "Last 14 Responses";
inline constexpr const char* kAllResponses = "All Responses";
QStringList rangeChoices();

// The identity of an occasion: the response time cut to whole seconds, written
// "yyyy-MM-dd HH:mm:ss" in the time's own zone (UTC or local).
QString occasionText(const store::DateTime& t);

// Rows sorted ascending by response time (stable: rows of the same instant keep their
// order).
void sortByResponseTime(std::vector<SurveyResponsePtr>& rows);

// One row per occasion, ascending by response time: the earliest row of each occasion.
// `rows` must be sorted by response time.
std::vector<SurveyResponsePtr> uniqueOccasions(const std::vector<SurveyResponsePtr>& rows);

// One row per sitting, ascending by response time: a student's rows on one calendar day
// (read as formatDate reads it) are one sitting, because the survey platform stamps each
// answer with its own time; the earliest row of the day represents it. `rows` must be
// sorted by response time.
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
    DayReader days;
    QSet<QDate> seen;
    for (const Row& row : rows) {
        // The day under the point, in the time's own zone: a UTC row and a local row of the
        // same instant may fall on different days, as their dates read.
        const QDate day = days.dayOf(row->responseTime());
        if (seen.contains(day)) continue;
        seen.insert(day);
        kept.push_back(row);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const Row& a, const Row& b) {
        return a->responseTime().microsSinceEpoch < b->responseTime().microsSinceEpoch;
    });
    return kept;
}

// The part of `occasions` that `range` shows: the last 7 or 14 when there are more, all
// of them for "All Responses" or any other text.
std::vector<SurveyResponsePtr> selectOccasionsForRange(
    const std::vector<SurveyResponsePtr>& occasions, const QString& range);

// The rows of the student `name` (compared in normalised form, whatever the year group)
// among the stored values that are SurveyResponse records and that `keep` accepts,
// ascending by response time. Pure: safe on a snapshot off the UI thread.
std::vector<SurveyResponsePtr> studentRows(const std::vector<store::Value>& values,
                                           const QString& name,
                                           const std::function<bool(const SurveyResponse&)>& keep);

// Whether a row counts on the wellbeing chart: it carries a BEES score (any question).
bool hasBeesScore(const SurveyResponse& r);

// Every student's rows among the stored SurveyResponse records, grouped by normalised name
// as studentRows() matches them, students in order of first appearance, each student's rows
// ascending by response time. The rows are borrowed from the values: one flat array, so a
// large school costs no shared pointer per row.
struct StudentRows {
    std::vector<QString> keys;        // student_name::normalised of each student's rows
    std::vector<std::size_t> starts;  // student i: rows[starts[i] .. starts[i + 1])
    std::vector<const SurveyResponse*> rows;

    std::size_t students() const { return keys.size(); }
    std::span<const SurveyResponse* const> rowsOf(std::size_t student) const {
        return std::span(rows).subspan(starts[student], starts[student + 1] - starts[student]);
    }
};

// Pure: safe on a snapshot off the UI thread; valid while `values` lives.
StudentRows rowsByStudent(const std::vector<store::Value>& values);

}  // namespace chart
