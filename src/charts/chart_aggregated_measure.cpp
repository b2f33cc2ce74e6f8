#include "charts/chart_aggregated_measure.h"

#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <exception>

#include "charts/chart_actions.h"
#include "charts/chart_support.h"
#include "operations/app_store.h"
#include "operations/box_reader.h"
#include "record/record_values.h"
#include "record/year_group.h"
#include "screens/dataset_stale_bar.h"
#include "ui/chart_legend.h"
#include "ui/chart_view.h"

namespace aggregated_chart {

namespace {

constexpr double kRodWidth = 28;
constexpr double kRodRadius = 10;
constexpr double kRodsSpace = 10;
constexpr double kStub = 0.1;

ui::ChartRod measureRod(bool missing, double value, QRgb color) {
    return yearGroupRod(0, (missing || value == 0) ? kStub : value,
                        missing ? chart::kMissingColor : color);
}

}  // namespace

ui::ChartRod yearGroupRod(double fromY, double toY, QRgb color) {
    ui::ChartRod rod;
    rod.fromY = fromY;
    rod.toY = toY;
    rod.color = QColor::fromRgba(color);
    rod.width = kRodWidth;
    rod.radius = kRodRadius;
    rod.corners = ui::ChartRodCorners::All;
    return rod;
}

ui::ChartBarGroup yearGroup(int index, ui::ChartRod male, ui::ChartRod female) {
    ui::ChartBarGroup group;
    group.x = index;
    group.barsSpace = kRodsSpace;
    group.rods = {std::move(male), std::move(female)};
    return group;
}

QString yearTooltip(const ChartData& data, int group, int rod, const QString& valueText) {
    const QString year = group >= 0 && group < data.labels.size()
                             ? year_group::title(data.labels.at(group))
                             : QStringLiteral("Year ");
    return (rod == 0 ? QStringLiteral("Male") : QStringLiteral("Female")) + u'\n' + valueText +
           u'\n' + year;
}

ui::ChartDescription yearGroupChart(const ChartData& data, ui::ChartSide left, double minY,
                                    double maxY, const std::function<QString(int, int)>& tooltip) {
    ui::ChartDescription d = chart::baseDescription(ui::ChartKind::Bar);
    d.minY = minY;
    d.maxY = maxY;
    d.bars.groups = data.groups;
    d.bars.alignment = ui::ChartGroupsAlignment::SpaceEvenly;
    std::vector<ui::ChartTick> years;
    for (ui::ChartBarGroup& group : d.bars.groups) {
        for (std::size_t r = 0; r < group.rods.size(); ++r)
            group.rods[r].tooltip = tooltip(static_cast<int>(group.x), static_cast<int>(r));
        years.push_back({group.x, yearTitle(data.labels, group.x)});
    }
    d.left = std::move(left);
    d.bottom = chart::rotatedBottomAxis(std::move(years));
    return d;
}

long long readYearGroup(const store::Value* yearGroup) {
    return record_values::parseWholeNumber(record_values::valueText(yearGroup)).value_or(0);
}

std::vector<YearGroupRecord> sortYearGroups(const std::vector<store::Value>& records) {
    std::vector<YearGroupRecord> sorted;
    sorted.reserve(records.size());
    for (const store::Value& record : records) {
        record.asMap();  // throws when the record is not a map
        sorted.push_back({record_values::valueText(record.find("Year_Group")).trimmed(), record});
    }
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const YearGroupRecord& a, const YearGroupRecord& b) {
                         return year_group::compare(a.label, b.label) < 0;
                     });
    return sorted;
}

double readMeasureDouble(const store::Value* value) { return record_values::readDouble(value, 0); }

ChartData buildMeasureData(const std::vector<store::Value>& records, const QString& prefix) {
    const std::string maleKey = (prefix + QStringLiteral("_Male")).toStdString();
    const std::string femaleKey = (prefix + QStringLiteral("_Female")).toStdString();
    ChartData data;
    int i = 0;
    for (const YearGroupRecord& entry : sortYearGroups(records)) {
        const store::Value* male = entry.record.find(maleKey);
        const store::Value* female = entry.record.find(femaleKey);
        const bool maleMissing = record_values::isMissing(male);
        const bool femaleMissing = record_values::isMissing(female);
        const double maleValue = readMeasureDouble(male);
        const double femaleValue = readMeasureDouble(female);
        if (!maleMissing) data.maleValues[i] = maleValue;
        if (!femaleMissing) data.femaleValues[i] = femaleValue;

        data.groups.push_back(
            yearGroup(i, measureRod(maleMissing, maleValue, chart::kMaleColor),
                      measureRod(femaleMissing, femaleValue, chart::kFemaleColor)));
        data.labels.push_back(entry.label);
        ++i;
    }
    return data;
}

QString measureTooltip(const ChartData& data, int group, int rod) {
    const auto& values = rod == 0 ? data.maleValues : data.femaleValues;
    const auto it = values.find(group);
    return yearTooltip(
        data, group, rod,
        it == values.end() ? QStringLiteral("Missing") : record_values::twoDecimals(it->second));
}

QString yearTitle(const QStringList& labels, double v) {
    if (!std::isfinite(v)) return {};
    const double index = std::trunc(v);
    if (index < 0 || index >= labels.size()) return {};
    return year_group::title(labels.at(static_cast<qsizetype>(index)));
}

ui::ChartDescription measureChart(const ChartData& data, const QString& leftAxisName) {
    return yearGroupChart(data, chart::answerScaleAxis(leftAxisName), 0, 3,
                          [&data](int group, int rod) { return measureTooltip(data, group, rod); });
}

}  // namespace aggregated_chart

namespace {
constexpr int kMinChartHeight = 400;
}  // namespace

AggregatedChartPage::AggregatedChartPage(const QString& title, Builder builder, QWidget* parent)
    : ui::Page(title, parent), m_builder(std::move(builder)) {
    // The same chart over the rebuilt data; the measure screens differ only by the builder.
    DatasetStaleBar::addTo(this, Dataset::Aggregated,
                           [title, b = m_builder] { return new AggregatedChartPage(title, b); });
    loadAggregatedData();
}

void AggregatedChartPage::loadAggregatedData() {
    loadFromBox<ui::ChartDescription>(this, boxes::kAggregatedDataName, std::nullopt, m_builder,
                                      [this](ui::ChartDescription d) { showChart(std::move(d)); });
}

void AggregatedChartPage::showChart(ui::ChartDescription description) {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    // Wraps onto a second line in a narrow window.
    auto* legend = new ui::ChartLegend;
    legend->addItem(QStringLiteral("Male"), QColor::fromRgba(chart::kMaleColor));
    legend->addItem(QStringLiteral("Female"), QColor::fromRgba(chart::kFemaleColor));
    legend->addItem(QStringLiteral("Missing"), QColor::fromRgba(chart::kMissingColor));
    column->addWidget(legend);
    m_chart = new ui::ChartView;
    m_chart->setAnimationDuration(aggregated_chart::kAnimationMs);
    m_chart->setDescription(std::move(description));
    // Room for every axis label; a smaller window scrolls.
    m_chart->setMinimumHeight(kMinChartHeight);
    column->addWidget(m_chart, 1);
    column->addWidget(
        chart_actions::makeActions(this,
                                   [this] {
                                       return chart_actions::Picture{
                                           title(), QStringLiteral("All year groups"), {m_chart}};
                                   }),
        0, Qt::AlignRight);
    setBody(body, true);
    setLoading(false);
}

ChartAggregatedMeasure::ChartAggregatedMeasure(const AggregatedMeasureRow& row, QWidget* parent)
    : AggregatedChartPage(
          QString::fromUtf8(row.title),
          [prefix = QString::fromUtf8(row.prefix),
           axis = QString::fromUtf8(row.leftAxisName)](const std::vector<store::Value>& records) {
              return aggregated_chart::measureChart(
                  aggregated_chart::buildMeasureData(records, prefix), axis);
          },
          parent) {}
