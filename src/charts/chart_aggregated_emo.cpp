/*
 * Shows averaged BEES scores per year group, with a table of the same numbers beside the chart.
 * The page's builder calls buildData once and derives both the chart and the table from its
 * result, so the two cannot disagree. This code decides how a BEES score is read, when it counts
 * as missing and how it is worded; sorting, grouping, layout and the table come from the shared
 * aggregated_chart functions.
 */
#include "charts/chart_aggregated_emo.h"

#include "charts/chart_support.h"
#include "record/record_values.h"

namespace {

ui::ChartRod beesRod(double value, QRgb color) {
    // A NaN score is not greater than kMissing either, so it is drawn as a stub in the missing
    // colour.
    const bool present = value > ChartAggregatedEmo::kMissing;
    return aggregated_chart::yearGroupRod(ChartAggregatedEmo::kMissing,
                                          present ? value : ChartAggregatedEmo::kStubTop,
                                          present ? color : chart::kMissingColor);
}

}  // namespace

ChartAggregatedEmo::ChartAggregatedEmo(QWidget* parent)
    : AggregatedChartPage(
          QStringLiteral("Aggregated BEES Data"),
          [](const std::vector<store::Value>& records) {
              const aggregated_chart::ChartData chartData = buildData(records);
              return Built{buildChart(chartData),
                           aggregated_chart::yearGroupTable(
                               chartData, [](const std::map<int, double>& values, int group) {
                                   const auto it = values.find(group);
                                   // A missing score becomes an empty table cell, where the
                                   // tooltip would say "Missing". The test is written as a
                                   // negation so that NaN also leaves the cell empty.
                                   return it == values.end() || !(it->second > kMissing)
                                              ? QString()
                                              : record_values::twoDecimals(it->second);
                               })};
          },
          parent) {}

double ChartAggregatedEmo::readBeesDouble(const store::Value* value) {
    return record_values::readDouble(value, kMissing);
}

aggregated_chart::ChartData ChartAggregatedEmo::buildData(
    const std::vector<store::Value>& records) {
    aggregated_chart::ChartData data;
    int i = 0;
    for (const auto& entry : aggregated_chart::sortYearGroups(records)) {
        const double male = readBeesDouble(entry.record.find("BEES_Male"));
        const double female = readBeesDouble(entry.record.find("BEES_Female"));
        // The index i is the group's x and the key of both maps, and it matches the positions in
        // labels and students. Every pass must therefore add to all of them, also when a score is
        // missing.
        data.maleValues[i] = male;
        data.femaleValues[i] = female;
        data.groups.push_back(aggregated_chart::yearGroup(i, beesRod(male, chart::kMaleColor),
                                                          beesRod(female, chart::kFemaleColor)));
        data.labels.push_back(entry.label);
        data.students.push_back(aggregated_chart::studentsOf(entry.record));
        ++i;
    }
    return data;
}

QString ChartAggregatedEmo::formatBees(double value) {
    // NaN is no average either.
    if (!(value > kMissing)) return QStringLiteral("Missing");
    return record_values::twoDecimals(value);
}

QString ChartAggregatedEmo::tooltipText(const aggregated_chart::ChartData& data, int group,
                                        int rod) {
    const auto& values = rod == 0 ? data.maleValues : data.femaleValues;
    const auto it = values.find(group);
    // A group without an entry is passed on as kMissing, so it gets the same wording as a stored
    // missing score.
    return aggregated_chart::yearTooltip(data, group, rod,
                                         formatBees(it == values.end() ? kMissing : it->second));
}

ui::ChartDescription ChartAggregatedEmo::buildChart(const aggregated_chart::ChartData& data) {
    ui::ChartDescription d = aggregated_chart::yearGroupChart(
        data, chart::beesAxis(QStringLiteral("Averaged BEES Score")), chart::kBeesMin,
        chart::kBeesMax, [&data](int group, int rod) { return tooltipText(data, group, rod); });
    // The threshold is added here because it belongs to the BEES scale and is not part of the
    // shared year group chart.
    d.horizontalLines.push_back(chart::followUpThresholdLine());
    return d;
}
