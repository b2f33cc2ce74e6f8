/*
 * Draws one student's BEES scores as a curved line, one point per sitting selected for the chosen
 * range. getEmotionalWellbeingData numbers the sittings, and describeChart turns them into line,
 * tooltips, axes and threshold. The x value is a point's position, not its date, so points are
 * evenly spaced however far apart the sittings were.
 */
#include "charts/chart_emo.h"

#include <cmath>

#include "charts/chart_support.h"

namespace {

constexpr double kLineWidth = 3;
constexpr double kSmoothness = 0.35;

}  // namespace

MyEmoPage::MyEmoPage(StudentIdentity student, QWidget* parent)
    : StudentChartPage(QStringLiteral("Emotional Wellbeing"), std::move(student), describeChart({}),
                       &student_rows::hasBeesScore, parent) {}

ui::ChartDescription MyEmoPage::buildChart() {
    return describeChart(getEmotionalWellbeingData(responses(), selectedRange()));
}

std::vector<MyEmoPage::ChartData> MyEmoPage::getEmotionalWellbeingData(
    const std::vector<SurveyResponsePtr>& rows, const QString& range) {
    const auto selected = chart::selectOccasionsForRange(student_rows::uniqueSittings(rows), range);
    std::vector<ChartData> points;
    points.reserve(selected.size());
    for (const auto& r : selected) {
        // The index is the size before the push plus one, so it runs 1, 2, 3 without gaps.
        points.push_back({static_cast<int>(points.size()) + 1, r->responseTime(),
                          static_cast<double>(r->beesScore().value_or(0))});
    }
    return points;
}

QString MyEmoPage::bottomLabel(const std::vector<ChartData>& points, double x) {
    // Only whole positions have a date: with three points, 2 gives the second sitting's date,
    // while 2.5 and 4 give an empty text.
    if (!std::isfinite(x) || x != std::floor(x)) return {};
    if (x < 1 || x > static_cast<double>(points.size())) return {};
    return student_rows::formatDate(points[static_cast<std::size_t>(x) - 1].time);
}

QString MyEmoPage::tooltipText(const std::vector<ChartData>& points, double x, double y) {
    return QStringLiteral("BEES: ") + QString::number(y, 'f', 0) + QLatin1Char('\n') +
           bottomLabel(points, x);
}

ui::ChartDescription MyEmoPage::describeChart(const std::vector<ChartData>& points) {
    ui::ChartDescription d = chart::baseDescription(ui::ChartKind::Line);
    d.minX = 1;
    // Without points, as in the constructor's call, the size alone would put maxX at 0, below
    // minX.
    d.maxX = std::max<double>(1, static_cast<double>(points.size()));
    d.minY = chart::kBeesMin;
    d.maxY = chart::kBeesMax;

    ui::ChartLine line;
    line.color = QColor(chart::kSeriesColor);
    line.width = kLineWidth;
    line.curved = true;
    line.smoothness = kSmoothness;
    line.showDots = true;
    std::vector<ui::ChartTick> dates;
    for (const ChartData& p : points) {
        line.points.emplace_back(p.index, p.value);
        // Tooltips are matched to points by position, so both lists must grow together.
        line.tooltips.push_back(tooltipText(points, p.index, p.value));
        dates.push_back({static_cast<double>(p.index), bottomLabel(points, p.index)});
    }
    d.lines.push_back(std::move(line));

    d.horizontalLines.push_back(chart::followUpThresholdLine());
    d.left = chart::beesAxis(QStringLiteral("Emotional wellbeing (BEES score)"));
    d.bottom = chart::rotatedBottomAxis(std::move(dates));
    return d;
}
