#pragma once
// Year-group chart of the BEES averages of male and female students, on the BEES axis
// -9..9 with the follow-up threshold at -1. Bars rise from -9; a missing or unreadable
// average is the sentinel -9 and shows as a grey stub up to -8.9.

#include "charts/chart_aggregated_measure.h"

class ChartAggregatedEmo : public AggregatedChartPage {
    Q_OBJECT
public:
    static constexpr double kMissing = -9;  // sentinel, equal to the axis minimum
    static constexpr double kStubTop = -8.9;

    explicit ChartAggregatedEmo(QWidget* parent = nullptr);

    // null, absent or text that is not a number: kMissing.
    static double readBeesDouble(const store::Value* value);
    // Both value maps get an entry for every group (kMissing when missing).
    static aggregated_chart::ChartData buildData(const std::vector<store::Value>& records);
    // "Male"/"Female", formatBees of the group's value, "Year " + label.
    static QString tooltipText(const aggregated_chart::ChartData& data, int group, int rod);
    static ui::ChartDescription buildChart(const aggregated_chart::ChartData& data);

private:
    // "Missing" at kMissing or below, else two decimals ("-2.50").
    static QString formatBees(double value);
};
