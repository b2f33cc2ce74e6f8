/*
 * Builds the pieces that chart screens share: axis label texts, text and tooltip styles, axes, the
 * threshold line, a base description and the choice of sittings for a range. The two left axes go
 * through titledAxis, which calls the label function it is given once for each whole step. Nothing
 * here keeps state, so each call returns a fresh value that the caller can change without touching
 * other charts.
 */
#include "charts/chart_support.h"

#include <QDate>
#include <QHash>
#include <QSet>
#include <QTime>
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "datasets/data_by_name.h"
#include "record/student_name.h"

namespace chart {

namespace {

// A left axis with a bold title and a label at every whole step from `min` to `max`.
ui::ChartSide titledAxis(const QString& title, int min, int max, QString (*label)(double)) {
    ui::ChartSide side;
    side.name = title;
    side.nameStyle = axisTitleStyle();
    for (int v = min; v <= max; ++v) side.ticks.push_back({static_cast<double>(v), label(v)});
    return side;
}

}  // namespace

QString answerScaleLabel(double value) {
    // Rounding NaN or infinity to an integer has no defined result, so such values get an empty
    // label before llround sees them.
    if (!std::isfinite(value)) return {};
    const long long step = std::llround(value);
    // The test follows the rounding: 3.4 becomes 3 and gets the last label, 3.5 becomes 4 and gets
    // none, and -0.4 becomes 0 and gets the first.
    if (step < 0 || step >= std::ssize(kAnswerScale)) return {};
    return QString::fromLatin1(kAnswerScale[static_cast<std::size_t>(step)].answer);
}

QString integerLabel(double value) {
    if (!std::isfinite(value)) return {};
    // Truncation goes towards zero on both sides, so -8.9 gives "-8" and -0.5 gives "0".
    return QString::number(static_cast<long long>(std::trunc(value)));
}

ui::ChartTextStyle axisTitleStyle() { return ui::ChartTextStyle{QColor(), 0, QFont::Bold}; }

ui::ChartTooltipStyle tooltipStyle(bool boldText) {
    ui::ChartTooltipStyle s;
    s.background = QColor(0, 0, 0, qRound(255 * 0.82));
    s.radius = 10;
    s.padding = QMarginsF(12, 10, 12, 10);
    s.text = ui::ChartTextStyle{Qt::white, 0, boldText ? QFont::Bold : QFont::Normal};
    s.fitInsideHorizontally = true;
    s.fitInsideVertically = true;
    return s;
}

ui::ChartSide answerScaleAxis(const QString& title) {
    return titledAxis(title, 0, static_cast<int>(kAnswerScale.size()) - 1, answerScaleLabel);
}

ui::ChartSide beesAxis(const QString& title) {
    return titledAxis(title, static_cast<int>(kBeesMin), static_cast<int>(kBeesMax), integerLabel);
}

ui::ChartSide rotatedBottomAxis(std::vector<ui::ChartTick> ticks) {
    ui::ChartSide side;
    side.ticks = std::move(ticks);
    side.labelAngle = kDateLabelAngle;
    return side;
}

ui::ChartHorizontalLine followUpThresholdLine() {
    ui::ChartHorizontalLine line;
    line.y = kFollowUpThreshold;
    line.color = QColor(kThresholdColor);
    line.strokeWidth = 2;
    line.dash = {8, 6};
    line.cap = Qt::FlatCap;
    line.label.show = true;
    line.label.text = QString::fromLatin1(kFollowUpThresholdLabel);
    line.label.alignment = Qt::AlignTop | Qt::AlignRight;
    line.label.padding = QMarginsF(0, 0, 10, 8);
    line.label.style = ui::ChartTextStyle{QColor(kThresholdLabelColor), 12, QFont::Medium};
    // The label reads over any bar or line that passes behind it.
    line.label.background = QColor::fromRgba(kThresholdPlateColor);
    return line;
}

ui::ChartDescription baseDescription(ui::ChartKind kind) {
    ui::ChartDescription d;
    d.kind = kind;
    d.showBorder = true;
    d.top = {};
    d.right = {};
    d.touchEnabled = true;
    d.tooltipStyle = tooltipStyle();
    return d;
}

QStringList rangeChoices() {
    return {QString::fromLatin1(kLast7), QString::fromLatin1(kLast14),
            QString::fromLatin1(kAllResponses)};
}

std::vector<SurveyResponsePtr> selectOccasionsForRange(
    const std::vector<SurveyResponsePtr>& occasions, const QString& range) {
    std::size_t keep = occasions.size();
    if (range == QLatin1String(kLast7))
        keep = std::min<std::size_t>(keep, 7);
    else if (range == QLatin1String(kLast14))
        keep = std::min<std::size_t>(keep, 14);
    // The occasions must come oldest first, since the kept ones are taken from the end. keep never
    // exceeds the size, so the start cannot fall before begin(): with a limit of 7, 10 occasions
    // start at index 3 and 5 are all kept.
    return {occasions.end() - static_cast<std::ptrdiff_t>(keep), occasions.end()};
}

}  // namespace chart
