/*
 * Draws averaged BEES scores per year group as pairs of male and female rods. The page base is
 * handed a builder that chains buildData and chart: the first sorts the records and turns them
 * into numbers, rods and labels, the second wraps these in a chart description. The running index
 * given to each year group ties the parts together, since it is the group's x, the key of both
 * value maps and the position in the label list. Axis titles and tooltips look their text up by
 * that index.
 */
#include "chart_aggregated_emo.h"

#include <cmath>

#include "record_values.h"

namespace {

constexpr QRgb kMaleColor = 0xFF2F6FB2;
constexpr QRgb kFemaleColor = 0xFF9B51E0;
constexpr QRgb kMissingColor = 0xFFBDBDBD;

ui::ChartRod beesRod(double value, QRgb color) {
    // NaN fails this comparison just as kMissing does, so both end as a grey stub instead of a rod
    // without a usable height.
    const bool present = value > ChartAggregatedEmo::kMissing;
    ui::ChartRod rod;
    rod.fromY = ChartAggregatedEmo::kMissing;
    rod.toY = present ? value : ChartAggregatedEmo::kStubTop;
    rod.color = QColor::fromRgba(present ? color : kMissingColor);
    rod.width = 28;
    rod.radius = 10;
    rod.corners = ui::ChartRodCorners::All;
    return rod;
}

}  // namespace

ChartAggregatedEmo::ChartAggregatedEmo(QWidget* parent)
    : AggregatedChartPage(
          QStringLiteral("Aggregated BEES Data"),
          [](const std::vector<store::Value>& records) { return chart(buildData(records)); },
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
        // Missing scores are stored too, as kMissing, and formatBees turns them into words later.
        data.maleValues[i] = male;
        data.femaleValues[i] = female;
        ui::ChartBarGroup group;
        group.x = i;
        group.barsSpace = 10;
        group.rods = {beesRod(male, kMaleColor), beesRod(female, kFemaleColor)};
        data.groups.push_back(std::move(group));
        data.labels.push_back(entry.label);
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
    // Any rod index other than 0 reads the female values, matching the order in which buildData
    // adds the rods.
    const auto& values = rod == 0 ? data.maleValues : data.femaleValues;
    const auto it = values.find(group);
    const QString label = group >= 0 && group < data.labels.size() ? data.labels.at(group)
                                                                   : QString();
    return (rod == 0 ? QStringLiteral("Male") : QStringLiteral("Female")) + u'\n' +
           formatBees(it == values.end() ? kMissing : it->second) + u'\n' +
           QStringLiteral("Year ") + label;
}

ui::ChartDescription ChartAggregatedEmo::chart(const aggregated_chart::ChartData& data) {
    ui::ChartDescription d;
    d.kind = ui::ChartKind::Bar;
    d.minY = -9;
    d.maxY = 9;
    d.bars.groups = data.groups;
    d.left.name = QStringLiteral("Averaged BEES Score");
    d.left.label = [](double v) { return QString::number(static_cast<long long>(std::trunc(v))); };
    d.left.interval = 1;
    // The labels are captured by copy because the description outlives the temporary data that the
    // page's builder passes in.
    d.bottom.label = [labels = data.labels](double v) {
        return aggregated_chart::yearTitle(labels, v);
    };
    d.bottom.interval = 1;
    d.bottom.labelAngle = -0.7853975;
    d.showBorder = true;
    ui::ChartHorizontalLine threshold;
    threshold.y = -1;
    threshold.strokeWidth = 2;
    threshold.dash = {8, 6};
    threshold.label.show = true;
    threshold.label.text = QStringLiteral("Follow-up threshold (-1)");
    d.horizontalLines.push_back(threshold);
    // This holds its own copy of the data for the same reason: a tooltip is asked for long after
    // chart has returned.
    d.barTooltip = [data](const ui::ChartBarTouch& t) -> std::optional<QString> {
        return tooltipText(data, static_cast<int>(t.x), t.rodIndex);
    };
    return d;
}
