/*
 * Builds the charts of averaged answers per year group and provides the page that shows such a
 * chart. Records are sorted by year, read into a ChartData under a running index, and described by
 * measureChart, whose axis and tooltip callbacks use the same index to find labels and values. The
 * page takes a builder function, runs it over the stored aggregated records while it is being
 * constructed, and puts a legend and a chart view around the result. ChartAggregatedMeasure
 * supplies a builder made from one table row, so a further measure needs a different row and no
 * new drawing code.
 */
#include "chart_aggregated_measure.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <exception>

#include "app_store.h"
#include "record_values.h"
#include "ui/chart_view.h"

namespace aggregated_chart {

namespace {

constexpr QRgb kMaleColor = 0xFF2F6FB2;
constexpr QRgb kFemaleColor = 0xFF9B51E0;
constexpr QRgb kMissingColor = 0xFFBDBDBD;
constexpr double kRodWidth = 28;
constexpr double kRodRadius = 10;
constexpr double kRodsSpace = 10;
constexpr double kStub = 0.1;
constexpr double kBottomLabelAngle = -0.7853975;

// A real 0 and a missing value get the same height of 0.1, because a rod from 0 to 0 would not be
// visible. The colour tells them apart: a male 0 is a short blue rod, a missing one a short grey
// rod.
ui::ChartRod measureRod(bool missing, double value, QRgb color) {
    ui::ChartRod rod;
    rod.fromY = 0;
    rod.toY = (missing || value == 0) ? kStub : value;
    rod.color = QColor::fromRgba(missing ? kMissingColor : color);
    rod.width = kRodWidth;
    rod.radius = kRodRadius;
    rod.corners = ui::ChartRodCorners::All;
    return rod;
}

}  // namespace

// Text that is no whole number counts as 0, so a group named "Reception" sorts ahead of year 1.
long long readYearGroup(const store::Value* yearGroup) {
    return record_values::parseWholeNumber(record_values::valueText(yearGroup)).value_or(0);
}

// Sorts by the parsed number and not by the text, so year 10 comes after year 9 and not before it.
// Each record is copied into its entry, and records with the same year are kept as separate
// groups.
std::vector<YearGroupRecord> sortYearGroups(const std::vector<store::Value>& records) {
    struct Keyed {
        long long year;
        YearGroupRecord entry;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(records.size());
    for (const store::Value& record : records) {
        record.asMap();  // throws when the record is not a map
        const store::Value* yearGroup = record.find("Year_Group");
        keyed.push_back({readYearGroup(yearGroup),
                         {record_values::valueText(yearGroup).trimmed(), record}});
    }
    // The sort has to be stable so that records with equal years, including those that all parsed
    // to 0, keep their stored order.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const Keyed& a, const Keyed& b) { return a.year < b.year; });
    std::vector<YearGroupRecord> sorted;
    sorted.reserve(keyed.size());
    for (Keyed& k : keyed) sorted.push_back(std::move(k.entry));
    return sorted;
}

double readMeasureDouble(const store::Value* value) {
    return record_values::readDouble(value, 0);
}

// The prefix selects the fields: "Sleep" reads "Sleep_Male" and "Sleep_Female" from each record.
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
        // A missing value gets no map entry, and measureTooltip relies on that gap to say
        // "Missing". Storing the fallback 0 here would make it look like a real average of 0.
        if (!maleMissing) data.maleValues[i] = maleValue;
        if (!femaleMissing) data.femaleValues[i] = femaleValue;

        ui::ChartBarGroup group;
        group.x = i;
        group.barsSpace = kRodsSpace;
        group.rods = {measureRod(maleMissing, maleValue, kMaleColor),
                      measureRod(femaleMissing, femaleValue, kFemaleColor)};
        data.groups.push_back(std::move(group));
        data.labels.push_back(entry.label);
        ++i;
    }
    return data;
}

QString measureTooltip(const ChartData& data, int group, int rod) {
    const auto& values = rod == 0 ? data.maleValues : data.femaleValues;
    // The lookup must not insert: an absent key means that the value is missing or the group does
    // not exist.
    const auto it = values.find(group);
    const QString value =
        it == values.end() ? QStringLiteral("Missing") : record_values::twoDecimals(it->second);
    const QString label = group >= 0 && group < data.labels.size() ? data.labels.at(group)
                                                                   : QString();
    return (rod == 0 ? QStringLiteral("Male") : QStringLiteral("Female")) + u'\n' + value +
           u'\n' + QStringLiteral("Year ") + label;
}

QString answerScaleTitle(double v) {
    // Rounds to the nearest answer, halves away from zero: 1.4 gives "A little bit" and 1.5 gives
    // "Quite a bit". Values that round outside 0 to 3 get no title.
    switch (static_cast<int>(std::lround(v))) {
    case 0: return QStringLiteral("Not at all");
    case 1: return QStringLiteral("A little bit");
    case 2: return QStringLiteral("Quite a bit");
    case 3: return QStringLiteral("A lot");
    default: return {};
    }
}

QString yearTitle(const QStringList& labels, double v) {
    if (!std::isfinite(v)) return {};
    const double index = std::trunc(v);
    // The range is checked while the index is still a double, since converting an out-of-range
    // double to an integer is undefined. With three labels, 2.9 becomes 2 and gets the last label,
    // while 3 gets an empty title.
    if (index < 0 || index >= labels.size()) return {};
    return QStringLiteral("Year ") + labels.at(static_cast<qsizetype>(index));
}

ui::ChartDescription measureChart(const ChartData& data, const QString& leftAxisName) {
    ui::ChartDescription d;
    d.kind = ui::ChartKind::Bar;
    d.minY = 0;
    // The axis ends at 3, the highest answer that answerScaleTitle can name.
    d.maxY = 3;
    d.bars.groups = data.groups;
    d.bars.alignment = ui::ChartGroupsAlignment::SpaceEvenly;
    d.left.name = leftAxisName;
    d.left.label = answerScaleTitle;
    d.left.interval = 1;
    d.bottom.label = [labels = data.labels](double v) { return yearTitle(labels, v); };
    d.bottom.interval = 1;
    d.bottom.labelAngle = kBottomLabelAngle;
    d.showBorder = true;
    // The callback owns a copy of the data, as it is called after the caller's ChartData may be
    // gone.
    d.barTooltip = [data](const ui::ChartBarTouch& t) -> std::optional<QString> {
        return measureTooltip(data, static_cast<int>(t.x), t.rodIndex);
    };
    return d;
}

}  // namespace aggregated_chart

AggregatedChartPage::AggregatedChartPage(const QString& title, Builder builder,
                                         QWidget* parent)
    : ui::Page(title, parent), m_builder(std::move(builder)) {
    // The builder runs during base construction, so it must not use members of the derived page,
    // which do not exist yet.
    loadAggregatedData();
}

void AggregatedChartPage::loadAggregatedData() {
    setLoading(true);
    ui::ChartDescription description;
    try {
        // The builder runs before any widget is created, so an exception, such as the one for a
        // record that is not a map, leaves no half-built body behind. The handler shows the error
        // and also ends the loading state.
        description = m_builder(dynamicBox(boxes::kAggregatedDataName).values());
    } catch (const std::exception& e) {
        setError(QString::fromUtf8(e.what()));
        setLoading(false);
        return;
    }

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    auto* legend = new QHBoxLayout;
    legend->addStretch(1);
    // These colours repeat the rod constants above and have to be changed together with them, or
    // the legend no longer matches the bars.
    legend->addWidget(legendItem(QStringLiteral("Male"), 0xFF2F6FB2));
    legend->addWidget(legendItem(QStringLiteral("Female"), 0xFF9B51E0));
    legend->addWidget(legendItem(QStringLiteral("Missing"), 0xFFBDBDBD));
    legend->addStretch(1);
    column->addLayout(legend);
    m_chart = new ui::ChartView;
    m_chart->setAnimationDuration(aggregated_chart::kAnimationMs);
    m_chart->setDescription(std::move(description));
    column->addWidget(m_chart, 1);
    setBody(body, false);
    setLoading(false);
}

QWidget* AggregatedChartPage::legendItem(const QString& label, QRgb color) {
    return ui::makeChartLegendItem(label, QColor::fromRgba(color));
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
