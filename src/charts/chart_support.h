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

#include "datasets/student_rows.h"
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

// The part of `occasions` that `range` shows: the last 7 or 14 when there are more, all
// of them for "All Responses" or any other text.
std::vector<SurveyResponsePtr> selectOccasionsForRange(
    const std::vector<SurveyResponsePtr>& occasions, const QString& range);

}  // namespace chart
