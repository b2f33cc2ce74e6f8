#pragma once
// One student's emotional wellbeing (BEES) score over time: a line with one point per
// sitting (one session, student_rows::uniqueSittings) on the -9..9 scale and the
// dashed follow-up threshold at -1. Every answer row that carries a score counts, whatever its
// question.
//
// The chart's data (points, labels, tooltip texts) comes from the pure static functions
// below; the screen only turns it into a ui::ChartDescription.

#include "charts/my_chart_measure.h"

class MyEmoPage : public StudentChartPage {
    Q_OBJECT
public:
    // One point: x = index (1-based position among the selected occasions), y = value.
    struct ChartData {
        int index = 0;
        store::DateTime time;
        double value = 0;
    };

    explicit MyEmoPage(StudentIdentity student, QWidget* parent = nullptr);

    // ---- pure parts ----

    // The points of the sittings of `rows` (sorted by response time) that `range` shows;
    // each sitting's score comes from its earliest row.
    static std::vector<ChartData> getEmotionalWellbeingData(
        const std::vector<SurveyResponsePtr>& rows, const QString& range);
    // The date of point x for whole x in 1..points, "" elsewhere.
    static QString bottomLabel(const std::vector<ChartData>& points, double x);
    // "BEES: " + y without decimals, a line break, the date of point x.
    static QString tooltipText(const std::vector<ChartData>& points, double x, double y);
    static ui::ChartDescription describeChart(const std::vector<ChartData>& points);

protected:
    ui::ChartDescription buildChart() override;
};
